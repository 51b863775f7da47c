#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "Reelcore/render/CaptionTypesetter.h"

using namespace reelcore;

namespace {

const FrameGeometry appStore({1179, 2556}, {886, 1920}, FitMode::fit, OutputLayout::appStore());
const std::optional<std::string> noLanguage;

// Text block width limit in the 886×1920 frame: 762 − 2 × 37.
constexpr double limit = 688;

}  // namespace

TEST(CaptionTypesetter, MetricsFollowTheShortSide) {
    struct Case {
        PixelSize output;
        OutputLayout layout;
        double values[6];
    };
    const Case cases[] = {
        {{886, 1920}, OutputLayout::appStore(), {50, 762, 37, 27, 32, 27}},
        {{1080, 1920}, OutputLayout::social("Made with Reelsmith"), {69, 929, 45, 32, 39, 32}},
        // The social layout only sets a larger font; the paddings stay those of the frame size.
        {{886, 1920}, OutputLayout::social(), {57, 762, 37, 27, 32, 27}},
        // Landscape: the short side is the height, the width limit 0.86 × width does not bind.
        {{1920, 886}, OutputLayout::appStore(), {50, 1152, 37, 27, 32, 27}},
    };
    for (const auto& c : cases) {
        CaptionTypesetter::Metrics m(FrameGeometry({1179, 2556}, c.output, FitMode::fit, c.layout));
        const double got[6] = {m.fontSize, m.maxWidth, m.paddingX, m.paddingY, m.cornerRadius, m.shadowRadius};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], c.values[i]) << c.output.description() << " field " << i;
    }
}

TEST(CaptionTypesetter, SizeStepsAndOverflow) {
    struct Case {
        const char* text;
        int lines;
        double fontSize;
        bool shrunk, overflows;
    };
    const Case cases[] = {
        {"Plan trips with friends and share every moment of the journey with family", 3, 50, false, false},
        // Four lines at full size, three at 0.92.
        {"Plan trips with friends and share every moment of the journey with the whole family", 3, 46, true, false},
        // Five lines even at 0.78: laid out in full.
        {"Plan trips with friends and share every moment of the journey with everyone you love, all in one place, "
         "every single day of the year, wherever you go",
         5, 39, true, true},
    };
    for (const auto& c : cases) {
        auto set = CaptionTypesetter::typeset(c.text, noLanguage, appStore);
        const CaptionLayout& l = set.layout;
        EXPECT_EQ(l.lineCount, c.lines) << c.text;
        EXPECT_EQ(l.fontSize, c.fontSize) << c.text;
        EXPECT_EQ(l.shrunk, c.shrunk) << c.text;
        EXPECT_EQ(l.overflows, c.overflows) << c.text;
        EXPECT_EQ(set.text->lineCount(), c.lines) << c.text;
        // The card holds every line: padding 27 above and below, lines of about 1.36 ems.
        EXPECT_EQ(l.cardSize.height, 2 * 27 + set.textSize.height) << c.text;
        EXPECT_GT(set.textSize.height, c.lines * 1.3 * c.fontSize) << c.text;
        EXPECT_LE(l.cardSize.width, 762 + 2) << c.text;
        EXPECT_EQ(CaptionTypesetter::layout(c.text, noLanguage, appStore), l) << c.text;
    }
}

TEST(CaptionTypesetter, OneLineIsNotBalanced) {
    auto set = CaptionTypesetter::typeset("Share your trips", noLanguage, appStore);
    EXPECT_EQ(set.layout.lineCount, 1);
    EXPECT_EQ(set.text->wrapWidth(), limit);
    EXPECT_EQ(set.layout.cardSize.width, 2 * 37 + set.textSize.width);
    EXPECT_EQ(set.textSize.width, std::ceil(set.text->width()) + 2);
    // A short word still gets a card 1.4 times as wide as high.
    auto word = CaptionTypesetter::layout("Go", noLanguage, appStore);
    EXPECT_EQ(word.lineCount, 1);
    EXPECT_DOUBLE_EQ(word.cardSize.width, 1.4 * word.cardSize.height);
}

