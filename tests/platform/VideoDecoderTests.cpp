#include <gtest/gtest.h>

#include <fmt/core.h>

#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "Reelcore/platform/PictureBuffers.h"
#include "Reelcore/platform/Scaler.h"
#include "Reelcore/platform/VideoDecoder.h"
#include "support/MovieFixtures.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

using namespace reelcore::platform;
using namespace reelcore::testing;
namespace fs = std::filesystem;

namespace {

constexpr double fps = 30;

// One second at 30 fps with reordered frames (B-frames) and a key frame every 10 frames,
// the movie header first.
MovieSpec reorderedSpec() {
    MovieSpec spec = smallSpec("reordered.mp4");
    spec.duration = 1;
    spec.audio = FixtureAudio::none;
    spec.videoCodec.insert(spec.videoCodec.end(), {"-g", "10", "-bf", "2", "-sc_threshold", "0"});
    spec.extraOutputArgs = {"-movflags", "+faststart"};
    return spec;
}

// Identifies a decoded picture by its luma.
size_t pictureHash(const VideoFrame& frame) {
    const AVFrame& f = frame.avFrame();
    std::string luma;
    for (int y = 0; y < f.height; ++y)
        luma.append(reinterpret_cast<const char*>(f.data[0] + y * f.linesize[0]), f.width);
    return std::hash<std::string>()(luma);
}

struct Decoded {
    double time;
    size_t hash;
};

std::vector<Decoded> decodeAll(const fs::path& file) {
    auto decoder = VideoDecoder::open(file);
    std::vector<Decoded> frames;
    while (auto f = decoder.next()) frames.push_back({f->time(), pictureHash(*f)});
    return frames;
}

}  // namespace

TEST(VideoDecoder, DeliversEveryFrameInPresentationOrder) {
    auto decoder = VideoDecoder::open(movie(reorderedSpec()));
    EXPECT_EQ(decoder.width(), 320);
    EXPECT_EQ(decoder.height(), 240);
    int count = 0;
    while (auto frame = decoder.next()) {
        EXPECT_NEAR(frame->time(), count / fps, 1e-9);
        EXPECT_EQ(frame->serial(), count + 1);
        EXPECT_EQ(frame->width(), 320);
        EXPECT_EQ(frame->avFrame().format, AV_PIX_FMT_YUV420P);  // as decoded, not converted
        ++count;
    }
    EXPECT_EQ(count, 30);
    EXPECT_FALSE(decoder.next());
}

TEST(VideoDecoder, StopsBeforeTheEndTime) {
    auto decoder = VideoDecoder::open(movie(reorderedSpec()), {.endTime = 0.5});
    std::vector<double> times;
    while (auto frame = decoder.next()) times.push_back(frame->time());
    ASSERT_EQ(times.size(), 15u);
    EXPECT_NEAR(times.back(), 14 / fps, 1e-9);
    // Later times hold the last frame before the end.
    auto held = decoder.frameAt(0.9);
    ASSERT_TRUE(held);
    EXPECT_NEAR(held->time(), 14 / fps, 1e-9);
    auto earlier = decoder.frameAt(0.1);
    ASSERT_TRUE(earlier);
    EXPECT_NEAR(earlier->time(), 3 / fps, 1e-9);
}

TEST(VideoDecoder, FrameAtGivesTheFrameShownAtThatTime) {
    const fs::path file = movie(reorderedSpec());
    const std::vector<Decoded> all = decodeAll(file);
    ASSERT_EQ(all.size(), 30u);

    auto decoder = VideoDecoder::open(file);
    // Forward, far ahead, back, before a key frame whose picture comes later than its
    // decoding time, before the first frame and past the last one.
    const double requests[] = {0.52, 0.55, 0.9, 0.2, 0.64, 0.34, 0.0, -1.0, 0.99, 5.0, 0.7, 19 / fps};
    for (double t : requests) {
        SCOPED_TRACE(t);
        auto frame = decoder.frameAt(t);
        ASSERT_TRUE(frame);
        const int expected = std::clamp(int(std::floor((t + 1e-4) * fps)), 0, 29);
        EXPECT_NEAR(frame->time(), all[expected].time, 1e-9);
        EXPECT_EQ(pictureHash(*frame), all[expected].hash);
    }
}

