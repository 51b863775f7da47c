#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "Reelcore/platform/Drawing.h"
#include "Reelcore/platform/Image.h"
#include "Reelcore/render/StatusBar.h"
#include "render/PhoneFrame.h"
#include "support/Pixels.h"

using namespace reelcore;
using reelcore::testing::phoneFrame;

namespace {

using testsupport::opaque;

struct InkBox {
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    double midX() const { return (minX + maxX + 1) / 2.0; }
    double midY() const { return (minY + maxY + 1) / 2.0; }
};

// The bounding box of the glyph mask's ink in columns [x0, x1).
InkBox ink(const platform::AlphaMask& mask, int x0, int x1) {
    InkBox box;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = x0; x < x1; ++x)
            if (mask.at(x, y) > 127) {
                box.minX = std::min(box.minX, x), box.maxX = std::max(box.maxX, x);
                box.minY = std::min(box.minY, y), box.maxY = std::max(box.maxY, y);
            }
    return box;
}

}  // namespace

TEST(StatusBarCleaner, QualifyingSizes) {
    struct Case {
        PixelSize size;
        bool qualifies;
    };
    const Case cases[] = {
        {{639, 1920}, false}, {{640, 1920}, true},  {{1600, 3600}, true}, {{1601, 3600}, false},
        {{1080, 2160}, false},  // exactly twice as tall
        {{1080, 2161}, true},   {{2556, 1179}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatusBarCleaner::make(c.size).has_value(), c.qualifies) << c.size.width << "×" << c.size.height;

    for (int64_t w : {1179, 1206, 1260, 1290, 1320}) EXPECT_TRUE(StatusBarCleaner::isIsland(w)) << w;
    for (int64_t w : {1170, 1080, 828, 1284}) EXPECT_FALSE(StatusBarCleaner::isIsland(w)) << w;
    EXPECT_EQ(StatusBarCleaner::pointScale(828), 2);
    EXPECT_EQ(StatusBarCleaner::pointScale(1080), 2.88);
    EXPECT_EQ(StatusBarCleaner::pointScale(1170), 3);
    EXPECT_EQ(StatusBarCleaner::pointScale(1179), 3);
}

TEST(StatusBarCleaner, WorkedLayouts) {
    struct Case {
        PixelSize size;
        int t, zw, rx;
        double clockX, clockY;
        int outsideCorner, insideCorner;  // on row 0, by the screen's corner radius
    };
    // Radius 186 (island) and 150: on row 0 the outline crosses the pixel centres between these.
    const Case cases[] = {
        {{1179, 2556}, 138, 327, 788, 242.5, 96.6, 166, 176},
        {{1170, 2532}, 120, 318, 837, 197.4, 75.9, 132, 141},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.width);
        auto cleaner = StatusBarCleaner::make(c.size);
        ASSERT_TRUE(cleaner);
        const int w = int(c.size.width);
        EXPECT_EQ(cleaner->strip, (RectI{0, 0, w, c.t}));
        EXPECT_EQ(cleaner->leftZone, (RectI{0, 0, c.zw, c.t}));
        EXPECT_EQ(cleaner->rightZone, (RectI{c.rx, 0, w - c.rx, c.t}));
        EXPECT_EQ(cleaner->leftSample, (RectI{c.zw + 1, 0, 1, c.t}));
        EXPECT_EQ(cleaner->rightSample, (RectI{c.rx - 2, 0, 1, c.t}));
        ASSERT_EQ(cleaner->mask.width(), w);
        ASSERT_EQ(cleaner->mask.height(), c.t);

        // The clock's digits are as high as capitals, so its ink is centred where the capitals are.
        // Across, the typographic width is centred; its side bearings move the ink a little.
        InkBox clock = ink(cleaner->mask, 0, c.zw);
        EXPECT_NEAR(clock.midX(), c.clockX, 8);
        EXPECT_NEAR(clock.maxY + 1 - clock.minY, 0.714 * 3 * (c.size.width == 1179 ? 20 : 17), 3);
        EXPECT_NEAR(clock.midY(), c.clockY, 1.5);
        // The symbols lie in their area, on the same centre line.
        InkBox symbols = ink(cleaner->mask, c.rx, w);
        EXPECT_GT(symbols.maxX, symbols.minX);
        EXPECT_NEAR(symbols.midY(), c.clockY, 1.5);
        EXPECT_EQ(ink(cleaner->mask, c.zw, c.rx).maxX, -1);

        EXPECT_EQ(cleaner->screen.at(c.outsideCorner, 0), 0);
        EXPECT_GT(cleaner->screen.at(c.insideCorner, 0), 191);
        EXPECT_EQ(cleaner->screen.at(w / 2, 0), 255);
        EXPECT_EQ(cleaner->screen.at(w - 1, 0), 0);
    }
}

