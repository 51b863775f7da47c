#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>

#include "Reelcore/model/Planner.h"
#include "Reelcore/platform/MediaProbe.h"
#include "Reelcore/render/Music.h"
#include "support/MovieFixtures.h"

using namespace reelcore;
using namespace reelcore::testing;
namespace fs = std::filesystem;

namespace {

constexpr double rate = 44'100;

// Sound whose left sample at frame n of the file is n mod 32768 and whose right sample is its
// negative, stored as 16-bit PCM, so every read can be checked sample by sample.
std::vector<std::string> countingSound(double seconds, int sampleRate = 44'100) {
    return {"-f", "lavfi", "-i",
            fmt::format("aevalsrc=exprs=mod(n\\,32768)/32768|-mod(n\\,32768)/32768:s={}:d={}", sampleRate, seconds)};
}

fs::path countingMovie() {
    auto args = countingSound(16);
    args.insert(args.end(), {"-c:a", "pcm_s16le"});
    return makeOnce("counting.mov", args);
}

int16_t counted(int64_t frame) { return int16_t(frame % 32768); }

std::vector<platform::AudioTrack> audioTracks(const fs::path& file, platform::MediaKind kind = platform::MediaKind::movie) {
    return platform::MediaProbe::open(file, kind).audioTracks();
}

PCMAudio readRange(const fs::path& file, double start, double seconds,
                   platform::MediaKind kind = platform::MediaKind::movie) {
    return PCMAudio::read(file, kind, audioTracks(file, kind), start, seconds, rate);
}

PCMAudio constant(int64_t frames, int16_t left, int16_t right) {
    PCMAudio a;
    for (int64_t i = 0; i < frames; ++i) a.data.insert(a.data.end(), {left, right});
    return a;
}

int16_t left(const PCMAudio& a, int64_t frame) { return a.data[size_t(frame * 2)]; }
int16_t right(const PCMAudio& a, int64_t frame) { return a.data[size_t(frame * 2 + 1)]; }

// The largest sample magnitude over frames [from, to).
int peak(const PCMAudio& a, int64_t from, int64_t to) {
    int p = 0;
    for (int64_t i = from * 2; i < to * 2; ++i) p = std::max(p, std::abs(int(a.data[size_t(i)])));
    return p;
}

}  // namespace

TEST(PCMAudioRead, ARangeIsTheFilesSoundFromItsStartFrame) {
    struct Case {
        double start, seconds;
    };
    // From the beginning, from 10 ms in (the first 441 frames are dropped), and past the point
    // where reading seeks instead of decoding from the beginning.
    for (auto [start, seconds] : {Case{0, 0.5}, Case{0.01, 0.2}, Case{3.25, 1.0}}) {
        PCMAudio a = readRange(countingMovie(), start, seconds);
        const int64_t first = std::llround(start * rate);
        ASSERT_EQ(a.frameCount(), std::llround(seconds * rate)) << start;
        EXPECT_EQ(a.sampleRate, rate);
        bool same = true;
        for (int64_t i = 0; i < a.frameCount() && same; ++i)
            same = left(a, i) == counted(first + i) && right(a, i) == -counted(first + i);
        EXPECT_TRUE(same) << "start " << start;
    }
}

TEST(PCMAudioRead, SoundThatStartsLateIsPrecededBySilence) {
    auto args = countingSound(0.5);
    args.insert(args.begin(), {"-itsoffset", "0.02"});
    args.insert(args.end(), {"-c:a", "pcm_s16le"});
    fs::path late = makeOnce("late-sound.mov", args);
    PCMAudio a = readRange(late, 0, 0.3);
    ASSERT_EQ(a.frameCount(), std::llround(0.3 * rate));
    EXPECT_EQ(peak(a, 0, 882), 0);
    // The sound's own first frames follow at its time.
    EXPECT_EQ(left(a, 882), 0);
    EXPECT_EQ(left(a, 883), 1);
    EXPECT_EQ(left(a, 1000), 118);
}

