#pragma once

#include <string>
#include <vector>

namespace reelcut {

// Runs the command line and returns the process exit code.
int run(const std::vector<std::string>& args);

}  // namespace reelcut