// Decoding on to a time leaves out pictures nothing refers to (the fixture's unreferenced
// B-frames); the picture at every time must still be the one plain decoding gives, with one
// thread and with frame threads, reached afresh, stepping back and jumping ahead.
TEST(VideoDecoder, FrameAtMatchesPlainDecodingAtEveryFrame) {
    const fs::path file = movie(reorderedSpec());
    const std::vector<Decoded> all = decodeAll(file);
    ASSERT_EQ(all.size(), 30u);
    for (int threads : {1, 0}) {
        auto stepping = VideoDecoder::open(file, {.decodeThreads = threads});
        for (int i = 0; i < 30; ++i) {
            SCOPED_TRACE(fmt::format("{} threads, frame {}", threads, i));
            auto fresh = VideoDecoder::open(file, {.decodeThreads = threads}).frameAt((i + 0.5) / fps);
            const int back = 29 - i, ahead = (i * 7) % 30;
            auto stepped = stepping.frameAt(back / fps);
            auto jumped = stepping.frameAt(ahead / fps);
            ASSERT_TRUE(fresh && stepped && jumped);
            EXPECT_EQ(pictureHash(*fresh), all[i].hash);
            EXPECT_EQ(pictureHash(*stepped), all[back].hash);
            EXPECT_NEAR(jumped->time(), all[ahead].time, 1e-9);
            EXPECT_EQ(pictureHash(*jumped), all[ahead].hash);
        }
    }
}

// A still on its own may stop the decoder right after its picture; the stills and frames that
// follow must still be the ones plain decoding gives: the next frame after a still (which can be
// a picture left out while reaching the still), the same frame again, frames read on with
// next(), and a run of stills moving forward one frame at a time.
TEST(VideoDecoder, WhatFollowsAStillIsWhatPlainDecodingGives) {
    const fs::path file = movie(reorderedSpec());
    const std::vector<Decoded> all = decodeAll(file);
    ASSERT_EQ(all.size(), 30u);
    for (int threads : {1, 0}) {
        auto decoder = VideoDecoder::open(file, {.decodeThreads = threads});
        for (int i = 0; i + 2 < 30; ++i) {
            SCOPED_TRACE(fmt::format("{} threads, frame {}", threads, i));
            decoder.frameAt(0.99);
            auto still = decoder.frameAt(i / fps);
            auto after = decoder.frameAt((i + 1) / fps);
            auto same = decoder.frameAt((i + 1.4) / fps);
            auto next = decoder.next();
            ASSERT_TRUE(still && after && same && next);
            EXPECT_EQ(same->serial(), after->serial()) << "a later time in the same frame decodes nothing";
            EXPECT_EQ(pictureHash(*still), all[i].hash);
            EXPECT_EQ(pictureHash(*after), all[i + 1].hash);
            EXPECT_NEAR(next->time(), all[i + 2].time, 1e-9);
            EXPECT_EQ(pictureHash(*next), all[i + 2].hash);
        }
        auto running = VideoDecoder::open(file, {.decodeThreads = threads});
        for (int i = 0; i < 30; ++i) {
            SCOPED_TRACE(fmt::format("{} threads, running to frame {}", threads, i));
            auto frame = running.frameAt((i + 0.5) / fps);
            ASSERT_TRUE(frame);
            EXPECT_EQ(pictureHash(*frame), all[i].hash);
        }
    }
}

