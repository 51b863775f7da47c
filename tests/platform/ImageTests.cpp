#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "Reelcore/platform/Drawing.h"
#include "Reelcore/platform/Image.h"
#include "Reelcore/platform/ImageFilters.h"
#include "Reelcore/platform/Resampler.h"
#include "support/Pixels.h"

using namespace reelcore;
using namespace reelcore::platform;

namespace {

using testsupport::near;
using testsupport::opaque;
using testsupport::solid;

// sRGB byte of a linear value, by the formula.
int encode(double linear) {
    double s = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return int(std::lround(std::clamp(s, 0.0, 1.0) * 255));
}
double decode(int v) {
    double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

}  // namespace

TEST(RgbaImage, AlignedRowsAndReusedStorage) {
    RgbaImage image(886, 3);
    EXPECT_EQ(image.stride() % 32, 0);
    EXPECT_GE(image.stride(), 886 * 4);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image.data()) % 32, 0u);
    EXPECT_EQ(image.at(885, 2), 0u);  // new images are transparent

    const uint8_t* storage = image.data();
    image.reset(100, 20);
    EXPECT_EQ(image.data(), storage);
    EXPECT_EQ(image.width(), 100);
    EXPECT_EQ(image.stride(), 448);
    // Room for whole blocks of 16 pixels in every row, as FFmpeg's converters write them.
    for (int w : {1, 100, 180, 886, 1179})
        EXPECT_GE(RgbaImage(w, 1).stride(), (w + 15) / 16 * 16 * 4) << w;

    fill(image, Color{1, 0, 0, 1});
    RgbaImage copy = image.clone();
    fill(image, Color{0, 0, 1, 1});
    EXPECT_EQ(copy.at(99, 19), opaque(255, 0, 0));
    RgbaImage moved = std::move(copy);
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(moved.at(0, 0), opaque(255, 0, 0));
}

TEST(RgbaImage, ColorsArePremultiplied) {
    EXPECT_EQ((Color{1, 0.5, 0, 0.5}.pixel()), pixel::make(128, 64, 0, 128));
    EXPECT_EQ((Color{2, -1, 0, 1}.pixel()), opaque(255, 0, 0));
    EXPECT_EQ(Color::gray(0, 0).pixel(), 0u);
}

TEST(ImageOps, FillAndCrop) {
    RgbaImage image = solid(10, 10, Color{0, 0, 1, 1});
    fill(image, RectI{-5, 8, 8, 5}, Color{1, 0, 0, 1});
    EXPECT_EQ(image.at(2, 9), opaque(255, 0, 0));
    EXPECT_EQ(image.at(3, 9), opaque(0, 0, 255));
    EXPECT_EQ(image.at(2, 7), opaque(0, 0, 255));

    RgbaImage part;
    crop(image, RectI{8, 8, 4, 3}, part);
    ASSERT_EQ(part.width(), 4);
    ASSERT_EQ(part.height(), 3);
    EXPECT_EQ(part.at(1, 1), opaque(0, 0, 255));
    EXPECT_EQ(part.at(2, 0), 0u);  // beyond the source's right edge
    EXPECT_EQ(part.at(0, 2), 0u);  // below its bottom
}

