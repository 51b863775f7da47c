#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <tuple>
#include <vector>

#include "Reelcore/platform/Image.h"
#include "Reelcore/platform/Scaler.h"
#include "Reelcore/platform/YuvImage.h"

using namespace reelcore;
using namespace reelcore::platform;

namespace {

uint8_t& at(const YuvPlanes& p, int plane, int x, int y) { return p.data[plane][ptrdiff_t(y) * p.linesize[plane] + x]; }

void paint(const YuvPlanes& p, uint8_t y, uint8_t cb, uint8_t cr) {
    for (int row = 0; row < p.height; ++row)
        for (int x = 0; x < p.width; ++x) at(p, 0, x, row) = y;
    for (int row = 0; row < (p.height + 1) / 2; ++row)
        for (int x = 0; x < (p.width + 1) / 2; ++x) {
            at(p, 1, x, row) = cb;
            at(p, 2, x, row) = cr;
        }
}

}  // namespace

TEST(YuvImage, BlackBarsAndCopiesAtOddPlaces) {
    YuvImage frame(10, 8);
    const YuvPlanes& f = frame.planes();
    paint(f, 200, 60, 70);
    fillBlack(f, RectI{0, 0, 3, 8});  // three columns: the chroma pair of columns 2 and 3 goes black whole
    EXPECT_EQ(at(f, 0, 2, 5), 16);
    EXPECT_EQ(at(f, 0, 3, 5), 200);
    EXPECT_EQ(at(f, 1, 1, 2), 128);
    EXPECT_EQ(at(f, 2, 2, 2), 70);
    fillBlack(f, RectI{-4, 6, 40, 9});  // clipped to the picture
    EXPECT_EQ(at(f, 0, 9, 7), 16);
    EXPECT_EQ(at(f, 0, 9, 5), 200);

    // A 4×4 picture whose chroma columns and rows count up, copied with its corner at (-1, 3):
    // luma lands pixel for pixel; chroma sample (i, j) of the picture lands at (i - 1, j + 1) and
    // the frame's last row pair, which the picture only half covers, repeats its last row.
    YuvImage picture(4, 4);
    const YuvPlanes& p = picture.planes();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) at(p, 0, x, y) = uint8_t(10 * y + x);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) at(p, 1, x, y) = at(p, 2, x, y) = uint8_t(100 + 10 * y + x);
    paint(f, 200, 60, 70);
    copyInto(p, f, -1, 3);
    EXPECT_EQ(at(f, 0, 0, 3), 1);
    EXPECT_EQ(at(f, 0, 2, 6), 33);
    EXPECT_EQ(at(f, 0, 3, 6), 200);
    EXPECT_EQ(at(f, 0, 0, 2), 200);
    EXPECT_EQ(at(f, 1, 0, 1), 101);
    EXPECT_EQ(at(f, 1, 1, 1), 101);  // shared with the picture's last column, which has no sample of its own
    EXPECT_EQ(at(f, 1, 2, 1), 60);   // untouched
    EXPECT_EQ(at(f, 1, 0, 2), 111);
    EXPECT_EQ(at(f, 1, 0, 3), 111);
    EXPECT_EQ(at(f, 1, 0, 0), 60);
}

TEST(YuvImage, BlendOverFollowsBt709) {
    struct Case {
        const char* name;
        Color layer;        // straight colour of an even 4×4 layer
        int y, cb, cr;      // expected over mid-grey (126, 128, 128)
    };
    const Case cases[] = {
        {"transparent keeps the picture", {1, 0, 0, 0}, 126, 128, 128},
        {"opaque white", {1, 1, 1, 1}, 235, 128, 128},
        {"opaque black", {0, 0, 0, 1}, 16, 128, 128},
        {"opaque red", {1, 0, 0, 1}, 63, 102, 240},
        {"half blue", {0, 0, 1, 0.5}, 79, 184, 123},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        YuvImage frame(8, 8);
        paint(frame.planes(), 126, 128, 128);
        RgbaImage layer(4, 4);
        fill(layer, c.layer);
        blendOver(frame.planes(), layer, 2, 2);
        EXPECT_NEAR(at(frame.planes(), 0, 3, 3), c.y, 1);
        EXPECT_NEAR(at(frame.planes(), 1, 1, 1), c.cb, 1);
        EXPECT_NEAR(at(frame.planes(), 2, 1, 1), c.cr, 1);
        EXPECT_EQ(at(frame.planes(), 0, 1, 3), 126);  // outside the layer
        EXPECT_EQ(at(frame.planes(), 1, 0, 1), 128);
    }

    // A layer one pixel wide covers half of its chroma pair: the chroma moves halfway.
    YuvImage frame(4, 2);
    paint(frame.planes(), 126, 128, 128);
    RgbaImage line(1, 2);
    fill(line, Color{1, 0, 0, 1});
    blendOver(frame.planes(), line, 0, 0);
    EXPECT_NEAR(at(frame.planes(), 2, 0, 0), (128 + 240) / 2, 1);
    EXPECT_EQ(at(frame.planes(), 0, 1, 0), 126);
    EXPECT_EQ(at(frame.planes(), 2, 1, 0), 128);
}

