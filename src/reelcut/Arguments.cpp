#include "reelcut/Arguments.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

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

// Edits that turn one name into the other: a letter added, dropped or changed, or two neighbours
// swapped.
size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

std::optional<std::string> closestName(std::string_view name, const std::set<std::string>& known) {
    // The beginning of exactly one name: "--dur" for "--duration".
    if (name.size() >= 3) {
        std::optional<std::string> only;
        size_t count = 0;
        for (const auto& candidate : known)
            if (candidate.starts_with(name)) {
                only = candidate;
                ++count;
            }
        if (count == 1) return only;
    }
    const size_t limit = name.size() >= 5 ? 2 : 1;
    std::optional<std::string> nearest;
    size_t best = limit + 1;
    bool tie = false;
    for (const auto& candidate : known) {
        // Names that differ in length by more than the limit are further apart than it.
        const size_t gap = name.size() > candidate.size() ? name.size() - candidate.size() : candidate.size() - name.size();
        if (gap > limit) continue;
        const size_t distance = editDistance(name, candidate);
        if (distance < best) {
            best = distance;
            nearest = candidate;
            tie = false;
        } else if (distance == best) {
            tie = true;
        }
    }
    // Two names equally close: the user's meaning is not clear.
    return tie ? std::nullopt : nearest;
}

Arguments::Arguments(std::span<const std::string> words, const Vocabulary& vocabulary) {
    // The first word that cannot be read; reported once every word is read, unless help was asked.
    std::optional<std::string> problem;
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
        // The word as the user reads it back: "-x" for a short form, else "--" and the name.
        const std::string shown = (name.size() == 1 && word[1] != '-' ? "-" : "--") + name;
        if (name == "o") name = "output";
        if (name == "h") name = "help";

        if (name == "help" || vocabulary.flags.count(name)) {
            flags.insert(name);
            continue;
        }
        if (!vocabulary.options.count(name)) {
            // An unknown word takes no value: whatever follows is read on its own.
            if (!problem) {
                std::set<std::string> known = vocabulary.options;
                known.insert(vocabulary.flags.begin(), vocabulary.flags.end());
                known.insert("help");
                problem = "Unknown option " + shown + " for " + vocabulary.command + ".";
                if (auto meant = closestName(name, known)) *problem += " Did you mean --" + *meant + "?";
            }
            continue;
        }
        if (inlineValue) {
            options[name] = *inlineValue;
        } else if (i + 1 < words.size()) {
            options[name] = words[++i];
        } else if (!problem) {
            problem = "--" + name + " needs a value";
        }
    }
    if (problem && !has("help")) throw CLIError(*problem);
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
