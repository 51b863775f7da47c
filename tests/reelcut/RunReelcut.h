#pragma once

#include <string>
#include <vector>

#include "Reelcore/platform/Process.h"

// Runs the real reelcut binary with its outputs captured (so neither is a terminal).
inline reelcore::platform::ProcessResult runReelcut(std::vector<std::string> args,
                                                    std::vector<std::string> environment = {}) {
    std::vector<std::string> argv{"env"};
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.push_back(REELCUT_BINARY);
    argv.insert(argv.end(), args.begin(), args.end());
    return reelcore::platform::Process::run(argv);
}

// Runs reelcut with both outputs on a pseudo-terminal (through script(1)); the result's `out`
// holds everything written, with the terminal's "\r\n" line ends.
inline reelcore::platform::ProcessResult runReelcutOnTerminal(const std::string& args,
                                                              std::vector<std::string> environment = {}) {
    std::vector<std::string> argv{"env"};
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.insert(argv.end(), {"script", "-qec", std::string("'") + REELCUT_BINARY + "' " + args, "/dev/null"});
    return reelcore::platform::Process::run(argv);
}
