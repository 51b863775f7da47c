/*
 * Feeds key-value texts to the strings parser and compares the resulting map, or the message of
 * the ParseError it throws. The cases go from whole files through escapes and encodings to
 * malformed input, and end with truncated and randomly edited text. Inputs with zero bytes are
 * built with an explicit length, since a plain literal would end at the first one.
 */
#include <gtest/gtest.h>

#include <random>

#include "Reelcore/platform/StringsFile.h"

using namespace reelcore;
using namespace reelcore::platform;
using Pairs = std::map<std::string, std::string>;

namespace {

// The text as UTF-16 with a byte-order mark (ASCII and two-byte UTF-8 input only).
std::string utf16(std::string_view utf8, bool bigEndian) {
    // The mark comes first and its byte order matches that of the units after it.
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned c = uint8_t(utf8[i]);
        // For "é", bytes C3 A9, this gives (3 << 6) | 0x29 = 0xE9. The ++i consumes the second
        // byte; a three-byte character would come out wrong, hence the limit on the input.
        if (c >= 0xC0) c = ((c & 0x1F) << 6) | (uint8_t(utf8[++i]) & 0x3F);
        const char hi = char(c >> 8), lo = char(c & 0xFF);
        out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

}  // namespace

TEST(StringsFile, ReadsPairsCommentsAndBareWords) {
    // Quoted texts may hold "//", ";", "=" and line breaks without ending early. A key with no
    // value stands for itself, so "same"; maps to "same", and a repeated key keeps its last value.
    const auto pairs = platform::StringsFile::parse(R"(/* Title of the
   first screen */
"title" = "Welcome";   // trailing comment
bare.key-1 = value_$:/.x;
'single' = 'it"s';
"title" = "Welcome back"; /* a later key wins */
"same";
"url" = "http://example.com/a//b";
"multi
line" = "a=b;c";
)");
    EXPECT_EQ(pairs, (Pairs{{"title", "Welcome back"},
                            {"bare.key-1", "value_$:/.x"},
                            {"single", "it\"s"},
                            {"same", "same"},
                            {"url", "http://example.com/a//b"},
                            {"multi\nline", "a=b;c"}}));
    // A NUL inside a quoted text is kept.
    EXPECT_EQ(platform::StringsFile::parse(std::string("a = \"\0\";", 8)).at("a"), std::string(1, '\0'));
}

TEST(StringsFile, ReadsTheBracedForm) {
    // Braces around the pairs are optional, and a comment may still follow the closing one.
    EXPECT_EQ(platform::StringsFile::parse("{ a = b; \"c\" = \"d\"; }\n// end"), (Pairs{{"a", "b"}, {"c", "d"}}));
    EXPECT_EQ(platform::StringsFile::parse("{}"), Pairs{});
}

TEST(StringsFile, DecodesEscapes) {
    struct Case {
        const char* escaped;
        std::string text;
    };
    // \U takes up to four hex digits and octal up to three: \U41 is "A", \UZ has no digits and
    // gives NUL before the "Z", and \0618 is "1" followed by "8". Two surrogate halves in a row
    // join into one character, while a lone half becomes U+FFFD. Octal codes above 127 are not
    // code points: \201 is 0x81 but gives U+00C0. An unknown escape just loses its backslash.
    const Case cases[] = {
        {R"(a\nb\tc\rd)", "a\nb\tc\rd"},
        {R"(\"quoted\" \\ \' \q)", "\"quoted\" \\ ' q"},
        {R"(\U00e9\U00C9\U20AC)", "\u00e9\u00c9\u20ac"},
        {R"(\Ud83d\Ude00!)", "\U0001F600!"},
        {R"(\UD83Dx)", "\uFFFDx"},
        {R"(\UDE00)", "\uFFFD"},
        {R"(\U41\UZ)", std::string("A") + '\0' + "Z"},
        {R"(\101\0618)", "A18"},
        {R"(\201\376)", "\u00c0\uFFFD"},
        {R"(\0)", std::string(1, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.escaped);
        const auto pairs = platform::StringsFile::parse(std::string("\"k\" = \"") + c.escaped + "\";");
        ASSERT_EQ(pairs.size(), 1u);
        EXPECT_EQ(pairs.at("k"), c.text);
    }
}

TEST(StringsFile, ReadsUtf16AndUtf8WithByteOrderMarks) {
    // The doubled backslashes leave \n and \U00e9 for the parser to decode, next to letters that
    // are already encoded, so both ways must agree in each encoding.
    const std::string text = "/* Überschrift */\n\"title\" = \"Grüße\\n\\U00e9\";\n// ende\n";
    const Pairs expected{{"title", "Grüße\n\u00e9"}};
    EXPECT_EQ(platform::StringsFile::parse(utf16(text, false)), expected);
    EXPECT_EQ(platform::StringsFile::parse(utf16(text, true)), expected);
    EXPECT_EQ(platform::StringsFile::parse("\xEF\xBB\xBF" + text), expected);
    // A character outside the basic plane, as a surrogate pair in UTF-16 little-endian.
    const std::string pair = utf16("k=\"", false) + std::string("\x3D\xD8\x00\xDE", 4) + utf16("\";", false).substr(2);
    // The units D83D DE00 join as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. substr(2) above drops
    // the second mark, which would otherwise land in the middle of the text.
    EXPECT_EQ(platform::StringsFile::parse(pair), (Pairs{{"k", "\U0001F600"}}));
}

TEST(StringsFile, EmptyTextHasNoPairs) {
    for (const char* text : {"", "  \n\t", "/* nothing */ // here", "\xEF\xBB\xBF", "\xFF\xFE"})
        EXPECT_EQ(platform::StringsFile::parse(text), Pairs{}) << text;
}

TEST(StringsFile, MalformedTextFailsWithLineAndReason) {
    const std::pair<std::string, std::string> cases[] = {
        {"\"a\" = \"b\";\n\"c\" = \"d", "line 2: a quoted text is missing its closing quote"},
        {"\"a\" = \"b\\", "line 1: a quoted text is missing its closing quote"},
        {"\"a\" = \"b\"\n\"c\" = \"d\";", "line 2: expected ';' after the value"},
        {"\"a\" \"b\";", "line 1: expected '=' or ';' after the key"},
        {"\"a\" = ;", "line 1: expected a text value"},
        {"\"a\" = (\"b\");", "line 1: expected a text value"},
        {"\"a\" = { b = c; };", "line 1: expected a text value"},
        {"\"a\" = <0fbd>;", "line 1: expected a text value"},
        {"\n\n= \"b\";", "line 3: expected a key"},
        {"\"a\" = \"b\";\n/* open", "line 2: a comment is missing its closing */"},
        {"{ a = b;", "line 1: the dictionary is missing its closing '}'"},
        {"{ a = b; }\nc = d;", "line 2: unexpected text after the dictionary"},
        {"\"a\"", "line 1: expected '=' or ';' after the key"},
        {"\"a\" = \"\xC3\x28\";", "line 1: the text is not valid UTF-8"},
        {"\"a\" = \"\xED\xA0\x80\";", "line 1: the text is not valid UTF-8"},
        {"\"a\" = \"\xC0\xAF\";", "line 1: the text is not valid UTF-8"},
        {std::string("\xFF\xFE\x61", 3), "line 1: the UTF-16 text has an odd number of bytes"},
        {std::string("\xFF\xFE\x0A\x00\x00\xDC", 6), "line 2: the text is not valid UTF-16"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        try {
            (void)platform::StringsFile::parse(text);
            // Does not leave the test, so the remaining rows still run.
            ADD_FAILURE() << "parsed";
        } catch (const platform::StringsFile::ParseError& error) {
            EXPECT_EQ(error.what(), message);
        }
    }
}

// Truncations and random mutations of a file that uses every construct either parse or fail
// with a ParseError; none may crash or run away.
TEST(StringsFile, SurvivesDamagedInput) {
    const std::string sample =
        "\xEF\xBB\xBF/* c */ {\n\"k\\U00e9\" = 'v\\n\\101\\UD83D\\UDE00';// x\nbare = w; \"s\"; }\n";
    // The bound is inclusive: the last round parses the whole sample.
    for (size_t n = 0; n <= sample.size(); ++n) {
        try {
            (void)platform::StringsFile::parse(sample.substr(0, n));
        } catch (const platform::StringsFile::ParseError&) {
        }
    }
    const std::string alphabet = "\"'\\/*{}=;()<>Uu0179aZ \n\r\t\xC3\xA9\xFF\xFE\xD8\xDC";
    // The fixed seed, and % in place of a library distribution, give the same texts on every run
    // and platform, so a failure can be repeated.
    std::mt19937 random(20261216);
    for (int round = 0; round < 3000; ++round) {
        // Odd rounds damage the sample, even rounds grow a short text from nothing.
        std::string text = round % 2 ? sample : std::string();
        const size_t edits = 1 + random() % 12;
        for (size_t e = 0; e < edits; ++e) {
            const char c = alphabet[random() % alphabet.size()];
            // The position may equal the size, which lets insert append. erase needs an existing
            // character, so it is clamped: at 5 in a text of five, it removes the one at index 4.
            const size_t at = text.empty() ? 0 : random() % (text.size() + 1);
            if (!text.empty() && random() % 3 == 0)
                text.erase(std::min(at, text.size() - 1), 1);
            else
                text.insert(at, 1, c);
        }
        try {
            (void)platform::StringsFile::parse(text);
        } catch (const platform::StringsFile::ParseError&) {
        }
    }
}
