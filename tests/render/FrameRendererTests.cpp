#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Reelcore/model/Planner.h"
#include "Reelcore/platform/Drawing.h"
#include "Reelcore/platform/Image.h"
#include "Reelcore/platform/ImageFilters.h"
#include "Reelcore/platform/Resampler.h"
#include "Reelcore/platform/Scaler.h"
#include "Reelcore/platform/YuvImage.h"
#include "Reelcore/render/FrameRenderer.h"
#include "Reelcore/platform/VideoDecoder.h"
#include "render/PhoneFrame.h"
#include "support/MovieFixtures.h"
#include "support/Pixels.h"

using namespace reelcore;

// The renderer's routes one by one, below the one call that picks them.
namespace reelcore {
struct FrameRendererRoutes {
    static void renderBase(FrameRenderer& r, platform::RgbaImage& frame, platform::RgbaImage& into) {
        r.renderBase(frame, into);
    }
    static std::optional<PixelSize> directSize(const FrameRenderer& r) { return r.directSize(); }
    static void renderBaseScaled(FrameRenderer& r, const platform::RgbaImage& picture, platform::RgbaImage& into,
                                 bool opaque = false) {
        r.renderBaseScaled(picture, into, opaque);
    }
    static void renderOverlays(FrameRenderer& r, const platform::RgbaImage& base, platform::RgbaImage& into,
                               double time) {
        r.renderOverlays(base, into, time);
    }
    static bool drawsYuv(const FrameRenderer& r) { return r.drawsYuv(); }
    static void prepareYuv(FrameRenderer& r, const platform::YuvPlanes& frame, platform::Scaler& scaler) {
        r.prepareYuv(frame, scaler);
    }
    static void composeYuv(FrameRenderer& r, const platform::YuvPlanes& into, double time) { r.composeYuv(into, time); }
    // The social backdrop: its whole size, the part of it made, and the image last made of it.
    static PixelSize backdropSize(const FrameRenderer& r) { return {r.backdropWidth_, r.backdropHeight_}; }
    static RectI backdropPart(const FrameRenderer& r) { return r.backdropPart_; }
    static const platform::RgbaImage& backdrop(const FrameRenderer& r) { return r.backdrop_; }
    // The backdrop the last frame was drawn with: the readied picture's in the Y′CbCr route (every
    // target drawn from it shares it), the renderer's own in the RGB route.
    static const platform::RgbaImage& lastBackdrop(const FrameRenderer& r) {
        return r.laidOutYuv_ ? r.yuvPicture_->backdrop : r.backdrop_;
    }
    static const platform::YuvPlanes& yuvPicture(const FrameRenderer& r) { return r.yuvPicture_->picture.planes(); }
};
}  // namespace reelcore
using Routes = FrameRendererRoutes;

namespace {

using testsupport::near;
using testsupport::opaque;
using testsupport::solid;

const uint32_t black = opaque(0, 0, 0);

int brightness(uint32_t p) { return platform::pixel::red(p) + platform::pixel::green(p) + platform::pixel::blue(p); }

FrameRenderer renderer(PixelSize source, PixelSize output, FitMode fit, OutputLayout layout,
                       ImageOrientation orientation = ImageOrientation::up,
                       std::shared_ptr<const OverlayRenderer> overlays = nullptr,
                       std::optional<StatusBarCleaner> statusBar = std::nullopt) {
    return FrameRenderer(FrameGeometry(source, output, fit, std::move(layout)), orientation, std::move(overlays),
                         std::move(statusBar));
}

// Quadrants of four colours: which way up a picture is shows in any of its corners.
const uint32_t quadrant[4] = {opaque(255, 0, 0), opaque(0, 255, 0), opaque(0, 0, 255), opaque(255, 255, 0)};
uint32_t uprightPixel(int x, int y, int w, int h) { return quadrant[(x >= w / 2 ? 1 : 0) + (y >= h / 2 ? 2 : 0)]; }

// A tap at 2 s and a caption from 0 to 5 s: at 2.1 s both show, the caption steady.
std::shared_ptr<const OverlayRenderer> tapAndCaption(const FrameGeometry& geometry) {
    Overlays overlays;
    overlays.taps.push_back(TapMarker{Uuid::random(), 2.0, 0.5, 0.6});
    Caption caption;
    caption.text = "Sort your photos";
    caption.start = 0;
    caption.end = 5;
    overlays.captions.push_back(caption);
    return std::make_shared<OverlayRenderer>(overlays, geometry, std::nullopt);
}

}  // namespace

TEST(FrameRenderer, EveryOrientationComesOutUpright) {
    // The upright picture is 20×30; the stored frame is what a camera with each EXIF orientation
    // would have written, built here straight from the orientation's definition.
    const int w = 20, h = 30;
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE(o);
        const bool swaps = o >= 5;
        const int sw = swaps ? h : w, sh = swaps ? w : h;
        platform::RgbaImage stored(sw, sh);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int sx = x, sy = y;
                switch (o) {
                    case 2: sx = w - 1 - x; break;
                    case 3: sx = w - 1 - x, sy = h - 1 - y; break;
                    case 4: sy = h - 1 - y; break;
                    case 5: sx = y, sy = x; break;
                    case 6: sx = y, sy = sh - 1 - x; break;
                    case 7: sx = sw - 1 - y, sy = sh - 1 - x; break;
                    case 8: sx = sw - 1 - y, sy = x; break;
                    default: break;
                }
                stored.row(sy)[sx] = uprightPixel(x, y, w, h);
            }
        }
        // Scaled twice over into a frame of the upright picture's aspect.
        auto r = renderer({w, h}, {2 * w, 2 * h}, FitMode::fit, OutputLayout::appStore(), ImageOrientation(o));
        EXPECT_EQ(Routes::directSize(r).has_value(), o == 1);
        platform::RgbaImage out;
        Routes::renderBase(r, stored, out);
        ASSERT_EQ(out.width(), 2 * w);
        ASSERT_EQ(out.height(), 2 * h);
        for (auto [x, y] : {std::pair{5, 5}, std::pair{34, 5}, std::pair{5, 54}, std::pair{34, 54}})
            EXPECT_TRUE(near(out.at(x, y), uprightPixel(x, y, 2 * w, 2 * h), 2)) << x << "," << y;
    }
}

