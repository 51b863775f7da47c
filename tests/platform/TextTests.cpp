/*
 * Lays out text in several scripts and checks line counts, sizes and spacing, then the caching of
 * layouts and the pixels they draw. Expectations are mostly bounds or carry a tolerance, because
 * exact widths depend on the fonts. The line counts and the metrics hold for the fonts the tests
 * are set up with, so another font set may change them.
 */
#include <gtest/gtest.h>

#include <string>

#include "Reelcore/platform/Drawing.h"
#include "Reelcore/platform/Text.h"

using namespace reelcore;
using namespace reelcore::platform;

namespace {

TextStyle captionStyle(double size, std::optional<std::string> language = {}) {
    // Fields not set here keep their TextStyle defaults, and tests change single ones on a copy.
    TextStyle s;
    s.size = size;
    s.language = std::move(language);
    return s;
}

}  // namespace

TEST(Text, FontLanguage) {
    // Chinese is looked up by region, so the script decides it: Hans gives zh-cn and Hant zh-tw.
    // "zh-Hansx" is no known script and falls back to plain "zh". An underscore works like a
    // hyphen.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"zh-Hans", "zh-cn"}, {"zh-Hant", "zh-tw"}, {"zh-Hans-CN", "zh-cn"}, {"zh_Hant", "zh-tw"},
        {"zh-HK", "zh-hk"},   {"ja", "ja"},         {"zh", "zh"},            {"zh-Hansx", "zh"},
        // Only languages fontconfig knows: a region it does not know gives the language, a
        // made-up tag none.
        {"pt-BR", "pt"},      {"de_CH", "de"},      {"ku-IQ", "ku-iq"},      {"en", "en"},
        {"x123", std::nullopt}, {"qq-de", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [tag, expected] : cases) EXPECT_EQ(fontLanguage(tag), expected) << tag;
}

TEST(Text, OneLineWithoutWidth) {
    TextLayout layout("Record once, publish everywhere", captionStyle(50));
    EXPECT_EQ(layout.lineCount(), 1);
    EXPECT_GT(layout.width(), 500);
    EXPECT_GT(layout.height(), 50);
    // The baseline is measured from the top of the layout, so it lies below most of the 50 px
    // letter size but above the bottom.
    EXPECT_GT(layout.baseline(), 0.8 * 50);
    EXPECT_LT(layout.baseline(), layout.height());
    // Empty text has no line at all, not one empty line.
    EXPECT_EQ(TextLayout("", captionStyle(50)).lineCount(), 0);
}

// Line counts in four scripts; the pinned font set makes them the same on every machine.
TEST(Text, WrapsInFourScripts) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> language;
        double width;
        int lines;
    };
    const Case cases[] = {
        {"latin", "Plan trips with friends and share every moment", std::nullopt, 700, 2},
        {"latin wide", "Plan trips with friends", std::nullopt, 2000, 1},
        // Twelve ideographs of one em each in a line of five and a half ems: 5 + 5 + 2.
        {"chinese", "旅行计划与朋友分享每个时刻", "zh-Hans", 5.5 * 50, 3},
        {"japanese", "友達と旅行を計画しよう", "ja", 2000, 1},
        // Right-to-left texts at 60 % of their one-line width.
        {"arabic", "خطط لرحلاتك مع أصدقائك وشارك كل لحظة", "ar", -0.6, 2},
        {"hebrew", "תכננו טיולים עם חברים ושתפו כל רגע", "he", -0.6, 2},
    };
    for (const auto& c : cases) {
        // A negative width is a share of the text's own unwrapped width: with -0.6, a text that
        // measures 1000 px gets 600. This keeps the wrap point independent of the font's exact
        // widths.
        double width = c.width > 0 ? c.width : -c.width * TextLayout(c.text, captionStyle(50, c.language)).width();
        TextLayout layout(c.text, captionStyle(50, c.language), width);
        EXPECT_EQ(layout.lineCount(), c.lines) << c.name;
        // Half a pixel is allowed for rounding.
        EXPECT_LE(layout.width(), width + 0.5) << c.name;
        EXPECT_GT(layout.width(), 0) << c.name;
    }
    // Chinese ideographs are one em wide.
    EXPECT_NEAR(TextLayout("旅行计划", captionStyle(50, "zh-Hans")).width(), 200, 1);
}

