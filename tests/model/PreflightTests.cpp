/*
 * Checks the rows that Preflight::run derives from a MediaReport: their order, exact texts, status
 * and basis, and the verdict the report draws from them. The tests start from ready(), a report
 * whose rows all pass, change a property or two and look at what moves. One table covers the
 * contents of single rows, another test covers rows that appear or vanish with the tracks and
 * codec. The last two tests take a report through JSON and back, and run the check on files
 * instead of a prepared report.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>

#include "Reelcore/model/JsonCoding.h"
#include "Reelcore/model/Preflight.h"
#include "support/MovieFixtures.h"
#include "support/SampleReports.h"

using namespace reelcore;
using namespace reelcore::testing;
using Status = CheckResult::Status;
using Basis = CheckResult::Basis;
namespace fs = std::filesystem;

namespace {

const std::string M1 = "Your file couldn\u2019t be saved. Try again. If the problem persists, contact us.";

// Returns a new report by value on each call, so a test can change its copy without affecting the
// next case.
MediaReport ready() { return uploadReadyReport(); }

// Keeps the report's order, so comparing the result checks which rows exist and also their
// sequence.
std::vector<std::string> ids(const PreflightReport& r) {
    std::vector<std::string> out;
    for (const auto& row : r.results) out.push_back(row.id);
    return out;
}

// The pointer leads into the report's own results, so it is valid only until that report is
// reassigned or destroyed. Tests that reuse r have to look the row up again. With repeated ids the
// first row wins.
const CheckResult* resultWithId(const PreflightReport& r, const std::string& id) {
    for (const auto& row : r.results)
        if (row.id == id) return &row;
    // Callers that can't be sure of the row assert on this before they dereference it.
    return nullptr;
}

}  // namespace

// Eleven rows, in the order a report lists them; other tests rely on it when they address rows by
// index or with back().
TEST(Preflight, AReadyMovieGetsEveryRowPassing) {
    PreflightReport r = Preflight::run(ready());
    EXPECT_EQ(ids(r), (std::vector<std::string>{"container", "file-size", "duration", "codec", "resolution",
                                                "frame-rate", "h264-profile", "scan", "bit-rate", "audio-format",
                                                "audio-bit-rate"}));
    // Passing rows carry their fix text too, so it is compared here as well. Resolution, H.264
    // profile and audio bit rate are the ones without a fix when they pass.
    const std::vector<CheckResult> expected{
        {"container", "Container", Status::pass, ".mp4", ".mov, .m4v or .mp4", "Export again as .mp4 or .mov.",
         Basis::appleSpec, std::nullopt},
        {"file-size", "File size", Status::pass, "30 MB", "up to 500 MB", "Shorten the clip or lower the bit rate.",
         Basis::appleSpec, std::nullopt},
        {"duration", "Duration", Status::pass, "20.00 s", "15\u201330 s", "Trim to 30 seconds or less.", Basis::tested,
         std::nullopt},
        {"codec", "Video codec", Status::pass, "H.264", "H.264, or ProRes 422 HQ in .mov",
         "Export converts it to H.264.", Basis::appleSpec, std::nullopt},
        {"resolution", "Resolution", Status::pass, "886\u00D71920",
         "iPhone (6.9\", 6.5\", 6.3\", 6.1\", 5.8\", 5.4\", iPhone Duo)", std::nullopt, Basis::appleSpec, std::nullopt},
        {"frame-rate", "Frame rate", Status::pass, "30 fps", "up to 30 fps", "Export resamples to a constant 30 fps.",
         Basis::tested, std::nullopt},
        {"h264-profile", "H.264 profile", Status::pass, "High 4.0", "High profile, level 4.0 or lower", std::nullopt,
         Basis::appleSpec, std::nullopt},
        {"scan", "Progressive scan", Status::pass, "progressive", "progressive", "Export writes progressive frames.",
         Basis::appleSpec, std::nullopt},
        {"bit-rate", "Video bit rate", Status::pass, "11.0 Mbps", "target 10\u201312 Mbps", "Export at 11 Mbps.",
         Basis::appleSpec, std::nullopt},
        {"audio-format", "Audio format", Status::pass, "AAC, stereo, 44.1 kHz", "AAC, stereo, 44.1 or 48 kHz",
         "Export converts audio to stereo AAC at 44.1 kHz.", Basis::appleSpec, std::nullopt},
        {"audio-bit-rate", "Audio bit rate", Status::pass, "256 kbps", "256 kbps", std::nullopt, Basis::appleSpec,
         std::nullopt},
    };
    EXPECT_EQ(r.results, expected);
    // The 886×1920 size is matched to a target by id, not by its display name.
    EXPECT_EQ(r.matchedTargets, std::vector<std::string>{"iphone"});
    EXPECT_TRUE(r.passed());
    EXPECT_EQ(r.worst(), Status::pass);
    // The report keeps the media it was made from, unchanged, which the JSON form needs to read
    // back as an equal report.
    EXPECT_EQ(r.media, ready());
}

// Each case changes the ready movie and names the row it expects (compared in full).
TEST(Preflight, RowsForEachKindOfFault) {
    struct Case {
        const char* name;
        // Edits a fresh ready report in place. It should leave the other rows alone, because the
        // loop also compares the report's overall status with this one row.
        std::function<void(MediaReport&)> change;
        // Its id also selects the row to look up, so a case can't name one row and check another.
        CheckResult expected;
    };
    // The return type is spelled out because plain auto would return a copy, and the edits would
    // be lost. It dereferences the optional unchecked, which is fine as long as the ready report
    // has a video track.
    auto video = [](MediaReport& m) -> VideoInfo& { return *m.video; };
    const std::string fpsFix = "Export resamples to a constant 30 fps.";
    const std::string profileExpected = "High profile, level 4.0 or lower";
    // Many cases sit right at a limit. Sizes are decimal: 500,000,000 bytes pass, and one more
    // fails although it still reads 500 MB. A nominal 30.004 fps passes as 30, but a peak of 31
    // fails even with a nominal 30. Zero and NaN rates are unreadable, and a rate below 1 fps is
    // reported ahead of being variable. A video bit rate under 10 Mbps is only a note, one over 12
    // or NaN a warning; audio under 256 kbps is a note, and 288 passes.
    const std::vector<Case> cases{
        {"upper-case extension read as mov", [](MediaReport& m) { m.fileExtension = "mov"; },
         {"container", "Container", Status::pass, ".mov", ".mov, .m4v or .mp4", "Export again as .mp4 or .mov.",
          Basis::appleSpec, std::nullopt}},
        {"no extension", [](MediaReport& m) { m.fileExtension = ""; },
         {"container", "Container", Status::fail, "no extension", ".mov, .m4v or .mp4",
          "Export again as .mp4 or .mov.", Basis::appleSpec, std::nullopt}},
        {"500 MB exactly", [](MediaReport& m) { m.fileSize = 500'000'000; },
         {"file-size", "File size", Status::pass, "500 MB", "up to 500 MB", "Shorten the clip or lower the bit rate.",
          Basis::appleSpec, std::nullopt}},
        {"one byte over", [](MediaReport& m) { m.fileSize = 500'000'001; },
         {"file-size", "File size", Status::fail, "500 MB", "up to 500 MB", "Shorten the clip or lower the bit rate.",
          Basis::appleSpec, std::nullopt}},
        {"15 s", [](MediaReport& m) { m.duration = 15; },
         {"duration", "Duration", Status::pass, "15.00 s", "15\u201330 s", "Trim to 30 seconds or less.",
          Basis::tested, std::nullopt}},
        {"30 s", [](MediaReport& m) { m.duration = 30; },
         {"duration", "Duration", Status::pass, "30.00 s", "15\u201330 s", "Trim to 30 seconds or less.",
          Basis::tested, std::nullopt}},
        {"30.01 s", [](MediaReport& m) { m.duration = 30.01; },
         {"duration", "Duration", Status::fail, "30.01 s", "15\u201330 s", "Trim to 30 seconds or less.",
          Basis::tested, "Video duration is invalid."}},
        {"14.99 s", [](MediaReport& m) { m.duration = 14.99; },
         {"duration", "Duration", Status::fail, "14.99 s", "15\u201330 s", "Record a longer take, or pad the end.",
          Basis::tested, M1}},
        {"HEVC", [&](MediaReport& m) { video(m).codec = "hvc1"; video(m).codecName = "HEVC"; },
         {"codec", "Video codec", Status::fail, "HEVC", "H.264, or ProRes 422 HQ in .mov",
          "Export converts it to H.264.", Basis::appleSpec, std::nullopt}},
        {"ProRes in .mov",
         [&](MediaReport& m) { m.fileExtension = "mov"; video(m).codec = "apch"; video(m).codecName = "ProRes 422 HQ"; },
         {"codec", "Video codec", Status::pass, "ProRes 422 HQ", "H.264, or ProRes 422 HQ in .mov",
          "ProRes needs a .mov file.", Basis::appleSpec, std::nullopt}},
        {"ProRes in .mp4", [&](MediaReport& m) { video(m).codec = "apch"; video(m).codecName = "ProRes 422 HQ"; },
         {"codec", "Video codec", Status::fail, "ProRes 422 HQ", "H.264, or ProRes 422 HQ in .mov",
          "ProRes needs a .mov file.", Basis::appleSpec, std::nullopt}},
        {"raw portrait screen", [&](MediaReport& m) { video(m).displaySize = {1179, 2556}; },
         {"resolution", "Resolution", Status::fail, "1179\u00D72556", "an accepted size, e.g. 886\u00D71920 for iPhone",
          "Export to iPhone (886\u00D71920).", Basis::tested, "File dimensions are invalid."}},
        {"raw landscape screen", [&](MediaReport& m) { video(m).displaySize = {2556, 1179}; },
         {"resolution", "Resolution", Status::fail, "2556\u00D71179", "an accepted size, e.g. 1920\u00D7886 for iPhone",
          "Export to iPhone (1920\u00D7886).", Basis::tested, "File dimensions are invalid."}},
        {"a size two targets accept", [&](MediaReport& m) { video(m).displaySize = {1920, 1080}; },
         {"resolution", "Resolution", Status::pass, "1920\u00D71080", "iPhone 5.5\" (5.5\", 4\"); Mac (Mac)",
          std::nullopt, Basis::appleSpec, std::nullopt}},
        {"nominal 30.004", [&](MediaReport& m) { video(m).nominalFrameRate = 30.004; },
         {"frame-rate", "Frame rate", Status::pass, "30 fps", "up to 30 fps", fpsFix, Basis::tested, std::nullopt}},
        {"constant 60 fps", [&](MediaReport& m) { video(m).nominalFrameRate = 60; video(m).peakFrameRate = 60; },
         {"frame-rate", "Frame rate", Status::fail, "60 fps", "up to 30 fps", fpsFix, Basis::tested, M1}},
        {"peak above 30", [&](MediaReport& m) { video(m).peakFrameRate = 31; },
         {"frame-rate", "Frame rate", Status::fail, "30 fps", "up to 30 fps", fpsFix, Basis::tested, M1}},
        {"nominal not a number", [&](MediaReport& m) { video(m).nominalFrameRate = std::nan(""); },
         {"frame-rate", "Frame rate", Status::fail, "unreadable", "up to 30 fps",
          "The video track's frame rate can't be read.", Basis::tested, M1}},
        {"not measurable (media timescale 0)", [&](MediaReport& m) { video(m).nominalFrameRate = 0; video(m).peakFrameRate = 0; },
         {"frame-rate", "Frame rate", Status::fail, "unreadable", "up to 30 fps",
          "The video track's frame rate can't be read.", Basis::tested, M1}},
        {"below 1 fps, even when variable", [&](MediaReport& m) { video(m).nominalFrameRate = 0.5; video(m).isVariableFrameRate = true; },
         {"frame-rate", "Frame rate", Status::fail, "0.50 fps", "up to 30 fps",
          "The video track runs at 0.50 fps, below 1 fps.", Basis::tested, M1}},
        {"1 fps", [&](MediaReport& m) { video(m).nominalFrameRate = 1; video(m).peakFrameRate = 1; },
         {"frame-rate", "Frame rate", Status::pass, "1 fps", "up to 30 fps", fpsFix, Basis::tested, std::nullopt}},
        {"variable", [&](MediaReport& m) { video(m).isVariableFrameRate = true; video(m).peakFrameRate = 24; },
         {"frame-rate", "Frame rate", Status::fail, "variable, peak 24 fps", "constant, up to 30 fps",
          "Simulator recordings are variable. Export makes it a constant 30 fps.", Basis::tested, M1}},
        {"High 4.1", [&](MediaReport& m) { video(m).h264 = H264ProfileLevel{100, 41}; },
         {"h264-profile", "H.264 profile", Status::warn, "High 4.1", profileExpected,
          "Apple's spec says 4.0, but a High 5.0 test upload went through. Export encodes 4.0.", Basis::tested,
          std::nullopt}},
        {"Main 3.1", [&](MediaReport& m) { video(m).h264 = H264ProfileLevel{77, 31}; },
         {"h264-profile", "H.264 profile", Status::pass, "Main 3.1", profileExpected, std::nullopt, Basis::appleSpec,
          std::nullopt}},
        {"High 4:4:4", [&](MediaReport& m) { video(m).h264 = H264ProfileLevel{244, 40}; },
         {"h264-profile", "H.264 profile", Status::fail, "High 4:4:4 4.0", profileExpected, "Export encodes High 4.0.",
          Basis::appleSpec, std::nullopt}},
        {"avc3 without profile", [&](MediaReport& m) { video(m).codec = "avc3"; video(m).h264.reset(); },
         {"h264-profile", "H.264 profile", Status::warn, "unknown", profileExpected,
          "Couldn't read the profile. Export again to be sure.", Basis::appleSpec, std::nullopt}},
        {"interlaced", [&](MediaReport& m) { video(m).isInterlaced = true; },
         {"scan", "Progressive scan", Status::fail, "interlaced", "progressive", "Export writes progressive frames.",
          Basis::appleSpec, std::nullopt}},
        {"1.6 Mbps", [&](MediaReport& m) { video(m).bitRate = 1'600'000; },
         {"bit-rate", "Video bit rate", Status::note, "1.6 Mbps", "target 10\u201312 Mbps",
          "Apple lists this as a target, not a limit: a 1.6 Mbps preview uploaded and processed fine. Mostly still "
          "screens encode below it.",
          Basis::tested, std::nullopt}},
        {"12.5 Mbps", [&](MediaReport& m) { video(m).bitRate = 12'500'000; },
         {"bit-rate", "Video bit rate", Status::warn, "12.5 Mbps", "target 10\u201312 Mbps", "Export at 11 Mbps.",
          Basis::appleSpec, std::nullopt}},
        {"bit rate not a number", [&](MediaReport& m) { video(m).bitRate = std::nan(""); },
         {"bit-rate", "Video bit rate", Status::warn, "nan kbps", "target 10\u201312 Mbps", "Export at 11 Mbps.",
          Basis::appleSpec, std::nullopt}},
        {"mono 44.1 kHz", [](MediaReport& m) { m.audio[0].channels = 1; },
         {"audio-format", "Audio format", Status::fail, "AAC, mono, 44.1 kHz", "AAC, stereo, 44.1 or 48 kHz",
          "Export converts audio to stereo AAC at 44.1 kHz.", Basis::tested, M1}},
        {"stereo 32 kHz", [](MediaReport& m) { m.audio[0].sampleRate = 32000; },
         {"audio-format", "Audio format", Status::fail, "AAC, stereo, 32 kHz", "AAC, stereo, 44.1 or 48 kHz",
          "Export converts audio to stereo AAC at 44.1 kHz.", Basis::appleSpec, std::nullopt}},
        {"stereo 48 kHz", [](MediaReport& m) { m.audio[0].sampleRate = 48000; },
         {"audio-format", "Audio format", Status::pass, "AAC, stereo, 48 kHz", "AAC, stereo, 44.1 or 48 kHz",
          "Export converts audio to stereo AAC at 44.1 kHz.", Basis::appleSpec, std::nullopt}},
        {"HE-AAC", [](MediaReport& m) { m.audio[0].codec = "aach"; m.audio[0].codecName = "HE-AAC"; },
         {"audio-format", "Audio format", Status::fail, "HE-AAC, stereo, 44.1 kHz", "AAC, stereo, 44.1 or 48 kHz",
          "Export converts audio to stereo AAC at 44.1 kHz.", Basis::appleSpec, std::nullopt}},
        {"192 kbps", [](MediaReport& m) { m.audio[0].bitRate = 192'000; },
         {"audio-bit-rate", "Audio bit rate", Status::note, "192 kbps", "256 kbps", "Export encodes 256 kbps.",
          Basis::appleSpec, std::nullopt}},
        {"288 kbps", [](MediaReport& m) { m.audio[0].bitRate = 288'000; },
         {"audio-bit-rate", "Audio bit rate", Status::pass, "288 kbps", "256 kbps", std::nullopt, Basis::appleSpec,
          std::nullopt}},
    };
    for (const auto& c : cases) {
        // Built anew in each round, so that no change carries over from the case before.
        MediaReport m = ready();
        c.change(m);
        PreflightReport r = Preflight::run(m);
        const CheckResult* found = resultWithId(r, c.expected.id);
        // Fatal, because the next line dereferences the pointer. It ends the whole test, so later
        // cases don't run once a row is missing.
        ASSERT_NE(found, nullptr) << c.name;
        // Compares all fields, so a change of wording in a fix or expected text needs a change in
        // the table too.
        EXPECT_EQ(*found, c.expected) << c.name;
        // Only a failure blocks: reports whose worst row is a warning, such as High 4.1, or a
        // note, such as 1.6 Mbps, still pass.
        EXPECT_EQ(r.passed(), c.expected.status != Status::fail) << c.name;
        // Holds only while no other row ranks worse than the changed one. A new case that upsets a
        // second row more severely would fail here, even with its own row correct.
        EXPECT_EQ(r.worst(), c.expected.status) << c.name;
    }
}

// The full set is eleven rows. A second video track and a second audio track each add one, while a
// missing track or another codec takes rows away.
TEST(Preflight, RowsThatComeAndGo) {
    // No video: four rows, nothing matched.
    MediaReport m = ready();
    // The track details and the track count are separate fields, so both are changed to describe a
    // movie without video.
    m.video.reset();
    m.videoTrackCount = 0;
    PreflightReport r = Preflight::run(m);
    // The audio rows are gone too, although the report still has its audio track: without video
    // the list stops at the video-track row.
    EXPECT_EQ(ids(r), (std::vector<std::string>{"container", "file-size", "duration", "video-track"}));
    EXPECT_EQ(r.results.back(), (CheckResult{"video-track", "Video track", Status::fail, "none", "one video track",
                                             std::nullopt, Basis::appleSpec, std::nullopt}));
    // With no video there is no frame size to match against a target.
    EXPECT_TRUE(r.matchedTargets.empty());
    EXPECT_FALSE(r.passed());

    // Two video tracks and two audio tracks: the most rows there are.
    m = ready();
    // Only the count changes; the details still describe one passing track, so the other video
    // rows stay as they were.
    m.videoTrackCount = 2;
    // Mono at 8 kHz would fail the format row if it were judged, which makes the pass below proof
    // that only the first track counts.
    m.audio.push_back({"lpcm", "PCM", 1, 8000, 128'000});
    r = Preflight::run(m);
    // Eleven rows plus video-track and audio-track.
    EXPECT_EQ(r.results.size(), 13u);
    EXPECT_EQ(*resultWithId(r, "video-track"),
              (CheckResult{"video-track", "Video track", Status::fail, "2 tracks", "one video track",
                           "Export again; the export writes a single track.", Basis::appleSpec, std::nullopt}));
    EXPECT_EQ(*resultWithId(r, "audio-track"), (CheckResult{"audio-track", "Audio track", Status::warn, "2 tracks", "one track",
                                                   "Export mixes them into one stereo track.", Basis::reported,
                                                   std::nullopt}));
    EXPECT_EQ(resultWithId(r, "audio-format")->status, Status::pass) << "of the first track only";
    // The extra audio track is the one warning and the extra video track the one failure, so the
    // two kinds are counted separately.
    EXPECT_EQ(r.warnings().size(), 1u);
    EXPECT_EQ(r.failures().size(), 1u);

    // No audio: the list ends with the audio-track row.
    m = ready();
    // A single audio-track row takes the place of the format and bit-rate rows. Here it is a
    // failure, while two tracks bring only a warning.
    m.audio.clear();
    r = Preflight::run(m);
    EXPECT_EQ(r.results.back(),
              (CheckResult{"audio-track", "Audio track", Status::fail, "none", "stereo AAC",
                           "App Store Connect fails previews with no audio track. Export adds a silent stereo one.",
                           Basis::tested, M1}));

    // HEVC has neither a profile nor a bit-rate row: the fewest rows a movie gets.
    m = ready();
    // The H.264 profile and the bit rate are still set in the report, so it is the codec that
    // decides whether their rows appear.
    m.video->codec = "hvc1";
    m.audio.clear();
    r = Preflight::run(m);
    // Eleven, less the two H.264 rows and the two audio rows, plus audio-track, makes eight.
    EXPECT_EQ(ids(r), (std::vector<std::string>{"container", "file-size", "duration", "codec", "resolution",
                                                "frame-rate", "scan", "audio-track"}));

    // Only notes: passed, worst is note.
    m = ready();
    // Below the 10 Mbps target, so the row is a note, which neither fails the report nor shows up
    // among the warnings.
    m.video->bitRate = 2'000'000;
    r = Preflight::run(m);
    EXPECT_TRUE(r.passed());
    EXPECT_EQ(r.worst(), Status::note);
    EXPECT_TRUE(r.warnings().empty());
    // A default-constructed report counts as passed, with pass as its worst status, so passed()
    // alone doesn't show that a movie was examined.
    EXPECT_TRUE(PreflightReport{}.passed());
    EXPECT_EQ(PreflightReport{}.worst(), Status::pass);
}

// Optional texts that are absent have no key at all, rather than a null. Reading is strict: an
// unknown status or basis, or a missing required key, throws DecodeError.
TEST(Preflight, JsonFormLeavesOutAbsentTextsAndReadsBack) {
    MediaReport m = ready();
    // Under 15 s, so the duration row fails and the JSON has one row with appleSays filled in.
    m.duration = 12;
    PreflightReport r = Preflight::run(m);
    nlohmann::json j = r;
    EXPECT_EQ(j["matchedTargets"], nlohmann::json::array({"iphone"}));
    // The last row is the audio bit rate, which passes and has neither a fix nor an appleSays
    // text.
    const auto& audioBitRate = j["results"].back();
    EXPECT_FALSE(audioBitRate.contains("fix"));
    EXPECT_FALSE(audioBitRate.contains("appleSays"));
    // Index 2 is the duration, after container and file size.
    EXPECT_EQ(j["results"][2]["status"], "fail");
    EXPECT_EQ(j["results"][2]["basis"], "tested");
    EXPECT_EQ(j["results"][2]["appleSays"], M1);
    EXPECT_EQ(j["media"]["url"], "file:///tmp/Preview.mp4");
    // Compares the whole report, media included, so a field lost on the way out or back shows up
    // here.
    EXPECT_EQ(j.get<PreflightReport>(), r);

    // A copy, restored from j before each edit, so that every throw below has exactly one cause.
    auto broken = j;
    broken["results"][0]["status"] = "error";
    EXPECT_THROW(broken.get<PreflightReport>(), JsonCoding::DecodeError);
    broken = j;
    broken["results"][0]["basis"] = "guess";
    EXPECT_THROW(broken.get<PreflightReport>(), JsonCoding::DecodeError);
    broken = j;
    // Required in every row, unlike fix and appleSays, which may be left out.
    broken["results"][0].erase("expected");
    EXPECT_THROW(broken.get<PreflightReport>(), JsonCoding::DecodeError);
}

// Goes through Preflight::check, which starts from a file rather than a report built by hand.
TEST(Preflight, ChecksARealFile) {
    PreflightReport r = Preflight::check(compliantMovie());
    // Prints the whole report as indented JSON on failure, since the bare result wouldn't say
    // which row went wrong.
    EXPECT_TRUE(r.passed()) << nlohmann::json(r).dump(1);
    EXPECT_EQ(r.matchedTargets, std::vector<std::string>{"iphone"});
    // The .mov name doesn't help a text file: it has to throw instead of returning a report with
    // failed rows.
    EXPECT_THROW(Preflight::check(textFile("readme.mov", "not a movie")), InspectionError);
}