// A 3×2 picture with a marked top-left pixel, turned upright for each EXIF orientation: where
// the mark lands and the size that comes out.
TEST(ImageOps, Orient) {
    RgbaImage source(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) source.row(y)[x] = opaque(uint8_t(x), uint8_t(y), 0);
    struct Case {
        int orientation, width, height;
        // The output pixels at (0, 0) and (1, 0), as source (x, y).
        int ax, ay, bx, by;
    };
    const Case cases[] = {
        {1, 3, 2, 0, 0, 1, 0}, {2, 3, 2, 2, 0, 1, 0}, {3, 3, 2, 2, 1, 1, 1}, {4, 3, 2, 0, 1, 1, 1},
        {5, 2, 3, 0, 0, 0, 1}, {6, 2, 3, 0, 1, 0, 0}, {7, 2, 3, 2, 1, 2, 0}, {8, 2, 3, 2, 0, 2, 1},
        {0, 3, 2, 0, 0, 1, 0},
    };
    RgbaImage out;
    for (const auto& c : cases) {
        orient(source, c.orientation, out);
        ASSERT_EQ(out.width(), c.width) << c.orientation;
        ASSERT_EQ(out.height(), c.height) << c.orientation;
        EXPECT_EQ(out.at(0, 0), opaque(uint8_t(c.ax), uint8_t(c.ay), 0)) << c.orientation;
        EXPECT_EQ(out.at(1, 0), opaque(uint8_t(c.bx), uint8_t(c.by), 0)) << c.orientation;
    }
    // A large picture crosses several tiles.
    RgbaImage big(300, 130);
    fill(big, Color{0, 0, 1, 1});
    big.row(129)[0] = opaque(255, 0, 0);
    orient(big, 6, out);
    EXPECT_EQ(out.at(0, 0), opaque(255, 0, 0));
    EXPECT_EQ(out.at(129, 299), opaque(0, 0, 255));
}

TEST(ImageOps, CompositeOver) {
    RgbaImage base = solid(8, 8, Color{0, 0, 1, 1});
    RgbaImage red = solid(4, 4, Color{1, 0, 0, 0.5});
    compositeOver(base, red, -2, 6);
    EXPECT_TRUE(near(base.at(1, 7), opaque(128, 0, 127)));
    EXPECT_EQ(base.at(2, 7), opaque(0, 0, 255));
    EXPECT_EQ(base.at(1, 5), opaque(0, 0, 255));

    compositeOver(base, red, 4, 0, 0.5f);  // a quarter of red over blue
    EXPECT_TRUE(near(base.at(5, 1), opaque(64, 0, 191)));

    RgbaImage clear(8, 8);
    compositeOver(clear, red, 0, 0);
    EXPECT_EQ(clear.at(0, 0), pixel::make(128, 0, 0, 128));
    compositeOver(clear, red, 0, 0, 0.f);
    EXPECT_EQ(clear.at(0, 0), pixel::make(128, 0, 0, 128));
}

TEST(ImageOps, CompositeScaled) {
    // Left half red, right half blue, doubled at (1, 1): inside a half the colour is pure, on the
    // seam the halves mix, and at the outer edge the picture fades into the transparent surround.
    RgbaImage halves = solid(8, 8, Color{1, 0, 0, 1});
    fill(halves, RectI{4, 0, 4, 8}, Color{0, 0, 1, 1});
    RgbaImage target(20, 20);
    compositeScaled(target, halves, 1, 1, 2);
    EXPECT_EQ(target.at(5, 5), opaque(255, 0, 0));
    EXPECT_EQ(target.at(14, 14), opaque(0, 0, 255));
    EXPECT_TRUE(near(target.at(9, 5), opaque(64, 0, 191)));
    EXPECT_TRUE(near(target.at(1, 5), pixel::make(191, 0, 0, 191)));
    EXPECT_EQ(target.at(0, 5), 0u);
    EXPECT_EQ(target.at(17, 17), 0u);

    // A half-pixel move spreads a one-pixel line over two rows.
    RgbaImage line = solid(4, 1, Color{1, 1, 1, 1});
    RgbaImage canvas(6, 6);
    compositeScaled(canvas, line, 1, 2.5, 1, 1.f);
    EXPECT_TRUE(near(canvas.at(2, 2), pixel::make(128, 128, 128, 128)));
    EXPECT_TRUE(near(canvas.at(2, 3), pixel::make(128, 128, 128, 128)));
    EXPECT_EQ(canvas.at(2, 4), 0u);
}