// A wide layer is taken eight pixels or chroma samples at a time where the processor can; each value
// must be exactly what the layer cut into strips six pixels wide (taken one by one) gives: every
// chroma sample lies wholly in one strip, so the two blends mean the same.
TEST(YuvImage, BlendOverWideLayerMatchesNarrowStrips) {
    const int w = 61, h = 6;  // from column 2: several groups of eight and a remainder
    RgbaImage layer(w, h);
    uint32_t seed = 5;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int a = x < 16 ? 0 : x < 24 ? 255 : int(seed >> 24);  // transparent, opaque, then mixed
            const auto part = [&](int shift) { return uint8_t(((seed >> shift) & 0xFF) * a / 255); };
            layer.row(y)[x] = pixel::make(part(0), part(8), part(16), uint8_t(a));
        }
    YuvImage whole(w + 3, h + 1), strips(w + 3, h + 1);
    paint(whole.planes(), 140, 100, 160);
    paint(strips.planes(), 140, 100, 160);
    blendOver(whole.planes(), layer, 2, 0);
    RgbaImage strip;
    for (int from = 0; from < w; from += 6) {
        crop(layer, RectI{from, 0, std::min(6, w - from), h}, strip);
        blendOver(strips.planes(), strip, 2 + from, 0);
    }
    for (int plane = 0; plane < 3; ++plane)
        for (int y = 0; y < (plane ? (h + 2) / 2 : h + 1); ++y)
            for (int x = 0; x < (plane ? (w + 4) / 2 : w + 3); ++x)
                ASSERT_EQ(at(whole.planes(), plane, x, y), at(strips.planes(), plane, x, y))
                    << "plane " << plane << " at " << x << "," << y;
}

// Where the scaled picture's chroma is sampled: with a ramp that rises by 2 per chroma sample, a
// picture for an odd column or row reads the ramp one luma pixel (half a chroma sample) earlier.
TEST(Scaler, YuvScaleSitesChromaForOddPlaces) {
    const int w = 64, h = 64;
    YuvImage source(w, h);
    const YuvPlanes& s = source.planes();
    paint(s, 128, 0, 0);
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x) {
            at(s, 1, x, y) = uint8_t(60 + 2 * x);  // Cb rises to the right
            at(s, 2, x, y) = uint8_t(60 + 2 * y);  // Cr rises downwards
        }
    Scaler scaler(1);
    struct Case {
        bool oddX, oddY;
        int cbShift, crShift;  // in ramp steps × 2
    };
    for (const Case& c : {Case{false, false, 0, 0}, Case{true, false, -1, 0}, Case{false, true, 0, -1},
                          Case{true, true, -1, -1}}) {
        SCOPED_TRACE(::testing::Message() << "odd x " << c.oddX << " odd y " << c.oddY);
        YuvImage out(w, h);
        ASSERT_TRUE(scaler.scale(s, out.planes(), c.oddX, c.oddY));
        for (int j = 8; j < 24; ++j) {
            EXPECT_NEAR(at(out.planes(), 1, j, 16), 60 + 2 * j + c.cbShift, 1) << j;
            EXPECT_NEAR(at(out.planes(), 2, 16, j), 60 + 2 * j + c.crShift, 1) << j;
            EXPECT_EQ(at(out.planes(), 0, 2 * j, 2 * j), 128);
        }
    }
    YuvImage none;
    EXPECT_FALSE(scaler.scale(none.planes(), source.planes(), false, false));
}

