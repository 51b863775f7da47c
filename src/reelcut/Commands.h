#pragma once

#include <string_view>
#include <vector>

#include "reelcut/Arguments.h"

namespace reelcut {

// A verb and the function that runs it; the function returns the process's exit code.
struct Command {
    std::string_view verb;
    int (*run)(const Arguments& arguments);
};

// Every verb, in the order they are looked up.
const std::vector<Command>& commands();

// Runs the command named by `verb` (case matters). Throws CLIError for an unknown verb.
int runCommand(std::string_view verb, const Arguments& arguments);

// The error of a verb that this build does not have yet.
[[noreturn]] void commandNotBuilt(std::string_view verb);

}  // namespace reelcut