// A player taking over a still's decoder: a seek to the still's own time leaves the decoder
// standing at that frame and reading on, without a further trip to a key frame, whether or not
// the still ended the decoder's stream right after its picture.
TEST(VideoDecoder, ASeekToTheStillsTimeReadsOnFromThere) {
    const fs::path file = movie(reorderedSpec());
    const std::vector<Decoded> all = decodeAll(file);
    ASSERT_EQ(all.size(), 30u);
    for (int threads : {1, 0}) {
        auto decoder = VideoDecoder::open(file, {.decodeThreads = threads});
        for (int i = 0; i + 3 < 30; i += 4) {
            SCOPED_TRACE(fmt::format("{} threads, frame {}", threads, i));
            const double t = (i + 0.5) / fps;
            decoder.frameAt(0.99);
            ASSERT_TRUE(decoder.frameAt(t));
            decoder.seek(t);
            EXPECT_TRUE(decoder.standsAt(t));
            EXPECT_FALSE(decoder.standsAt((i + 1.5) / fps)) << "another frame";
            const int64_t restarts = decoder.restarts();
            decoder.seek(t);
            for (int k = 0; k < 3; ++k) {
                auto frame = decoder.next();
                ASSERT_TRUE(frame);
                EXPECT_EQ(pictureHash(*frame), all[size_t(i + k)].hash) << k;
            }
            EXPECT_EQ(decoder.restarts(), restarts) << "read on, not decoded again";
            EXPECT_FALSE(decoder.standsAt(t)) << "it has moved on";
        }
    }
}

TEST(VideoDecoder, FrameAtReadsOnOrJumpsWhicheverIsShorter) {
    // One thread, so that the decoder does not read far ahead on its own.
    auto decoder = VideoDecoder::open(movie(reorderedSpec()), {.decodeThreads = 1});
    // Stills moving forward a frame at a time: once they run on, each reads on from the last.
    std::optional<VideoFrame> a, b;
    for (int i = 11; i <= 16; ++i) {
        a = b;
        b = decoder.frameAt(i / fps);
    }
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->serial(), a->serial() + 1) << "the next frame is read on, not decoded again";
    // Frame 28 lies beyond the key frame at 20: decoding from there skips frames 17 to 19.
    auto c = decoder.frameAt(28 / fps);
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->time(), 28 / fps, 1e-9);
    EXPECT_LT(c->serial() - b->serial(), 28 - 16);
}