TEST(FrameRenderer, FitLeavesBlackBarsAndFillCropsSymmetrically) {
    // Fit: 90×100 into 90×140: bars of 20 rows above and below, exactly black.
    platform::RgbaImage gray = solid(90, 100, platform::Color::gray(0.5));
    auto fit = renderer({90, 100}, {90, 140}, FitMode::fit, OutputLayout::appStore());
    platform::RgbaImage out = solid(90, 140, platform::Color{1, 0, 1, 1});  // a pooled buffer holding an old frame
    Routes::renderBase(fit, gray, out);
    for (int y = 0; y < 140; ++y) {
        for (int x = 0; x < 90; ++x) {
            if (y < 20 || y >= 120) {
                ASSERT_EQ(out.at(x, y), black) << x << "," << y;
            } else {
                ASSERT_EQ(out.at(x, y), opaque(128, 128, 128)) << x << "," << y;
            }
        }
    }

    // Fill: 200×100 into 100×100 at scale 1 shows source columns 50 to 149.
    platform::RgbaImage columns(200, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) columns.row(y)[x] = opaque(uint8_t(x), uint8_t(y), 0);
    auto crop = renderer({200, 100}, {100, 100}, FitMode::fill, OutputLayout::appStore());
    Routes::renderBase(crop, columns, out);
    EXPECT_EQ(out.at(0, 0), opaque(50, 0, 0));
    EXPECT_EQ(out.at(99, 99), opaque(149, 99, 0));

    // Scaled: a 100×50 ramp doubled into 100×100 loses a quarter on each side.
    platform::RgbaImage ramp(100, 50);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) ramp.row(y)[x] = opaque(uint8_t(2 * x), 100, 0);
    auto scaled = renderer({100, 50}, {100, 100}, FitMode::fill, OutputLayout::appStore());
    EXPECT_EQ(scaled.pictureRect(), (RectI{-50, 0, 200, 100}));
    Routes::renderBase(scaled, ramp, out);
    // Output column c shows source column 25 + c / 2, whose red is 50 + c (± rounding of the scale).
    for (int c : {4, 50, 95}) EXPECT_NEAR(platform::pixel::red(out.at(c, 50)), 50 + c, 2) << c;

    // A very tall, thin recording filling a square: scaled 25 times, only the middle 100 of its
    // 10,000 rows show, and only they are drawn.
    platform::RgbaImage thin(4, 400);
    for (int y = 0; y < 400; ++y) fill(thin, RectI{0, y, 4, 1}, platform::Color{y / 399.0, 0, 0, 1});
    auto tall = renderer({4, 400}, {100, 100}, FitMode::fill, OutputLayout::appStore());
    EXPECT_EQ(tall.pictureRect(), (RectI{0, -4950, 100, 10000}));
    EXPECT_FALSE(Routes::directSize(tall));
    Routes::renderBase(tall, thin, out);
    // Output row r shows source row (4950 + r + ½) / 25 − ½.
    for (int r : {0, 50, 99})
        EXPECT_NEAR(platform::pixel::red(out.at(50, r)), ((4950 + r + 0.5) / 25 - 0.5) * 255 / 399, 2) << r;
}

TEST(FrameRenderer, DirectPathMatchesTheFullPath) {
    auto r = renderer({90, 100}, {90, 140}, FitMode::fit, OutputLayout::appStore());
    ASSERT_TRUE(Routes::directSize(r));
    EXPECT_EQ(*Routes::directSize(r), (PixelSize{90, 100}));
    platform::RgbaImage picture = solid(90, 100, platform::Color{0.2, 0.4, 0.6, 1});
    platform::RgbaImage direct, full;
    Routes::renderBaseScaled(r, picture, direct);
    Routes::renderBase(r, picture, full);
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 90; ++x) ASSERT_EQ(direct.at(x, y), full.at(x, y));
    platform::RgbaImage wrong(89, 100);
    EXPECT_THROW(Routes::renderBaseScaled(r, wrong, direct), std::invalid_argument);

    // An opaque picture is copied instead of blended: the same frame, bars and all, whether the
    // picture leaves bars on two sides or four, overflows the frame, or is the social card.
    struct Case {
        PixelSize source, output;
        FitMode fit;
        OutputLayout layout = OutputLayout::appStore();
    };
    for (const Case& c : {Case{{90, 100}, {90, 140}, FitMode::fit}, Case{{90, 100}, {130, 70}, FitMode::fit},
                          Case{{91, 101}, {120, 120}, FitMode::fit}, Case{{90, 100}, {60, 40}, FitMode::fill},
                          Case{{90, 200}, {100, 180}, FitMode::fit, OutputLayout::social()}}) {
        SCOPED_TRACE(fmt::format("{}×{} fit {} social {}", c.output.width, c.output.height, int(c.fit),
                                 c.layout.isSocial()));
        auto f = renderer(c.source, c.output, c.fit, c.layout);
        ASSERT_TRUE(Routes::directSize(f));
        const int w = int(Routes::directSize(f)->width), h = int(Routes::directSize(f)->height);
        platform::RgbaImage varied(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) varied.row(y)[x] = opaque(uint8_t(3 * x), uint8_t(5 * y), uint8_t(x ^ y));
        platform::RgbaImage copied(int(c.output.width), int(c.output.height)), blended;
        fill(copied, platform::Color{1, 0, 0, 1});  // whatever the buffer held before must not show
        Routes::renderBaseScaled(f, varied, copied, true);
        Routes::renderBaseScaled(f, varied, blended, false);
        ASSERT_EQ(copied.width(), int(c.output.width));
        for (int y = 0; y < copied.height(); ++y)
            for (int x = 0; x < copied.width(); ++x) ASSERT_EQ(copied.at(x, y), blended.at(x, y)) << x << "," << y;
    }

    // Turning or cleaning needs the whole frame.
    EXPECT_FALSE(Routes::directSize(
        renderer({90, 100}, {90, 140}, FitMode::fit, OutputLayout::appStore(), ImageOrientation::right)));
    auto cleaning = renderer({1170, 2532}, {886, 1920}, FitMode::fit, OutputLayout::appStore(), ImageOrientation::up,
                             nullptr, StatusBarCleaner::make({1170, 2532}));
    EXPECT_FALSE(Routes::directSize(cleaning));
    platform::RgbaImage empty;
    EXPECT_THROW(Routes::renderBase(cleaning, empty, direct), ExportError);
}

