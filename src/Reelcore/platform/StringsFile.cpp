/*
 * Turns the bytes of a .strings file into a map of UTF-8 texts in two passes. The bytes are first
 * decoded to code points, with the byte order mark choosing the encoding, so that the parser never
 * meets a partial character. A recursive-descent parser with one position then reads pairs, and a
 * text builder turns each key or value back into UTF-8. Malformed input ends the parse with a
 * ParseError that carries a line number, so no partial map is returned.
 */
#include "Reelcore/platform/StringsFile.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>

#include "Reelcore/platform/TextUtil.h"

namespace reelcore::platform::StringsFile {

ParseError::ParseError(size_t line, const std::string& what)
    : std::runtime_error(fmt::format("line {}: {}", line, what)), line_(line) {}

namespace {

constexpr char32_t replacement = 0xFFFD;

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Line of the code point at `pos` (1-based), for error messages.
size_t lineAt(std::u32string_view text, size_t pos) {
    return 1 + size_t(std::count(text.begin(), text.begin() + std::min(pos, text.size()), U'\n'));
}

// Decodes strict UTF-8: the first ill-formed byte fails the file.
std::u32string decodeUtf8(std::string_view bytes) {
    std::optional<size_t> invalid;
    // The decoder reports where the first bad byte is, and that byte offset gives the error its
    // line. lineAt can't be used here, as it counts in decoded text.
    std::u32string text = text::scalars(bytes, &invalid);
    if (invalid)
        throw ParseError(1 + size_t(std::count(bytes.begin(), bytes.begin() + std::ptrdiff_t(*invalid), '\n')),
                         "the text is not valid UTF-8");
    return text;
}

// Joins surrogate pairs into one code point and rejects lone surrogates. The units D83D DE00 give
// 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
std::u32string decodeUtf16(std::string_view bytes, bool bigEndian) {
    std::u32string out;
    out.reserve(bytes.size() / 2);
    size_t line = 1;
    auto unit = [&](size_t i) {
        const auto a = uint8_t(bytes[i]), b = uint8_t(bytes[i + 1]);
        return char32_t(bigEndian ? (a << 8 | b) : (b << 8 | a));
    };
    // Must come before the loop, because unit() reads two bytes at a time and would run past the
    // end on an odd length.
    if (bytes.size() % 2 != 0) throw ParseError(1, "the UTF-16 text has an odd number of bytes");
    for (size_t i = 0; i < bytes.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 2 < bytes.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        // A joined pair is at least 0x10000 by now, so only a high surrogate without its low one,
        // or a low one on its own, is caught here.
        if (isSurrogate(c)) throw ParseError(line, "the text is not valid UTF-16");
        if (c == U'\n') ++line;
        out += c;
    }
    return out;
}

// A UTF-16 mark is removed before decoding and fixes the byte order. Text without a mark is taken
// as UTF-8, so unmarked UTF-16 is not recognised.
std::u32string decode(std::string_view bytes) {
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE)
        return decodeUtf16(bytes.substr(2), false);
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFE && uint8_t(bytes[1]) == 0xFF)
        return decodeUtf16(bytes.substr(2), true);
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    return decodeUtf8(bytes);
}

// Characters 128…255 of the NeXTSTEP encoding, which octal escapes above \177 refer to.
constexpr std::array<char16_t, 128> nextStepHigh = {
    0x00A0, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC,
    0x00CD, 0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D9, 0x00DA, 0x00DB,
    0x00DC, 0x00DD, 0x00DE, 0x00B5, 0x00D7, 0x00F7, 0x00A9, 0x00A1, 0x00A2, 0x00A3, 0x2044, 0x00A5, 0x0192,
    0x00A7, 0x00A4, 0x0027, 0x201C, 0x00AB, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x00AE, 0x2013, 0x2020, 0x2021,
    0x00B7, 0x00A6, 0x00B6, 0x2022, 0x201A, 0x201E, 0x201D, 0x00BB, 0x2026, 0x2030, 0x00AC, 0x00BF, 0x00B9,
    0x02CB, 0x00B4, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x00A8, 0x00B2, 0x02DA, 0x00B8, 0x00B3, 0x02DD,
    0x02DB, 0x02C7, 0x2014, 0x00B1, 0x00BC, 0x00BD, 0x00BE, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5,
    0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00C6, 0x00ED, 0x00AA, 0x00EE, 0x00EF, 0x00F0, 0x00F1,
    0x0141, 0x00D8, 0x0152, 0x00BA, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00E6, 0x00F9, 0x00FA, 0x00FB,
    0x0131, 0x00FC, 0x00FD, 0x0142, 0x00F8, 0x0153, 0x00DF, 0x00FE, 0x00FF, 0xFFFD, 0xFFFD,
};

