#include <gtest/gtest.h>

#include "Reelcore/render/FrameGeometry.h"

using namespace reelcore;

TEST(FrameGeometry, SocialLayoutPlacesTheCard) {
    FrameGeometry g({1179, 2556}, {1080, 1920}, FitMode::fill, OutputLayout::social("Made with Reelsmith"));
    EXPECT_NEAR(g.scale, 1344.0 / 2556.0, 1e-12);
    EXPECT_EQ(g.videoRect.x, 230);
    EXPECT_EQ(g.videoRect.y, 374);
    EXPECT_NEAR(g.videoRect.width, 619.94, 0.01);
    EXPECT_DOUBLE_EQ(g.videoRect.height, 1344);
    EXPECT_EQ(g.cornerRadius, 46);
    // The watermark text does not move anything.
    FrameGeometry plain({1179, 2556}, {1080, 1920}, FitMode::fit, OutputLayout::social());
    EXPECT_EQ(plain.videoRect, g.videoRect);
}

TEST(FrameGeometry, AppStoreLayout) {
    struct Case { PixelSize source, output; FitMode fit; RectD rect; };
    const Case cases[] = {
        // Same aspect: the picture covers the frame.
        {{443, 960}, {886, 1920}, FitMode::fit, {0, 0, 886, 1920}},
        // Fit with a wider source: bars above and below, 3 spare pixels split 1 above, 2 below.
        {{1920, 883}, {1920, 886}, FitMode::fit, {0, 1, 1920, 883}},
        // Fill with a narrower source: cropped top and bottom, overflow split evenly.
        {{800, 2000}, {886, 1920}, FitMode::fill, {0, -147, 886, 2215}},
        // Fit with a narrower source: side bars.
        {{800, 2000}, {886, 1920}, FitMode::fit, {59, 0, 768, 1920}},
    };
    for (const auto& c : cases) {
        FrameGeometry g(c.source, c.output, c.fit, OutputLayout::appStore());
        EXPECT_EQ(g.videoRect, c.rect) << c.source.description();
        EXPECT_EQ(g.cornerRadius, 0);
    }
}

TEST(FrameGeometry, ZeroWidthSourceCountsAsOnePixel) {
    FrameGeometry fit({0, 1920}, {886, 1920}, FitMode::fit, OutputLayout::appStore());
    EXPECT_DOUBLE_EQ(fit.scale, 1.0);
    FrameGeometry fill({0, 1920}, {886, 1920}, FitMode::fill, OutputLayout::appStore());
    EXPECT_DOUBLE_EQ(fill.scale, 886.0);
}

TEST(FrameGeometry, PointMappingAtTheEdges) {
    FrameGeometry g({800, 2000}, {886, 1920}, FitMode::fit, OutputLayout::appStore());  // rect 59,0 768×1920
    EXPECT_EQ(g.sourcePoint({0, 0}), std::nullopt);
    EXPECT_EQ(g.sourcePoint({59, 0}), (PointD{0, 0}));
    EXPECT_EQ(g.sourcePoint({59 + 768, 10}), std::nullopt);
    EXPECT_EQ(g.sourcePoint({100, 1920}), std::nullopt);
    EXPECT_EQ(g.outputPoint(0.5, 0.5), (PointD{g.videoRect.midX(), g.videoRect.midY()}));
    EXPECT_EQ(g.outputPoint(-1, 2), (PointD{59 - 768, 3840}));
    // Fill overflows the frame: points outside the frame map to nothing even inside the picture.
    FrameGeometry crop({800, 2000}, {886, 1920}, FitMode::fill, OutputLayout::appStore());
    EXPECT_EQ(crop.sourcePoint({10, -1}), std::nullopt);
    ASSERT_TRUE(crop.sourcePoint({0, 0}));
    EXPECT_NEAR(crop.sourcePoint({0, 0})->y, 147.0 / 2215, 1e-12);
}