TEST(ImageOps, DrawScaledCoversTheTarget) {
    // Red | blue enlarged four times at x = 1: the edge columns extend outwards, the seam blends.
    RgbaImage halves = solid(2, 1, Color{1, 0, 0, 1});
    fill(halves, RectI{1, 0, 1, 1}, Color{0, 0, 1, 1});
    RgbaImage target = solid(10, 3, Color{0, 1, 0, 1});
    drawScaled(target, halves, 1, 0, 4);
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(target.at(0, y), opaque(255, 0, 0));
        EXPECT_EQ(target.at(2, y), opaque(255, 0, 0));
        EXPECT_TRUE(near(target.at(3, y), opaque(223, 0, 32)));
        EXPECT_TRUE(near(target.at(5, y), opaque(96, 0, 159)));
        EXPECT_EQ(target.at(9, y), opaque(0, 0, 255));
    }
    // Reduction samples between source pixels the same way.
    RgbaImage ramp(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ramp.row(y)[x] = opaque(uint8_t(x * 32), uint8_t(y * 32), 0);
    RgbaImage half(4, 4);
    drawScaled(half, ramp, 0, 0, 0.5);
    EXPECT_TRUE(near(half.at(1, 2), opaque(80, 144, 0)));
}

TEST(ImageOps, LanczosResampling) {
    Resampler resampler;
    // Weights sum to one: a plain colour stays exactly itself, reduced or enlarged.
    RgbaImage plain = solid(37, 23, Color{0.8, 0.3, 0.1, 1});
    for (auto [w, h] : {std::pair{9, 5}, std::pair{80, 51}, std::pair{37, 11}, std::pair{1, 1}}) {
        RgbaImage out(w, h);
        resampler.scale(plain, out);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(out.at(x, y), plain.at(0, 0)) << w << "×" << h;
    }
    // A reduction averages fine detail instead of picking every other pixel.
    RgbaImage checks(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) checks.row(y)[x] = (x + y) % 2 ? opaque(255, 255, 255) : opaque(0, 0, 0);
    RgbaImage small(16, 16);
    resampler.scale(checks, small);
    EXPECT_TRUE(near(small.at(8, 8), opaque(128, 128, 128), 2));
    // A smooth ramp keeps its values where the samples fall; a single column spreads sideways.
    RgbaImage ramp(100, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 100; ++x) ramp.row(y)[x] = opaque(uint8_t(2 * x), 0, 0);
    RgbaImage doubled(200, 6);
    resampler.scale(ramp, doubled);
    EXPECT_NEAR(pixel::red(doubled.at(101, 2)), 100, 1);  // source x = 50.25
    RgbaImage column = solid(1, 4, Color{0, 0, 1, 1});
    RgbaImage wide(5, 4);
    resampler.scale(column, wide);
    EXPECT_EQ(wide.at(4, 3), opaque(0, 0, 255));
    // A window of the scaled picture is exactly that part of the whole.
    RgbaImage whole(80, 51), part;
    resampler.scale(checks, whole);
    resampler.scale(checks, 80, 51, RectI{10, 7, 30, 20}, part);
    ASSERT_EQ(part.width(), 30);
    ASSERT_EQ(part.height(), 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) ASSERT_EQ(part.at(x, y), whole.at(x + 10, y + 7)) << x << "," << y;
    // The kernel's overshoot at a hard edge never leaves colour stronger than its alpha.
    RgbaImage edge(20, 1);
    fill(edge, RectI{10, 0, 10, 1}, Color{1, 1, 1, 1});
    RgbaImage stretched(57, 1);
    resampler.scale(edge, stretched);
    for (int x = 0; x < 57; ++x) {
        uint32_t p = stretched.at(x, 0);
        ASSERT_LE(pixel::red(p), pixel::alpha(p)) << x;
    }
}