TEST(VideoDecoder, SeekGoesToTheFrameShownAtThatTime) {
    // After a seek, next() hands out the frame the ffmpeg program decodes at that time (the last
    // one presented at or before it), then the one after: on a recording with reordered frames and
    // one without, at times just before, at and just after a key frame (every 10th frame), between
    // key frames, before the first frame and past the last, in any order; with frame threads, and
    // skipping the pictures no shown time shows.
    MovieSpec plain = smallSpec("not-reordered.mp4");
    plain.duration = 1;
    plain.audio = FixtureAudio::none;
    plain.videoCodec.insert(plain.videoCodec.end(), {"-g", "10", "-bf", "0", "-sc_threshold", "0"});
    for (const MovieSpec& spec : {reorderedSpec(), plain}) {
        const fs::path file = movie(spec);
        // ffmpeg's own decode: every frame as it came out of the decoder, in presentation order.
        const fs::path raw = makeOnce(spec.name + ".yuv", {"-i", file.string(), "-f", "rawvideo"});
        std::ifstream in(raw, std::ios::binary);
        const std::string frames{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const size_t size = size_t(spec.width) * size_t(spec.height);  // the luma, first in each frame
        ASSERT_EQ(frames.size(), 30 * size * 3 / 2);
        const auto ffmpegFrame = [&](int i) {
            return std::hash<std::string_view>()(std::string_view(frames).substr(size_t(i) * size * 3 / 2, size));
        };

        struct Case {
            double time;
            int frame;
        };
        const Case cases[] = {{0.5, 15},           {10 / fps - 0.001, 9}, {10 / fps, 10}, {10 / fps + 0.001, 10},
                              {19.5 / fps, 19},    {20 / fps, 20},        {0.0, 0},       {-1.0, 0},
                              {29 / fps, 29},      {5.0, 29},             {0.1, 3}};
        for (int threads : {1, 0}) {
            auto decoder = VideoDecoder::open(file, {.decodeThreads = threads});
            std::vector<double> shownTimes;
            for (int i = 0; i < 15; ++i) shownTimes.push_back(2 * i / fps + 0.01);
            auto skipping = VideoDecoder::open(file, {.decodeThreads = threads, .shownTimes = shownTimes});
            for (const Case& c : cases) {
                SCOPED_TRACE(fmt::format("{}, {} threads, at {}", spec.name, threads, c.time));
                decoder.seek(c.time);
                auto frame = decoder.next();
                ASSERT_TRUE(frame);
                EXPECT_NEAR(frame->time(), c.frame / fps, 1e-9);
                EXPECT_EQ(pictureHash(*frame), ffmpegFrame(c.frame));
                auto following = decoder.next();
                EXPECT_EQ(following.has_value(), c.frame < 29);
                if (following) {
                    EXPECT_EQ(pictureHash(*following), ffmpegFrame(c.frame + 1));
                }

                // The next even frame is the next shown time's.
                skipping.seek(c.time);
                auto first = skipping.next();
                ASSERT_TRUE(first);
                EXPECT_EQ(pictureHash(*first), ffmpegFrame(c.frame));
                const int shown = std::min(29, c.frame % 2 ? c.frame + 1 : c.frame + 2);
                std::optional<VideoFrame> later;
                while ((later = skipping.next()) && later->time() < shown / fps - 1e-4) {
                }
                if (c.frame < 28) {
                    ASSERT_TRUE(later);
                    EXPECT_EQ(pictureHash(*later), ffmpegFrame(shown));
                }
            }
        }
    }
}

TEST(VideoDecoder, FramesOutliveTheDecoder) {
    std::optional<VideoFrame> kept;
    size_t hash = 0;
    {
        auto decoder = VideoDecoder::open(movie(reorderedSpec()));
        kept = decoder.frameAt(0.5);
        ASSERT_TRUE(kept);
        hash = pictureHash(*kept);
        for (int i = 0; i < 10; ++i) decoder.next();  // the decoder reuses its buffers meanwhile
    }
    EXPECT_EQ(pictureHash(*kept), hash);
    std::vector<uint8_t> bgra(32 * 24 * 4);
    kept->convertTo(bgra.data(), 32 * 4, 32, 24);
}

TEST(VideoFrame, ABlackFrameIsBlackInThePhonesForm) {
    // Odd sizes round the chroma planes up.
    for (const auto& [width, height] : {std::pair{2, 2}, std::pair{3, 5}, std::pair{1206, 2622}}) {
        const VideoFrame black = VideoFrame::black(width, height);
        EXPECT_EQ(black.width(), width);
        EXPECT_EQ(black.height(), height);
        EXPECT_EQ(black.serial(), 0);  // decoders count from 1
        EXPECT_FALSE(black.hasAlpha());
        const std::optional<YuvPlanes> planes = encoderPlanes(black);
        ASSERT_TRUE(planes) << "the encoder's form, drawn by the Y′CbCr route";
        std::vector<uint8_t> bgra(size_t(width) * size_t(height) * 4);
        black.convertTo(bgra.data(), width * 4, width, height);
        for (size_t i = 0; i < bgra.size(); i += 4)
            ASSERT_EQ((std::array{bgra[i], bgra[i + 1], bgra[i + 2], bgra[i + 3]}), (std::array<uint8_t, 4>{0, 0, 0, 255}))
                << width << "x" << height << " at " << i / 4;
    }
    EXPECT_THROW(VideoFrame::black(0, 5), std::invalid_argument);
}

TEST(VideoDecoder, FailuresAreReported) {
    // The movie header first, then the media data cut off, mostly inside a picture: whichever of
    // the decoder's threads meets the missing bytes first, the reader gets one sentence.
    const fs::path whole = movie(reorderedSpec());
    const fs::path cut = fixtureDir() / "reordered-cut.mp4";
    for (const double kept : {0.2, 0.5, 0.9}) {
        for (const int threads : {1, 2, 3, 8}) {
            SCOPED_TRACE(::testing::Message() << "kept " << kept << ", " << threads << " threads");
            fs::copy_file(whole, cut, fs::copy_options::overwrite_existing);
            fs::resize_file(cut, uintmax_t(double(fs::file_size(whole)) * kept));
            VideoDecoder::Options options;
            options.decodeThreads = threads;
            auto decoder = VideoDecoder::open(cut, options);
            try {
                while (decoder.next()) {
                }
                ADD_FAILURE() << "a cut file decoded to the end";
            } catch (const VideoDecodeError& e) {
                EXPECT_STREQ(e.what(), "the file ends before its last frame");
            }
        }
    }

    MovieSpec sound = smallSpec("decoder-sound-only.m4a");
    sound.hasVideo = false;
    try {
        VideoDecoder::open(movie(sound));
        FAIL() << "opened a file without pictures";
    } catch (const VideoDecodeError& e) {
        EXPECT_STREQ(e.what(), "no video track");
    }
}

TEST(VideoDecoder, CoverArtIsNotTheVideoTrack) {
    // The attached picture comes first in the file.
    const fs::path file = makeOnce("cover-first.mp4",
                                   {"-f", "lavfi", "-i", "color=red:size=64x64:duration=0.04", "-f", "lavfi", "-i",
                                    "testsrc2=size=320x240:rate=30:duration=0.2", "-map", "0:v", "-map", "1:v",
                                    "-c:v:0", "png", "-disposition:v:0", "attached_pic", "-c:v:1", "libx264",
                                    "-preset", "superfast"});
    auto decoder = VideoDecoder::open(file);
    EXPECT_EQ(decoder.width(), 320);
    int count = 0;
    while (decoder.next()) ++count;
    EXPECT_EQ(count, 6);
}

TEST(VideoDecoder, PicturesWithAlphaComePremultiplied) {
    const fs::path file = makeOnce(
        "half-red.mov", {"-f", "lavfi", "-i", "color=c=red@0.5:size=64x64:duration=0.1,format=rgba", "-c:v", "png"});
    auto decoder = VideoDecoder::open(file);
    auto frame = decoder.next();
    ASSERT_TRUE(frame);
    std::vector<uint8_t> bgra(32 * 32 * 4);
    frame->convertTo(bgra.data(), 32 * 4, 32, 32);
    const uint8_t* p = &bgra[(16 * 32 + 16) * 4];
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 0);
    EXPECT_NEAR(p[2], 128, 1);
    EXPECT_NEAR(p[3], 128, 1);
}

