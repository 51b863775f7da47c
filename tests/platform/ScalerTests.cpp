/*
 * Converts and scales small flat-coloured pictures and compares single pixels with known values,
 * within a small tolerance where rounding may differ. Yuv owns the planes that the scaler reads or
 * fills, and RgbaImage holds the packed side. Some tests send several pictures or sizes through
 * one scaler, so what it keeps between calls must not affect the results.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Reelcore/platform/Scaler.h"

using namespace reelcore;
using namespace reelcore::platform;

namespace {

// An owned 4:2:0 picture for the tests.
struct Yuv {
    std::vector<uint8_t> y, u, v;
    YuvPlanes planes;
    // Chroma sizes round up, so an odd 33x17 picture gets 17x9 chroma samples. v takes its size
    // from u, which works because u is declared first. planes points into the vectors, so a copied
    // Yuv would still point at the original's samples.
    Yuv(int w, int h) : y(size_t(w * h)), u(size_t((w + 1) / 2 * ((h + 1) / 2))), v(u.size()) {
        planes.data[0] = y.data();
        planes.data[1] = u.data();
        planes.data[2] = v.data();
        planes.linesize[0] = w;
        planes.linesize[1] = planes.linesize[2] = (w + 1) / 2;
        planes.width = w;
        planes.height = h;
    }
};

// Shifts 16, 8 and 0 pick red, green and blue; 24 picks alpha.
int channel(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }

}  // namespace

// BT.709 in limited range (BT.601 would give red a luma of 81).
TEST(Scaler, RgbToYuvIsBt709LimitedRange) {
    struct Case {
        Color color;
        int y, cb, cr;
    };
    // Worked for red: 16 + 219 * 0.2126 = 62.6, so a luma of 63. Black and white land on the
    // range's ends, 16 and 235, with neutral chroma of 128.
    const Case cases[] = {
        {{1, 0, 0, 1}, 63, 102, 240},
        {{0, 1, 0, 1}, 173, 42, 26},
        {{0, 0, 1, 1}, 32, 240, 118},
        {{1, 1, 1, 1}, 235, 128, 128},
        {{0, 0, 0, 1}, 16, 128, 128},
    };
    for (int threads : {1, 4}) {
        Scaler scaler(threads);
        for (const auto& c : cases) {
            RgbaImage image(64, 64);
            fill(image, c.color);
            Yuv yuv(64, 64);
            ASSERT_TRUE(scaler.toYuv(image, yuv.planes));
            // Luma column 7, row 40; the chroma planes are 32 wide, so their index uses that
            // stride.
            EXPECT_NEAR(yuv.y[64 * 40 + 7], c.y, 1) << threads;
            EXPECT_NEAR(yuv.u[32 * 20 + 3], c.cb, 1) << threads;
            EXPECT_NEAR(yuv.v[32 * 20 + 3], c.cr, 1) << threads;
        }
    }
}

TEST(Scaler, YuvToRgbAndBack) {
    Scaler scaler(2);
    Yuv yuv(32, 18);
    // These are the codes for pure red from the table above, so the image must come out red.
    std::fill(yuv.y.begin(), yuv.y.end(), 63);
    std::fill(yuv.u.begin(), yuv.u.end(), 102);
    std::fill(yuv.v.begin(), yuv.v.end(), 240);
    RgbaImage image(32, 18);
    ASSERT_TRUE(scaler.toRgba(yuv.planes, image));
    uint32_t p = image.at(16, 9);
    EXPECT_NEAR(channel(p, 16), 255, 2);
    EXPECT_NEAR(channel(p, 8), 0, 2);
    EXPECT_NEAR(channel(p, 0), 0, 2);
    EXPECT_EQ(pixel::alpha(p), 255);

    // Scaled on the way: a 4:2:0 picture straight to a smaller BGRA image.
    RgbaImage small(16, 9);
    ASSERT_TRUE(scaler.toRgba(yuv.planes, small));
    EXPECT_NEAR(channel(small.at(8, 4), 16), 255, 2);

    Yuv back(32, 18);
    ASSERT_TRUE(scaler.toYuv(image, back.planes));
    EXPECT_NEAR(back.y[32 * 9 + 16], 63, 1);
    EXPECT_NEAR(back.u[16 * 4 + 8], 102, 1);
    EXPECT_NEAR(back.v[16 * 4 + 8], 240, 1);
}

TEST(Scaler, ScalesRgbaKeepingColours) {
    Scaler scaler(2);
    // Left half one colour, right half another; after scaling the halves keep their colours away
    // from the seam, and flat colours survive the trip through swscale's internal format.
    RgbaImage source(1179, 256);
    fill(source, Color{0.8, 0.4, 0.1, 1});
    fill(source, RectI{590, 0, 589, 256}, Color{0.1, 0.6, 0.9, 1});
    uint32_t left = source.at(0, 0), right = source.at(1178, 0);
    // 620x135 comes back after 2000x400, so the same scaler must also return to an earlier size.
    for (auto [w, h] : {std::pair{620, 135}, std::pair{2000, 400}, std::pair{620, 135}}) {
        RgbaImage out(w, h);
        ASSERT_TRUE(scaler.scale(source, out));
        for (int shift : {0, 8, 16, 24}) {
            EXPECT_NEAR(channel(out.at(3, h / 2), shift), channel(left, shift), 1) << w;
            EXPECT_NEAR(channel(out.at(w - 4, h / 2), shift), channel(right, shift), 1) << w;
        }
        // Blue is about 26 on the left and 230 on the right. The seam must stay between them, give
        // or take 2, so a filter that overshoots fails.
        int mid = channel(out.at(w / 2, h / 2), 0);
        EXPECT_GT(mid, channel(left, 0) - 2);
        EXPECT_LT(mid, channel(right, 0) + 2);
    }
    RgbaImage enlarged(2358, 512);
    ASSERT_TRUE(scaler.scale(source, enlarged, ScaleFilter::bilinear));
    // Exact equality, unlike above: a flat area doubled in size must not shift by even one step.
    EXPECT_EQ(enlarged.at(10, 10), left);
}

TEST(Scaler, RefusesEmptyPictures) {
    Scaler scaler;
    RgbaImage empty, image(8, 8);
    EXPECT_FALSE(scaler.scale(empty, image));
    EXPECT_FALSE(scaler.scale(image, empty));
    EXPECT_FALSE(scaler.toYuv(image, YuvPlanes{}));
    EXPECT_FALSE(scaler.toRgba(YuvPlanes{}, image));
}