TEST(Text, LongWordBreaksInsideTheLine) {
    TextLayout layout("Pneumonoultramicroscopicsilicovolcanoconiosis", captionStyle(50), 400);
    // The word has no space to break at, so it must be split between letters; kept whole it would
    // be one line wider than 400.
    EXPECT_GE(layout.lineCount(), 3);
    EXPECT_LE(layout.width(), 400.5);
}

TEST(Text, LineHeightAndLetterSpacing) {
    TextStyle plain = captionStyle(40);
    TextStyle tall = plain;
    tall.lineHeightMultiple = 1.5;
    TextLayout a("One\nTwo", plain), b("One\nTwo", tall);
    EXPECT_EQ(a.lineCount(), 2);
    EXPECT_GT(b.height(), a.height() + 10);

    TextStyle tight = plain;
    // Letter spacing is in pixels, not ems: -0.012 * 40 = -0.48.
    tight.letterSpacing = -0.012 * 40;
    TextLayout c("Tighter letters", plain), d("Tighter letters", tight);
    // Fifteen characters, each 0.48 px closer.
    EXPECT_NEAR(c.width() - d.width(), 15 * 0.48, 1.0);
}

TEST(Text, WeightsDiffer) {
    // bold keeps the style's default weight, so this check relies on that default being heavier
    // than regular.
    TextStyle bold = captionStyle(40), regular = bold;
    regular.weight = FontWeight::regular;
    EXPECT_GT(TextLayout("Weight", bold).width(), TextLayout("Weight", regular).width());
}

TEST(Text, Metrics) {
    // At size 100 the metrics read as hundredths of an em, so 0.714 em is 71.4.
    FontMetrics m = fontMetrics(captionStyle(100));
    // Noto Sans: capitals 0.714 em.
    EXPECT_NEAR(m.capHeight, 71.4, 1.0);
    EXPECT_GT(m.ascent, m.capHeight);
    EXPECT_GT(m.descent, 10);
}

TEST(Text, CacheKeepsLayoutsByKey) {
    TextLayoutCache cache;
    // Equal arguments must return the same layout. Width, language and size are then changed one
    // at a time, and each change adds an entry: 1 + 3 = 4.
    auto a = cache.layout("Share", captionStyle(30, "en"), 300.0);
    EXPECT_EQ(cache.layout("Share", captionStyle(30, "en"), 300.0), a);
    EXPECT_NE(cache.layout("Share", captionStyle(30, "en"), 200.0), a);
    EXPECT_NE(cache.layout("Share", captionStyle(30, "fr"), 300.0), a);
    EXPECT_NE(cache.layout("Share", captionStyle(31, "en"), 300.0), a);
    EXPECT_EQ(cache.size(), 4u);
}

TEST(Text, DrawsIntoImage) {
    RgbaImage image(420, 240);
    // The background has a red of 51 (0.2 * 255) and the three text colours a full 255, so red
    // alone tells ink from background below.
    fill(image, Color{0.2, 0.3, 0.6, 1});
    TextLayout latin("Plan trips together", captionStyle(40), 400);
    TextLayout chinese("与朋友一起计划", captionStyle(40, "zh-Hans"), 400);
    TextLayout arabic("خطط لرحلاتك", captionStyle(40, "ar"), 400);
    latin.draw(image, 10, 10, Color{1, 1, 1, 1});
    chinese.draw(image, 10, 80, Color{1, 1, 0.6, 1});
    arabic.draw(image, 10, 150, Color{1, 1, 1, 1});
    ASSERT_TRUE(writePng(image, TEST_BINARY_DIR "/text-sample.png"));

    // Centred: no ink near the left and right edges of the box; ink along the first line.
    auto inkIn = [&](int x0, int x1, int y0, int y1) {
        // Counts pixels with red above 200; x1 and y1 are exclusive.
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += pixel::red(image.at(x, y)) > 200;
        return n;
    };
    // The text box spans x 10 to 410, so these strips reach two pixels into it on each side.
    EXPECT_EQ(inkIn(0, 12, 0, 240), 0);
    EXPECT_EQ(inkIn(408, 420, 0, 240), 0);
    // Each band starts 10 px below the top of its text, drawn at y 10, 80 and 150.
    EXPECT_GT(inkIn(60, 360, 20, 60), 200);
    EXPECT_GT(inkIn(60, 360, 90, 130), 200);
    EXPECT_GT(inkIn(60, 360, 160, 200), 100);
    // No text covers this corner, which must stay opaque.
    EXPECT_EQ(pixel::alpha(image.at(5, 5)), 255);
}