// Replacing the top rows while scaling gives, byte for byte, what scaling the edited whole picture
// gives — in slices (one thread) and through a copy (threaded), downwards and upwards, at odd places.
TEST(Scaler, YuvScaleWithReplacedTopRowsMatchesTheEditedPicture) {
    struct Case {
        int sw, sh, top, dw, dh;
        bool oddX, oddY;
    };
    const Case cases[] = {
        {1206, 2622, 162, 886, 1920, false, true},  // a phone's status bar, scaled down
        {1179, 2555, 2, 886, 1920, true, false},    // odd height, a replaced row pair
        {240, 426, 426 & ~1, 200, 356, false, false},  // every row replaced
        {120, 260, 40, 250, 540, true, true},       // scaled up
        {600, 1300, 100, 200, 432, false, false},   // scaled down threefold
        {200, 300, 290, 150, 226, false, true},     // all but a few rows replaced
    };
    uint32_t seed = 7;
    auto noise = [&seed](const YuvPlanes& p) {
        for (int plane = 0; plane < 3; ++plane) {
            const int w = plane ? (p.width + 1) / 2 : p.width, h = plane ? (p.height + 1) / 2 : p.height;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    seed = seed * 1664525u + 1013904223u;
                    at(p, plane, x, y) = uint8_t(16 + (seed >> 24) % 220);
                }
        }
    };
    // One scaler of each kind runs through all the cases twice, so that a scale stopped short
    // would show in the next one; every result must equal a one-thread scale of the edited picture.
    Scaler single(1), threaded(3);
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.sw << "×" << c.sh << " top " << c.top << " round " << round);
            YuvImage source(c.sw, c.sh), top(c.sw, c.top), edited(c.sw, c.sh);
            noise(source.planes());
            noise(top.planes());
            copyInto(source.planes(), edited.planes(), 0, 0);
            copyInto(top.planes(), edited.planes(), 0, 0);
            YuvImage expected(c.dw, c.dh);
            ASSERT_TRUE(Scaler(1).scale(edited.planes(), expected.planes(), c.oddX, c.oddY));
            for (Scaler* scaler : {&single, &threaded}) {
                YuvImage actual(c.dw, c.dh);
                ASSERT_TRUE(scaler->scale(source.planes(), top.planes(), actual.planes(), c.oddX, c.oddY));
                for (int plane = 0; plane < 3; ++plane) {
                    const int w = plane ? (c.dw + 1) / 2 : c.dw, h = plane ? (c.dh + 1) / 2 : c.dh;
                    for (int y = 0; y < h; ++y)
                        ASSERT_EQ(0, memcmp(&at(expected.planes(), plane, 0, y), &at(actual.planes(), plane, 0, y),
                                            size_t(w)))
                            << (scaler == &single ? "one thread" : "threaded") << " plane " << plane << " row " << y;
                }
            }
        }
    Scaler scaler(1);
    YuvImage source(64, 64), odd(64, 3), narrow(32, 4), out(32, 32);
    EXPECT_FALSE(scaler.scale(source.planes(), odd.planes(), out.planes(), false, false));
    EXPECT_FALSE(scaler.scale(source.planes(), narrow.planes(), out.planes(), false, false));
}