// Builds a UTF-8 text from code points and from the UTF-16 units of \U escapes, joining a
// surrogate pair written as two escapes and replacing a lone surrogate with U+FFFD.
class TextBuilder {
public:
    // A waiting high surrogate is written out first, as U+FFFD, so that the output keeps the order
    // of the input.
    void add(char32_t c) {
        flushPending();
        text::appendUtf8(text_, c);
    }
    // A high surrogate can't be written until the next unit is known, so it waits in pendingHigh_.
    // \UD83D\UDE00 thus becomes the single character U+1F600.
    void addUnit(char32_t unit) {
        if (pendingHigh_ && unit >= 0xDC00 && unit <= 0xDFFF) {
            text::appendUtf8(text_, 0x10000 + ((pendingHigh_ - 0xD800) << 10) + (unit - 0xDC00));
            pendingHigh_ = 0;
        } else if (unit >= 0xD800 && unit <= 0xDBFF) {
            // With two high surrogates in a row, the first becomes U+FFFD and the second starts
            // waiting.
            flushPending();
            pendingHigh_ = unit;
        } else {
            add(isSurrogate(unit) ? replacement : unit);
        }
    }
    // Flushes a high surrogate that ended the text, then moves the text out, so it is called once
    // per builder.
    std::string finish() {
        flushPending();
        return std::move(text_);
    }

private:
    void flushPending() {
        if (pendingHigh_) text::appendUtf8(text_, replacement);
        pendingHigh_ = 0;
    }
    std::string text_;
    // Zero means that none is waiting; a high surrogate is at least 0xD800, so the two can't be
    // confused.
    char32_t pendingHigh_ = 0;
};

// The slash counts as a word character, so inside a bare word // does not start a comment: a//b is
// one word. Comments are recognised only where skipSpace runs, between tokens.
bool isBareCharacter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '/' || c == ':' || c == '.' || c == '-';
}

int hexDigit(char32_t c) {
    if (c >= '0' && c <= '9') return int(c - '0');
    if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
    return -1;
}

// Holds a view of the text, which must outlive the parser. Each parse method starts at pos_ and
// leaves it just after what it read, and an error is reported at the line of pos_.
class Parser {
public:
    explicit Parser(std::u32string_view text) : s_(text) {}