TEST(VideoDecoder, NextPassesOverPicturesNoShownTimeShows) {
    // An export at half the frame rate, a sparse one, one that holds a frame and starts before
    // the first, and one that shows every frame: each time must see the picture plain decoding
    // shows there, whatever was left undecoded on the way.
    const fs::path file = movie(reorderedSpec());
    const std::vector<Decoded> all = decodeAll(file);
    ASSERT_EQ(all.size(), 30u);
    auto shownAt = [](const std::vector<Decoded>& frames, double t) {
        size_t i = 0;
        while (i + 1 < frames.size() && frames[i + 1].time <= t + 1e-4) ++i;
        return frames[i].hash;
    };
    std::vector<double> half, sparse, every;
    for (int i = 0; i < 15; ++i) half.push_back(2 * i / fps);
    for (int i = 0; i < 6; ++i) sparse.push_back((5 * i + 3) / fps);
    for (int i = 0; i < 30; ++i) every.push_back(i / fps);
    const std::vector<double> held{-0.5, 0.002, 0.002, 0.1, 0.1021, 0.5, 0.5, 0.9};
    struct Case {
        const char* name;
        std::vector<double> times;
        bool skips;  // some pictures are left out
    };
    for (const Case& c : {Case{"half", half, true}, Case{"sparse", sparse, true}, Case{"held", held, true},
                          Case{"every", every, false}}) {
        for (int threads : {1, 0}) {
            SCOPED_TRACE(fmt::format("{}, {} threads", c.name, threads));
            auto decoder = VideoDecoder::open(file, {.decodeThreads = threads, .shownTimes = c.times});
            std::vector<Decoded> delivered;
            while (auto f = decoder.next()) delivered.push_back({f->time(), pictureHash(*f)});
            ASSERT_FALSE(delivered.empty());
            for (double t : c.times) EXPECT_EQ(shownAt(delivered, t), shownAt(all, t)) << t;
            if (c.skips)
                EXPECT_LT(delivered.size(), all.size());
            else
                EXPECT_EQ(delivered.size(), all.size());
        }
    }
}

