/*
 * Turns a preflight report into terminal lines or JSON and runs the check command on top of that.
 * check inspects the movie, runs the preflight and hands the one report to reportJSON or
 * printReport; its exit code comes from the report, so it is the same in both forms. reportLines
 * takes the colour choice as a parameter and returns its lines unprinted, while printReport looks
 * the choice up in the output settings.
 */
#include "reelcut/CheckCommand.h"

#include <algorithm>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Reelcore/model/MediaInspector.h"
#include "Reelcore/model/Preflight.h"
#include "Reelcore/platform/TextUtil.h"
#include "reelcut/Output.h"

namespace reelcut {

using reelcore::CheckResult;

namespace {

struct StatusLook {
    std::string_view mark;
    std::string_view color;
};

// A status outside the four cases falls through to the dim "?" and still gets a line.
StatusLook look(CheckResult::Status status) {
    switch (status) {
        case CheckResult::Status::pass: return {"\u2713", Color::green};
        case CheckResult::Status::note: return {"\u00B7", Color::cyan};
        case CheckResult::Status::warn: return {"!", Color::yellow};
        case CheckResult::Status::fail: return {"\u2717", Color::red};
    }
    return {"?", Color::dim};
}

// The text brings its own leading space, so the caller appends it directly and an empty one leaves
// no gap.
std::string basisSuffix(CheckResult::Basis basis) {
    switch (basis) {
        case CheckResult::Basis::appleSpec: return "";
        case CheckResult::Basis::reported: return " (reported by developers, not in Apple's spec)";
        case CheckResult::Basis::tested:
            return fmt::format(" (confirmed with a test upload, {})", reelcore::PreviewRules::testedOn);
    }
    return "";
}

std::string plural(size_t count) { return count == 1 ? "" : "s"; }

// Failures hide the warnings: one failure and two warnings read "1 problem App Store Connect will
// reject", while two warnings alone read "Ready to upload with 2 warnings".
std::string verdict(const reelcore::PreflightReport& report, bool useColor) {
    const size_t failures = report.failures().size();
    if (failures > 0)
        return colored(fmt::format("{} problem{} App Store Connect will reject", failures, plural(failures)),
                       Color::boldRed, useColor);

    const size_t warnings = report.warnings().size();
    std::string ready = "Ready to upload";
    if (warnings > 0) ready += fmt::format(" with {} warning{}", warnings, plural(warnings));
    std::string line = colored(ready, Color::boldGreen, useColor);

    std::vector<std::string> names;
    // An id that names no target is skipped; with no name left, the separator goes too.
    for (const auto& id : report.matchedTargets)
        if (auto target = reelcore::PreviewTarget::named(id)) names.push_back(target->name);
    if (!names.empty()) line += " \u00B7 " + reelcore::platform::text::join(names, ", ");
    return line;
}

}  // namespace

std::vector<std::string> reportLines(const reelcore::PreflightReport& report, bool useColor) {
    std::vector<std::string> lines{colored(shownName(report.media.fileName()), Color::bold, useColor)};

    // The widest title has to be known before the first line is built. It is measured with
    // utf8Length, since a byte count would make accented titles too wide.
    size_t width = 0;
    for (const auto& result : report.results)
        width = std::max(width, reelcore::platform::text::utf8Length(result.title));

    for (const auto& result : report.results) {
        const StatusLook statusLook = look(result.status);
        // A note counts as not passed here, so it also shows its expected value and fix, though
        // the verdict counts just failures and warnings.
        const bool passed = result.status == CheckResult::Status::pass;
        std::string line = "  " + colored(statusLook.mark, statusLook.color, useColor) + " " +
                           padded(result.title, width) + "  " + result.value;
        if (!passed) line += colored("  \u2014 expected " + result.expected, Color::dim, useColor);
        lines.push_back(std::move(line));
        if (!passed && result.fix)
            lines.push_back(colored("      " + *result.fix + basisSuffix(result.basis), Color::dim, useColor));
        // Does not depend on the status: a passing rule with such words shows them too.
        if (result.appleSays)
            lines.push_back(colored("      App Store Connect says: " + *result.appleSays, Color::dim, useColor));
    }

    lines.emplace_back();
    lines.push_back(verdict(report, useColor));
    return lines;
}

void printReport(const reelcore::PreflightReport& report) {
    for (const auto& line : reportLines(report, outputSettings().useColor)) printLine(line);
}

std::string reportJSON(const reelcore::PreflightReport& report) {
    // With the replace handler, bytes that are not valid UTF-8, as a file name may hold, become
    // U+FFFD; the default handler would throw.
    const std::string text = nlohmann::json(report).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    // A "/" can only stand inside a JSON string, so every one of them is escaped.
    std::string escaped;
    escaped.reserve(text.size() + 16);
    for (char c : text) {
        if (c == '/') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

int check(const Arguments& arguments) {
    if (arguments.positional.empty()) throw CLIError("check needs a video file");
    const auto report = reelcore::Preflight::run(reelcore::MediaInspector::inspect(arguments.positional.front()));
    if (arguments.has("json"))
        printLine(reportJSON(report));
    else
        printReport(report);
    return report.passed() ? 0 : 1;
}

}  // namespace reelcut