TEST(PCMAudioRead, AHoleInTheTimestampsStaysSilentAndLaterSoundKeepsItsTime) {
    // A second of tone whose second half is stamped 0.1 s later.
    fs::path gap = makeOnce("gap-sound.mp4", {"-f", "lavfi", "-i",
                                              "sine=frequency=440:sample_rate=44100:duration=1,"
                                              "asetpts=PTS+if(gte(T\\,0.5)\\,0.1/TB\\,0)",
                                              "-c:a", "aac"});
    PCMAudio a = readRange(gap, 0, 2);
    // The tone's 44,100 frames and the 0.1 s hole; nothing is lost or pulled forward.
    EXPECT_NEAR(double(a.frameCount()), 1.1 * rate, 1024);
    // The hole begins at the end of the last frame before it (frame 22,528) and lasts 4,410 frames.
    EXPECT_EQ(peak(a, 22'528, 22'528 + 4'410), 0);
    for (int64_t at : {int64_t(0.1 * rate), int64_t(0.45 * rate), int64_t(0.62 * rate), int64_t(1.0 * rate)})
        EXPECT_GT(peak(a, at, at + 441), 3000) << at;
}

TEST(PCMAudioRead, AllTracksAreSummedWithSaturation) {
    auto args = countingSound(1);
    args.insert(args.end(), {"-map", "0:a", "-map", "0:a", "-c:a", "pcm_s16le"});
    fs::path twoTracks = makeOnce("two-tracks.mov", args);
    ASSERT_EQ(audioTracks(twoTracks).size(), 2u);
    PCMAudio a = readRange(twoTracks, 0, 1);
    ASSERT_EQ(a.frameCount(), 44'100);
    EXPECT_EQ(left(a, 100), 200);
    EXPECT_EQ(right(a, 100), -200);
    EXPECT_EQ(left(a, 20'000), 32'767);
    EXPECT_EQ(right(a, 20'000), -32'768);
}

TEST(PCMAudioRead, OtherRatesAndLayoutsBecomeStereoAtTheAskedRate) {
    struct Case {
        std::string name;
        std::vector<std::string> codec;
        platform::MediaKind kind;
    };
    const std::vector<Case> cases{
        {"mono48k.m4a", {"-c:a", "aac"}, platform::MediaKind::song},
        {"mono48k.mp3", {"-c:a", "libmp3lame"}, platform::MediaKind::song},
        {"mono48k.wav", {"-c:a", "pcm_s16le"}, platform::MediaKind::song},
        {"mono48k.flac", {"-c:a", "flac"}, platform::MediaKind::song},
        {"mono48k.ogg", {"-c:a", "libvorbis"}, platform::MediaKind::song},
        {"mono48k.aac", {"-c:a", "aac"}, platform::MediaKind::song},
        {"mono48k.aiff", {"-c:a", "pcm_s16be"}, platform::MediaKind::song},
        {"mono48k.caf", {"-c:a", "alac"}, platform::MediaKind::song},
        {"mono48k.mov", {"-c:a", "aac"}, platform::MediaKind::movie},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=48000:duration=1.5"};
        args.insert(args.end(), c.codec.begin(), c.codec.end());
        fs::path file = makeOnce(c.name, args);
        PCMAudio a = readRange(file, 0.25, 1.0, c.kind);
        EXPECT_EQ(a.frameCount(), 44'100) << c.name;
        bool sidesEqual = true;
        for (int64_t i = 0; i < a.frameCount() && sidesEqual; ++i) sidesEqual = left(a, i) == right(a, i);
        EXPECT_TRUE(sidesEqual) << c.name;
        // The tone's level (an eighth of full scale) stays: one channel plays on both sides.
        EXPECT_NEAR(peak(a, 0, a.frameCount()), 4'096, 300) << c.name;
    }
}

// A song offset far past the song, as a user or a project may give one: nothing is left to play,
// whatever the container, and no conversion of the offset overflows.
TEST(PCMAudioRead, AnOffsetPastTheSongGivesNoSound) {
    struct Song {
        std::string name;
        std::vector<std::string> codec;
    };
    const std::vector<Song> songs{
        {"offset-song.mp3", {"-c:a", "libmp3lame"}},
        {"offset-song.opus", {"-c:a", "libopus"}},
        {"offset-song.ogg", {"-c:a", "libvorbis"}},
        {"offset-song.wav", {"-c:a", "pcm_s16le"}},
        {"offset-song.m4a", {"-c:a", "aac"}},
    };
    for (const auto& song : songs) {
        std::vector<std::string> args{"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=48000:duration=1"};
        args.insert(args.end(), song.codec.begin(), song.codec.end());
        const fs::path file = makeOnce(song.name, args);
        for (const double offset : {1e15, 1e300, 9.2e18 / rate, 2e9, 5.0}) {
            SCOPED_TRACE(song.name + " from " + fmt::format("{}", offset));
            EXPECT_EQ(readRange(file, offset, 15, platform::MediaKind::song).frameCount(), 0);
            const PCMAudio played = readSong(MusicTrack(file, offset, 1, 0, 0), 15, rate);
            EXPECT_EQ(played.frameCount(), 0);
            // Mixed in, the recording's sound stays as it is.
            const PCMAudio mixed = constant(100, 7, -7).mixed(played, MusicTrack(file, offset, 1, 0, 0), 100);
            EXPECT_EQ(mixed.data, constant(100, 7, -7).data);
        }
    }
}

TEST(PCMAudioRead, NoTracksOrNoLengthGiveNoSound) {
    fs::path file = countingMovie();
    EXPECT_EQ(PCMAudio::read(file, platform::MediaKind::movie, {}, 0, 1, rate).frameCount(), 0);
    EXPECT_EQ(readRange(file, 1, 0).frameCount(), 0);
    EXPECT_EQ(PCMAudio::read(file, platform::MediaKind::movie, audioTracks(file), std::vector<ClipRange>{}, rate)
                  .frameCount(),
              0);
}

TEST(PCMAudioRead, AFileThatCannotBeReadIsAReaderFailure) {
    fs::path file = countingMovie();
    auto tracks = audioTracks(file);
    try {
        PCMAudio::read(textFile("not-a-movie.mov", "#EXTM3U\n"), platform::MediaKind::movie, tracks, 0, 1, rate);
        ADD_FAILURE() << "expected a reader failure";
    } catch (const ExportError& e) {
        EXPECT_EQ(e.kind(), ExportError::Case::readerFailed);
    }
}

TEST(PCMAudioRead, SoundCutOffByADamagedFileIsAReaderFailureNotSilence) {
    // The index promises 4 s of sound; the file ends after about half of it.
    auto args = countingSound(4);
    args.insert(args.end(), {"-c:a", "pcm_s16le", "-movflags", "+faststart"});
    fs::path whole = makeOnce("whole.mov", args);
    fs::path cut = fixtureDir() / "cut-off.mov";
    fs::copy_file(whole, cut, fs::copy_options::overwrite_existing);
    fs::resize_file(cut, fs::file_size(whole) / 2);
    EXPECT_EQ(readRange(cut, 0, 0.5).frameCount(), std::llround(0.5 * rate));
    try {
        readRange(cut, 0, 4);
        ADD_FAILURE() << "expected a reader failure";
    } catch (const ExportError& e) {
        EXPECT_EQ(e.kind(), ExportError::Case::readerFailed);
        EXPECT_FALSE(e.text().empty());
    }
}

TEST(PCMAudioClips, ClipsAreForcedToTheirLengthAndFadeOnlyAtTheJoins) {
    // 2.0 s from the start, then 13.0 s from 2.5 s.
    const std::vector<ClipRange> clips{{0, 2}, {2.5, 15.5}};
    fs::path file = countingMovie();
    PCMAudio a = PCMAudio::read(file, platform::MediaKind::movie, audioTracks(file), clips, rate);
    ASSERT_EQ(a.frameCount(), 661'500);

    const int64_t firstLength = 88'200;
    const int64_t secondStart = 110'250;  // 2.5 s in the file
    int64_t wrong = 0;
    for (int64_t i = 0; i < a.frameCount(); ++i) {
        const bool inFirst = i < firstLength;
        const int64_t source = inFirst ? i : secondStart + (i - firstLength);
        double gain = 1;
        if (inFirst && i >= firstLength - 441) gain = double(firstLength - 1 - i) / 441;  // falls to 0
        if (!inFirst && i - firstLength < 441) gain = double(i - firstLength) / 441;     // rises from 0
        const int16_t expected = int16_t(counted(source) * gain);
        if (left(a, i) != expected || right(a, i) != int16_t(-counted(source) * gain)) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    // The joins reach silence; the outer ends are untouched.
    EXPECT_EQ(left(a, firstLength - 1), 0);
    EXPECT_EQ(left(a, firstLength), 0);
    EXPECT_EQ(left(a, 0), 0);
    EXPECT_EQ(left(a, 1), 1);
    EXPECT_EQ(left(a, a.frameCount() - 1), counted(secondStart + 13 * 44'100 - 1));
}

TEST(PCMAudioClips, ClipsPastTheSoundArePaddedWithSilence) {
    // The sound ends at 16 s; the second clip runs a second beyond it.
    const std::vector<ClipRange> clips{{1, 1.5}, {15.5, 17}};
    fs::path file = countingMovie();
    PCMAudio a = PCMAudio::read(file, platform::MediaKind::movie, audioTracks(file), clips, rate);
    ASSERT_EQ(a.frameCount(), std::llround(0.5 * rate) + std::llround(1.5 * rate));
    const int64_t soundEnds = std::llround(0.5 * rate) + std::llround(0.5 * rate);
    EXPECT_GT(peak(a, soundEnds - 100, soundEnds), 0);
    EXPECT_EQ(peak(a, soundEnds, a.frameCount()), 0);
}

TEST(PCMAudioClips, ALaterClipStartingBeforeTheSoundHasItsSilenceInItsOwnPlace) {
    // The sound begins 0.02 s into the file; the second clip starts at 0.
    auto args = countingSound(0.5);
    args.insert(args.begin(), {"-itsoffset", "0.02"});
    args.insert(args.end(), {"-c:a", "pcm_s16le"});
    fs::path late = makeOnce("late-sound.mov", args);
    const std::vector<ClipRange> clips{{0.1, 0.2}, {0, 0.3}};
    PCMAudio a = PCMAudio::read(late, platform::MediaKind::movie, audioTracks(late), clips, rate);
    ASSERT_EQ(a.frameCount(), 4'410 + 13'230);
    // The first clip, 0.1 s on: the sound's frame 3528 (its first frame lies at 882), fading out.
    EXPECT_EQ(left(a, 0), counted(4'410 - 882));
    EXPECT_EQ(left(a, 4'409), 0);
    // The second clip: silence up to the sound's time, then the sound from its first frame.
    EXPECT_EQ(peak(a, 4'410, 4'410 + 882), 0);
    EXPECT_EQ(left(a, 4'410 + 1000), 118);
    EXPECT_EQ(left(a, a.frameCount() - 1), counted(13'230 - 1 - 882));
}

TEST(PCMAudioClips, OneClipIsThePlainRange) {
    fs::path file = countingMovie();
    PCMAudio one = PCMAudio::read(file, platform::MediaKind::movie, audioTracks(file), {ClipRange{1, 1.25}}, rate);
    EXPECT_EQ(one, readRange(file, 1, 0.25));
    EXPECT_EQ(left(one, one.frameCount() - 1), counted(std::llround(1.25 * rate) - 1));
}

TEST(PCMAudioMix, TheResultHasExactlyTheAskedLength) {
    const MusicTrack music("song.m4a", 0, 1, 0, 0);
    for (int64_t recording : {0, 10, 100}) {
        PCMAudio mix = constant(recording, 7, -7).mixed(constant(50, 0, 0), music, 60);
        ASSERT_EQ(mix.frameCount(), 60) << recording;
        EXPECT_EQ(mix.sampleRate, rate);
        for (int64_t i = 0; i < 60; ++i) EXPECT_EQ(left(mix, i), i < recording ? 7 : 0) << recording << " " << i;
    }
}

TEST(PCMAudioMix, ASongShorterThanThePreviewFadesOutAtItsOwnEnd) {
    const double fadeOut = 0.1;
    const MusicTrack music("song.m4a", 0, 1, 0, fadeOut);
    const int64_t songFrames = 44'100;  // 1 s of song under 2 s of preview
    PCMAudio mix = constant(88'200, 100, 100).mixed(constant(songFrames, 10'000, -10'000), music, 88'200);
    ASSERT_EQ(mix.frameCount(), 88'200);
    // Full level before the fade, the sine fade over its last 0.1 s, then the recording alone.
    EXPECT_EQ(left(mix, 1000), 10'100);
    EXPECT_EQ(right(mix, 1000), -9'900);
    const int64_t k = songFrames - 2205;  // 50 ms before the song's end
    const double g = std::sin(M_PI / 2 * (1.0 - double(k) / rate) / fadeOut);
    EXPECT_EQ(left(mix, k), int16_t(std::round(100 + 10'000 * g)));
    EXPECT_LT(left(mix, songFrames - 1), 200);
    for (int64_t i = songFrames; i < 88'200; i += 997) EXPECT_EQ(left(mix, i), 100) << i;
}

TEST(PCMAudioMix, TheFadeInStartsFromSilence) {
    const MusicTrack music("song.m4a", 0, 0.5, 0.5, 0);
    PCMAudio mix = PCMAudio{{}, rate}.mixed(constant(44'100, 20'000, 20'000), music, 44'100);
    EXPECT_EQ(left(mix, 0), 0);
    EXPECT_EQ(left(mix, 11'025), int16_t(std::round(10'000 * std::sin(M_PI / 2 * 0.25 / 0.5))));
    EXPECT_EQ(left(mix, 30'000), 10'000);
}

TEST(PCMAudioMix, LoudSumsSaturateInsteadOfWrapping) {
    const MusicTrack music("song.m4a", 0, 1, 0, 0);
    PCMAudio mix = constant(10, 30'000, -30'000).mixed(constant(10, 30'000, -30'000), music, 10);
    for (int64_t i = 0; i < 10; ++i) {
        EXPECT_EQ(left(mix, i), 32'767);
        EXPECT_EQ(right(mix, i), -32'768);
    }
}

TEST(PCMAudioMix, VolumeZeroLeavesTheRecordingUnchanged) {
    const MusicTrack music("song.m4a", 0, 0, 0.5, 1.5);
    fs::path file = countingMovie();
    PCMAudio recording = readRange(file, 0, 0.5);
    PCMAudio mix = recording.mixed(constant(recording.frameCount(), 32'000, 32'000), music, recording.frameCount());
    EXPECT_EQ(mix, recording);
}

TEST(PCMAudioChunks, FramesPastTheEndAreSilence) {
    PCMAudio a = constant(1500, 5, -5);
    std::vector<int16_t> chunk(2048, 99);
    a.copyFrames(1024, 1024, chunk.data());
    for (size_t i = 0; i < chunk.size(); ++i) EXPECT_EQ(chunk[i], i < 476 * 2 ? (i % 2 ? -5 : 5) : 0) << i;
    std::fill(chunk.begin(), chunk.end(), 99);
    a.copyFrames(4096, 1024, chunk.data());
    EXPECT_TRUE(std::all_of(chunk.begin(), chunk.end(), [](int16_t s) { return s == 0; }));
    PCMAudio{}.copyFrames(0, 1024, chunk.data());
    EXPECT_TRUE(std::all_of(chunk.begin(), chunk.end(), [](int16_t s) { return s == 0; }));
}