TEST(ImageOps, RoundedRectMask) {
    AlphaMask mask = AlphaMask::roundedRect(100, 60, RectD{10, 10.5, 80, 40}, 12);
    EXPECT_EQ(mask.at(50, 30), 255);
    EXPECT_EQ(mask.at(50, 5), 0);
    EXPECT_EQ(mask.at(10, 11), 0);    // cut off by the corner
    EXPECT_EQ(mask.at(12, 12), 0);    // outside the arc
    EXPECT_EQ(mask.at(17, 17), 255);  // inside it
    EXPECT_GT(mask.at(13, 13), 0);    // anti-aliased on it
    EXPECT_LT(mask.at(13, 13), 128);
    EXPECT_NEAR(mask.at(50, 10), 128, 1);  // the top and bottom edges run through the middle of a row
    EXPECT_NEAR(mask.at(50, 50), 128, 1);
    EXPECT_EQ(mask.at(50, 51), 0);
    auto [a, b] = mask.opaqueSpan(30);
    EXPECT_EQ(a, 10);
    EXPECT_EQ(b, 90);
    // A radius beyond half the height is capped: a capsule.
    AlphaMask pill = AlphaMask::roundedRect(40, 20, RectD{0, 0, 40, 20}, 100);
    EXPECT_EQ(pill.at(0, 0), 0);
    EXPECT_EQ(pill.at(20, 0), 255 * 1);
    EXPECT_EQ(pill.at(1, 10), 255);
}

TEST(ImageOps, MaskedCompositionAndFill) {
    RgbaImage base = solid(20, 20, Color{0, 0, 0, 1});
    RgbaImage picture = solid(20, 20, Color{1, 1, 1, 1});
    AlphaMask mask = AlphaMask::roundedRect(10, 10, RectD{0, 0, 10, 10}, 5);
    compositeMasked(base, picture, 0, 0, mask, 5, 5);
    EXPECT_EQ(base.at(10, 10), opaque(255, 255, 255));
    EXPECT_EQ(base.at(2, 2), opaque(0, 0, 0));    // outside the mask nothing shows
    EXPECT_EQ(base.at(5, 5), opaque(0, 0, 0));    // the rounded corner
    EXPECT_EQ(base.at(16, 10), opaque(0, 0, 0));  // right of the mask

    // The source and the mask each at their own place.
    RgbaImage marked = solid(6, 6, Color{0, 1, 0, 1});
    marked.row(1)[2] = opaque(255, 0, 0);
    AlphaMask square = AlphaMask::roundedRect(4, 4, RectD{0, 0, 4, 4}, 0);
    compositeMasked(base, marked, 12, 3, square, 13, 4);
    EXPECT_EQ(base.at(14, 4), opaque(255, 0, 0));
    EXPECT_EQ(base.at(16, 7), opaque(0, 255, 0));
    EXPECT_EQ(base.at(12, 3), opaque(0, 0, 0));  // source, but outside the mask
    EXPECT_EQ(base.at(17, 5), opaque(0, 0, 0));  // source, right of the mask

    RgbaImage clear(20, 20);
    fillMasked(clear, mask, 2, 3, Color{1, 1, 1, 0.2});
    EXPECT_EQ(clear.at(7, 8), pixel::make(51, 51, 51, 51));
    EXPECT_EQ(clear.at(2, 3), 0u);
    EXPECT_EQ(clear.at(13, 8), 0u);
}

TEST(ImageOps, SpreadColumn) {
    RgbaImage image(10, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x) image.row(y)[x] = opaque(uint8_t(x * 20), uint8_t(y * 60), 0);
    spreadColumn(image, 7, RectI{0, 0, 6, 3});
    EXPECT_EQ(image.at(0, 0), opaque(140, 0, 0));
    EXPECT_EQ(image.at(5, 2), opaque(140, 120, 0));
    EXPECT_EQ(image.at(6, 1), opaque(120, 60, 0));  // beyond the zone
    EXPECT_EQ(image.at(0, 3), opaque(0, 180, 0));

    // Through a mask: outside the rounded screen the frame keeps its pixels.
    RgbaImage frame = solid(40, 40, Color{0, 0, 1, 1});
    fill(frame, RectI{30, 0, 1, 40}, Color{1, 1, 1, 1});
    AlphaMask screen = AlphaMask::roundedRect(40, 40, RectD{0, 0, 40, 40}, 10);
    spreadColumn(frame, 30, RectI{0, 0, 20, 8}, &screen);
    EXPECT_EQ(frame.at(0, 0), opaque(0, 0, 255));
    EXPECT_EQ(frame.at(10, 2), opaque(255, 255, 255));
    EXPECT_EQ(frame.at(19, 7), opaque(255, 255, 255));
}

