#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "Reelcore/model/Planner.h"
#include "Reelcore/platform/Files.h"
#include "Reelcore/platform/Media.h"
#include "Reelcore/platform/VideoDecoder.h"
#include "Reelcore/render/Music.h"
#include "Reelcore/render/Thumbnails.h"
#include "support/Cancelling.h"
#include "support/MovieFixtures.h"
#include "support/OpenWatch.h"
#include "support/TestFiles.h"

using namespace reelcore;
using namespace reelcore::testing;
namespace fs = std::filesystem;

namespace {

// A mono song at `rate` Hz whose sample n is `expression` (of n), as 16-bit PCM in a WAV file.
fs::path pcmSong(const std::string& name, const std::string& expression, int rate, double seconds) {
    return makeOnce(name, {"-f", "lavfi", "-i", fmt::format("aevalsrc=exprs={}:s={}:d={}", expression, rate, seconds),
                           "-c:a", "pcm_s16le"});
}

void expectNoAudio(const fs::path& file) {
    try {
        Waveform::load(file, 160);
        ADD_FAILURE() << "expected MusicError for " << file;
    } catch (const MusicError& e) {
        EXPECT_EQ(e, MusicError::noAudio(file.filename().string()));
    }
}

// A movie whose frames change visibly from one to the next.
MovieSpec movingSpec(const std::string& name, int keyFrameInterval) {
    MovieSpec spec = smallSpec(name);
    spec.duration = 2;
    spec.audio = FixtureAudio::none;
    spec.videoCodec.insert(spec.videoCodec.end(), {"-g", std::to_string(keyFrameInterval), "-colorspace", "bt709",
                                                   "-color_primaries", "bt709", "-color_trc", "bt709"});
    return spec;
}

// The picture the ffmpeg program shows at `seconds` (turned upright, exact time), at `size`, as BGRA,
// its chroma upsampled from where H.264 sites it (left, halfway down).
std::vector<uint8_t> reference(const fs::path& movie, double seconds, PixelSize size) {
    const std::string scale = fmt::format(
        "scale={}:{}:flags=area:in_color_matrix=bt709:in_h_chr_pos=0:in_v_chr_pos=128", size.width, size.height);
    const fs::path raw =
        makeOnce(fmt::format("{}-{}-{}x{}-sited.bgra", movie.filename().string(), seconds, size.width, size.height),
                 {"-ss", fmt::format("{}", seconds), "-i", movie.string(), "-frames:v", "1", "-vf", scale, "-pix_fmt",
                  "bgra", "-f", "rawvideo"});
    std::ifstream in(raw, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A moment just before the frame shown at `seconds` of a 30 fps movie starts, for which the ffmpeg
// program (which takes the first frame at or after the time) gives that frame.
double frameStart(double seconds) { return std::floor(seconds * 30 + 1e-9) / 30 - 0.001; }

// The mean difference per colour sample between a picture and tightly packed BGRA pixels.
double meanDifference(const platform::RgbaImage& image, const std::vector<uint8_t>& packed) {
    if (packed.size() != size_t(image.width()) * size_t(image.height()) * 4) return 255;
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::abs(int(image.data()[y * image.stride() + x * 4 + c]) -
                                int(packed[size_t((y * image.width() + x) * 4 + c)]));
    return sum / double(image.width() * image.height() * 3);
}

PixelSize sizeOf(const platform::RgbaImage& image) { return PixelSize(image.width(), image.height()); }

// The picture's pixels, row by row, without the padding at the rows' ends.
std::vector<uint32_t> pixels(const platform::RgbaImage& image) {
    std::vector<uint32_t> all;
    for (int y = 0; y < image.height(); ++y) all.insert(all.end(), image.row(y), image.row(y) + image.width());
    return all;
}

}  // namespace

TEST(Waveform, BinsHoldTheirShareOfTheSongAndTheLoudestIsOne) {
    // 180 s in 160 bins: 9,000 samples per bin. Bin 1 (samples 9,000 ... 17,999) is loud, bin 3
    // half as loud; a bin one sample too wide or too narrow would spill into its neighbours.
    fs::path song = pcmSong("bins.wav", "0.8*between(n\\,9000\\,17999)+0.4*between(n\\,27000\\,35999)", 8'000, 180);
    Waveform w = Waveform::load(song, 160);
    EXPECT_EQ(w.duration, 180);
    std::vector<float> expected(160, 0.0f);
    expected[1] = 1;
    expected[3] = 0.5;
    EXPECT_EQ(w.peaks, expected);
}

TEST(Waveform, SamplesBeyondTheBinsLandInTheLastOne) {
    // 0.01 s with 160 bins: one sample per bin, and only 80 of them.
    Waveform shortSong = Waveform::load(pcmSong("short.wav", "0.5", 8'000, 0.01), 160);
    ASSERT_EQ(shortSong.peaks.size(), 160u);
    for (size_t i = 0; i < 160; ++i) EXPECT_EQ(shortSong.peaks[i], i < 80 ? 1.0f : 0.0f) << i;
    // 1 s in 3 bins: 2,666 samples per bin; the last bin takes the 2 left over.
    Waveform uneven = Waveform::load(pcmSong("uneven.wav", "0.5*gte(n\\,7998)", 8'000, 1), 3);
    EXPECT_EQ(uneven.peaks, (std::vector<float>{0, 0, 1}));
}

TEST(Waveform, ASongAtAnotherRateIsMixedDown) {
    fs::path song = makeOnce("tone-stereo.m4a", {"-f", "lavfi", "-i", "sine=frequency=200:sample_rate=44100:duration=2",
                                                 "-af", "volume='if(lt(t,1),1,0.25)':eval=frame", "-ac", "2", "-c:a",
                                                 "aac"});
    Waveform w = Waveform::load(song, 8);
    ASSERT_EQ(w.peaks.size(), 8u);
    EXPECT_NEAR(w.duration, 2, 0.05);
    EXPECT_EQ(*std::max_element(w.peaks.begin(), w.peaks.end()), 1.0f);
    // The quieter second half.
    EXPECT_NEAR(w.peaks[6], 0.25, 0.05);
}

TEST(Waveform, ASilentSongGivesZeros) {
    Waveform w = Waveform::load(pcmSong("silent.wav", "0", 8'000, 1), 16);
    EXPECT_EQ(w.peaks, std::vector<float>(16, 0.0f));
    EXPECT_EQ(w.duration, 1);
}

TEST(Waveform, FilesWithoutSoundHaveNoAudio) {
    MovieSpec silentMovie = smallSpec("no-sound.mp4");
    silentMovie.audio = FixtureAudio::none;
    expectNoAudio(movie(silentMovie));
    expectNoAudio(textFile("notes.mp3", "not a song\n"));
}

// A song that is gone is named, in the words the export uses for it.
TEST(Waveform, AMissingSongIsNamed) {
    const fs::path gone = fixtureDir() / "gone" / "song.m4a";
    const std::string message = "Couldn't read song.m4a: no such file or directory.";
    EXPECT_EQ(testsupport::messageOf<platform::files::ReadError>([&] { Waveform::load(gone, 160); }), message);
    EXPECT_EQ(testsupport::messageOf<platform::files::ReadError>([&] { readSong(MusicTrack(gone, 0, 1, 0.5, 1.5), 15, 44100); }),
              message);
}

TEST(Waveform, EqualityAndHash) {
    Waveform a{{0.5f, 1}, 0.0};
    Waveform b{{0.5f, 1}, -0.0};
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Waveform>()(a), std::hash<Waveform>()(b));
    EXPECT_NE(a, (Waveform{{0.5f, 1, 0}, 0}));
    const float nan = std::nanf("");
    EXPECT_NE((Waveform{{nan}, 1}), (Waveform{{nan}, 1}));
}

TEST(Thumbnails, StripTimesAreTheMiddlesOfEqualParts) {
    std::vector<double> times = Thumbnails::stripTimes(20, 14);
    ASSERT_EQ(times.size(), 14u);
    for (size_t i = 0; i < times.size(); ++i) {
        EXPECT_NEAR(times[i], (double(i) + 0.5) * 20 / 14, 1.0 / 1200) << i;
        EXPECT_DOUBLE_EQ(times[i] * 600, std::round(times[i] * 600)) << i;
    }
    // 0.714… s and 19.285… s, made on the grid.
    EXPECT_EQ(times.front(), 429 / 600.0);
    EXPECT_EQ(times.back(), 11'571 / 600.0);
}

TEST(Thumbnails, NothingToShowOpensNothing) {
    fs::path file = movie(movingSpec("strip.mp4", 10));
    OpenWatch watch(file);
    EXPECT_TRUE(Thumbnails::strip(file, 2, 0, 120).empty());
    EXPECT_TRUE(Thumbnails::strip(file, 0, 14, 120).empty());
    EXPECT_EQ(watch.opens(), 0);
}

TEST(Thumbnails, UnreadableFilesGiveAnEmptyStrip) {
    EXPECT_TRUE(Thumbnails::strip(textFile("broken.mov", "not a movie"), 2, 14, 120).empty());
    EXPECT_TRUE(Thumbnails::strip(fixtureDir() / "missing.mov", 2, 14, 120).empty());
    EXPECT_TRUE(Thumbnails::strip(pcmSong("sound-only.wav", "0", 8'000, 1), 1, 4, 120).empty());
}

TEST(Thumbnails, StripPicturesFitTheBoxAndFollowTheTimes) {
    // Key frames every 10 frames, and only one at the start.
    for (int keyFrames : {10, 1000}) {
        fs::path file = movie(movingSpec(fmt::format("strip-g{}.mp4", keyFrames), keyFrames));
        std::vector<platform::RgbaImage> strip = Thumbnails::strip(file, 2, 14, 120);
        ASSERT_EQ(strip.size(), 14u) << keyFrames;
        for (const auto& image : strip) {
            // 320×240 into 240×120.
            EXPECT_EQ(sizeOf(image), PixelSize(160, 120));
            EXPECT_EQ(platform::pixel::alpha(image.at(80, 60)), 255);
        }
        for (size_t i = 1; i < strip.size(); ++i)
            EXPECT_NE(pixels(strip[i]), pixels(strip[i - 1])) << keyFrames << " picture " << i;
        // With a single key frame the first picture is that key frame and every later one the
        // frame shown at its time.
        if (keyFrames == 1000) {
            EXPECT_LT(meanDifference(strip[0], reference(file, 0, PixelSize(160, 120))), 1);
            for (size_t i : {size_t(1), size_t(6), size_t(13)}) {
                double t = Thumbnails::stripTimes(2, 14)[i];
                EXPECT_LT(meanDifference(strip[i], reference(file, frameStart(t), PixelSize(160, 120))), 1) << i;
            }
        }
    }
}

TEST(Thumbnails, AFrameIsTheExactFrame) {
    fs::path file = movie(movingSpec("frame.mp4", 25));
    // Between key frames, and after going back.
    for (double t : {1.3, 0.4}) {
        platform::RgbaImage image = Thumbnails::frame(file, t, PixelSize(200, 200));
        ASSERT_EQ(sizeOf(image), PixelSize(200, 150));
        EXPECT_LT(meanDifference(image, reference(file, frameStart(t), PixelSize(200, 150))), 1) << t;
    }
}

TEST(Thumbnails, PicturesStandUpright) {
    // Colour bars: every turn or flip of them looks different.
    for (int rotation : {90, 180, 270}) {
        MovieSpec spec = movingSpec("bars.mov", 30);
        spec.videoSource = "smptebars";
        spec.rotation = rotation;
        spec.name = fmt::format("bars-{}.mov", rotation);
        fs::path file = movie(spec);
        const PixelSize size = rotation == 180 ? PixelSize(200, 150) : PixelSize(150, 200);
        platform::RgbaImage image = Thumbnails::frame(file, 1, PixelSize(200, 200));
        ASSERT_EQ(sizeOf(image), size) << rotation;
        EXPECT_LT(meanDifference(image, reference(file, 1, size)), 4) << rotation;
        std::vector<platform::RgbaImage> strip = Thumbnails::strip(file, 2, 2, 100);
        ASSERT_EQ(strip.size(), 2u);
        EXPECT_EQ(strip[0].height(), 100);
        EXPECT_LT(meanDifference(strip[0], reference(file, 0.5, sizeOf(strip[0]))), 4) << rotation;
    }
}

TEST(Thumbnails, AFrameOfAnUnreadableFileFails) {
    EXPECT_THROW(Thumbnails::frame(textFile("broken.mov", "not a movie"), 0, PixelSize(100, 100)),
                 platform::MediaOpenError);
    EXPECT_THROW(Thumbnails::frame(pcmSong("sound-only.wav", "0", 8'000, 1), 0, PixelSize(100, 100)),
                 platform::MediaOpenError);
}

TEST(Thumbnails, TheStripReportsEachPictureAndStopsWhenCancelled) {
    const fs::path file = movie(movingSpec("strip-g10.mp4", 10));
    const size_t threads = testsupport::threadCount();
    std::vector<size_t> seen;
    std::vector<std::vector<uint32_t>> seenPixels;
    const auto strip = Thumbnails::strip(file, 2, 14, 120, {}, [&](size_t i, const platform::RgbaImage& picture) {
        seen.push_back(i);
        seenPixels.push_back(pixels(picture));
    });
    ASSERT_EQ(strip.size(), 14u);
    ASSERT_EQ(seen.size(), 14u);
    for (size_t i = 0; i < 14; ++i) {
        EXPECT_EQ(seen[i], i);
        EXPECT_EQ(seenPixels[i], pixels(strip[i])) << i;
    }

    // Cancelled before it starts, and from its third picture on: no further picture is made.
    platform::CancelToken cancelled;
    cancelled.cancel();
    EXPECT_EQ(testsupport::messageOf<ExportError>([&] { Thumbnails::strip(file, 2, 14, 120, cancelled); }),
              "Export cancelled.");
    platform::CancelToken token;
    size_t made = 0;
    EXPECT_EQ(testsupport::messageOf<ExportError>([&] {
                  Thumbnails::strip(file, 2, 14, 120, token, [&](size_t, const platform::RgbaImage&) {
                      if (++made == 3) token.cancel();
                  });
              }),
              "Export cancelled.");
    EXPECT_EQ(made, 3u);
    EXPECT_EQ(testsupport::threadCount(), threads) << "no thread is left behind";
}

TEST(Waveform, ACancelledLoadStops) {
    const fs::path song = makeOnce("long-song.m4a", {"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=44100:d=180",
                                                     "-c:a", "aac"});
    const size_t threads = testsupport::threadCount();
    platform::CancelToken cancelled;
    cancelled.cancel();
    EXPECT_EQ(testsupport::messageOf<ExportError>([&] { Waveform::load(song, 160, cancelled); }),
              "Export cancelled.");
    testsupport::cancelledPromptly([&](platform::CancelToken token) { Waveform::load(song, 160, token); },
                                   std::chrono::milliseconds(10));
    EXPECT_EQ(Waveform::load(song, 160).peaks.size(), 160u);
    EXPECT_EQ(testsupport::threadCount(), threads) << "no thread is left behind";
}
