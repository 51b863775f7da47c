#include <gtest/gtest.h>

#include <optional>

#include "Reelcore/platform/TextUtil.h"

using namespace reelcore;
using namespace reelcore::platform;

TEST(TextUtil, TrimsUnicodeWhiteSpaceAtBothEnds) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"  Share \n", "Share"},
        {"\t\r\n", ""},
        {"", ""},
        // No-break space, ideographic space, line separator; inner spaces stay.
        {"\u00A0\u3000友達と 旅行\u2028", "友達と 旅行"},
        {"a\u00A0b", "a\u00A0b"},
        // Other characters sharing leading bytes with white space are kept.
        {"\u3001x\u3001", "\u3001x\u3001"},
        {"\u00A9 ", "\u00A9"},
        // Malformed bytes are not white space.
        {"\x80 x \xC2", "\x80 x \xC2"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(platform::text::trimmed(in), out) << in;
}

TEST(TextUtil, ScalarsDecodeUtf8AndReplaceMalformedSequences) {
    EXPECT_EQ(platform::text::scalars("a\u00E9\u5B57\U0001F600"), U"a\u00E9\u5B57\U0001F600");
    EXPECT_EQ(platform::text::scalars(""), U"");
    // A stray continuation byte and a cut-off sequence each become one replacement character.
    EXPECT_EQ(platform::text::scalars("\x80x\xE5\xAD"), U"\uFFFDx\uFFFD");
}

TEST(TextUtil, OnlyWellFormedUtf8DecodesAndEachIllFormedPartIsOneReplacement) {
    struct Case {
        std::string_view bytes;
        std::u32string_view scalars;
        std::optional<size_t> firstInvalid;
    };
    const Case cases[] = {
        {"a\u00E9\U0001F600", U"a\u00E9\U0001F600", std::nullopt},
        {"\xC0\x80", U"\uFFFD\uFFFD", 0},                         // an overlong NUL
        {"x\xED\xA0\x80", U"x\uFFFD\uFFFD\uFFFD", 1},             // a surrogate
        {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD", 0},     // beyond U+10FFFF
        {"ab\xF0\x9F\x98z", U"ab\uFFFDz", 2},                     // cut short: one replacement
        {"\xE2\x82", U"\uFFFD", 0},
    };
    for (const Case& c : cases) {
        std::optional<size_t> firstInvalid = 99;
        EXPECT_EQ(platform::text::scalars(c.bytes, &firstInvalid), c.scalars) << c.bytes;
        EXPECT_EQ(firstInvalid, c.firstInvalid) << c.bytes;
        EXPECT_EQ(platform::text::validUtf8(c.bytes), platform::text::utf8(c.scalars)) << c.bytes;
    }
    EXPECT_EQ(platform::text::utf8(U"a\u00E9\u5B57\U0001F600"), "a\u00E9\u5B57\U0001F600");
}
