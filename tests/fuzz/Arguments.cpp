// The command line parser on any words (the input split at NUL bytes), with the words of the
// command that has the most. It may refuse them only with CLIError; every name it keeps is one
// the command knows, and every number it reads is finite.

#include <cmath>

#include "FuzzInput.h"
#include "reelcut/Arguments.h"
#include "reelcut/Commands.h"

using namespace reelcut;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (size_t start = 0; start <= input.size();) {
        const size_t end = std::min(input.find('\0', start), input.size());
        words.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    for (const auto& word : words)
        if (const auto number = parseNumber(word)) fuzz::require(std::isfinite(*number), "numbers are finite");

    const Vocabulary& vocabulary = commandNamed("export")->vocabulary;
    std::optional<Arguments> arguments;
    try {
        arguments.emplace(words, vocabulary);
    } catch (const CLIError&) {
        return 0;
    }
    for (const auto& flag : arguments->flags)
        fuzz::require(flag == "help" || vocabulary.flags.count(flag) == 1, "only known flags are flags");
    for (const auto& [name, value] : arguments->options) {
        fuzz::require(vocabulary.options.count(name) == 1, "only known options are options");
        fuzz::require(arguments->option(name) == value, "an option reads back its value");
        try {
            if (const auto number = arguments->number(name)) fuzz::require(std::isfinite(*number), "numbers are finite");
        } catch (const CLIError&) {
        }
    }
    return 0;
}
