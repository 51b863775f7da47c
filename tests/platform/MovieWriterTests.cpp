/*
 * Writes short H.264 and AAC movies with MovieWriter and inspects the results from outside with
 * ffprobe, a scan of the file's boxes and VideoDecoder. Each movie follows the same path:
 * construct the writer with settings, append BGRA or yuv420p pictures and interleaved 16-bit
 * sound, then call finish(), which puts the movie under its final name. Other tests leave that
 * path by cancelling, dropping the writer, passing unusable settings or hitting a file size limit,
 * and check that no file remains and that the error text is exact. Pictures carry no timestamps;
 * the expected times follow from 30 frames per second.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "Reelcore/platform/MovieWriter.h"
#include "Reelcore/platform/Process.h"
#include "Reelcore/platform/VideoDecoder.h"
#include "support/Ffprobe.h"
#include "support/MovieFixtures.h"
#include "support/TestFiles.h"

extern "C" {
#include <libavutil/frame.h>
}

using namespace reelcore;
using namespace reelcore::platform;
using namespace reelcore::testing;
namespace fs = std::filesystem;

namespace {

// Both sizes must stay even, because yuv420p stores chroma at half width and half height. The
// colour test also relies on them for its sample points.
constexpr int width = 320;
constexpr int height = 240;

MovieWriter::Settings smallSettings() {
    MovieWriter::Settings s;
    s.width = width;
    s.height = height;
    s.preset = "ultrafast";
    // In bits per second; the delivery test looks for both limits in kbit/s, as 16000 and 22000,
    // so change them together.
    s.maxBitRate = 16'000'000;
    s.bufferSize = 22'000'000;
    return s;
}

// A moving gradient, so the encoder has real work and the frames differ.
void drawPattern(std::vector<uint8_t>& bgra, int frame) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows are packed without padding, four bytes per pixel in the order B, G, R, A. The
            // casts wrap: x = 300 in frame 5 gives 325, stored as 69.
            uint8_t* p = &bgra[size_t(y * width + x) * 4];
            p[0] = uint8_t(x + frame * 5);
            p[1] = uint8_t(y * 2);
            p[2] = uint8_t((x + y) / 2 + frame * 3);
            p[3] = 255;
        }
}

// Stereo tone, interleaved.
std::vector<int16_t> stereoTone(size_t frames) {
    std::vector<int16_t> pcm(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        // The peak of 8000 is well inside the 16-bit range, so negating it for the right channel
        // cannot overflow.
        auto v = int16_t(8000 * std::sin(2 * M_PI * 440 * double(i) / 44100));
        pcm[2 * i] = v;
        pcm[2 * i + 1] = int16_t(-v);
    }
    return pcm;
}

// 45 frames and 1.5 s of sound, appended from two threads at once, audio in uneven chunks.
void writeShortMovie(const fs::path& file) {
    MovieWriter writer(file, smallSettings());
    // 66,150 sample frames at 44,100 Hz last 1.5 s, as long as 45 pictures at 30 fps. The audio
    // thread reads this vector by reference, so it must outlive the join.
    const std::vector<int16_t> pcm = stereoTone(66'150);
    std::thread audio([&] {
        const size_t chunks[] = {1, 1023, 4096, 333, 2048};
        size_t done = 0;
        for (size_t i = 0; done < 66'150; ++i) {
            // One round of chunks is 7,501 frames. After eight rounds 6,142 remain, and the ninth
            // ends with 689 instead of 2,048, so the total is met exactly.
            size_t n = std::min(chunks[i % 5], 66'150 - done);
            // The count is in stereo frames but the pointer steps over single samples, hence the
            // factor 2.
            writer.appendAudio(pcm.data() + done * 2, n);
            done += n;
        }
    });
    std::vector<uint8_t> bgra(size_t(width) * height * 4);
    for (int i = 0; i < 45; ++i) {
        // The same buffer is redrawn for every frame, so appendVideo must be done with the pixels
        // when it returns.
        drawPattern(bgra, i);
        writer.appendVideo(bgra.data(), width * 4);
    }
    // Joining first makes the audio count final and keeps finish() from running while sound is
    // still being appended.
    audio.join();
    EXPECT_EQ(writer.videoFrames(), 45);
    EXPECT_EQ(writer.audioFrames(), 66'150);
    writer.finish();
}

// Caps the size of files this process writes; writing beyond fails with EFBIG.
class FileSizeLimit {
public:
    // By default SIGXFSZ kills the process. It has to be ignored before the limit is set, so that
    // an oversized write returns an error instead.
    explicit FileSizeLimit(rlim_t bytes) : handler_(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        // Only the soft limit is lowered. An unprivileged process may raise that again up to the
        // hard limit, which the destructor depends on.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // The limit goes before the signal handler comes back, so the default action is never in
        // force while the cap still applies.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, handler_);
    }
    // A copy would restore the limit and handler a second time, perhaps in the middle of another
    // object's scope.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    void (*handler_)(int);
    rlimit saved_{};
};

}  // namespace

TEST(MovieWriter, ContainerComesFromTheExtension) {
    struct Case {
        const char* name;
        // Empty for names without a supported container. Case is ignored, only the last extension
        // counts ("a.mp4.tmp" has none that fits), and a bare "mp4" is a name without an
        // extension.
        std::optional<std::string_view> muxer;
    } cases[] = {{"a.mp4", "mp4"}, {"a.MP4", "mp4"}, {"a.mov", "mov"}, {"b.M4v", "ipod"},
                 {"a.mkv", std::nullopt}, {"mp4", std::nullopt}, {"a.mp4.tmp", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(MovieWriter::containerFor(c.name), c.muxer) << c.name;
}

TEST(MovieWriter, WritesTheDeliveryFormatInEachContainer) {
    struct Case {
        const char* name;
        // Brands are four characters long, so the trailing spaces belong to the value.
        const char* brand;
    } cases[] = {{"out.mp4", "isom"}, {"out.mov", "qt  "}, {"out.m4v", "M4V "}};
    const fs::path dir = testsupport::folderForTest("written");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / c.name;
        writeShortMovie(file);

        // Without -count_packets ffprobe would not report nb_read_packets, which is checked below.
        auto info = ffprobe({"-count_packets", "-show_streams", "-show_format"}, file);
        ASSERT_EQ(info["streams"].size(), 2u);
        const auto& v = info["streams"][0];
        EXPECT_EQ(v["codec_name"], "h264");
        EXPECT_EQ(v["profile"], "High");
        EXPECT_EQ(v["level"], 40);
        EXPECT_EQ(v["width"], width);
        EXPECT_EQ(v["height"], height);
        EXPECT_EQ(v["pix_fmt"], "yuv420p");
        EXPECT_EQ(v["avg_frame_rate"], "30/1");
        EXPECT_EQ(v["r_frame_rate"], "30/1");
        // At 600 ticks per second a frame lasts exactly 20, so 45 frames make 900 ticks, or 1.5 s
        // without rounding.
        EXPECT_EQ(v["time_base"], "1/600");
        EXPECT_EQ(v["nb_read_packets"], "45");
        EXPECT_EQ(v["color_range"], "tv");
        EXPECT_EQ(v["color_space"], "bt709");
        EXPECT_EQ(v["color_transfer"], "bt709");
        EXPECT_EQ(v["color_primaries"], "bt709");
        EXPECT_EQ(v["field_order"], "progressive");
        EXPECT_EQ(v["is_avc"], "true");  // parameter sets in the sample description
        EXPECT_NEAR(number(v["duration"]), 1.5, 1e-9);

        const auto& a = info["streams"][1];
        EXPECT_EQ(a["codec_name"], "aac");
        EXPECT_EQ(a["profile"], "LC");
        EXPECT_EQ(a["channels"], 2);
        EXPECT_EQ(a["channel_layout"], "stereo");
        EXPECT_EQ(a["sample_rate"], "44100");
        // AAC codes sound in frames of 1024 samples, so the lengths may differ by up to one such
        // frame, about 23 ms.
        EXPECT_NEAR(number(a["duration"]), number(v["duration"]), 1024.0 / 44100);

        EXPECT_EQ(info["format"]["tags"]["major_brand"], c.brand);
        auto boxes = topLevelBoxes(file);
        auto moov = std::find(boxes.begin(), boxes.end(), "moov");
        auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
        ASSERT_NE(moov, boxes.end());
        ASSERT_NE(mdat, boxes.end());
        // The boxes are listed in file order, so comparing iterators compares positions. With the
        // header first, playback can start before the whole file has arrived.
        EXPECT_LT(moov, mdat) << "the movie header must come first";

        // x264 states its settings in the stream: CABAC entropy coding, VBV cap in kbit/s.
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(bytes.find(" cabac=1 "), std::string::npos);
        EXPECT_NE(bytes.find(" vbv_maxrate=16000 vbv_bufsize=22000 "), std::string::npos);

        // A key frame at least every 30 frames.
        auto frames = ffprobe({"-show_entries", "frame=key_frame", "-select_streams", "v"}, file);
        int sinceKey = 0, keys = 0;
        for (const auto& f : frames["frames"]) {
            if (f["key_frame"] == 1) {
                ++keys;
                sinceKey = 0;
            }
            // A key frame is checked as 0 and the one 29 places later as 29; a thirtieth without a
            // new key frame fails. In 45 frames this forces a second key frame by index 30.
            EXPECT_LT(sinceKey++, 30);
        }
        EXPECT_GE(keys, 2);
    }
    // Nothing else beside the movies.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
}

TEST(MovieWriter, AudioTrackHoldsExactlyTheSamplesGiven) {
    const fs::path file = testsupport::folderForTest("written") / "exact.mp4";
    {
        MovieWriter writer(file, smallSettings());
        std::vector<uint8_t> bgra(size_t(width) * height * 4, 0);
        for (int i = 0; i < 3; ++i) writer.appendVideo(bgra.data(), width * 4);
        // 0.1 s, as long as the three frames, in chunks that do not fill encoder frames.
        auto pcm = stereoTone(4410);
        writer.appendAudio(pcm.data(), 1000);
        // The offset of 2000 samples skips the 1000 stereo frames already given. The total of 4410
        // is four encoder frames of 1024 and 314 more, so the last one needs padding.
        writer.appendAudio(pcm.data() + 2000, 3410);
        writer.finish();
    }
    // The track's playing length, priming and padding cut away.
    auto info = ffprobe({"-show_streams", "-select_streams", "a"}, file);
    ASSERT_EQ(info["streams"].size(), 1u);
    EXPECT_EQ(info["streams"][0]["time_base"], "1/44100");
    // One tick is one sample here, so this is an exact sample count; five whole encoder frames
    // would show as 5120.
    EXPECT_EQ(info["streams"][0]["duration_ts"], 4410);
}

TEST(MovieWriter, PictureKeepsItsColours) {
    // A colour far from grey, where BT.601 and BT.709 differ by tens of levels.
    const uint8_t blue = 40, green = 70, red = 210;
    const fs::path file = testsupport::folderForTest("written") / "colour.mov";
    {
        MovieWriter writer(file, smallSettings());
        std::vector<uint8_t> bgra(size_t(width) * height * 4);
        for (size_t i = 0; i < bgra.size(); i += 4) {
            bgra[i] = blue;
            bgra[i + 1] = green;
            bgra[i + 2] = red;
            bgra[i + 3] = 255;
        }
        for (int i = 0; i < 3; ++i) writer.appendVideo(bgra.data(), width * 4);
        // Then ready yuv420p pictures, greys of Y 126, 60 and 200 in one buffer the caller refills
        // after each append.
        std::vector<uint8_t> luma(size_t(width) * height), chroma(size_t(width / 2) * (height / 2), 128);
        // Chroma 128 means no colour, so both chroma planes can share one buffer. The second list
        // holds the bytes per row of each plane.
        Yuv420pPicture grey{{luma.data(), chroma.data(), chroma.data()}, {width, width / 2, width / 2}};
        for (uint8_t level : {126, 60, 200}) {
            std::fill(luma.begin(), luma.end(), level);
            // These become frames 3, 4 and 5. If the writer kept the pointer instead of the
            // pixels, earlier greys would take on a later level.
            writer.appendVideo(grey);
        }
        writer.finish();
    }

    auto decoder = VideoDecoder::open(file);
    auto frame = decoder.frameAt(0);
    ASSERT_TRUE(frame);
    // Stored as BT.709, limited range.
    const double r = red / 255.0, g = green / 255.0, b = blue / 255.0;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const AVFrame& yuv = frame->avFrame();
    // Rows are found through linesize because a decoder may pad them beyond the picture width.
    auto sample = [&](int plane, int x, int yy) { return double(yuv.data[plane][yy * yuv.linesize[plane] + x]); };
    EXPECT_NEAR(sample(0, 160, 120), 16 + 219 * y, 3);
    // The divisors are 2 × (1 − 0.0722) and 2 × (1 − 0.2126), which scale the differences to ±0.5.
    // This colour comes to about Y 100, Cb 101 and Cr 191. Chroma point (80, 60) covers luma point
    // (160, 120).
    EXPECT_NEAR(sample(1, 80, 60), 128 + 224 * (b - y) / 1.8556, 3);
    EXPECT_NEAR(sample(2, 80, 60), 128 + 224 * (r - y) / 1.5748, 3);

    // And read back to the same BGRA, scaled down in the same pass.
    std::vector<uint8_t> back(64 * 48 * 4);
    frame->convertTo(back.data(), 64 * 4, 64, 48, VideoFrame::Filter::bilinear);
    // Pixel (32, 24), the middle of the reduced picture.
    const uint8_t* p = &back[(24 * 64 + 32) * 4];
    EXPECT_NEAR(p[0], blue, 6);
    EXPECT_NEAR(p[1], green, 6);
    EXPECT_NEAR(p[2], red, 6);
    EXPECT_EQ(p[3], 255);

    // (Y − 16) × 255 / 219 in every channel.
    for (auto [index, level] : {std::pair{3, 128}, std::pair{4, 51}, std::pair{5, 214}}) {
        auto later = decoder.frameAt(index / 30.0);
        ASSERT_TRUE(later);
        later->convertTo(back.data(), 64 * 4, 64, 48, VideoFrame::Filter::bilinear);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(back[(24 * 64 + 32) * 4 + c], level, 3) << index << " " << c;
    }
}

namespace {

// The hidden temporary files of the movie `file` in its folder.
std::vector<fs::path> hiddenBeside(const fs::path& file) {
    // For "cancelled.mp4" the prefix is ".cancelled.mp4."; the closing dot keeps out files whose
    // names merely start alike.
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().starts_with("." + file.filename().string() + "."))
            found.push_back(entry.path());
    return found;
}

}  // namespace

TEST(MovieWriter, UnfinishedMovieIsDeleted) {
    const fs::path dir = testsupport::folderForTest("written");
    std::vector<uint8_t> bgra(size_t(width) * height * 4, 128);
    auto pcm = stereoTone(4410);
    // The first pass deletes through cancel(), the second only through the destructor at the end
    // of the inner block.
    for (bool explicitCancel : {true, false}) {
        const fs::path file = dir / (explicitCancel ? "cancelled.mp4" : "abandoned.mp4");
        {
            MovieWriter writer(file, smallSettings());
            for (int i = 0; i < 40; ++i) writer.appendVideo(bgra.data(), width * 4);
            writer.appendAudio(pcm.data(), 4410);
            // Until it is finished the movie is a hidden file beside its name.
            EXPECT_FALSE(fs::exists(file));
            EXPECT_EQ(hiddenBeside(file).size(), 1u);
            if (explicitCancel) {
                writer.cancel();
                // Checked while the writer still exists, so cancel() itself must remove the file,
                // and a later finish() must not bring it back.
                EXPECT_TRUE(hiddenBeside(file).empty());
                EXPECT_THROW(writer.finish(), MovieWriteError);
            }
        }
        EXPECT_FALSE(fs::exists(file)) << file;
        EXPECT_TRUE(hiddenBeside(file).empty());
    }
}

TEST(MovieWriter, FailuresSayWhatWentWrong) {
    const fs::path dir = testsupport::folderForTest("written");
    const fs::path missing = dir / "no such folder" / "out.mp4";
    try {
        MovieWriter writer(missing, smallSettings());
        FAIL() << "wrote into a missing folder";
    } catch (const MovieWriteError& e) {
        EXPECT_EQ(std::string(e.what()), "can't create " + missing.string() + ": the folder " +
                                              missing.parent_path().string() + " does not exist");
    }
    // The writer reports the missing folder and must not create it.
    EXPECT_FALSE(fs::exists(missing.parent_path()));

    MovieWriter::Settings odd = smallSettings();
    // An odd width cannot be halved for the chroma planes, so the constructor refuses it and
    // leaves no file.
    odd.width = 321;
    EXPECT_THROW(MovieWriter(dir / "odd.mp4", odd), MovieWriteError);
    EXPECT_FALSE(fs::exists(dir / "odd.mp4"));
    EXPECT_THROW(MovieWriter(dir / "out.mkv", smallSettings()), MovieWriteError);

    // A file that cannot grow any further while frames are being written: the failure
    // comes back from an append or from finish(), and stays; the file goes.
    const fs::path capped = dir / "capped.mp4";
    {
        MovieWriter writer(capped, smallSettings());
        std::vector<uint8_t> noise(size_t(width) * height * 4);
        // 1470 samples are 44,100 / 30, the sound of one picture, so both tracks advance together.
        const std::vector<int16_t> pcm = stereoTone(1470);
        uint32_t seed = 1;
        std::string failure;
        {
            // Set after the writer is constructed, and lifted at the end of this block. The
            // finish() below therefore runs without a cap and must still fail.
            FileSizeLimit limit(100'000);
            try {
                for (int i = 0; i < 60; ++i) {
                    // A fixed seed gives the same noise in each run; unsigned arithmetic wraps,
                    // and the top byte is the most random. Noise hardly compresses, so the cap is
                    // reached quickly.
                    for (auto& b : noise) b = uint8_t((seed = seed * 1664525 + 1013904223) >> 24);
                    writer.appendVideo(noise.data(), width * 4);
                    writer.appendAudio(pcm.data(), 1470);
                }
                ADD_FAILURE() << "60 frames fitted into 100 kB";
                writer.finish();
            } catch (const MovieWriteError& e) {
                failure = e.what();
            }
        }
        EXPECT_EQ(failure, "writing the movie: file too large");
        try {
            writer.finish();
            FAIL() << "finished after a failure";
        } catch (const MovieWriteError& e) {
            // The first error is kept and thrown again with the same text, not replaced by a new
            // one about the later call.
            EXPECT_EQ(e.what(), failure);
        }
    }
    EXPECT_FALSE(fs::exists(capped));
}