TEST(CaptionTypesetter, BalancedLinesHaveSimilarWidths) {
    const std::string text = "Share every moment with your friends";
    const platform::TextStyle style = CaptionTypesetter::textStyle(50, noLanguage);
    // With two lines, the shorter is about the one-line width less the longer.
    const double oneLine = platform::TextLayout(text, style).width();
    auto shorterToLonger = [&](const platform::TextLayout& lines) { return (oneLine - lines.width()) / lines.width(); };
    const platform::TextLayout greedy(text, style, limit);
    ASSERT_EQ(greedy.lineCount(), 2);
    ASSERT_LT(shorterToLonger(greedy), 0.6);  // greedy breaking leaves a short second line

    auto set = CaptionTypesetter::typeset(text, noLanguage, appStore);
    EXPECT_EQ(set.layout.lineCount, 2);
    EXPECT_GT(shorterToLonger(*set.text), 0.75);
    EXPECT_LE(*set.text->wrapWidth(), limit);
    const double balanced = CaptionTypesetter::balancedWidth(text, style, 2, limit);
    EXPECT_EQ(balanced, *set.text->wrapWidth());
    EXPECT_EQ(platform::TextLayout(text, style, balanced).lineCount(), 2);
    EXPECT_EQ(platform::TextLayout(text, style, balanced - 8).lineCount(), 3);
    // Never wider than the limit, even when nothing narrower keeps the line count.
    EXPECT_LE(CaptionTypesetter::balancedWidth("Share", style, 1, 200), 200);
}

TEST(CaptionTypesetter, EndlessTextIsCutAtTheFrameHeight) {
    std::string text;
    for (int i = 0; i < 900; ++i) text += "Plan trips.\n";
    ASSERT_LT(text.size(), CaptionTypesetter::longestLaidOutText);
    auto set = CaptionTypesetter::typeset(text, noLanguage, appStore);
    const CaptionLayout& layout = set.layout;
    EXPECT_TRUE(layout.overflows);
    EXPECT_EQ(layout.lineCount, set.text->lineCount());
    ASSERT_GT(set.text->height(), 32767);  // in full, beyond what a bitmap can be
    EXPECT_EQ(layout.cardSize.height, 1920);
    // It is drawn rather than dropped: a card of the frame's height plus its shadow margin.
    auto card = CaptionTypesetter::image(text, noLanguage, appStore, CaptionStyle::dark);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->image.height(), 1920 + 2 * card->inset);
}

TEST(CaptionTypesetter, AVeryLongTextIsJudgedFromItsLength) {
    // Words of 1 MB: laid out whole, such a text came back as one line that fits.
    std::string text;
    while (text.size() < (size_t(1) << 20)) text += "Plan trips with friends and family. ";
    auto set = CaptionTypesetter::typeset(text, noLanguage, appStore);
    EXPECT_TRUE(set.layout.overflows);
    EXPECT_TRUE(set.layout.shrunk);
    EXPECT_EQ(set.layout.fontSize, 39) << "the smallest size";
    // Its start fills the card as high as the frame, at the full width.
    EXPECT_EQ(set.layout.cardSize.height, 1920);
    EXPECT_EQ(set.text->wrapWidth(), limit);
    const int start = set.text->lineCount();
    EXPECT_GT(start, 1920 / 39);
    EXPECT_NEAR(set.layout.lineCount, start * double(text.size()) / CaptionTypesetter::longestLaidOutText, 2);
    auto card = CaptionTypesetter::image(text, noLanguage, appStore, CaptionStyle::light);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->image.height(), 1920 + 2 * card->inset);

    // Just beyond the limit, the count judged from the length is the one a full layout finds.
    std::string twice;
    while (twice.size() < 2 * CaptionTypesetter::longestLaidOutText) twice += "Plan trips with friends and family. ";
    const int judged = CaptionTypesetter::layout(twice, noLanguage, appStore).lineCount;
    const int counted = platform::TextLayout(twice, CaptionTypesetter::textStyle(39, noLanguage), limit).lineCount();
    EXPECT_NEAR(judged, counted, counted / 50 + 1);

    // A cut never splits a character: a text of two-byte letters is judged as well.
    const std::string letters = [] {
        std::string s;
        while (s.size() < CaptionTypesetter::longestLaidOutText + 1) s += "é";
        return s + "é";
    }();
    EXPECT_TRUE(CaptionTypesetter::layout(letters.substr(1), noLanguage, appStore).overflows);
}

