#pragma once

#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace reelcut {

// The tool's own error; its message is what the user reads after "error: ".
class CLIError : public std::runtime_error {
public:
    explicit CLIError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

// Reads a number typed by the user: the C locale, the whole text, finite only. An optional
// leading "+" or "-" is accepted; "inf", "nan", hexadecimal forms and surrounding blanks are not.
std::optional<double> parseNumber(std::string_view text);

// The option words one command understands, by their long names without hyphens.
struct Vocabulary {
    std::string command;            // the verb, for messages
    std::set<std::string> options;  // names that take a value
    std::set<std::string> flags;    // names that take none; "help" is one for every command
};

// The words after the verb: positional words, options with values, and flags.
struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
    std::set<std::string> flags;

    Arguments() = default;
    // Reads the words with the command's vocabulary; "-o" is "--output" and "-h" is "--help".
    // Throws CLIError for a name the command does not know (suggesting the known one it is
    // spelt close to) and for an option that takes a value and has none, the first such word
    // in order; with "--help" among the words nothing is thrown, whatever else they hold.
    Arguments(std::span<const std::string> words, const Vocabulary& vocabulary);

    bool has(const std::string& flag) const { return flags.count(flag) != 0; }
    std::optional<std::string> option(const std::string& name) const;
    // The option's value as a number; nothing when the option was not given. Throws CLIError
    // when the value is not a number.
    std::optional<double> number(const std::string& name) const;

    friend bool operator==(const Arguments&, const Arguments&) = default;
};

// The known name spelt closest to `name`, when one is clearly meant: the only name that begins
// with it (three letters at least), else the one nearest name at most one edit away (two for
// names of five letters or more; swapping two neighbours is one edit).
std::optional<std::string> closestName(std::string_view name, const std::set<std::string>& known);

}  // namespace reelcut