TEST(FrameRenderer, SocialCardOverBackdrop) {
    const PixelSize source{590, 1278}, output{540, 960};
    auto r = renderer(source, output, FitMode::fit, OutputLayout::social());
    const RectD& v = r.geometry().videoRect;  // (115, 187, 310.2, 672), radius 23
    ASSERT_EQ(r.geometry().cornerRadius, 23);
    const platform::Color orange{1, 0.55, 0.1, 1};
    platform::RgbaImage frame = solid(590, 1278, orange);
    platform::RgbaImage out = solid(540, 960, platform::Color{1, 0, 1, 1});
    Routes::renderBase(r, frame, out);

    // Every pixel of the reused buffer is drawn anew.
    for (int y = 0; y < 960; ++y)
        for (int x = 0; x < 540; ++x) ASSERT_NE(out.at(x, y), opaque(255, 0, 255)) << x << "," << y;
    // The card's centre shows the recording.
    EXPECT_TRUE(near(out.at(int(v.midX()), int(v.midY())), orange.pixel(), 1));
    EXPECT_TRUE(near(out.at(int(v.minX()) + 30, int(v.minY()) + 30), orange.pixel(), 1));

    // The backdrop covers the frame: the source's colour, saturated by 1.25 and darkened to 42 %
    // with a blue-grey lift, in linear light.
    auto linear = [](double s) { return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4); };
    auto encode = [](double l) {
        l = std::clamp(l, 0.0, 1.0);
        return int(std::lround((l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055) * 255));
    };
    double lr = linear(orange.r), lg = linear(orange.g), lb = linear(orange.b);
    double luminance = 0.2125 * lr + 0.7154 * lg + 0.0721 * lb;
    auto backdrop = [&](double c, double bias) { return encode(0.42 * (luminance + 1.25 * (c - luminance)) + bias); };
    const uint32_t expected = opaque(uint8_t(backdrop(lr, 0.018)), uint8_t(backdrop(lg, 0.019)),
                                     uint8_t(backdrop(lb, 0.024)));
    for (auto [x, y] : {std::pair{0, 0}, std::pair{539, 0}, std::pair{0, 959}, std::pair{539, 959}})
        EXPECT_TRUE(near(out.at(x, y), expected, 2)) << x << "," << y;

    // The card's rounded corner shows the backdrop (under a little shadow), not the recording.
    uint32_t corner = out.at(int(v.minX()) + 1, int(v.minY()) + 1);
    EXPECT_LE(brightness(corner), brightness(expected));
    EXPECT_FALSE(near(corner, orange.pixel(), 60));

    // The shadow falls below the card: darker below than above at the same distance.
    int below = brightness(out.at(int(v.midX()), int(v.maxY()) + 8));
    int above = brightness(out.at(int(v.midX()), int(v.minY()) - 8));
    EXPECT_LT(below + 20, above);
    // The border ring lightens the backdrop just outside the card's side.
    EXPECT_GT(brightness(out.at(int(v.minX()) - 1, int(v.minY()) + 100)),
              brightness(out.at(int(v.minX()) - 4, int(v.minY()) + 100)));
    EXPECT_TRUE(writePng(out, TEST_BINARY_DIR "/social-frame-solid.png"));
}