// The blurred profile of a sharp black-to-white edge is the Gaussian's cumulative distribution;
// small sigmas blur directly, large ones through a shrunken copy.
TEST(ImageOps, GaussianBlurMatchesTheCurve) {
    GaussianBlur blur;
    for (double sigma : {1.5, 4.0, 9.0, 32.4}) {
        int w = int(24 * sigma), h = 8;
        RgbaImage image = solid(w, h, Color{0, 0, 0, 1});
        fill(image, RectI{w / 2, 0, w - w / 2, h}, Color{1, 1, 1, 1});
        blur.apply(image, sigma, BlurEdge::clamp);
        for (double d : {-2.0, -1.0, 0.0, 1.0, 2.0}) {
            int x = w / 2 + int(std::lround(d * sigma));
            double expected = 255 * 0.5 * std::erfc(-((x + 0.5 - w / 2) / sigma) / std::sqrt(2.0));
            EXPECT_NEAR(pixel::red(image.at(x, h / 2)), expected, sigma > 4 ? 6 : 2) << sigma << " at " << d;
            EXPECT_EQ(pixel::alpha(image.at(x, h / 2)), 255);
        }
        EXPECT_EQ(pixel::red(image.at(0, 0)), 0);
        EXPECT_EQ(pixel::red(image.at(w - 1, h - 1)), 255);
    }
}

TEST(ImageOps, GaussianBlurEdges) {
    GaussianBlur blur;
    for (double sigma : {2.0, 20.0}) {
        // Clamped, a flat image stays flat; with transparent surroundings its corner keeps about a quarter.
        RgbaImage flat = solid(200, 120, Color{0.5, 0.25, 1, 1});
        uint32_t before = flat.at(0, 0);
        blur.apply(flat, sigma, BlurEdge::clamp);
        EXPECT_TRUE(near(flat.at(0, 0), before)) << sigma;
        EXPECT_TRUE(near(flat.at(100, 60), before)) << sigma;

        RgbaImage fading = solid(200, 120, Color{1, 1, 1, 1});
        blur.apply(fading, sigma, BlurEdge::transparent);
        double corner = std::pow(0.5 * std::erfc(-0.5 / sigma / std::sqrt(2.0)), 2) * 255;
        EXPECT_NEAR(pixel::alpha(fading.at(0, 0)), corner, 8) << sigma;
        EXPECT_EQ(pixel::alpha(fading.at(100, 60)), 255) << sigma;
        uint32_t p = fading.at(0, 60);
        EXPECT_EQ(pixel::red(p), pixel::alpha(p));  // still premultiplied white
    }
}

