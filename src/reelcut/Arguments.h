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

// The words after the verb: positional words, options with values, and flags.
struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
    std::set<std::string> flags;

    Arguments() = default;
    // Throws CLIError when an option that takes a value has none.
    Arguments(std::span<const std::string> words, const std::set<std::string>& flagNames);

    // The names of the boolean flags; every other option name takes a value.
    static const std::set<std::string>& knownFlags();

    bool has(const std::string& flag) const { return flags.count(flag) != 0; }
    std::optional<std::string> option(const std::string& name) const;
    // The option's value as a number; nothing when the option was not given. Throws CLIError
    // when the value is not a number.
    std::optional<double> number(const std::string& name) const;

    friend bool operator==(const Arguments&, const Arguments&) = default;
};

}  // namespace reelcut
