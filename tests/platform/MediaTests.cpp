/*
 * Runs openInput and MediaProbe against small media files generated on demand and checks what they
 * accept and report. The opening tests separate two kinds of failure through MediaOpenError: input
 * that is not media of the requested kind, and input that cannot be read. The probing tests build
 * a movie from a MovieSpec or from ffmpeg arguments, open it, and compare tracks, transforms,
 * frame times and audio formats with the values the fixture was made from.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>

#include "Reelcore/platform/Media.h"
#include "Reelcore/platform/MediaProbe.h"
#include "support/MovieFixtures.h"

using namespace reelcore;
using namespace reelcore::platform;
using namespace reelcore::testing;
namespace fs = std::filesystem;

namespace {

fs::path wave() {
    return makeOnce("tone.wav", {"-f", "lavfi", "-i", "sine=duration=0.2"});
}

}  // namespace

TEST(MediaOpen, EachKindOpensOnlyItsContainers) {
    fs::path movieFile = movie(smallSpec("kinds.mp4"));
    EXPECT_NO_THROW(openInput(movieFile, MediaKind::movie));
    // A song may sit in a movie container, so the same file passes as both kinds; only the
    // reverse, a WAVE file as a movie, is refused.
    EXPECT_NO_THROW(openInput(movieFile, MediaKind::song));
    EXPECT_NO_THROW(openInput(wave(), MediaKind::song));
    try {
        openInput(wave(), MediaKind::movie);
        FAIL() << "a WAVE file opened as a movie";
    } catch (const MediaOpenError& e) {
        EXPECT_TRUE(e.notMedia());
    }
}

TEST(MediaOpen, MissingFileIsAReadErrorNotAWrongKind) {
    try {
        openInput(fixtureDir() / "missing.mp4", MediaKind::movie);
        FAIL() << "opened a missing file";
    } catch (const MediaOpenError& e) {
        EXPECT_FALSE(e.notMedia());
        EXPECT_EQ(e.reason(), "no such file or directory");
    }
}

TEST(MediaOpen, FoldersAndPipesAreNoMedia) {
    fs::create_directories(fixtureDir());
    fs::path fifo = fixtureDir() / "pipe.mov";
    // A pipe left by an interrupted run would make mkfifo fail with EEXIST.
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nothing writes to the pipe, so a plain blocking open for reading would hang the test here
    // instead of failing it.
    for (const fs::path& p : {fifo, fixtureDir()}) {
        try {
            openInput(p, MediaKind::movie);
            // Unlike FAIL, this does not return, so the folder is still tried and the pipe still
            // removed.
            ADD_FAILURE() << "opened " << p;
        } catch (const MediaOpenError& e) {
            EXPECT_TRUE(e.notMedia()) << p;
        }
    }
    fs::remove(fifo);
}

TEST(MediaOpen, PathsAreTakenLiterallyAndMadeAbsolute) {
    fs::path original = movie(smallSpec("literal.mp4"));
    // Characters a URL parser would read as query, fragment, escape or protocol.
    fs::path odd = original.parent_path() / "take #1?x=%41 file:b.mp4";
    // The link gives the same data a second name without copying; creating it again would throw,
    // hence the check.
    if (!fs::exists(odd)) fs::create_hard_link(original, odd);
    EXPECT_EQ(MediaProbe::open(odd).videoTracks().size(), 1u);
    fs::path relative = fs::relative(original, fs::current_path());
    ASSERT_TRUE(relative.is_relative());
    EXPECT_EQ(MediaProbe::open(relative).videoTracks().size(), 1u);
}

TEST(MediaProbe, ReadsTheDisplayMatrixOfTheVideoTrack) {
    MovieSpec spec = smallSpec("matrix.mov");
    spec.audio = FixtureAudio::none;
    spec.rotation = 90;
    auto probe = MediaProbe::open(movie(spec));
    ASSERT_EQ(probe.videoTracks().size(), 1u);
    // 0, 1 and -1 are exact in the fixed-point numbers of a display matrix, so no tolerance is
    // needed.
    const AffineTransform& t = probe.videoTracks()[0].preferredTransform;
    EXPECT_EQ(t.a, 0);
    EXPECT_EQ(t.b, -1);
    EXPECT_EQ(t.c, 1);
    EXPECT_EQ(t.d, 0);

    spec.rotation.reset();
    spec.name = "no-matrix.mov";
    EXPECT_EQ(MediaProbe::open(movie(spec)).videoTracks()[0].preferredTransform, AffineTransform::identity());
}

TEST(MediaProbe, PresentationTimesOfTheVideoTrackOnly) {
    MovieSpec spec = smallSpec("times.mp4");
    spec.fps = 20;
    spec.duration = 0.5;
    auto probe = MediaProbe::open(movie(spec));
    ASSERT_EQ(probe.audioTracks().size(), 1u);
    // Half a second at 20 fps gives 10 times; packets of the audio track asserted above would
    // raise the count.
    auto times = probe.presentationTimes(probe.videoTracks()[0]);
    ASSERT_EQ(times.size(), 10u);
    // Packets may be stored in decoding order, which differs from display order when frames are
    // reordered. Sorted, entry 3 must be 3 / 20 = 0.15 s.
    std::sort(times.begin(), times.end());
    for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], double(i) / 20, 1e-9);
    // A second scan reads the same.
    EXPECT_EQ(probe.presentationTimes(probe.videoTracks()[0]).size(), 10u);
    EXPECT_NEAR(probe.duration(), 0.5, 1e-3);
}

TEST(MediaProbe, AudioFormatsByCodec) {
    struct Case {
        const char* name;
        std::vector<std::string> codec;
        // Four characters packed with the first in the highest byte: "ac-3" is 61 63 2D 33.
        uint32_t formatID;
        int channels;
        double sampleRate;
    };
    const Case cases[] = {
        {"aac-lc.m4a", {"-c:a", "aac", "-ac", "2"}, 0x61616320, 2, 44100},              // "aac "
        {"pcm.mov", {"-c:a", "pcm_s16le", "-ac", "1"}, 0x6C70636D, 1, 44100},             // "lpcm"
        {"alac.m4a", {"-c:a", "alac", "-ac", "2"}, 0x616C6163, 2, 44100},                 // "alac"
        {"ac3.mp4", {"-c:a", "ac3", "-ac", "2", "-ar", "48000"}, 0x61632D33, 2, 48000},   // "ac-3"
        {"mp3.mov", {"-c:a", "libmp3lame", "-ac", "2"}, 0x2E6D7033, 2, 44100},            // ".mp3"
    };
    for (const auto& c : cases) {
        // The source runs at 44100 Hz, so the AC-3 case, resampled to 48000, shows that the
        // encoded rate is reported.
        std::vector<std::string> args{"-f", "lavfi", "-i", "sine=duration=0.2:sample_rate=44100"};
        args.insert(args.end(), c.codec.begin(), c.codec.end());
        auto probe = MediaProbe::open(makeOnce(c.name, args));
        ASSERT_EQ(probe.audioTracks().size(), 1u) << c.name;
        const AudioTrack& a = probe.audioTracks()[0];
        EXPECT_EQ(a.formatID, c.formatID) << c.name;
        EXPECT_EQ(a.channels, c.channels) << c.name;
        EXPECT_EQ(a.sampleRate, c.sampleRate) << c.name;
        EXPECT_GT(a.estimatedDataRate, 0) << c.name;
    }
}