TEST(CaptionTypesetter, CardImage) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::string> language;
        CaptionStyle style;
        platform::Color fill;
    };
    const Case cases[] = {
        {"latin light", "Share your trips", std::nullopt, CaptionStyle::light, platform::Color{1, 1, 1, 0.97}},
        {"japanese dark", "友達と旅行を計画しよう", "ja", CaptionStyle::dark, platform::Color{0.07, 0.07, 0.08, 0.88}},
        {"arabic light", "خطط لرحلاتك مع أصدقائك", "ar", CaptionStyle::light, platform::Color{1, 1, 1, 0.97}},
        {"hebrew dark", "תכננו טיולים עם חברים", "he", CaptionStyle::dark, platform::Color{0.07, 0.07, 0.08, 0.88}},
    };
    for (const auto& c : cases) {
        auto card = CaptionTypesetter::image(c.text, c.language, appStore, c.style);
        ASSERT_TRUE(card) << c.name;
        const platform::RgbaImage& image = card->image;
        const int inset = card->inset;
        EXPECT_EQ(inset, 54) << c.name;  // twice the shadow radius
        EXPECT_EQ(card->layout, CaptionTypesetter::layout(c.text, c.language, appStore)) << c.name;
        EXPECT_EQ(image.width(), int(std::ceil(card->layout.cardSize.width)) + 2 * inset) << c.name;
        EXPECT_EQ(image.height(), int(card->layout.cardSize.height) + 2 * inset) << c.name;

        // Inside the card's left padding: the fill, darkened a little by the shadow beneath.
        const int midY = image.height() / 2;
        const uint32_t inside = image.at(inset + 10, midY);
        EXPECT_NEAR(platform::pixel::alpha(inside), 255 * c.fill.a, 8) << c.name;
        EXPECT_NEAR(platform::pixel::red(inside), 255 * c.fill.r * c.fill.a, 8) << c.name;
        // The shadow falls downwards: darker below the card than above it, nothing in the corners.
        const int below = platform::pixel::alpha(image.at(image.width() / 2, image.height() - inset + 12));
        const int above = platform::pixel::alpha(image.at(image.width() / 2, inset - 12));
        EXPECT_GT(below, above + 10) << c.name;
        EXPECT_GT(above, 0) << c.name;
        EXPECT_EQ(image.at(0, 0), 0u) << c.name;
        EXPECT_EQ(image.at(image.width() - 1, image.height() - 1), 0u) << c.name;

        // Text in the middle of the card, in the style's text colour.
        int text = 0;
        for (int x = inset; x < image.width() - inset; ++x) {
            int red = platform::pixel::red(image.at(x, midY));
            text += c.style == CaptionStyle::light ? red < 60 : red > 200;
        }
        EXPECT_GT(text, 10) << c.name;
    }
}

TEST(CaptionTypesetter, KeepsLayoutsByTextLanguageAndFrameSize) {
    const std::string text = "Plan trips with friends and share every moment";
    const auto first = CaptionTypesetter::typeset(text, noLanguage, appStore);
    const auto again = CaptionTypesetter::typeset(text, noLanguage, appStore, platform::Color{1, 0, 0, 1});
    EXPECT_EQ(again.text, first.text) << "laid out once";
    EXPECT_EQ(again.layout, first.layout);
    EXPECT_EQ(again.color, (platform::Color{1, 0, 0, 1})) << "the colour is the caller's";
    // Another recording in the same frame: the same layout.
    const FrameGeometry otherRecording({1206, 2622}, {886, 1920}, FitMode::fill, OutputLayout::appStore());
    EXPECT_EQ(CaptionTypesetter::typeset(text, noLanguage, otherRecording).text, first.text);

    const FrameGeometry larger({1179, 2556}, {1080, 1920}, FitMode::fit, OutputLayout::appStore());
    const FrameGeometry social({1179, 2556}, {886, 1920}, FitMode::fit, OutputLayout::social());
    EXPECT_NE(CaptionTypesetter::typeset(text, "de", appStore).text, first.text);
    EXPECT_NE(CaptionTypesetter::typeset(text, noLanguage, larger).text, first.text);
    const auto socialSet = CaptionTypesetter::typeset(text, noLanguage, social);
    EXPECT_NE(socialSet.text, first.text);
    EXPECT_GT(socialSet.layout.fontSize, first.layout.fontSize);
    EXPECT_NE(CaptionTypesetter::typeset(text + "!", noLanguage, appStore).text, first.text);
}

TEST(CaptionTypesetter, KeepsABoundedNumberOfLayouts) {
    const size_t capacity = CaptionTypesetter::layoutCacheCapacity;
    const auto oldest = CaptionTypesetter::typeset("Caption 0", noLanguage, appStore);
    for (size_t i = 1; i < capacity + 20; ++i) CaptionTypesetter::layout("Caption " + std::to_string(i), noLanguage, appStore);
    EXPECT_EQ(CaptionTypesetter::cachedLayouts(), capacity);
    const std::string newest = "Caption " + std::to_string(capacity + 19);
    EXPECT_EQ(CaptionTypesetter::typeset(newest, noLanguage, appStore).text,
              CaptionTypesetter::typeset(newest, noLanguage, appStore).text);
    const auto again = CaptionTypesetter::typeset("Caption 0", noLanguage, appStore);
    EXPECT_NE(again.text, oldest.text) << "the oldest layout was let go, and made anew";
    EXPECT_EQ(again.layout, oldest.layout);
}