// A part of an image, as partFor gives it, blurs into exactly the pixels the whole image blurs
// into within the part wanted: directly and through a shrunken copy, at either edge, whether the
// wanted part lies inside, at an edge or off the shrinking grid. The backdrop's part, enlarged
// by drawScaled from its span, then draws what the whole backdrop draws.
TEST(ImageOps, BlurAndEnlargeOnlyWhatShows) {
    RgbaImage noisy(211, 157);
    uint32_t seed = 12345;
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            noisy.row(y)[x] = opaque(uint8_t(seed >> 24), uint8_t(x + y), uint8_t(seed >> 16));
        }
    const RectI wanted[] = {{50, 40, 60, 30}, {0, 0, 17, 9}, {101, 77, 110, 80}, {1, 150, 210, 7}, {7, 7, 1, 1}};
    GaussianBlur blur;
    for (double sigma : {1.5, 9.0, 32.4}) {
        for (BlurEdge edge : {BlurEdge::clamp, BlurEdge::transparent}) {
            RgbaImage whole = noisy.clone();
            blur.apply(whole, sigma, edge);
            for (const RectI& w : wanted) {
                SCOPED_TRACE(::testing::Message() << "sigma " << sigma << " edge " << int(edge) << " wanted " << w.x
                                                  << "," << w.y << " " << w.width << "×" << w.height);
                const RectI part = GaussianBlur::partFor(w, noisy.width(), noisy.height(), sigma);
                ASSERT_LE(part.x, w.x);
                ASSERT_LE(part.y, w.y);
                ASSERT_GE(part.maxX(), w.maxX());
                ASSERT_GE(part.maxY(), w.maxY());
                RgbaImage cut;
                crop(noisy, part, cut);
                blur.apply(cut, sigma, edge);
                for (int y = w.y; y < w.maxY(); ++y)
                    for (int x = w.x; x < w.maxX(); ++x)
                        ASSERT_EQ(cut.at(x - part.x, y - part.y), whole.at(x, y)) << x << "," << y;
            }
        }
    }
    // A small blur needs little around it; nothing outside the image is asked for.
    EXPECT_EQ(GaussianBlur::partFor({50, 40, 10, 10}, 211, 157, 1.0), (RectI{47, 37, 16, 16}));
    EXPECT_EQ(GaussianBlur::partFor({200, 150, 50, 50}, 211, 157, 0.1), (RectI{200, 150, 11, 7}));

    // Enlarged eight times at a half-pixel offset into a frame that shows only its middle.
    RgbaImage blurred = noisy.clone();
    blur.apply(blurred, 9, BlurEdge::clamp);
    RgbaImage frame(300, 200), fromPart(300, 200);
    const double x = (300 - 211 * 8) / 2.0, y = (200 - 157 * 8) / 2.0 + 0.5;
    drawScaled(frame, blurred, x, y, 8);
    const auto [left, right] = drawScaledSpan(300, 211, x, 8);
    const auto [top, bottom] = drawScaledSpan(200, 157, y, 8);
    EXPECT_LT(right - left + 1, 45);
    EXPECT_LT(bottom - top + 1, 30);
    const RectI part = GaussianBlur::partFor({left, top, right - left + 1, bottom - top + 1}, 211, 157, 9);
    RgbaImage cut;
    crop(noisy, part, cut);
    blur.apply(cut, 9, BlurEdge::clamp);
    drawScaled(fromPart, cut, x + part.x * 8, y + part.y * 8, 8);
    for (int ty = 0; ty < 200; ++ty)
        for (int tx = 0; tx < 300; ++tx) ASSERT_EQ(fromPart.at(tx, ty), frame.at(tx, ty)) << tx << "," << ty;
    // At the image's edges the span ends there.
    EXPECT_EQ(drawScaledSpan(300, 10, 0, 8), (std::pair{0, 9}));
    EXPECT_EQ(drawScaledSpan(16, 10, -8, 8), (std::pair{0, 3}));
}

TEST(ImageOps, SrgbTablesRoundTrip) {
    const SrgbTables& t = SrgbTables::shared();
    for (int v = 0; v < 256; ++v) {
        EXPECT_NEAR(t.toLinear(uint8_t(v)), decode(v), 1e-6);
        EXPECT_EQ(t.toSrgb(t.toLinear(uint8_t(v))), v);
    }
    EXPECT_EQ(t.toSrgb(-1.f), 0);
    EXPECT_EQ(t.toSrgb(2.f), 255);
    EXPECT_EQ(t.toSrgb(0.5f), 188);
}