TEST(StatusBarCleaner, GlyphColourFollowsTheBarInLinearLight) {
    auto cleaner = StatusBarCleaner::make({1170, 2532});
    ASSERT_TRUE(cleaner);
    // The threshold 0.45 lies between sRGB greys 178 (linear 0.445) and 179 (0.451); in sRGB
    // values it would lie near 115.
    struct Case {
        int grey;
        uint32_t glyph;
    };
    const Case cases[] = {{255, opaque(0, 0, 0)}, {180, opaque(0, 0, 0)}, {178, opaque(255, 255, 255)},
                          {120, opaque(255, 255, 255)}, {0, opaque(255, 255, 255)}};
    // One cleaner, frame after frame: the colour is decided per frame.
    platform::RgbaImage frame(1170, 2532);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grey);
        fill(frame, platform::Color::gray(c.grey / 255.0));
        cleaner->apply(frame);
        // The battery's charge is opaque ink in the middle of the battery.
        const double p = 3, k = 3;
        int bx = int(k * 349.5), by = int(p * 25.3);
        EXPECT_EQ(frame.at(bx, by), c.glyph);
        EXPECT_EQ(frame.at(600, 60), opaque(uint8_t(c.grey), uint8_t(c.grey), uint8_t(c.grey)));
    }
}

TEST(StatusBarCleaner, WipesOnlyItsAreasInsideTheScreen) {
    const PixelSize size{1179, 2556};
    auto cleaner = StatusBarCleaner::make(size);
    ASSERT_TRUE(cleaner);
    platform::RgbaImage frame = phoneFrame(1179, 2556, platform::Color{1, 1, 1, 1}, platform::Color{0, 0, 0, 1});
    platform::RgbaImage before = frame.clone();
    cleaner->apply(frame);

    const int t = cleaner->strip.height, zw = cleaner->leftZone.width, rx = cleaner->rightZone.x;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            bool changeable = y < t && (x < zw || x >= rx) && cleaner->screen.at(x, y) > 0;
            if (!changeable) {
                ASSERT_EQ(frame.at(x, y), before.at(x, y)) << x << "," << y;
            }
        }
    }
    // The old clock is gone: above and below the new one the clock area is plain bar.
    EXPECT_EQ(frame.at(300, 20), opaque(255, 255, 255));
    EXPECT_EQ(frame.at(200, 130), opaque(255, 255, 255));
    // Pixels outside the rounded corner keep the recorded pattern.
    EXPECT_EQ(frame.at(2, 2), opaque(128, 0, 0));
    EXPECT_EQ(frame.at(1176, 2), opaque(128, 0, 0));

    platform::RgbaImage strip;
    crop(frame, RectI{0, 0, 1179, 200}, strip);
    EXPECT_TRUE(writePng(strip, TEST_BINARY_DIR "/status-bar-cleaned.png"));
    crop(before, RectI{0, 0, 1179, 200}, strip);
    EXPECT_TRUE(writePng(strip, TEST_BINARY_DIR "/status-bar-recorded.png"));

    // A dark bar gets white glyphs.
    platform::RgbaImage dark = phoneFrame(1179, 2556, platform::Color{0.05, 0.05, 0.1, 1}, platform::Color{1, 1, 1, 1});
    cleaner->apply(dark);
    crop(dark, RectI{0, 0, 1179, 200}, strip);
    EXPECT_TRUE(writePng(strip, TEST_BINARY_DIR "/status-bar-cleaned-dark.png"));
}

TEST(StatusBarCleaner, FrameOfAnotherSizePassesUnchanged) {
    auto cleaner = StatusBarCleaner::make({1179, 2556});
    ASSERT_TRUE(cleaner);
    for (auto [w, h] : {std::pair{2556, 1179}, std::pair{1179, 2555}, std::pair{1180, 2556}}) {
        platform::RgbaImage frame(w, h);
        fill(frame, platform::Color{1, 1, 1, 1});
        cleaner->apply(frame);
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(frame.at(x, y), opaque(255, 255, 255)) << w << "×" << h;
    }
}