TEST(CaptionTypesetter, ThreadsShareTheKeptLayouts) {
    // Threads look up the same captions while others lay out new ones until the oldest are let go.
    std::vector<std::string> texts;
    std::vector<CaptionLayout> expected;
    for (int i = 0; i < 24; ++i) {
        texts.push_back("Share every moment of trip number " + std::to_string(i) + " with your friends");
        expected.push_back(CaptionTypesetter::layout(texts.back(), noLanguage, appStore));
    }
    const int threadCount = 6;
    const int newPerThread = int(CaptionTypesetter::layoutCacheCapacity) / threadCount + 10;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int n = 0; n < threadCount; ++n) {
        threads.emplace_back([&, n] {
            for (int i = 0; i < newPerThread; ++i) {
                CaptionTypesetter::layout("New " + std::to_string(n) + "/" + std::to_string(i), noLanguage, appStore);
                const size_t k = size_t(i + n * 5) % texts.size();
                if (CaptionTypesetter::layout(texts[k], noLanguage, appStore) != expected[k]) ++wrong;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(CaptionTypesetter::cachedLayouts(), CaptionTypesetter::layoutCacheCapacity);
}

// Emoji are drawn from the colour emoji font, in colour, not as boxes of hex digits in the text's
// one colour.
TEST(CaptionTypesetter, EmojiAreDrawnInColour) {
    const auto colourful = [](const platform::RgbaImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const uint32_t p = image.at(x, y);
                const int r = platform::pixel::red(p), g = platform::pixel::green(p), b = platform::pixel::blue(p);
                count += std::max({r, g, b}) - std::min({r, g, b}) > 80;
            }
        return count;
    };
    auto plain = CaptionTypesetter::image("Plan your week", noLanguage, appStore, CaptionStyle::light);
    auto emoji = CaptionTypesetter::image("Plan your week 🎉🚀", noLanguage, appStore, CaptionStyle::light);
    ASSERT_TRUE(plain && emoji);
    EXPECT_EQ(colourful(plain->image), 0);
    // Two emoji at the caption's size: thousands of coloured pixels.
    EXPECT_GT(colourful(emoji->image), 2000);
}

// Cards of one size share their background (card and shadow): a card drawn again from the kept
// background is the card drawn the first time, and neither another style nor another size takes
// a background that is not its own. A frame size of its own, so the first drawings draw anew.
TEST(CaptionTypesetter, CardsOfOneSizeShareTheirBackground) {
    const FrameGeometry frame({1179, 2556}, {514, 1114}, FitMode::fit, OutputLayout::appStore());
    const auto card = [&](const std::string& text, CaptionStyle style) {
        auto drawn = CaptionTypesetter::image(text, noLanguage, frame, style);
        EXPECT_TRUE(drawn) << text;
        return std::move(*drawn);
    };
    const auto same = [](const platform::RgbaImage& a, const platform::RgbaImage& b) {
        if (a.width() != b.width() || a.height() != b.height()) return false;
        for (int y = 0; y < a.height(); ++y)
            if (!std::equal(a.row(y), a.row(y) + a.width(), b.row(y))) return false;
        return true;
    };
    // Digits of one width: the two texts make cards of one size.
    const auto first = card("Step 1234", CaptionStyle::light);
    const auto dark = card("Step 1234", CaptionStyle::dark);
    const auto other = card("Step 5678", CaptionStyle::light);
    const auto taller = card("Step 1234 and a good many more words to set on two lines", CaptionStyle::light);
    ASSERT_EQ(other.layout.cardSize, first.layout.cardSize);
    ASSERT_NE(taller.layout.cardSize, first.layout.cardSize);

    EXPECT_TRUE(same(card("Step 1234", CaptionStyle::light).image, first.image));
    EXPECT_TRUE(same(card("Step 1234", CaptionStyle::dark).image, dark.image));
    // On the card's left edge, halfway down: the light card is white, the dark one nearly black.
    const auto edge = [](const CaptionTypesetter::Card& c) {
        return platform::pixel::red(c.image.at(c.inset + 2, c.image.height() / 2));
    };
    EXPECT_GT(edge(first), 230);
    EXPECT_LT(edge(dark), 40);
    // The corner, beyond any text: the background alone, the same for both texts.
    EXPECT_EQ(edge(other), edge(first));
    EXPECT_FALSE(same(other.image, first.image));
    EXPECT_TRUE(same(card("Step 1234 and a good many more words to set on two lines", CaptionStyle::light).image,
                     taller.image));
}