TEST(ImageOps, ColorMatrixInLinearLight) {
    // The social backdrop's darkening: 42 % and a blue-grey lift, in linear light.
    ColorMatrix darken;
    darken.rows = {{{0.42f, 0, 0, 0}, {0, 0.42f, 0, 0}, {0, 0, 0.42f, 0}, {0, 0, 0, 1}}};
    darken.bias = {0.018f, 0.019f, 0.024f, 0};
    RgbaImage image = solid(4, 4, Color{128 / 255.0, 200 / 255.0, 30 / 255.0, 1});
    applyColorMatrix(image, darken, ColorSpace::linear);
    EXPECT_TRUE(near(image.at(1, 1), opaque(uint8_t(encode(0.42 * decode(128) + 0.018)),
                                            uint8_t(encode(0.42 * decode(200) + 0.019)),
                                            uint8_t(encode(0.42 * decode(30) + 0.024)))));

    // In sRGB the same matrix is plain arithmetic on the bytes.
    RgbaImage plain = solid(1, 1, Color::gray(200 / 255.0));
    applyColorMatrix(plain, darken, ColorSpace::srgb);
    EXPECT_TRUE(near(plain.at(0, 0), opaque(89, 89, 90)));

    // Saturation 1 changes nothing, grey stays grey, and the two steps combine into one matrix
    // (which, unlike two passes over 8-bit pixels, does not clip between them).
    RgbaImage colour = solid(1, 1, Color{0.7, 0.45, 0.3, 1});
    uint32_t original = colour.at(0, 0);
    applyColorMatrix(colour, ColorMatrix::saturation(1), ColorSpace::linear);
    EXPECT_TRUE(near(colour.at(0, 0), original));
    RgbaImage grey = solid(1, 1, Color::gray(0.6));
    applyColorMatrix(grey, ColorMatrix::saturation(1.25f), ColorSpace::linear);
    EXPECT_TRUE(near(grey.at(0, 0), Color::gray(0.6).pixel()));

    RgbaImage stepwise = colour.clone(), combined = colour.clone();
    applyColorMatrix(stepwise, ColorMatrix::saturation(1.25f), ColorSpace::linear);
    applyColorMatrix(stepwise, darken, ColorSpace::linear);
    applyColorMatrix(combined, ColorMatrix::saturation(1.25f).then(darken), ColorSpace::linear);
    EXPECT_TRUE(near(stepwise.at(0, 0), combined.at(0, 0)));
    RgbaImage vivid = colour.clone();
    applyColorMatrix(vivid, ColorMatrix::saturation(1.25f), ColorSpace::linear);
    EXPECT_GT(pixel::red(vivid.at(0, 0)), pixel::red(original));
    EXPECT_LT(pixel::blue(vivid.at(0, 0)), pixel::blue(original));

    // Translucent pixels are matrixed unpremultiplied and stay premultiplied.
    RgbaImage half = solid(1, 1, Color{1, 1, 1, 0.5});
    applyColorMatrix(half, darken, ColorSpace::srgb);
    EXPECT_TRUE(near(half.at(0, 0), pixel::make(56, 56, 57, 128)));
}

// The status bar's glyph colour: the sample's mean in linear light, its luma against 0.45.
TEST(ImageOps, AverageThresholdInvert) {
    RgbaImage column(1, 10);
    fill(column, RectI{0, 0, 1, 5}, Color{0, 0, 0, 1});
    fill(column, RectI{0, 5, 1, 5}, Color{1, 1, 1, 1});
    LinearColor mean = areaAverage(column, column.bounds());
    EXPECT_NEAR(luma(mean), 0.5, 1e-4);  // in sRGB bytes the mean would be 128, linear 0.22
    EXPECT_NEAR(mean.a, 1, 1e-6);
    EXPECT_NEAR(luma(areaAverage(solid(3, 3, Color::gray(128 / 255.0)), {0, 0, 3, 3})), decode(128), 1e-4);
    EXPECT_EQ(areaAverage(column, RectI{5, 5, 2, 2}).a, 0.f);

    RgbaImage image = solid(2, 1, Color::gray(0.7));
    image.row(0)[1] = opaque(100, 200, 150);
    threshold(image, 0.45f, ColorSpace::linear);
    EXPECT_EQ(image.at(0, 0), opaque(255, 255, 255));  // 0.7 in sRGB is 0.45 linear
    EXPECT_EQ(image.at(1, 0), opaque(0, 255, 0));
    invert(image);
    EXPECT_EQ(image.at(0, 0), opaque(0, 0, 0));
    EXPECT_EQ(image.at(1, 0), opaque(255, 0, 255));
    RgbaImage translucent = solid(1, 1, Color{1, 0, 0, 0.5});
    invert(translucent);
    EXPECT_EQ(translucent.at(0, 0), pixel::make(0, 128, 128, 128));
}