    std::map<std::string, std::string> run() {
        std::map<std::string, std::string> pairs;
        skipSpace();
        if (peek() == U'{') {
            ++pos_;
            for (;;) {
                skipSpace();
                // Checked before each pair, so that a missing brace is reported as such and not as
                // a missing key.
                if (atEnd()) fail("the dictionary is missing its closing '}'");
                if (peek() == U'}') break;
                parsePair(pairs);
            }
            ++pos_;
            skipSpace();
            if (!atEnd()) fail("unexpected text after the dictionary");
        } else {
            // Skipping space after each pair keeps trailing blanks and comments from being taken
            // for the start of another pair.
            for (; !atEnd(); skipSpace()) parsePair(pairs);
        }
        return pairs;
    }

private:
    bool atEnd() const { return pos_ >= s_.size(); }
    // Returns 0 beyond the end, which matches no token, so callers can look ahead without a bounds
    // check.
    char32_t peek(size_t ahead = 0) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : 0; }
    [[noreturn]] void fail(const std::string& what) const { throw ParseError(lineAt(s_, pos_), what); }

    void skipSpace() {
        while (!atEnd()) {
            const char32_t c = peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0x2028 ||
                c == 0x2029) {
                ++pos_;
            } else if (c == '/' && peek(1) == '/') {
                while (!atEnd() && peek() != '\n' && peek() != '\r') ++pos_;
            } else if (c == '/' && peek(1) == '*') {
                const size_t close = s_.find(U"*/", pos_ + 2);
                if (close == std::u32string_view::npos) fail("a comment is missing its closing */");
                pos_ = close + 2;
            } else {
                break;
            }
        }
    }

    void parsePair(std::map<std::string, std::string>& pairs) {
        std::string key = parseString("a key");
        skipSpace();
        if (peek() == ';') {
            ++pos_;
            pairs.insert_or_assign(key, key);
            return;
        }
        if (peek() != '=') fail("expected '=' or ';' after the key");
        ++pos_;
        skipSpace();
        std::string value = parseString("a text value");
        skipSpace();
        if (peek() != ';') fail("expected ';' after the value");
        ++pos_;
        pairs.insert_or_assign(std::move(key), std::move(value));
    }

    // Reads one quoted or bare text; `expected` names it in the error. A backslash is not a bare
    // character, so escapes work only inside quotes.
    std::string parseString(const char* expected) {
        const char32_t c = peek();
        if (atEnd() || !(c == '"' || c == '\'' || isBareCharacter(c))) fail(fmt::format("expected {}", expected));
        TextBuilder text;
        if (c != '"' && c != '\'') {
            while (!atEnd() && isBareCharacter(peek())) text.add(s_[pos_++]);
            return text.finish();
        }
        const size_t start = pos_++;
        for (;;) {
            if (atEnd()) {
                // Goes back to the opening quote, so that the error names the line where the text
                // began and not the last line of the file.
                pos_ = start;
                fail("a quoted text is missing its closing quote");
            }
            const char32_t ch = s_[pos_++];
            // Only the quote character that opened the text closes it, so "it's" needs no escape.
            if (ch == c) return text.finish();
            if (ch == '\\')
                parseEscape(text, start);
            else
                text.add(ch);
        }
    }

    void parseEscape(TextBuilder& text, size_t quoteStart) {
        if (atEnd()) {
            pos_ = quoteStart;
            fail("a quoted text is missing its closing quote");
        }
        const char32_t c = s_[pos_++];
        switch (c) {
            case 'a': return text.add(0x07);
            case 'b': return text.add(0x08);
            case 'f': return text.add(0x0C);
            case 'n': return text.add(0x0A);
            case 'r': return text.add(0x0D);
            case 't': return text.add(0x09);
            case 'v': return text.add(0x0B);
            case 'U': {
                char32_t unit = 0;
                // Takes up to four hex digits and stops at the first other character, so \U41
                // followed by a space gives A. With no digits at all, the unit is 0.
                for (int digits = 0; digits < 4 && hexDigit(peek()) >= 0; ++digits)
                    unit = unit * 16 + char32_t(hexDigit(s_[pos_++]));
                return text.addUnit(unit);
            }
            default: break;
        }
        // Reads one to three octal digits: \101 is 65, the letter A.
        if (c >= '0' && c <= '7') {
            unsigned value = c - '0';
            for (int digits = 1; digits < 3 && peek() >= '0' && peek() <= '7'; ++digits)
                value = value * 8 + unsigned(s_[pos_++] - '0');
            // Three digits can reach 511, and the mask keeps the table index within 0 to 127: \200
            // is 128 and takes entry 0, while \777 becomes 255 and takes entry 127.
            value &= 0xFF;
            return text.add(value < 0x80 ? char32_t(value) : char32_t(nextStepHigh[value - 0x80]));
        }
        text.add(c);  // any other escaped character stands for itself: \" \' \\ …
    }

    std::u32string_view s_;
    size_t pos_ = 0;
};

}  // namespace

std::map<std::string, std::string> parse(std::string_view bytes) {
    // Kept in a local because the parser only views it.
    const std::u32string text = decode(bytes);
    return Parser(text).run();
}

}  // namespace reelcore::platform::StringsFile
