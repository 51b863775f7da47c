#pragma once

#include <string>
#include <vector>

#include "reelcut/Arguments.h"

namespace reelcore {
struct PreflightReport;
}

namespace reelcut {

// `reelcut check <video> [--json]`: the preflight report of a finished movie; 0 when it
// passes, 1 when App Store Connect would reject it.
int check(const Arguments& arguments);

// The report for a person: the file name, one line per rule (with what is expected, the fix
// and App Store Connect's words where they apply) and the verdict.
std::vector<std::string> reportLines(const reelcore::PreflightReport& report, bool useColor);
// Prints reportLines to standard output, coloured as the output settings say.
void printReport(const reelcore::PreflightReport& report);

// The report as pretty JSON with sorted keys and every "/" written as "\/".
std::string reportJSON(const reelcore::PreflightReport& report);

}  // namespace reelcut