TEST(FrameRenderer, SocialBackdropIsMadeOnlyWhereItShows) {
    // The backdrop enlarged over the frame is far larger than the frame for a source far from the
    // frame's shape; only the part that shows is made, and it shows exactly what the whole
    // backdrop (scaled, blurred, coloured, enlarged and centred) shows there.
    const PixelSize output{540, 960};
    const LayoutMeasures& m = OutputLayout::social().measures();
    platform::ColorMatrix darken;
    darken.rows = {{{0.42f, 0, 0, 0}, {0, 0.42f, 0, 0}, {0, 0, 0.42f, 0}, {0, 0, 0, 1}}};
    darken.bias = {0.018f, 0.019f, 0.024f, 0};
    const platform::ColorMatrix colour = platform::ColorMatrix::saturation(1.25f).then(darken);
    ASSERT_EQ(m.backdropScale, 0.125);
    ASSERT_EQ(m.backdropBlur, 9);

    struct Case {
        const char* name;
        PixelSize source;
        bool partOnly;  // only a part of the backdrop is made
    };
    // A backdrop of up to a quarter of the frame's area is made whole.
    for (const Case& c : {Case{"phone", {590, 1278}, false}, Case{"phone on its side", {1278, 590}, false},
                          Case{"tall", {20, 1600}, true}, Case{"wide", {1600, 20}, true}}) {
        SCOPED_TRACE(c.name);
        auto r = renderer(c.source, output, FitMode::fit, OutputLayout::social());
        const double sw = double(c.source.width), sh = double(c.source.height);
        const double k = std::max(960 / sh, 540 / sw) * 0.125;
        const int bw = int(std::lround(sw * k)), bh = int(std::lround(sh * k));
        ASSERT_EQ(Routes::backdropSize(r), PixelSize(bw, bh));
        const RectI part = Routes::backdropPart(r);
        EXPECT_EQ(part != (RectI{0, 0, bw, bh}), c.partOnly);

        ASSERT_TRUE(Routes::directSize(r));
        const int pw = int(Routes::directSize(r)->width), ph = int(Routes::directSize(r)->height);
        platform::RgbaImage picture(pw, ph);
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x)
                picture.row(y)[x] = opaque(uint8_t(x * 7 + y), uint8_t(y * 3 + (x ^ y)), uint8_t((x * y) >> 3));
        platform::RgbaImage drawn;
        Routes::renderBaseScaled(r, picture, drawn);
        EXPECT_EQ(Routes::backdrop(r).width(), part.width);
        EXPECT_EQ(Routes::backdrop(r).height(), part.height);

        // The whole backdrop, as the layout describes it.
        platform::RgbaImage whole(bw, bh), expected(540, 960);
        platform::Resampler().scale(picture, whole);
        platform::GaussianBlur().apply(whole, 9, platform::BlurEdge::clamp);
        platform::applyColorMatrix(whole, colour, platform::ColorSpace::linear);
        drawScaled(expected, whole, (540 - bw * 8.0) / 2, (960 - bh * 8.0) / 2, 8);

        // Away from the card and its shadow and border, the frame is the backdrop alone.
        const RectI p = r.pictureRect();
        const int clear = int(std::ceil(3 * 0.03 * 540 + 0.02 * 540)) + 10;
        auto backdropOnly = [&](int x, int y) {
            return !(x > p.x - clear && x < p.maxX() + clear && y > p.y - clear && y < p.maxY() + clear);
        };
        int compared = 0;
        for (int y = 0; y < 960; ++y)
            for (int x = 0; x < 540; ++x) {
                if (!backdropOnly(x, y)) continue;
                ASSERT_EQ(drawn.at(x, y), expected.at(x, y)) << x << "," << y;
                ++compared;
            }
        EXPECT_GT(compared, 540 * 960 / 4);

        // The Y′CbCr route makes the backdrop from the picture it readied: the frame is the whole
        // backdrop made from that picture in RGB, within a level (the conversions and, where the
        // whole backdrop shows, the scaler's own filter).
        ASSERT_TRUE(Routes::drawsYuv(r));
        platform::Scaler scaler(1);
        platform::YuvImage decoded(int(c.source.width), int(c.source.height)), drawnYuv(540, 960),
            expectedYuv(540, 960);
        ASSERT_TRUE(scaler.toYuv(reelcore::testing::phoneFrame(int(c.source.width), int(c.source.height),
                                                                platform::Color{1, 1, 1, 1}, platform::Color{0, 0, 0, 1}),
                                 decoded.planes()));
        Routes::prepareYuv(r, decoded.planes(), scaler);
        Routes::composeYuv(r, drawnYuv.planes(), 0);
        platform::RgbaImage readied(pw, ph);
        ASSERT_TRUE(scaler.toRgba(Routes::yuvPicture(r), readied));
        platform::Resampler().scale(readied, whole);
        platform::GaussianBlur().apply(whole, 9, platform::BlurEdge::clamp);
        platform::applyColorMatrix(whole, colour, platform::ColorSpace::linear);
        drawScaled(expected, whole, (540 - bw * 8.0) / 2, (960 - bh * 8.0) / 2, 8);
        platform::fromImage(expected, expectedYuv.planes(), 0, 0);
        const platform::YuvPlanes &a = drawnYuv.planes(), &b = expectedYuv.planes();
        for (int y = 0; y < 960; ++y)
            for (int x = 0; x < 540; ++x) {
                if (!backdropOnly(x, y) || !backdropOnly(x ^ 1, y ^ 1)) continue;
                for (int plane = 0; plane < 3; ++plane) {
                    const int px = plane ? x / 2 : x, py = plane ? y / 2 : y;
                    ASSERT_NEAR(a.data[plane][py * a.linesize[plane] + px], b.data[plane][py * b.linesize[plane] + px], 1)
                        << "plane " << plane << " at " << x << "," << y;
                }
            }
    }

    // However far the source is from the frame's shape, the part made stays about the frame's
    // eighth with the blur's reach around it, and the backdrop still covers the frame.
    for (PixelSize source : {PixelSize(1, 16384), PixelSize(16384, 1), PixelSize(1, 1), PixelSize(3, 5),
                             PixelSize(7, 100000), PixelSize(2'000'000, 1), PixelSize(1'000'000'000, 1), PixelSize(0, 0)}) {
        SCOPED_TRACE(source.description());
        auto r = renderer(source, output, FitMode::fit, OutputLayout::social());
        const RectI part = Routes::backdropPart(r);
        EXPECT_LE(part.width, 540 / 8 + 2 * 40);
        EXPECT_LE(part.height, 960 / 8 + 2 * 40);
        ASSERT_TRUE(Routes::directSize(r));
        platform::RgbaImage picture = solid(int(Routes::directSize(r)->width), int(Routes::directSize(r)->height),
                                            platform::Color{0.9, 0.2, 0.4, 1});
        platform::RgbaImage drawn;
        Routes::renderBaseScaled(r, picture, drawn);
        EXPECT_LE(Routes::backdrop(r).width() * Routes::backdrop(r).height(), part.width * part.height);
        for (auto [x, y] : {std::pair{0, 0}, std::pair{539, 0}, std::pair{0, 959}, std::pair{539, 959},
                            std::pair{270, 20}, std::pair{20, 480}})
            EXPECT_EQ(platform::pixel::alpha(drawn.at(x, y)), 255) << x << "," << y;
    }
}

TEST(FrameRenderer, OverlaysAndStill) {
    const PixelSize source{90, 100}, output{90, 140};
    const FrameGeometry geometry(source, output, FitMode::fit, OutputLayout::appStore());
    platform::RgbaImage frame = solid(90, 100, platform::Color{0, 0, 1, 1});
    platform::RgbaImage base, out;

    // Nothing to draw: the base passes through.
    auto none = renderer(source, output, FitMode::fit, OutputLayout::appStore(), ImageOrientation::up,
                         std::make_shared<OverlayRenderer>(Overlays{}, geometry, std::nullopt));
    EXPECT_FALSE(none.hasOverlays());
    Routes::renderBase(none, frame, base);
    Routes::renderOverlays(none, base, out, 1.5);
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 90; ++x) ASSERT_EQ(out.at(x, y), base.at(x, y));

    // A tap in the picture's middle at 2 s shows over the base at 2.2 s, not at 10 s.
    Overlays overlays;
    overlays.taps.push_back(TapMarker{Uuid::random(), 2.0, 0.5, 0.5});
    auto r = renderer(source, output, FitMode::fit, OutputLayout::appStore(), ImageOrientation::up,
                      std::make_shared<OverlayRenderer>(overlays, geometry, std::nullopt));
    EXPECT_TRUE(r.hasOverlays());
    Routes::renderBase(r, frame, base);
    const uint32_t blue = opaque(0, 0, 255);
    ASSERT_EQ(base.at(45, 70), blue);
    Routes::renderOverlays(r, base, out, 2.2);
    const uint32_t tapped = out.at(45, 70);
    EXPECT_NE(tapped, blue);
    EXPECT_EQ(out.at(45, 25), blue);
    EXPECT_EQ(base.at(45, 70), blue);  // the cached base stays clean
    Routes::renderOverlays(r, base, out, 10);
    EXPECT_EQ(out.at(45, 70), blue);
    Routes::renderOverlays(r, base, base, 2.2);  // in place
    EXPECT_EQ(base.at(45, 70), tapped);
}