namespace {

// A picture's planes packed row after row, as ffmpeg's rawvideo output lays them out.
std::string packedPlanes(const VideoFrame& frame) {
    const AVFrame& f = frame.avFrame();
    const auto format = AVPixelFormat(f.format);
    std::string bytes(size_t(av_image_get_buffer_size(format, f.width, f.height, 1)), '\0');
    av_image_copy_to_buffer(reinterpret_cast<uint8_t*>(bytes.data()), int(bytes.size()), f.data, f.linesize, format,
                            f.width, f.height, 1);
    return bytes;
}

}  // namespace

// The decoder decodes into picture memory of its own; every plane of every picture must come out
// as ffmpeg decodes it into its own, whatever the size and layout of the planes.
TEST(VideoDecoder, PicturesMatchFfmpegsOwnDecodingInEveryLayout) {
    struct Case {
        std::string name;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"small-420.mp4", {"-s", "34x18", "-pix_fmt", "yuv420p", "-c:v", "libx264", "-bf", "2", "-g", "4"}},
        {"odd-420.mov", {"-s", "33x17", "-pix_fmt", "yuvj420p", "-c:v", "mjpeg"}},
        {"wide-444.mp4", {"-s", "1000x18", "-pix_fmt", "yuv444p", "-c:v", "libx264"}},
        {"tall-422-10bit.mov", {"-s", "18x700", "-pix_fmt", "yuv422p10le", "-c:v", "prores_ks"}},
        {"grey.mov", {"-s", "65x31", "-pix_fmt", "gray", "-c:v", "png"}},
        {"rgba.mov", {"-s", "31x9", "-pix_fmt", "rgba", "-c:v", "png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"-f", "lavfi", "-i", "testsrc2=rate=10:duration=0.5"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const fs::path file = makeOnce(c.name, args);
        std::vector<std::string> decode{"-i", file.string(), "-f", "rawvideo"};
        {
            auto probe = VideoDecoder::open(file);
            auto first = probe.next();
            ASSERT_TRUE(first);
            decode.insert(decode.end(), {"-pix_fmt", av_get_pix_fmt_name(AVPixelFormat(first->avFrame().format))});
        }
        const fs::path raw = makeOnce(c.name + ".raw", decode);
        std::ifstream in(raw, std::ios::binary);
        const std::string expected{std::istreambuf_iterator<char>(in), {}};
        std::string decoded;
        int frames = 0;
        auto decoder = VideoDecoder::open(file);
        while (auto f = decoder.next()) {
            decoded += packedPlanes(*f);
            ++frames;
        }
        EXPECT_EQ(frames, 5);
        EXPECT_TRUE(decoded == expected) << decoded.size() << " bytes decoded, ffmpeg " << expected.size();
    }
}

// Picture memory a closed decoder lets go of serves the next decoder of that size, and pictures
// decoded into it are the same.
TEST(VideoDecoder, PictureMemoryPassesToTheNextDecoder) {
    const fs::path file = movie(reorderedSpec());
    const auto first = decodeAll(file);
    const size_t kept = keptPictureBytes();
    EXPECT_GT(kept, 0u);
    const auto second = decodeAll(file);
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(second[i].hash, first[i].hash) << "frame " << i;
    // The second decoder took what the first left, and gave it back when it closed.
    EXPECT_LE(keptPictureBytes(), kept + (size_t(1) << 20));
}
