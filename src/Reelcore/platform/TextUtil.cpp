/*
 * Locale-free text routines working on bytes: ASCII case and list helpers, a strict UTF-8 decoder
 * with its encoder, and an escaper for control characters. Decoding goes through decodeAt; trimmed
 * and scalars both advance by the length it returns, so they agree on the boundaries in damaged
 * text. validUtf8 is a round trip through scalars and utf8, while textProblem decodes only to
 * learn whether an ill-formed part turned up. No state is kept between calls, but trimmed returns
 * a view into its argument, whose bytes must outlive the result.
 */
#include "Reelcore/platform/TextUtil.h"

#include <algorithm>

namespace reelcore::platform::text {

// Bytes from 0x80 up pass unchanged, so multi-byte UTF-8 sequences survive the mapping.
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
    // Runs one step past the last character so that the final part is stored too: "a,b," gives
    // "a", "b" and "", and an empty text gives one empty part.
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
    // Counts the bytes that are not continuation bytes: "é" (C3 A9) counts once.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

bool isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The scalar that begins at `at` and the number of bytes it takes; U+FFFD and the length of the
// ill-formed part when the bytes there are not well-formed UTF-8.
struct Decoded {
    char32_t scalar;
    size_t length;
    bool valid;
};

Decoded decodeAt(std::string_view bytes, size_t at) {
    const auto c = static_cast<unsigned char>(bytes[at]);
    if (c < 0x80) return {c, 1, true};
    int length = 0;
    char32_t value = 0;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the first continuation byte
    // C0 and C1 could only begin overlong forms and F5 upwards would pass U+10FFFF, so these
    // leads, like stray continuation bytes, match no branch and leave length 0.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        value = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        value = c & 0x0F;
        if (c == 0xE0) low = 0xA0;  // overlong below
        if (c == 0xED) high = 0x9F;  // surrogates above
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        value = c & 0x07;
        if (c == 0xF0) low = 0x90;  // overlong below
        if (c == 0xF4) high = 0x8F;  // beyond U+10FFFF above
    }
    if (length == 0) return {0xFFFD, 1, false};
    size_t next = at + 1;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC. On a misfit the
    // returned length stops before the offending byte, so in E2 82 41 the first two bytes form one
    // bad part and 41 is then read afresh as "A".
    for (int k = 1; k < length; ++k, ++next) {
        if (next >= bytes.size()) return {0xFFFD, next - at, false};
        const auto d = static_cast<unsigned char>(bytes[next]);
        if (!isContinuation(d) || (k == 1 && (d < low || d > high))) return {0xFFFD, next - at, false};
        value = (value << 6) | (d & 0x3F);
    }
    return {value, size_t(length), true};
}

}  // namespace

std::string_view trimmed(std::string_view s) {
    // These starting values cross over, so a text that is empty or all white space ends with begin
    // >= end and yields an empty view. Ill-formed bytes decode to U+FFFD, which is not white
    // space, and are therefore kept.
    size_t begin = s.size(), end = 0;
    for (size_t at = 0; at < s.size();) {
        const Decoded d = decodeAt(s, at);
        if (!isWhiteSpace(d.scalar)) {
            begin = std::min(begin, at);
            end = at + d.length;
        }
        at += d.length;
    }
    return begin < end ? s.substr(begin, end - begin) : std::string_view();
}

std::u32string scalars(std::string_view s, std::optional<size_t>* firstInvalid) {
    std::u32string result;
    // A scalar takes at least one byte, so the byte count is an upper bound.
    result.reserve(s.size());
    if (firstInvalid) firstInvalid->reset();
    for (size_t at = 0; at < s.size();) {
        const Decoded d = decodeAt(s, at);
        if (!d.valid && firstInvalid && !*firstInvalid) *firstInvalid = at;
        result += d.scalar;
        at += d.length;
    }
    return result;
}

// The caller must pass a real scalar, as the value is not checked. U+20AC takes the third branch
// and becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string utf8(std::u32string_view scalars) {
    std::string out;
    out.reserve(scalars.size());
    for (char32_t c : scalars) appendUtf8(out, c);
    return out;
}

std::string validUtf8(std::string_view s) { return utf8(scalars(s)); }

std::optional<std::string> textProblem(std::string_view s) {
    std::optional<size_t> invalid;
    scalars(s, &invalid);
    if (invalid) return "it is not valid UTF-8";
    // NUL is well-formed UTF-8, so decoding alone does not catch it.
    if (s.find('\0') != s.npos) return "it holds a NUL character";
    return std::nullopt;
}

size_t controlCharacterLength(std::string_view s) {
    if (s.empty()) return 0;
    const auto c = static_cast<unsigned char>(s[0]);
    if (c < 0x20 || c == 0x7f) return 1;
    // U+0080 to U+009F are encoded as C2 80 to C2 9F; C2 A0, the no-break space, is not a control.
    if (c == 0xc2 && s.size() > 1) {
        const auto next = static_cast<unsigned char>(s[1]);
        if (next >= 0x80 && next <= 0x9f) return 2;
    }
    return 0;
}

std::string escapedControls(std::string_view s, bool keepLineFeeds) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(s.size());
    while (!s.empty()) {
        size_t length = controlCharacterLength(s);
        if (keepLineFeeds && s[0] == '\n') length = 0;
        for (size_t i = 0; i < length; ++i) {
            const auto byte = static_cast<unsigned char>(s[i]);
            result += "\\x";
            result += digits[byte >> 4];
            result += digits[byte & 15];
        }
        // Other characters are copied one byte per pass, so a multi-byte one is carried over piece
        // by piece.
        if (length == 0) result += s[0];
        s.remove_prefix(std::max<size_t>(length, 1));
    }
    return result;
}

}  // namespace reelcore::platform::text