TEST(FrameRenderer, PhoneRecordingInBothLayouts) {
    // A recording made without the status-bar override, in both layouts with a clean bar.
    const PixelSize source{1179, 2556};
    const platform::RgbaImage recorded =
        reelcore::testing::phoneFrame(1179, 2556, platform::Color{1, 1, 1, 1}, platform::Color{0, 0, 0, 1});
    struct Case {
        const char* name;
        PixelSize output;
        FitMode fit;
        OutputLayout layout;
    };
    const Case cases[] = {{"app-store", {886, 1920}, FitMode::fill, OutputLayout::appStore()},
                          {"social", {1080, 1920}, FitMode::fit, OutputLayout::social()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto clean = renderer(source, c.output, c.fit, c.layout, ImageOrientation::up, nullptr,
                              StatusBarCleaner::make(source));
        auto plain = renderer(source, c.output, c.fit, c.layout);
        platform::RgbaImage frame = recorded.clone(), cleaned, asRecorded;
        Routes::renderBase(clean, frame, cleaned);
        frame = recorded.clone();
        Routes::renderBase(plain, frame, asRecorded);

        // In the picture only the bar changes, never the app below it. (The social backdrop, made
        // of the cleaned frame, changes a little too.)
        const RectI p = clean.pictureRect().intersected(clean.canvas());
        const int r = int(clean.geometry().cornerRadius);
        const int barBottom = p.y + int(std::ceil(138 * clean.geometry().scale)) + 2;
        int changedInBar = 0;
        for (int y = p.y; y < p.maxY(); ++y) {
            for (int x = p.x + r; x < p.maxX() - r; ++x) {
                if (cleaned.at(x, y) == asRecorded.at(x, y)) continue;
                ASSERT_LT(y, barBottom) << x << "," << y;
                ++changedInBar;
            }
        }
        EXPECT_GT(changedInBar, 1000);
        EXPECT_TRUE(writePng(cleaned, std::string(TEST_BINARY_DIR "/frame-") + c.name + ".png"));
    }
}

TEST(FrameRenderer, DecodedFrameByEitherPath) {
    // The export's two ways in: the decoder converts at full size for renderBase, or straight to
    // the picture's size for renderBaseScaled. Both give the same frame (up to the scaling filter).
    auto spec = reelcore::testing::smallSpec("frame-renderer-portrait.mp4");
    spec.width = 180;
    spec.height = 390;
    spec.audio = reelcore::testing::FixtureAudio::none;
    // Smooth, so that the filters agree and a misplacement shows; seeded, since the source's own
    // seed is random and some of its pictures have edges sharp enough to part the filters.
    spec.videoSource = "gradients=seed=1";
    auto decoder = platform::VideoDecoder::open(reelcore::testing::movie(spec));
    auto frame = decoder.next();
    ASSERT_TRUE(frame);
    for (const OutputLayout& layout : {OutputLayout::appStore(), OutputLayout::social()}) {
        SCOPED_TRACE(layout.isSocial());
        auto r = renderer({180, 390}, {150, 300}, FitMode::fit, layout);
        ASSERT_TRUE(Routes::directSize(r));
        platform::RgbaImage full(frame->width(), frame->height()),
            picture(int(Routes::directSize(r)->width), int(Routes::directSize(r)->height));
        frame->convertTo(full.data(), int(full.stride()), full.width(), full.height());
        frame->convertTo(picture.data(), int(picture.stride()), picture.width(), picture.height(),
                         platform::VideoFrame::Filter::lanczos);
        platform::RgbaImage byFull, byPicture;
        Routes::renderBase(r, full, byFull);
        Routes::renderBaseScaled(r, picture, byPicture);
        double difference = 0;
        for (int y = 0; y < 300; ++y) {
            for (int x = 0; x < 150; ++x) {
                uint32_t a = byFull.at(x, y), b = byPicture.at(x, y);
                for (int shift = 0; shift < 32; shift += 8)
                    difference += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
            }
        }
        EXPECT_LT(difference / (150 * 300 * 4), 1.0);
    }
}

TEST(FrameRenderer, YuvRouteMatchesTheRgbRoute) {
    // The export draws in Y′CbCr when it can; the frame must come out as the RGB route (decoded
    // frame to RGB, drawn, converted for the encoder) gives it, up to rounding and the filters'
    // ringing, with the picture at odd columns and rows, the bar cleaned and overlays on top; in
    // the social layout, with the backdrop, shadow, border and rounded card around the picture.
    struct Case {
        const char* name;
        PixelSize source, output;
        FitMode fit;
        bool clean;
        int topBar, leftBar;  // expected black bar sizes
        bool social = false;
    };
    const Case cases[] = {
        {"phone, fill, cropped by an odd row count, bar cleaned", {1206, 2622}, {886, 1920}, FitMode::fill, true, 0, 0},
        {"phone of an odd width, bar cleaned", {1179, 2556}, {886, 1920}, FitMode::fill, true, 0, 0},
        {"fit, picture at an odd column", {180, 390}, {148, 300}, FitMode::fit, false, 0, 5},
        {"fit, picture at an odd row", {390, 180}, {300, 148}, FitMode::fit, false, 5, 0},
        {"social, phone, bar cleaned", {1206, 2622}, {1080, 1920}, FitMode::fit, true, 0, 0, true},
        {"social, small", {180, 390}, {180, 320}, FitMode::fit, false, 0, 0, true},
        {"social, landscape", {390, 180}, {320, 180}, FitMode::fit, false, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int sw = int(c.source.width), sh = int(c.source.height);
        const int ow = int(c.output.width), oh = int(c.output.height);
        const OutputLayout layout = c.social ? OutputLayout::social() : OutputLayout::appStore();
        const FrameGeometry geometry(c.source, c.output, c.fit, layout);
        auto layer = tapAndCaption(geometry);
        auto cleaner = c.clean ? StatusBarCleaner::make(c.source) : std::nullopt;
        ASSERT_EQ(cleaner.has_value(), c.clean);
        auto r = renderer(c.source, c.output, c.fit, layout, ImageOrientation::up, layer, cleaner);
        ASSERT_TRUE(Routes::drawsYuv(r));

        // The decoded frame.
        const platform::RgbaImage recorded =
            reelcore::testing::phoneFrame(sw, sh, platform::Color{1, 1, 1, 1}, platform::Color{0, 0, 0, 1});
        platform::Scaler scaler(1);
        platform::YuvImage decoded(sw, sh);
        ASSERT_TRUE(scaler.toYuv(recorded, decoded.planes()));

        // The RGB route.
        platform::RgbaImage frame(sw, sh), base, out;
        ASSERT_TRUE(scaler.toRgba(decoded.planes(), frame));
        Routes::renderBase(r, frame, base);
        Routes::renderOverlays(r, base, out, 2.1);
        platform::YuvImage expected(ow, oh);
        ASSERT_TRUE(scaler.toYuv(out, expected.planes()));

        // The Y′CbCr route, into a buffer holding an older frame.
        platform::YuvImage drawn(ow, oh);
        for (int p = 0; p < 3; ++p)
            std::memset(drawn.planes().data[p], 77, size_t(drawn.planes().linesize[p]) * size_t(p ? (oh + 1) / 2 : oh));
        Routes::prepareYuv(r, decoded.planes(), scaler);
        Routes::composeYuv(r, drawn.planes(), 2.1);

        for (int p = 0; p < 3; ++p) {
            const int w = p ? (ow + 1) / 2 : ow, h = p ? (oh + 1) / 2 : oh;
            double sum = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    sum += std::abs(int(drawn.planes().data[p][y * drawn.planes().linesize[p] + x]) -
                                    int(expected.planes().data[p][y * expected.planes().linesize[p] + x]));
            // The social backdrop is made from the picture as scaled in Y′CbCr: a saturated colour at
            // the picture's edge clips a little otherwise than scaled in RGB, and the backdrop spreads
            // its edge rows far over the frame, a few levels apart in chroma.
            EXPECT_LT(sum / (w * h), p && c.social ? 1.5 : 0.8) << "plane " << p;
        }
        // Cleaning changes the bar and nothing below it.
        if (c.clean) {
            auto plain = renderer(c.source, c.output, c.fit, layout, ImageOrientation::up, layer);
            platform::YuvImage uncleaned(ow, oh);
            Routes::prepareYuv(plain, decoded.planes(), scaler);
            Routes::composeYuv(plain, uncleaned.planes(), 2.1);
            const int barBottom = int(std::ceil(162 * geometry.scale + geometry.videoRect.minY())) + 4;
            // Within the picture: the social backdrop, made from the whole frame, changes a little
            // all over, and with it the card's rounded corners.
            const RectI picture = r.pictureRect();
            const int inset = int(std::ceil(geometry.cornerRadius)) + 2;
            int changed = 0;
            for (int y = std::max(picture.y, 0); y < std::min(picture.maxY() - inset, oh); ++y)
                for (int x = std::max(picture.x + inset, 0); x < std::min(picture.maxX() - inset, ow); ++x) {
                    if (drawn.planes().data[0][y * drawn.planes().linesize[0] + x] ==
                        uncleaned.planes().data[0][y * uncleaned.planes().linesize[0] + x])
                        continue;
                    ASSERT_LT(y, barBottom) << x;
                    ++changed;
                }
            EXPECT_GT(changed, 1000);
        }
        // The bars are black to the last pixel before the picture.
        const platform::YuvPlanes& d = drawn.planes();
        if (c.topBar) {
            EXPECT_EQ(r.pictureRect().y, c.topBar);
            EXPECT_EQ(d.data[0][(c.topBar - 1) * d.linesize[0] + ow / 2], 16);
            EXPECT_EQ(d.data[1][(c.topBar / 2) * d.linesize[1] + ow / 4], 128);
        }
        if (c.leftBar) {
            EXPECT_EQ(r.pictureRect().x, c.leftBar);
            EXPECT_EQ(d.data[0][(oh / 2) * d.linesize[0] + c.leftBar - 1], 16);
            EXPECT_EQ(d.data[2][(oh / 4) * d.linesize[2] + c.leftBar / 2], 128);
        }
    }

    // Turned frames take the RGB route; a frame of another size is refused.
    EXPECT_FALSE(Routes::drawsYuv(
        renderer({90, 100}, {90, 140}, FitMode::fit, OutputLayout::appStore(), ImageOrientation::right)));
    auto r = renderer({90, 100}, {90, 140}, FitMode::fit, OutputLayout::appStore());
    platform::Scaler scaler(1);
    platform::YuvImage wrong(80, 100), out(90, 140);
    EXPECT_THROW(Routes::prepareYuv(r, wrong.planes(), scaler), std::invalid_argument);
    EXPECT_THROW(Routes::composeYuv(r, out.planes(), 0), std::logic_error);
}

TEST(FrameRenderer, YuvOverlaysKeptFromFrameToFrameMatchFreshOnes) {
    // A card that stays put is placed once; moving, fading and tapping overlays must never come
    // from an earlier frame's layers.
    const PixelSize source{180, 390}, output{148, 300};
    const FrameGeometry geometry(source, output, FitMode::fit, OutputLayout::appStore());
    auto layer = tapAndCaption(geometry);
    auto kept = renderer(source, output, FitMode::fit, OutputLayout::appStore(), ImageOrientation::up, layer);
    platform::Scaler scaler(1);
    platform::YuvImage decoded(180, 390);
    ASSERT_TRUE(
        scaler.toYuv(reelcore::testing::phoneFrame(180, 390, platform::Color{1, 1, 1, 1}, platform::Color{0, 0, 0, 1}),
                     decoded.planes()));
    Routes::prepareYuv(kept, decoded.planes(), scaler);
    for (double t : {2.1, 0.1, 2.1, 3.0, 3.0, 2.05, 4.9, 0.2, 3.0}) {
        SCOPED_TRACE(t);
        auto fresh = renderer(source, output, FitMode::fit, OutputLayout::appStore(), ImageOrientation::up, layer);
        Routes::prepareYuv(fresh, decoded.planes(), scaler);
        platform::YuvImage a(148, 300), b(148, 300);
        Routes::composeYuv(kept, a.planes(), t);
        Routes::composeYuv(fresh, b.planes(), t);
        for (int p = 0; p < 3; ++p)
            for (int y = 0; y < (p ? 150 : 300); ++y)
                ASSERT_EQ(std::memcmp(a.planes().data[p] + y * a.planes().linesize[p],
                                      b.planes().data[p] + y * b.planes().linesize[p], size_t(p ? 74 : 148)),
                          0)
                    << "plane " << p << " row " << y;
    }
}

TEST(FrameRenderer, DrawPicksTheRouteAndEveryTargetShowsTheSameFrame) {
    // An upright recording in the encoder's form is drawn in Y′CbCr, a turned one in RGB; either
    // way the encoder's picture and a still at the output size are the same frame, byte for byte
    // through the one conversion between them, and a smaller view is that frame scaled.
    auto upright = reelcore::testing::smallSpec("frame-renderer-draw.mp4");
    upright.duration = 1;
    upright.width = 180;
    upright.height = 320;
    upright.audio = reelcore::testing::FixtureAudio::none;
    // Seeded: the source's own seed is random, and the frames must be the same from run to run.
    upright.videoSource = "gradients=seed=1";
    auto turned = upright;
    turned.name = "frame-renderer-draw-turned.mp4";
    std::swap(turned.width, turned.height);
    turned.rotation = 90;
    struct Case {
        const char* name;
        reelcore::testing::MovieSpec spec;
        ImageOrientation orientation;
    };
    for (const Case& c :
         {Case{"upright", upright, ImageOrientation::up}, Case{"turned", turned, ImageOrientation::right}}) {
        SCOPED_TRACE(c.name);
        const PixelSize source{180, 320}, output{148, 300};
        const FrameGeometry geometry(source, output, FitMode::fit, OutputLayout::appStore());
        FrameRenderer r(geometry, c.orientation, tapAndCaption(geometry), std::nullopt);
        EXPECT_EQ(Routes::drawsYuv(r), c.orientation == ImageOrientation::up);
        auto decoder = platform::VideoDecoder::open(reelcore::testing::movie(c.spec));
        auto frame = decoder.frameAt(0.5);
        ASSERT_TRUE(frame);

        platform::YuvImage encoded(148, 300);
        r.draw(*frame, 2.1, FrameTarget::encoder(encoded.planes()));
        StillImage still, view;
        r.draw(*frame, 2.1, FrameTarget::image(still, output));
        ASSERT_EQ(still.width, 148);
        ASSERT_EQ(still.height, 300);
        platform::Scaler scaler(1);
        if (c.orientation == ImageOrientation::up) {
            platform::PixelBytes rgba(still.rgba.size());
            platform::toRgba(encoded.planes(), rgba.data(), 148 * 4);
            EXPECT_TRUE(rgba == still.rgba);
        } else {
            platform::RgbaImage image(148, 300);
            for (int y = 0; y < 300; ++y)
                for (int x = 0; x < 148; ++x) {
                    const uint8_t* p = &still.rgba[size_t(y * 148 + x) * 4];
                    image.row(y)[x] = platform::pixel::make(p[0], p[1], p[2], p[3]);
                }
            platform::YuvImage again(148, 300);
            ASSERT_TRUE(scaler.toYuv(image, again.planes()));
            for (int p = 0; p < 3; ++p)
                for (int y = 0; y < (p ? 150 : 300); ++y)
                    ASSERT_EQ(std::memcmp(again.planes().data[p] + y * again.planes().linesize[p],
                                          encoded.planes().data[p] + y * encoded.planes().linesize[p],
                                          size_t(p ? 74 : 148)),
                              0)
                        << "plane " << p << " row " << y;
        }
        // The frame was laid out once; the overlays were drawn for each target.
        EXPECT_EQ(r.picturesLaidOut(), 1);

        r.draw(*frame, 2.1, FrameTarget::image(view, PixelSize(74, 150)));
        ASSERT_EQ(view.width, 74);
        ASSERT_EQ(view.height, 150);
        // A player's target holds the same opaque pixels in premultiplied BGRA.
        for (const StillImage* straight : {&still, &view}) {
            StillImage bgra;
            r.draw(*frame, 2.1, FrameTarget::view(bgra, PixelSize(straight->width, straight->height)));
            ASSERT_EQ(bgra.width, straight->width);
            ASSERT_EQ(bgra.height, straight->height);
            ASSERT_EQ(bgra.rgba.size(), straight->rgba.size());
            size_t different = 0;
            for (size_t i = 0; i < bgra.rgba.size(); i += 4)
                different += bgra.rgba[i] != straight->rgba[i + 2] || bgra.rgba[i + 1] != straight->rgba[i + 1] ||
                             bgra.rgba[i + 2] != straight->rgba[i] || bgra.rgba[i + 3] != 255 ||
                             straight->rgba[i + 3] != 255;
            EXPECT_EQ(different, 0u) << straight->width;
        }
        double difference = 0;
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 74; ++x)
                for (int ch = 0; ch < 3; ++ch) {
                    int sum = 0;
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx)
                            sum += still.rgba[size_t((2 * y + dy) * 148 + 2 * x + dx) * 4 + ch];
                    difference += std::abs(view.rgba[size_t(y * 74 + x) * 4 + ch] - (sum + 2) / 4);
                }
        EXPECT_LT(difference / (74 * 150 * 3), 2.0);

        // The next frame is laid out anew; an encoder's picture of another size is refused.
        auto next = decoder.frameAt(0.6);
        ASSERT_TRUE(next);
        r.draw(*next, 2.2, FrameTarget::encoder(encoded.planes()));
        EXPECT_EQ(r.picturesLaidOut(), 2);
        platform::YuvImage wrong(150, 300);
        EXPECT_THROW(r.draw(*next, 2.2, FrameTarget::encoder(wrong.planes())), std::invalid_argument);
    }

    // A frame of another size than the recording's is scaled to the picture in RGB all the same.
    const FrameGeometry larger(PixelSize(360, 640), PixelSize(148, 300), FitMode::fit, OutputLayout::appStore());
    FrameRenderer r(larger, ImageOrientation::up, nullptr, std::nullopt);
    auto decoder = platform::VideoDecoder::open(reelcore::testing::movie(upright));
    auto frame = decoder.frameAt(0.5);
    ASSERT_TRUE(frame);
    StillImage still;
    r.draw(*frame, 0, FrameTarget::image(still, PixelSize(148, 300)));
    EXPECT_EQ(still.width, 148);
    EXPECT_EQ(still.rgba[size_t(150 * 148 + 74) * 4 + 3], 255);
}

