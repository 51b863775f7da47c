#include <gtest/gtest.h>

#include <sched.h>

#include "Reelcore/platform/PictureConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

using namespace reelcore::platform;

namespace {

uint8_t& sampleAt(AVFrame& f, int plane, int x, int y) { return f.data[plane][y * f.linesize[plane] + x]; }

}  // namespace

// Upsampling 4:2:0 chroma to 4:4:4 reads each sample where the frame's tag sites it (H.264's place,
// level with the even columns and halfway down each pair of rows, when untagged). Cb rises by 10
// per chroma column and Cr by 10 per chroma row, so an even column or row shows how far it lies
// from the samples: a luma pixel sited half a pixel before its sample reads 2.5 less.
TEST(PictureConverter, UpsamplesChromaFromWhereItIsSited) {
    struct Case {
        AVChromaLocation location;
        double cbOffset, crOffset;  // at even luma columns and rows, from the sample of their pair
    };
    for (const Case& c : {Case{AVCHROMA_LOC_UNSPECIFIED, 0, -2.5}, Case{AVCHROMA_LOC_LEFT, 0, -2.5},
                          Case{AVCHROMA_LOC_CENTER, -2.5, -2.5}, Case{AVCHROMA_LOC_TOPLEFT, 0, 0}}) {
        SCOPED_TRACE(::testing::Message() << "chroma location " << int(c.location));
        FramePtr src = makeFrame(), dst = makeFrame();
        src->format = AV_PIX_FMT_YUV420P;
        src->width = src->height = 32;
        src->chroma_location = c.location;
        ASSERT_GE(av_frame_get_buffer(src.get(), 0), 0);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) sampleAt(*src, 0, x, y) = 128;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                sampleAt(*src, 1, x, y) = uint8_t(20 + 10 * x);
                sampleAt(*src, 2, x, y) = uint8_t(20 + 10 * y);
            }
        dst->format = AV_PIX_FMT_YUV444P;
        dst->width = dst->height = 32;
        ASSERT_GE(av_frame_get_buffer(dst.get(), 0), 0);
        PictureConverter converter(1);
        ASSERT_GE(converter.convert(*src, *dst, SWS_BILINEAR | SWS_ACCURATE_RND), 0);
        for (int i = 4; i < 12; ++i) {
            EXPECT_NEAR(sampleAt(*dst, 1, 2 * i, 16), 20 + 10 * i + c.cbOffset, 1) << i;
            EXPECT_NEAR(sampleAt(*dst, 2, 16, 2 * i), 20 + 10 * i + c.crOffset, 1) << i;
        }
    }
}

// On a machine (or under a CPU set) of one core, converting with one slice thread per core keeps
// no memory behind; the sanitizer build's leak check sees what a converter leaves when it goes.
TEST(PictureConverter, OneCoreLeavesNothingBehind) {
    cpu_set_t all, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    {
        PictureConverter converter(0);
        FramePtr src = makeFrame(), dst = makeFrame();
        src->format = AV_PIX_FMT_YUV420P;
        src->width = src->height = 16;
        dst->format = AV_PIX_FMT_BGRA;
        dst->width = dst->height = 16;
        ASSERT_GE(av_frame_get_buffer(src.get(), 0), 0);
        ASSERT_GE(av_frame_get_buffer(dst.get(), 0), 0);
        EXPECT_GE(converter.convert(*src, *dst, SWS_BILINEAR), 0);
    }
    sched_setaffinity(0, sizeof all, &all);
}
