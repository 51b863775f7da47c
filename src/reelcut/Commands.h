#pragma once

#include <string_view>
#include <vector>

#include "reelcut/Arguments.h"

namespace reelcut {

// A verb, the words it understands and the function that runs it; the function returns the
// process's exit code.
struct Command {
    std::string_view verb;
    int (*run)(const Arguments& arguments);
    Vocabulary vocabulary;
};

// Every verb, in the order they are looked up.
const std::vector<Command>& commands();

// The command named by `verb` (case matters); nothing for another word.
const Command* commandNamed(std::string_view verb);

// The error of a word that names no command: it, then the whole usage text.
CLIError unknownCommand(std::string_view verb);

}  // namespace reelcut
