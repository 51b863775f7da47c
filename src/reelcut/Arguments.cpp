#include "reelcut/Arguments.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace reelcut {

std::optional<double> parseNumber(std::string_view text) {
    // from_chars reads the C locale's form and never a hexadecimal one in the general format;
    // it takes a "-" but no "+", so a single "+" is stripped here.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    double value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

namespace {

bool isPositional(const std::string& word) {
    return word.size() < 2 || word.front() != '-' || parseNumber(word).has_value();
}

}  // namespace

Arguments::Arguments(std::span<const std::string> words, const std::set<std::string>& flagNames) {
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (isPositional(word)) {
            positional.push_back(word);
            continue;
        }
        // Any number of leading hyphens: -o, --output and ---output name the same option.
        std::string_view rest(word);
        rest.remove_prefix(std::min(rest.find_first_not_of('-'), rest.size()));
        std::string name;
        std::optional<std::string> inlineValue;
        if (auto eq = rest.find('='); eq != std::string_view::npos) {
            name = rest.substr(0, eq);
            inlineValue = std::string(rest.substr(eq + 1));
        } else {
            name = rest;
        }
        if (name == "o") name = "output";

        if (flagNames.count(name)) {
            flags.insert(name);
            continue;
        }
        if (inlineValue) {
            options[name] = *inlineValue;
        } else if (i + 1 < words.size()) {
            options[name] = words[++i];
        } else {
            throw CLIError("--" + name + " needs a value");
        }
    }
}

const std::set<std::string>& Arguments::knownFlags() {
    static const std::set<std::string> names{"json", "pad", "help", "social", "clean-status-bar", "fastlane", "mute"};
    return names;
}

std::optional<std::string> Arguments::option(const std::string& name) const {
    auto it = options.find(name);
    if (it == options.end()) return std::nullopt;
    return it->second;
}

std::optional<double> Arguments::number(const std::string& name) const {
    auto value = option(name);
    if (!value) return std::nullopt;
    auto parsed = parseNumber(*value);
    if (!parsed) throw CLIError("--" + name + " expects seconds, got \"" + *value + "\"");
    return parsed;
}

}  // namespace reelcut