TEST(FrameRenderer, RecordingsOfAnyShapeDrawTheSocialFrameFromASmallBackdrop) {
    // A recording one or two pixels across and 16384 long (or the other way round) once made a
    // backdrop of more than a hundred million pixels for every frame. Drawn through the one entry
    // into both targets — in Y′CbCr for the encoder's form, in RGB for one that is not — it is made
    // only where the frame shows it, and covers the frame.
    struct Case {
        const char* name;
        int width, height;
        std::vector<std::string> filter;
    };
    const Case cases[] = {{"2×16384", 2, 16384, {}},
                          {"16384×2", 16384, 2, {}},
                          {"1×16384, 4:4:4", 2, 16384, {"-vf", "scale=1:16384,format=yuv444p"}}};
    const PixelSize output{1080, 1920};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto spec = reelcore::testing::smallSpec(fmt::format("frame-renderer-{}x{}-{}.mp4", c.width, c.height,
                                                             c.filter.empty() ? "420" : "444"));
        spec.width = c.width;
        spec.height = c.height;
        spec.duration = 0.2;
        spec.audio = reelcore::testing::FixtureAudio::none;
        spec.videoSource = "testsrc2";
        if (!c.filter.empty()) {
            spec.videoCodec = {"-c:v", "libx264", "-preset", "superfast"};
            spec.extraOutputArgs = c.filter;
        }
        auto decoder = platform::VideoDecoder::open(reelcore::testing::movie(spec));
        auto frame = decoder.next();
        ASSERT_TRUE(frame);
        const PixelSize source(frame->width(), frame->height());
        const FrameGeometry geometry(source, output, FitMode::fit, OutputLayout::social());
        FrameRenderer r(geometry, ImageOrientation::up, nullptr, std::nullopt);

        platform::YuvImage encoded(1080, 1920);
        r.draw(*frame, 0, FrameTarget::encoder(encoded.planes()));
        StillImage still;
        r.draw(*frame, 0, FrameTarget::image(still, output));
        EXPECT_EQ(r.picturesLaidOut(), 1);
        const RectI part = Routes::backdropPart(r);
        EXPECT_LE(part.width, 1080 / 8 + 80);
        EXPECT_LE(part.height, 1920 / 8 + 80);
        EXPECT_EQ(Routes::lastBackdrop(r).width(), part.width);
        EXPECT_EQ(Routes::lastBackdrop(r).height(), part.height);
        ASSERT_EQ(still.rgba.size(), size_t(1080 * 1920 * 4));
        for (size_t i = 3; i < still.rgba.size(); i += 4) ASSERT_EQ(still.rgba[i], 255) << i / 4;
        // The backdrop is the recording's colours, darkened: never black, never bright.
        for (auto [x, y] : {std::pair{0, 0}, std::pair{1079, 1919}, std::pair{540, 40}, std::pair{40, 960}}) {
            const uint8_t* p = &still.rgba[size_t(y * 1080 + x) * 4];
            EXPECT_GT(p[0] + p[1] + p[2], 0) << x << "," << y;
            EXPECT_LT(p[0] + p[1] + p[2], 3 * 200) << x << "," << y;
        }
    }
}
