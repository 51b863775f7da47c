#include "Reelcore/platform/TextUtil.h"

namespace reelcore::platform::text {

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

std::vector<std::string> split(std::string_view s, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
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
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

bool isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace {

// The code point of the UTF-8 sequence s[from, to); U+FFFD for anything malformed.
char32_t decodeAt(std::string_view s, size_t from, size_t to) {
    auto lead = static_cast<unsigned char>(s[from]);
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || to - from != length) return 0xFFFD;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = from + 1; i < to; ++i) c = c << 6 | (static_cast<unsigned char>(s[i]) & 0x3F);
    return c;
}

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string_view trimmed(std::string_view s) {
    size_t begin = 0, end = s.size();
    while (begin < end) {
        size_t next = begin + 1;
        while (next < end && isContinuation(s[next])) ++next;
        if (!isWhiteSpace(decodeAt(s, begin, next))) break;
        begin = next;
    }
    while (end > begin) {
        size_t last = end - 1;
        while (last > begin && isContinuation(s[last])) --last;
        if (!isWhiteSpace(decodeAt(s, last, end))) break;
        end = last;
    }
    return s.substr(begin, end - begin);
}

std::u32string scalars(std::string_view s) {
    std::u32string result;
    size_t begin = 0;
    while (begin < s.size()) {
        size_t next = begin + 1;
        while (next < s.size() && isContinuation(s[next])) ++next;
        result += decodeAt(s, begin, next);
        begin = next;
    }
    return result;
}

}  // namespace reelcore::platform::text
