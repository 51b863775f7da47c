/*
 * Small string helpers that work byte by byte. Case changes touch ASCII letters only, so they do
 * not depend on the C locale and leave multi-byte UTF-8 characters as they are.
 */
#include "Reelcore/model/TextUtil.h"

namespace reelcore::text {

static char lowerChar(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
static char upperChar(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

std::string asciiLower(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = lowerChar(c);
    return r;
}

std::string asciiUpper(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = upperChar(c);
    return r;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerChar(a[i]) != lowerChar(b[i])) return false;
    return true;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string r;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) r += separator;
        r += parts[i];
    }
    return r;
}

// Keeps empty parts: "a--b" split at '-' gives "a", "" and "b", and an empty string gives one
// empty part.
std::vector<std::string> split(std::string_view s, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Runs one step past the last character so that the final part is closed too.
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == separator) {
            parts.emplace_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

size_t utf8Length(std::string_view s) {
    size_t n = 0;
    // Continuation bytes (10xxxxxx) are not counted, so the two bytes of "é" count once.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace reelcore::text