TEST(ImageOps, StraightRgbaForStills) {
    // A row with a translucent pixel, and a wholly opaque one.
    RgbaImage image(2, 2);
    image.row(0)[0] = pixel::make(128, 64, 0, 128);
    image.row(0)[1] = opaque(1, 2, 3);
    image.row(1)[0] = opaque(4, 5, 6);
    image.row(1)[1] = opaque(7, 8, 9);
    PixelBytes bytes;
    toStraightRgba(image, bytes);
    EXPECT_EQ(bytes, (PixelBytes{255, 128, 0, 128, 1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255}));
}

TEST(Painter, ShapesAndPng) {
    RgbaImage image(120, 80);
    {
        Painter p(image);
        p.setColor(Color{1, 1, 1, 0.97});
        p.roundedRect(RectD{10, 10, 100, 60}, 20);
        p.fill();
        p.setColor(Color{0, 0, 0, 1});
        p.setLineWidth(4);
        p.setLineCap(LineCap::round);
        p.ellipse(RectD{40, 20, 40, 40});
        p.stroke();
    }
    EXPECT_TRUE(near(image.at(60, 15), Color{1, 1, 1, 0.97}.pixel()));
    EXPECT_EQ(image.at(11, 11), 0u);  // outside the rounded corner
    EXPECT_EQ(image.at(60, 20), opaque(0, 0, 0));
    EXPECT_TRUE(near(image.at(60, 40), Color{1, 1, 1, 0.97}.pixel()));
    EXPECT_TRUE(writePng(image, TEST_BINARY_DIR "/painter-sample.png"));
    EXPECT_FALSE(writePng(image, TEST_BINARY_DIR "/no/such/folder/x.png"));

    // Cairo's side limit: the painter says so instead of drawing nothing silently.
    EXPECT_TRUE(Painter(image).ok());
    RgbaImage tooWide(32768, 1);
    Painter wide(tooWide);
    EXPECT_FALSE(wide.ok());
    wide.rect(RectD{0, 0, 10, 1});
    wide.fill();
    EXPECT_EQ(tooWide.at(0, 0), 0u);
}

TEST(Painter, ClipUntilRestore) {
    RgbaImage image(40, 20);
    {
        Painter p(image);
        p.setColor(Color{1, 1, 1, 1});
        p.save();
        p.rect(RectD{0, 0, 20, 20});
        p.clip();
        p.rect(RectD{0, 0, 40, 10});
        p.fill();
        p.restore();
        p.rect(RectD{0, 10, 40, 10});
        p.fill();
    }
    EXPECT_EQ(image.at(5, 5), opaque(255, 255, 255));
    EXPECT_EQ(image.at(30, 5), 0u);  // outside the clip
    EXPECT_EQ(image.at(30, 15), opaque(255, 255, 255));  // drawn after the clip was lifted
}

TEST(ImageOps, RoundedRectWithDropShadow) {
    RgbaImage image(100, 100);
    fill(image, Color{1, 1, 1, 1});
    const Color card{0.2, 0.4, 0.6, 0.5};
    fillRoundedRect(image, RectD{30, 30, 40, 40}, 8, card, Shadow{{0, 6}, 3, Color::gray(0, 0.5)});
    // Beneath the shape the shadow (0.5 × the fill's 0.5) darkens the white; the shape lies over it.
    const double shadowed = 1 - 0.25;
    EXPECT_TRUE(near(image.at(50, 50), opaque(uint8_t(std::lround(255 * (0.5 * 0.2 + 0.5 * shadowed))),
                                             uint8_t(std::lround(255 * (0.5 * 0.4 + 0.5 * shadowed))),
                                             uint8_t(std::lround(255 * (0.5 * 0.6 + 0.5 * shadowed))))));
    // The shadow falls downwards and fades out with the blur.
    EXPECT_LT(pixel::red(image.at(50, 72)), 235);
    EXPECT_EQ(pixel::red(image.at(50, 27)), 255);
    EXPECT_EQ(image.at(50, 95), opaque(255, 255, 255));
    EXPECT_EQ(image.at(5, 50), opaque(255, 255, 255));
}
