/*
 * Checks what MediaInspector reports about plain timestamps, codec codes and media files. The
 * movie tests turn a MovieSpec into a file through the fixture helpers, inspect it, and compare
 * the MediaReport with fixed values and, for the main table, with ffprobe's view of the same file.
 * Damage tests read a fixture into memory, change bytes and write the result under another name,
 * so the source fixture stays intact for other tests. The last test takes a report to JSON and
 * back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "Reelcore/model/JsonCoding.h"
#include "Reelcore/model/MediaInspector.h"
#include "Reelcore/model/Preflight.h"
#include "Reelcore/platform/MediaProbe.h"
#include "Reelcore/platform/MovieBoxes.h"
#include "Reelcore/platform/Process.h"
#include "support/MovieFixtures.h"
#include "support/OpenWatch.h"
#include "support/SampleReports.h"

using namespace reelcore;
using namespace reelcore::testing;
namespace fs = std::filesystem;

namespace {

// Gives a second opinion on a file, independent of the code under test. The program is started by
// name, so ffprobe must be on the search path.
nlohmann::json ffprobe(const fs::path& file) {
    auto r = platform::Process::run(
        {"ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json", file.string()});
    // ASSERT_TRUE would not compile here, since it returns without a value. After a failure the
    // function goes on to parse whatever output there is, and the error text is already in the
    // message.
    EXPECT_TRUE(r.succeeded()) << r.err;
    return nlohmann::json::parse(r.out);
}

// Turns ffprobe's fractions into numbers: "30000/1001" gives about 29.97. A zero denominator, as
// in "0/0", gives 0 instead of a division by zero. The text must contain a slash.
double rational(const std::string& text) {
    auto slash = text.find('/');
    double den = std::stod(text.substr(slash + 1));
    return den == 0 ? 0 : std::stod(text.substr(0, slash)) / den;
}

// One movie to make and what its report must say. The rows are filled by position, so a member
// that is added or moved changes the meaning of every row in fixtureCases. The encoded size is the
// stored one, the display size the one after rotation, and h264 is empty for other codecs.
struct FixtureCase {
    MovieSpec spec;
    std::string codec;
    PixelSize encoded;
    PixelSize display;
    int64_t frames;
    double peak;
    bool variable;
    std::optional<H264ProfileLevel> h264;
    std::string audioCodec;
    int64_t channels;
    double sampleRate;
};

std::vector<FixtureCase> fixtureCases() {
    // This clip has 30 frames at 60 fps, half a second. The peak counts the frames within one
    // second, so it is 30 and not 60, and the 15-frame clips have a peak of 15 for the same
    // reason.
    MovieSpec sixty = smallSpec("sixty.mp4");
    sixty.fps = 60;
    MovieSpec variable = smallSpec("variable.mp4");
    variable.variableFrameRate = true;
    // Two seconds are long enough to fill the one-second window, so the peak of 30 is a real rate
    // here and not just the length of the clip.
    variable.duration = 2;
    MovieSpec left = smallSpec("left.mov");
    left.width = 1920;
    left.height = 886;
    left.rotation = 90;
    // Copied only after left has its size, so the two differ in name and rotation alone. Both
    // quarter turns must swap 1920x886 to 886x1920.
    MovieSpec right = left;
    right.name = "right.mp4";
    right.rotation = 270;
    MovieSpec mono = smallSpec("mono32k.mp4");
    mono.audio = FixtureAudio::mono;
    mono.sampleRate = 32000;
    MovieSpec prores = smallSpec("prores-hq.mov");
    // Profile 3 of prores_ks is the HQ variant, which is why the row expects "apch".
    prores.videoCodec = {"-c:v", "prores_ks", "-profile:v", "3"};
    MovieSpec hevc = smallSpec("hevc.mp4");
    // Without the tag ffmpeg marks HEVC in an MP4 as hev1, and the row's "hvc1" would not match.
    hevc.videoCodec = {"-c:v", "libx265", "-preset", "ultrafast", "-tag:v", "hvc1", "-x265-params", "log-level=error"};
    const H264ProfileLevel high40{100, 40};
    // Codes are four characters long, so "aac " keeps its trailing space. The numbers after the
    // two sizes are the frame count and the peak frame rate.
    return {
        {compliantSpec(), "avc1", {886, 1920}, {886, 1920}, 450, 30, false, high40, "aac ", 2, 44100},
        {sixty, "avc1", {320, 240}, {320, 240}, 30, 30, false, high40, "aac ", 2, 44100},
        {variable, "avc1", {320, 240}, {320, 240}, 60, 30, true, high40, "aac ", 2, 44100},
        {left, "avc1", {1920, 886}, {886, 1920}, 15, 15, false, high40, "aac ", 2, 44100},
        {right, "avc1", {1920, 886}, {886, 1920}, 15, 15, false, high40, "aac ", 2, 44100},
        {mono, "avc1", {320, 240}, {320, 240}, 15, 15, false, high40, "aac ", 1, 32000},
        {prores, "apch", {320, 240}, {320, 240}, 15, 15, false, std::nullopt, "aac ", 2, 44100},
        {hevc, "hvc1", {320, 240}, {320, 240}, 15, 15, false, std::nullopt, "aac ", 2, 44100},
    };
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Frame-rate measurement

TEST(MediaInspectorSummarize, MeasuresCountPeakAndVariableRate) {
    auto steady = [](int n, double fps) {
        std::vector<double> t;
        for (int i = 0; i < n; ++i) t.push_back(i / fps);
        return t;
    };
    auto gapped = steady(45, 30);
    // Every later frame moves by the same amount, so a single gap grows. Moving one frame alone
    // would lengthen one gap and shorten the next. Together with the 4 % case below, this places
    // the limit for a variable rate between 4 and 10 percent.
    for (size_t i = 20; i < gapped.size(); ++i) gapped[i] += 0.1 / 30;  // one gap 10 % longer
    auto slightlyUneven = steady(45, 30);
    for (size_t i = 20; i < slightlyUneven.size(); ++i) slightlyUneven[i] += 0.04 / 30;  // 4 % longer
    // Timestamp 10 appears twice, so the first second holds 31 frames. The gap of zero between the
    // twins must not make the rate variable.
    auto duplicated = steady(30, 30);
    duplicated.insert(duplicated.begin() + 10, duplicated[10]);
    // The last frame is at 30 * 0.0333 = 0.999, so all 31 share one second. In the steady 30 fps
    // case the 31st frame comes a full second after the first and belongs to the next window,
    // which keeps that peak at 30.
    std::vector<double> thirtyOne;
    for (int i = 0; i < 31; ++i) thirtyOne.push_back(i * 0.0333);  // 31 frames within 0.999 s
    // Timestamps may arrive in any order; the reversed list must measure exactly like the sorted
    // one.
    auto shuffled = steady(45, 30);
    std::reverse(shuffled.begin(), shuffled.end());

    // The expected values are the frame count, the peak and whether the rate varies. Short lists
    // have answers too: none gives zeros, and a single frame has a peak of 1 although there is no
    // gap to measure.
    struct Case {
        const char* name;
        std::vector<double> times;
        FrameTiming expected;
    };
    const std::vector<Case> cases{
        {"steady 30 fps", steady(45, 30), {45, 30, false}},
        {"steady 60 fps", steady(120, 60), {120, 60, false}},
        {"one gap 10 % longer", gapped, {45, 30, true}},
        {"one gap 4 % longer", slightlyUneven, {45, 30, false}},
        {"a duplicate timestamp", duplicated, {31, 31, false}},
        {"31 frames inside a second", thirtyOne, {31, 31, false}},
        {"out of order", shuffled, {45, 30, false}},
        {"one frame", {5.0}, {1, 1, false}},
        {"no frames", {}, {0, 0, false}},
        {"two identical timestamps only", {1.0, 1.0}, {2, 2, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(MediaInspector::summarize(c.times), c.expected) << c.name;
}

// ---------------------------------------------------------------------------------------------
// Codes, names, profile and level

TEST(MediaInspectorCodes, FourCharacterCodesAndNames) {
    // The code is read from the highest byte down: 0x61, 0x76, 0x63, 0x31 are "a", "v", "c", "1".
    // One unprintable byte, such as 0x7F, switches the whole code to hexadecimal, while a space
    // counts as printable.
    EXPECT_EQ(MediaInspector::fourCC(0x61766331), "avc1");
    EXPECT_EQ(MediaInspector::fourCC(0x61616320), "aac ");
    EXPECT_EQ(MediaInspector::fourCC(0), "0x00000000");
    EXPECT_EQ(MediaInspector::fourCC(0x6176637F), "0x6176637F");
    EXPECT_EQ(MediaInspector::fourCC(0x2E6D7033), ".mp3");

    // A code without a known name is returned unchanged, as "vp09" shows.
    const std::pair<const char*, const char*> video[] = {
        {"avc1", "H.264"},         {"avc3", "H.264"},         {"hvc1", "HEVC"},        {"hev1", "HEVC"},
        {"apch", "ProRes 422 HQ"}, {"apcn", "ProRes 422"},    {"apcs", "ProRes 422 LT"}, {"apco", "ProRes 422 Proxy"},
        {"ap4h", "ProRes 4444"},   {"ap4x", "ProRes 4444 XQ"}, {"jpeg", "Motion JPEG"}, {"vp09", "vp09"},
    };
    for (auto [code, name] : video) EXPECT_EQ(MediaInspector::videoCodecName(code), name) << code;

    // Audio names are looked up by number, and an unlisted number falls back to its fourCC form:
    // "flac" when printable, hexadecimal otherwise.
    const std::pair<uint32_t, const char*> audio[] = {
        {0x2E6D7033, "MP3"}, {0x61616320, "AAC"},  {0x61616368, "HE-AAC"},         {0x61616370, "HE-AAC"},
        {0x61632D33, "AC-3"}, {0x616C6163, "Apple Lossless"}, {0x6C70636D, "PCM"}, {0x6F707573, "Opus"},
        {0x666C6163, "flac"}, {0x00000001, "0x00000001"},
    };
    for (auto [code, name] : audio) EXPECT_EQ(MediaInspector::audioCodecName(code), name) << code;
}

TEST(MediaInspectorCodes, ProfileAndLevelComeFromAvcCOfAvc1Only) {
    platform::VideoFormatDescription f;
    f.mediaSubType = 0x61766331;  // avc1
    // An avcC starts with a version, the profile, compatibility flags and the level, so 0x64 gives
    // profile 100 and 0x28 gives level 40. The fifth byte shows that further data is ignored.
    f.avcC = std::vector<uint8_t>{0x01, 0x64, 0x00, 0x28, 0xFF};
    auto pl = MediaInspector::h264ProfileLevel(f);
    ASSERT_TRUE(pl);
    EXPECT_EQ(*pl, (H264ProfileLevel{100, 40}));
    EXPECT_EQ(pl->description(), "High 4.0");

    // Three bytes end just before the level, so there is no answer at all rather than a profile
    // without a level.
    f.avcC = std::vector<uint8_t>{0x01, 0x64, 0x00};
    EXPECT_FALSE(MediaInspector::h264ProfileLevel(f)) << "an avcC of 3 bytes";
    f.avcC.reset();
    EXPECT_FALSE(MediaInspector::h264ProfileLevel(f)) << "no avcC";
    f.mediaSubType = 0x61766333;  // avc3
    // The same description is reused from check to check, so a full avcC is put back first. That
    // leaves the avc3 type as the only reason for the empty result.
    f.avcC = std::vector<uint8_t>{0x01, 0x64, 0x00, 0x28};
    EXPECT_FALSE(MediaInspector::h264ProfileLevel(f)) << "avc3";

    // The level number is ten times the level: 51 reads "5.1" and 9 reads "0.9". An unknown
    // profile is shown by its number.
    const std::tuple<uint8_t, uint8_t, const char*> names[] = {
        {66, 30, "Baseline 3.0"}, {77, 31, "Main 3.1"},     {88, 9, "Extended 0.9"},   {100, 51, "High 5.1"},
        {110, 40, "High 10 4.0"}, {122, 42, "High 4:2:2 4.2"}, {244, 52, "High 4:4:4 5.2"}, {44, 10, "Profile 44 1.0"},
    };
    for (auto [profile, level, text] : names) EXPECT_EQ((H264ProfileLevel{profile, level}.description()), text);
}

// ---------------------------------------------------------------------------------------------
// Real movies

TEST(MediaInspectorMovies, ReportsWhatTheFileHoldsAsFfprobeDoes) {
    for (const auto& c : fixtureCases()) {
        SCOPED_TRACE(c.spec.name);
        fs::path file = movie(c.spec);
        MediaReport r = MediaInspector::inspect(file);
        EXPECT_EQ(r.url, file);
        EXPECT_EQ(r.fileName(), c.spec.name);
        EXPECT_EQ(r.fileSize, int64_t(fs::file_size(file)));
        EXPECT_EQ(r.fileExtension, file.extension().string().substr(1));
        EXPECT_EQ(r.videoTrackCount, 1);
        // Stops the test here when there is no video, because the next line dereferences the
        // optional.
        ASSERT_TRUE(r.video);
        const VideoInfo& v = *r.video;
        EXPECT_EQ(v.codec, c.codec);
        EXPECT_EQ(v.codecName, MediaInspector::videoCodecName(c.codec));
        EXPECT_EQ(v.encodedSize, c.encoded);
        EXPECT_EQ(v.displaySize, c.display);
        EXPECT_EQ(v.frameCount, c.frames);
        // Exact comparison of doubles works because the peak is a count of frames and so a whole
        // number.
        EXPECT_EQ(v.peakFrameRate, c.peak);
        EXPECT_EQ(v.isVariableFrameRate, c.variable);
        EXPECT_EQ(v.h264, c.h264);
        EXPECT_FALSE(v.isInterlaced);
        ASSERT_EQ(r.audio.size(), 1u);
        EXPECT_EQ(r.audio[0].codec, c.audioCodec);
        EXPECT_EQ(r.audio[0].codecName, "AAC");
        EXPECT_EQ(r.audio[0].channels, c.channels);
        EXPECT_EQ(r.audio[0].sampleRate, c.sampleRate);

        // The same file as ffprobe sees it.
        auto probe = ffprobe(file);
        // Relies on the fixtures storing video first and audio second. Both names refer into
        // probe, which has to outlive them.
        const auto& vs = probe["streams"][0];
        const auto& as = probe["streams"][1];
        EXPECT_EQ(vs["codec_tag_string"], v.codec);
        EXPECT_EQ(vs["width"], v.encodedSize.width);
        EXPECT_EQ(vs["height"], v.encodedSize.height);
        // ffprobe writes frame counts, bit rates and durations as JSON strings but sizes, levels
        // and channels as numbers, hence the conversion on some lines only.
        EXPECT_EQ(std::stoll(vs["nb_frames"].get<std::string>()), v.frameCount);
        EXPECT_NEAR(rational(vs["avg_frame_rate"]), v.nominalFrameRate, 1e-4);
        EXPECT_NEAR(std::stod(vs["bit_rate"].get<std::string>()), v.bitRate, v.bitRate * 1e-6);
        EXPECT_NEAR(std::stod(vs["duration"].get<std::string>()), v.duration, 1e-3);
        EXPECT_EQ(vs["field_order"], "progressive");
        if (v.h264) {
            EXPECT_EQ(vs["profile"], v.h264->profileName());
            EXPECT_EQ(vs["level"], v.h264->levelIDC);
        }
        EXPECT_EQ(as["profile"], "LC");
        EXPECT_EQ(std::stod(as["sample_rate"].get<std::string>()), r.audio[0].sampleRate);
        EXPECT_EQ(as["channels"], r.audio[0].channels);
        // ffprobe divides by the media's length including the encoder's 1024 priming samples;
        // the report by the track's playing length.
        const double primed = 1 + 1024 / (r.audio[0].sampleRate * std::stod(as["duration"].get<std::string>()));
        // For half a second at 44100 Hz the factor is 1 + 1024 / 22050, about 1.046. Without it
        // the two rates would differ by over 4 %, far outside the 0.1 % allowed here.
        EXPECT_NEAR(std::stod(as["bit_rate"].get<std::string>()) * primed, r.audio[0].bitRate, r.audio[0].bitRate * 0.001);
        EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), r.duration, 1e-3);
    }
}

// The flags ask for interlaced coding with the top field first, and the report has to recover that
// from the finished file.
TEST(MediaInspectorMovies, FieldOrderMarksInterlacedVideo) {
    MovieSpec spec = smallSpec("interlaced.mov");
    spec.audio = FixtureAudio::none;
    // ffmpeg writes the field atom for ProRes.
    spec.videoCodec = {"-c:v", "prores_ks", "-flags", "+ildct", "-field_order", "tt"};
    MediaReport r = MediaInspector::inspect(movie(spec));
    ASSERT_TRUE(r.video);
    EXPECT_TRUE(r.video->isInterlaced);
}

// The field box of a ProRes movie, patched to each statement: two fields in an unstated order
// (detail byte 0) reach FFmpeg as an unknown order, the same as no box, yet they are interlaced.
TEST(MediaInspectorMovies, FieldCountItselfMarksInterlacedVideo) {
    MovieSpec spec = smallSpec("progressive-prores.mov");
    spec.audio = FixtureAudio::none;
    spec.videoCodec = {"-c:v", "prores_ks", "-field_order", "progressive"};
    const fs::path original = movie(spec);
    std::string bytes;
    {
        std::ifstream in(original, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The explicit length of 6 keeps the zero byte, which would otherwise end the string. The
    // match starts at the type code, so the field count lies at offset 4 and the detail byte at
    // offset 5.
    const size_t at = bytes.find(std::string("fiel\x01\x00", 6));
    ASSERT_NE(at, std::string::npos) << "ffmpeg wrote no field box";

    struct Case {
        unsigned char count, detail;
        bool interlaced;
    };
    // A count of 1 means progressive and a count of 2 interlaced, whichever detail byte comes with
    // it.
    for (Case c : {Case{1, 0, false}, Case{2, 0, true}, Case{2, 1, true}, Case{2, 6, true}}) {
        SCOPED_TRACE(::testing::Message() << "fiel " << int(c.count) << " " << int(c.detail));
        std::string patched = bytes;
        // Overwriting bytes in place keeps the file's length, so the box sizes and offsets around
        // them remain valid.
        patched[at + 4] = char(c.count);
        patched[at + 5] = char(c.detail);
        const fs::path file = fixtureDir() / ("fiel-" + std::to_string(c.count) + std::to_string(c.detail) + ".mov");
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before inspect reads it.
        std::ofstream(file, std::ios::binary) << patched;
        MediaReport r = MediaInspector::inspect(file);
        ASSERT_TRUE(r.video);
        EXPECT_EQ(r.video->isInterlaced, c.interlaced);
        // Follows the same report into the preflight, whose "scan" row must agree with the flag:
        // interlaced fails, progressive passes.
        const PreflightReport report = Preflight::run(r);
        const auto scan = std::find_if(report.results.begin(), report.results.end(),
                                       [](const CheckResult& row) { return row.id == "scan"; });
        ASSERT_NE(scan, report.results.end());
        EXPECT_EQ(scan->status, c.interlaced ? CheckResult::Status::fail : CheckResult::Status::pass);
    }
}

// A movie cut off inside its movie box, or one whose boxes claim absurd sizes, gives no count and
// no fault.
TEST(MovieBoxes, DamagedFilesGiveNoFieldCounts) {
    MovieSpec spec = smallSpec("prores-for-damage.mov");
    spec.audio = FixtureAudio::none;
    spec.videoCodec = {"-c:v", "prores_ks", "-field_order", "tt"};
    const fs::path original = movie(spec);
    // The intact file has to give a count of 2 first; otherwise the empty results below could come
    // from the fixture and not from the damage.
    EXPECT_EQ(platform::sampleFieldCounts(original), (std::map<int, int>{{1, 2}}));
    std::string bytes;
    {
        std::ifstream in(original, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const size_t moov = bytes.find("moov");
    ASSERT_NE(moov, std::string::npos);
    std::string absurd = bytes;
    // A box's size is stored in the four bytes before its type code, so this makes the movie box
    // claim almost 4 GiB.
    absurd.replace(moov - 4, 4, std::string("\xff\xff\xff\xff", 4));
    // The first text ends 40 bytes after the start of the type code, inside the box. The last is a
    // bare header: a size of 1 announces a 64-bit size after the type, but the file ends there.
    // Its length is given because the text starts with zero bytes.
    for (const std::string& damaged : {bytes.substr(0, moov + 40), absurd, std::string("\0\0\0\1moov", 8)}) {
        const fs::path file = fixtureDir() / "damaged-boxes.mov";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;
        EXPECT_TRUE(platform::sampleFieldCounts(file).empty());
    }
}

TEST(MediaInspectorMovies, CoverArtIsNotAVideoTrack) {
    // The picture is stored as a second video stream flagged attached_pic. It is 64x64 and the
    // film 320x240, so the size check below shows which of the two was reported.
    fs::path file = makeOnce("cover-art.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=0.3",
                                               "-f", "lavfi", "-i", "color=red:size=64x64:duration=0.04", "-map",
                                               "0:v", "-map", "1:v", "-c:v:0", "libx264", "-preset", "superfast",
                                               "-c:v:1", "png", "-disposition:v:1", "attached_pic"});
    MediaReport r = MediaInspector::inspect(file);
    EXPECT_EQ(r.videoTrackCount, 1);
    ASSERT_TRUE(r.video);
    EXPECT_EQ(r.video->encodedSize, PixelSize(320, 240));
    EXPECT_TRUE(r.audio.empty());
}

TEST(MediaInspectorMovies, AudioOnlyFileHasNoVideo) {
    MovieSpec spec = smallSpec("sound.m4a");
    spec.hasVideo = false;
    MediaReport r = MediaInspector::inspect(movie(spec));
    EXPECT_EQ(r.videoTrackCount, 0);
    EXPECT_FALSE(r.video);
    ASSERT_EQ(r.audio.size(), 1u);
    EXPECT_EQ(r.audio[0].codec, "aac ");
    EXPECT_EQ(r.fileExtension, "m4a");
    nlohmann::json j = r;
    // A report without video leaves the key out altogether and does not write null.
    EXPECT_FALSE(j.contains("video"));
    EXPECT_EQ(j["audio"].size(), 1u);
}

TEST(MediaInspectorMovies, EveryAudioTrackInOrderAndUpperCaseExtension) {
    MovieSpec spec = smallSpec("two-tracks.mov");
    spec.audioTracks = 2;
    fs::path original = movie(spec);
    fs::path shouted = original.parent_path() / "Take.MOV";
    // A hard link gives the same movie a second name without copying it. It stays in the same
    // folder because links can't cross file systems, and the check is needed because creating a
    // link that already exists throws.
    if (!fs::exists(shouted)) fs::create_hard_link(original, shouted);
    MediaReport r = MediaInspector::inspect(shouted);
    EXPECT_EQ(r.fileExtension, "mov");
    EXPECT_EQ(r.audio.size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Files that are not movies

TEST(MediaInspectorErrors, MissingFileIsNamedWithTheSystemsReason) {
    // The exact message matters, so the exception is caught by hand. An exception of another type
    // is not caught here, and the framework reports it as a failure.
    try {
        MediaInspector::inspect(fixtureDir() / "no-such-file.mp4");
        ADD_FAILURE() << "inspected a missing file";
    } catch (const InspectionError& e) {
        EXPECT_STREQ(e.what(), "Can't read no-such-file.mp4: no such file or directory");
    }
}

TEST(MediaInspectorErrors, TextAndPlaylistsNamedMovRefusedWithoutOpeningAnythingElse) {
    fs::path folder = fixtureDir() / "hostile";
    fs::create_directories(folder);
    fs::path other = folder / "other.mp4";
    // Both playlists below name other.mp4 by relative path. It has to be a real movie beside them,
    // so that following the reference would succeed and be noticed.
    fs::copy_file(movie(smallSpec("hostile-target.mp4")), other, fs::copy_options::overwrite_existing);

    // FFmpeg recognises concat scripts and HLS playlists by their content whatever the file is
    // called, so the .mov name alone would not stop it from following them.
    const std::pair<const char*, const char*> files[] = {
        {"notes.mov", "These are notes, not a movie.\n"},
        {"concat.mov", "ffconcat version 1.0\nfile 'other.mp4'\n"},
        {"hls.mov", "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nother.mp4\n#EXT-X-ENDLIST\n"},
        {"empty.mov", ""},
    };
    for (auto [name, content] : files) {
        SCOPED_TRACE(name);
        fs::path file = folder / name;
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << content;
        }
        // Set up after the movie was copied and the text written, and anew for each file, so that
        // it counts only what inspect opens.
        OpenWatch watch(other);
        try {
            MediaInspector::inspect(file);
            ADD_FAILURE() << "expected InspectionError";
        } catch (const InspectionError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Can't read ") + name + ": not a playable movie");
            EXPECT_EQ(e.url(), file);
        }
        EXPECT_EQ(watch.opens(), 0) << "the referenced movie was opened";
    }
    // A control: the zeros above mean something only if the same watch does notice an ordinary
    // inspection.
    OpenWatch watch(other);
    MediaInspector::inspect(other);
    EXPECT_GE(watch.opens(), 1) << "the watch sees opens";
}

// A movie whose video header claims four billion frames (the first count of its time-to-sample
// table) while its index holds 15: the claim must not decide how much memory is set aside.
TEST(MediaInspectorErrors, HeaderClaimingBillionsOfFramesCountsTheOnesThatAreThere) {
    const fs::path original = movie(smallSpec("claims-frames-source.mp4"));
    std::string bytes;
    {
        std::ifstream in(original, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // size, "stts", version and flags, entry count, then the first entry's sample count.
    const size_t stts = bytes.find("stts");
    ASSERT_NE(stts, std::string::npos);
    // Counting from the type code, version and flags are at offset 4, the entry count at 8 and the
    // first sample count at 12. The first match belongs to the video only as long as the video
    // track is written first.
    bytes.replace(stts + 12, 4, "\xFF\xFF\xFF\xFF");
    const fs::path damaged = fixtureDir() / "claims-frames.mp4";
    std::ofstream(damaged, std::ios::binary | std::ios::trunc) << bytes;

    const MediaReport report = MediaInspector::inspect(damaged);
    ASSERT_TRUE(report.video.has_value());
    EXPECT_EQ(report.video->frameCount, 15);
}

// ---------------------------------------------------------------------------------------------
// JSON form

TEST(MediaInspectorJson, WritesTheFieldsAndReadsThemBack) {
    MediaReport r = uploadReadyReport();
    // Space, # and % would change the meaning of a URL and must be escaped, while the parentheses
    // stay as they are. The name has to survive the way back as well.
    r.url = "/tmp/My Take #1 (50%).mp4";
    // Differs from the display size of 886x1920, so a mix-up of the two would show in the round
    // trip.
    r.video->encodedSize = {1920, 886};
    r.video->isVariableFrameRate = true;
    r.video->bitRate = 10.5e6;
    nlohmann::json j = r;
    EXPECT_EQ(j["url"], "file:///tmp/My%20Take%20%231%20(50%25).mp4");
    EXPECT_EQ(j["video"]["h264"], (nlohmann::json{{"profileIDC", 100}, {"levelIDC", 40}}));
    EXPECT_EQ(j["video"]["displaySize"], (nlohmann::json{{"width", 886}, {"height", 1920}}));
    EXPECT_TRUE(j["video"]["frameCount"].is_number_integer());
    // The name can be derived from the URL, so it is not stored a second time.
    EXPECT_FALSE(j.contains("fileName"));
    EXPECT_EQ(j.get<MediaReport>(), r);

    // Without a value the key is absent, and reading the document back gives an empty optional
    // again.
    r.video->h264.reset();
    j = r;
    EXPECT_FALSE(j["video"].contains("h264"));
    EXPECT_EQ(j.get<MediaReport>(), r);

    // Each check starts from a fresh copy of the good document and breaks one thing, so the error
    // can have only one cause.
    auto broken = j;
    broken["video"]["frameCount"] = 615.5;
    EXPECT_THROW(broken.get<MediaReport>(), JsonCoding::DecodeError) << "a fraction for a whole number";
    broken = j;
    broken.erase("audio");
    EXPECT_THROW(broken.get<MediaReport>(), JsonCoding::DecodeError) << "a required key missing";
    broken = j;
    broken["url"] = "https://example.com/a.mp4";
    EXPECT_THROW(broken.get<MediaReport>(), JsonCoding::DecodeError) << "not a file URL";

    // Comes last because NaN never equals itself, so no comparison of r could succeed after this.
    r.duration = std::nan("");
    EXPECT_THROW(nlohmann::json{r}, JsonCoding::EncodeError) << "a number that is not finite";
}