TEST(YuvImage, ToRgbaFollowsBt709) {
    struct Case {
        const char* name;
        int y, cb, cr;  // limited range
        int r, g, b;
    };
    const Case cases[] = {
        {"black", 16, 128, 128, 0, 0, 0},
        {"white", 235, 128, 128, 255, 255, 255},
        {"mid grey", 126, 128, 128, 128, 128, 128},
        {"red", 63, 102, 240, 255, 0, 0},
        {"green", 173, 42, 26, 0, 255, 0},
        {"blue", 32, 240, 118, 0, 0, 255},
        {"below black and above white clip", 4, 128, 128, 0, 0, 0},
        {"above white", 250, 128, 128, 255, 255, 255},
        // Outside RGB's range: red and blue clip, green keeps its exact value (230.9).
        {"cyan beyond the gamut", 170, 166, 16, 0, 231, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        YuvImage frame(6, 4);
        paint(frame.planes(), uint8_t(c.y), uint8_t(c.cb), uint8_t(c.cr));
        std::vector<uint8_t> rgba(6 * 4 * 4 + 8, 7);  // with room past the end, which stays
        toRgba(frame.planes(), rgba.data(), 6 * 4);
        for (int i = 0; i < 6 * 4; ++i) {
            EXPECT_NEAR(rgba[4 * i], c.r, 1) << i;
            EXPECT_NEAR(rgba[4 * i + 1], c.g, 1) << i;
            EXPECT_NEAR(rgba[4 * i + 2], c.b, 1) << i;
            EXPECT_EQ(rgba[4 * i + 3], 255) << i;
        }
        EXPECT_EQ(rgba.back(), 7);
    }

    // Colours blended in whole come back: RGB → Y′CbCr → RGB within the rounding of 8 bits.
    for (const Color colour : {Color{0.8, 0.3, 0.1, 1}, Color{0.2, 0.6, 0.9, 1}, Color{0.5, 0.5, 0.2, 1}}) {
        YuvImage frame(4, 4);
        RgbaImage layer(4, 4);
        fill(layer, colour);
        blendOver(frame.planes(), layer, 0, 0);
        std::vector<uint8_t> rgba(4 * 4 * 4);
        toRgba(frame.planes(), rgba.data(), 16);
        EXPECT_NEAR(rgba[20], colour.r * 255, 2);
        EXPECT_NEAR(rgba[21], colour.g * 255, 2);
        EXPECT_NEAR(rgba[22], colour.b * 255, 2);
    }
}

// Chroma is interpolated from where H.264 sites it: level with the even columns, halfway down each
// pair of rows. A step in Cr between chroma columns 3 and 4 (luma columns 6 and 8) shows whole
// from column 8, halfway at 7; a step between chroma rows 3 and 4 (sited at rows 6.5 and 8.5)
// shows a quarter at row 7 and three quarters at row 8.
TEST(YuvImage, ToRgbaInterpolatesSitedChroma) {
    const int w = 16, h = 16;
    YuvImage across(w, h), down(w, h);
    paint(across.planes(), 126, 128, 128);
    paint(down.planes(), 126, 128, 128);
    for (int j = 0; j < h / 2; ++j)
        for (int i = 0; i < w / 2; ++i) {
            if (i >= 4) at(across.planes(), 2, i, j) = 168;  // Cr + 40
            if (j >= 4) at(down.planes(), 2, i, j) = 168;
        }
    std::vector<uint8_t> a(w * h * 4), d(w * h * 4);
    toRgba(across.planes(), a.data(), w * 4);
    toRgba(down.planes(), d.data(), w * 4);
    // Red rises by 1.5748 × 255/224 × the Cr step.
    const double full = 1.5748 * 255.0 / 224.0 * 40;
    const auto red = [&](const std::vector<uint8_t>& rgba, int x, int y) { return rgba[size_t(y * w + x) * 4] - 128.0; };
    EXPECT_NEAR(red(a, 6, 5), 0, 1);
    EXPECT_NEAR(red(a, 7, 5), full / 2, 1);
    EXPECT_NEAR(red(a, 8, 5), full, 1);
    EXPECT_NEAR(red(d, 5, 6), 0, 1);
    EXPECT_NEAR(red(d, 5, 7), full / 4, 1);
    EXPECT_NEAR(red(d, 5, 8), full * 3 / 4, 1);
    EXPECT_NEAR(red(d, 5, 9), full, 1);
}

// An opaque image written over a picture: its luma exactly, each chroma sample filtered where H.264
// sites it. A red area from column 6 on gives sample 3 (column 6, between grey column 5 and red
// column 7) three quarters of red's chroma and sample 2 none of it.
// Bands of rows converted on separate threads give the bytes one thread gives, whichever row a band
// starts on (odd ones read the chroma row above their own too).
TEST(YuvImage, ToRgbaInBandsMatchesOneThread) {
    uint32_t seed = 11;
    for (auto [w, h, threads] : {std::tuple{886, 1920, 4}, std::tuple{37, 200, 3}, std::tuple{20, 129, 8}}) {
        YuvImage picture(w, h);
        const YuvPlanes& p = picture.planes();
        for (int plane = 0; plane < 3; ++plane)
            for (int y = 0; y < (plane ? (h + 1) / 2 : h); ++y)
                for (int x = 0; x < (plane ? (w + 1) / 2 : w); ++x) {
                    seed = seed * 1664525u + 1013904223u;
                    at(p, plane, x, y) = uint8_t(16 + (seed >> 24) % 225);
                }
        std::vector<uint8_t> one(size_t(w) * h * 4), banded(one.size(), 0);
        toRgba(p, one.data(), w * 4);
        toRgba(p, banded.data(), w * 4, threads);
        EXPECT_EQ(one, banded) << w << "×" << h << " in " << threads;
    }
}

TEST(YuvImage, FromImageWritesBt709WithSitedChroma) {
    YuvImage frame(16, 8);
    paint(frame.planes(), 50, 60, 70);
    RgbaImage image(12, 4);
    fill(image, Color::gray(126.0 / 255));
    fill(image, RectI{4, 0, 8, 4}, Color{1, 0, 0, 1});  // columns 6… of the frame
    fromImage(image, frame.planes(), 2, 2);
    const YuvPlanes& f = frame.planes();
    EXPECT_EQ(at(f, 0, 2, 2), 124);  // grey 126: 16 + 126 × 219 / 255
    EXPECT_EQ(at(f, 0, 6, 5), 63);   // red
    EXPECT_EQ(at(f, 0, 1, 2), 50);   // outside the image: untouched
    EXPECT_EQ(at(f, 0, 6, 6), 50);
    EXPECT_EQ(at(f, 2, 0, 1), 70);
    EXPECT_NEAR(at(f, 1, 2, 1), 128, 1);
    EXPECT_NEAR(at(f, 2, 2, 1), 128, 1);
    EXPECT_NEAR(at(f, 1, 3, 1), 128 + (102 - 128) * 3 / 4.0, 1);
    EXPECT_NEAR(at(f, 2, 3, 1), 128 + (240 - 128) * 3 / 4.0, 1);
    EXPECT_NEAR(at(f, 1, 5, 2), 102, 1);
    EXPECT_NEAR(at(f, 2, 5, 2), 240, 1);

    // And back: colours come out within the rounding of 8 bits.
    for (const Color colour : {Color{0.8, 0.3, 0.1, 1}, Color{0.2, 0.6, 0.9, 1}, Color{0.05, 0.05, 0.08, 1}}) {
        RgbaImage flat(6, 6);
        fill(flat, colour);
        YuvImage yuv(6, 6);
        fromImage(flat, yuv.planes(), 0, 0);
        std::vector<uint8_t> rgba(6 * 6 * 4);
        toRgba(yuv.planes(), rgba.data(), 6 * 4);
        EXPECT_NEAR(rgba[4 * 14], colour.r * 255, 2);
        EXPECT_NEAR(rgba[4 * 14 + 1], colour.g * 255, 2);
        EXPECT_NEAR(rgba[4 * 14 + 2], colour.b * 255, 2);
    }
}

// A wide image is written eight chroma samples at a time where the processor can; every value must
// be what the same image written in windows eight pixels wide gives (each window converted with two
// columns either side for the chroma filter, then its middle copied), which never takes that path.
TEST(YuvImage, FromImageWideMatchesNarrowWindows) {
    const int w = 67, h = 7;  // odd both ways; the last group of eight reaches the last column
    RgbaImage image(w, h);
    uint32_t seed = 3;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            image.row(y)[x] = pixel::make(uint8_t(seed >> 8), uint8_t(seed >> 16), uint8_t(seed >> 24), 255);
        }
    YuvImage whole(w, h), windows(w, h);
    fromImage(image, whole.planes(), 0, 0);
    RgbaImage part;
    for (int from = 0; from < w; from += 8) {
        const RectI around = RectI{from - 2, 0, 12, h}.intersected(RectI{0, 0, w, h});
        crop(image, around, part);
        YuvImage converted(around.width, h);
        fromImage(part, converted.planes(), 0, 0);
        YuvPlanes middle = converted.planes();
        const int skip = from - around.x;
        middle.data[0] += skip;
        middle.data[1] += skip / 2;
        middle.data[2] += skip / 2;
        middle.width = std::min(8, w - from);
        copyInto(middle, windows.planes(), from, 0);
    }
    for (int plane = 0; plane < 3; ++plane)
        for (int y = 0; y < (plane ? (h + 1) / 2 : h); ++y)
            for (int x = 0; x < (plane ? (w + 1) / 2 : w); ++x)
                ASSERT_EQ(at(whole.planes(), plane, x, y), at(windows.planes(), plane, x, y))
                    << "plane " << plane << " at " << x << "," << y;
}
