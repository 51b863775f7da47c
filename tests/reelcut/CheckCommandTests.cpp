/*
 * Drives the check command through runReelcut and judges the exit code, standard output and
 * standard error that come back. Exit code 0 goes with a movie that is ready, 1 with a movie that
 * has problems, and 2 with input that can't be checked. Movies are built from fixture specs, and
 * two small helpers pick the result rows out of the printed text and search them. The last test
 * passes one file on to init and to the decoder, so that all three must agree on its picture size.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <nlohmann/json.hpp>
#include <regex>

#include "Reelcore/platform/Files.h"
#include "Reelcore/platform/Process.h"
#include "Reelcore/platform/TextUtil.h"
#include "Reelcore/platform/VideoDecoder.h"
#include "reelcut/RunReelcut.h"
#include "support/MovieFixtures.h"
#include "support/TestFiles.h"

namespace fx = reelcore::testing;

namespace {

// The result lines: two spaces, a mark, a space.
std::vector<std::string> resultLines(const std::string& out) {
    // The marks are alternatives in a group, not a bracket set: the non-ASCII ones take several
    // bytes in UTF-8, and a set in a char regex would match just one byte. Hint lines, indented by
    // six spaces, don't match.
    static const std::regex resultLine("^  (✓|·|!|✗) .*");
    std::vector<std::string> rows;
    for (const auto& line : testsupport::lines(out))
        if (std::regex_match(line, resultLine)) rows.push_back(line);
    return rows;
}

// Looks for the part inside single lines, so a part that spans two lines is not found.
bool contains(const std::vector<std::string>& lines, const std::string& part) {
    for (const auto& line : lines)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

// Whether the `ffmpeg` program of this machine has an encoder of that name.
bool ffmpegCanEncode(const std::string& encoder) {
    // A static local, so ffmpeg runs on the first call and later calls search the same listing.
    static const std::string listing =
        reelcore::platform::Process::run({"ffmpeg", "-hide_banner", "-encoders"}).out;
    // A row is a space, six flag characters, a space and the name. The space after the name stops
    // libx264 from matching the row of libx264rgb. The name goes into the pattern unescaped, so it
    // must hold no regex characters.
    return std::regex_search(listing, std::regex("\\n [A-Z.]{6} " + encoder + " "));
}

}  // namespace

TEST(CheckCommand, ACompliantMoviePassesWithExitCode0) {
    auto r = runReelcut({"check", fx::compliantMovie().string()});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    auto lines = testsupport::lines(r.out);
    // Stops the test here if the output is short, since the size minus 2 below would wrap around
    // on an empty list.
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines.front(), "compliant.mp4");
    EXPECT_EQ(lines[lines.size() - 2], "");
    // Accepts both "Ready to upload · iPhone" and "Ready to upload with 2 warnings · iPhone".
    EXPECT_TRUE(std::regex_match(lines.back(), std::regex("Ready to upload( with \\d+ warnings?)? · iPhone")))
        << lines.back();
    EXPECT_TRUE(contains(lines, "  ✓ Resolution"));
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);  // piped: no colour
    EXPECT_EQ(r.err, "");
}

TEST(CheckCommand, FailingMoviesListTheirProblemsWithExitCode1) {
    auto sixty = fx::smallSpec("sixty.mp4");
    sixty.fps = 60;
    auto twelve = fx::smallSpec("twelve.mp4");
    twelve.duration = 12;
    struct Case {
        fx::MovieSpec spec;
        std::vector<std::string> parts;
    };
    // The last case is the small spec unchanged, and its 320×240 is already refused. The other two
    // inherit that size, so each movie has more than one problem and only the listed parts are
    // looked for.
    const Case cases[] = {
        {sixty, {"60 fps  — expected up to 30 fps"}},
        {twelve,
         {"12.00 s  — expected 15–30 s", "      Record a longer take, or pad the end. (confirmed with a test upload, "
                                         "15 Nov 2026)"}},
        {fx::smallSpec("small.mp4"), {"320×240  — expected an accepted size, e.g. "}},
    };
    for (const auto& c : cases) {
        auto r = runReelcut({"check", fx::movie(c.spec).string()});
        EXPECT_EQ(r.exitCode, 1) << c.spec.name << r.err;
        auto lines = testsupport::lines(r.out);
        for (const auto& part : c.parts) EXPECT_TRUE(contains(lines, part)) << c.spec.name << ": " << part << "\n" << r.out;
        EXPECT_TRUE(std::regex_match(lines.back(), std::regex("\\d+ problems? App Store Connect will reject")))
            << lines.back();
    }
}

TEST(CheckCommand, AnAudioOnlyFileHasExactlyFourRows) {
    auto spec = fx::smallSpec("audio-only.mp4");
    spec.hasVideo = false;
    auto r = runReelcut({"check", fx::movie(spec).string()});
    EXPECT_EQ(r.exitCode, 1);
    auto rows = resultLines(r.out);
    // An assertion that ends the test, because rows[3] is read next.
    ASSERT_EQ(rows.size(), 4u) << r.out;
    EXPECT_EQ(rows[3], "  ✗ Video track  none  — expected one video track");
}

TEST(CheckCommand, JsonIsTheReportAloneAndTheExitCodeStillFollowsTheVerdict) {
    auto r = runReelcut({"check", "--json", fx::movie(fx::smallSpec("small.mp4")).string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.find("Ready"), std::string::npos);
    auto json = nlohmann::json::parse(r.out);  // nothing but the JSON on standard output
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(json["media"]["url"].get<std::string>().rfind("file:///", 0), 0u);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(json["media"]["video"]["displaySize"], (nlohmann::json{{"width", 320}, {"height", 240}}));
    EXPECT_TRUE(json["matchedTargets"].empty());
    ASSERT_TRUE(json["results"].is_array());
    EXPECT_EQ(json["results"][0]["id"], "container");
    // Searched in the raw text, because parsing turns "\/" back into "/".
    EXPECT_NE(r.out.find("\"file:\\/\\/\\/"), std::string::npos);  // slashes escaped as "\/"

    auto passing = runReelcut({"check", fx::compliantMovie().string(), "--json"});
    EXPECT_EQ(passing.exitCode, 0);
    EXPECT_EQ(nlohmann::json::parse(passing.out)["matchedTargets"], nlohmann::json::array({"iphone"}));
}

TEST(CheckCommand, UnreadableFilesAndMissingPathsAreErrorsWithExitCode2) {
    // A playlist under a movie's extension: the name alone must not get it accepted.
    auto text = fx::textFile("notes.mov", "#EXTM3U\nother.mov\n");
    struct Case {
        std::vector<std::string> args;
        std::string errStart;
    };
    // The first two cases pin the whole message up to its newline, the others only its beginning,
    // as the reason that follows may vary.
    const Case cases[] = {
        {{"check"}, "error: check needs a video file\n"},
        {{"check", "--json"}, "error: check needs a video file\n"},
        {{"check", text.string()}, "error: Can't read notes.mov: "},
        {{"check", text.string(), "--json"}, "error: Can't read notes.mov: "},
        {{"check", (fx::fixtureDir() / "no-such-file.mp4").string()}, "error: "},
    };
    for (const auto& c : cases) {
        auto r = runReelcut(c.args);
        EXPECT_EQ(r.exitCode, 2) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.err.rfind(c.errStart, 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(CheckCommand, ColoursOnATerminalUnlessNoColorIsSet) {
    // The arguments are one string here, so the path is quoted to stay one word if it has spaces.
    const std::string args = "check '" + fx::movie(fx::smallSpec("small.mp4")).string() + "'";
    // Removes the variable, so that a setting on the machine running the tests can't turn the
    // colours off.
    auto coloured = runReelcutOnTerminal(args, {"-u", "NO_COLOR"});
    EXPECT_EQ(coloured.exitCode, 1);
    // The name is in bold and then reset. The line ends in "\r\n" because a terminal puts a
    // carriage return before each newline.
    EXPECT_EQ(coloured.out.rfind("\x1b[1msmall.mp4\x1b[0m\r\n", 0), 0u) << coloured.out;
    EXPECT_NE(coloured.out.find("\x1b[31;1m"), std::string::npos);

    auto plain = runReelcutOnTerminal(args, {"NO_COLOR="});
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_EQ(plain.out.rfind("small.mp4\r\n", 0), 0u) << plain.out;
    EXPECT_EQ(plain.out.find('\x1b'), std::string::npos);
}

// MP4 and QuickTime leave the picture size of some codecs (MPEG-4 Part 2 among them) to the
// bitstream: the size is read there, so the check shows it and init picks the target of its shape,
// for every codec the reader takes that this machine's ffmpeg can make. A few frames of a phone's
// shape at a small size: the shape chooses the target.
TEST(CheckCommand, EveryCodecsPictureSizeReachesTheCheckInitAndTheDecoder) {
    struct Case {
        std::string codec;
        std::string encoder;
        std::string extension;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"H.264", "libx264", "mov", {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}},
        {"HEVC", "libx265", "mp4", {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=none"}},
        {"MPEG-4 Part 2", "mpeg4", "mp4", {"-c:v", "mpeg4", "-q:v", "6"}},
        {"ProRes", "prores_ks", "mov", {"-c:v", "prores_ks"}},
        {"Motion JPEG", "mjpeg", "mov", {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p"}},
        {"VP9", "libvpx-vp9", "mp4", {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8"}},
    };
    // Missing encoders are passed over below, so without this the test could succeed with no codec
    // tried.
    ASSERT_TRUE(ffmpegCanEncode("mpeg4"));  // FFmpeg's own: the codec this is about is always there
    const auto folder = testsupport::folderForTest("check");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        if (!ffmpegCanEncode(c.encoder)) {
            std::cout << "ffmpeg has no " << c.encoder << ": " << c.codec << " is not tried\n";
            // Goes on to the next codec; a GTEST_SKIP here would end the whole test.
            continue;
        }
        fx::MovieSpec spec;
        spec.name = "codec-" + c.encoder + "." + c.extension;
        // 296/640 is 0.4625 and 886/1920 is about 0.4615: nearly the same shape, but not an
        // accepted size. So check must fail while init still picks iPhone.
        spec.width = 296;
        spec.height = 640;
        spec.duration = 0.1;
        spec.audio = fx::FixtureAudio::none;
        spec.videoCodec = c.arguments;
        const auto take = folder / ("take-" + c.encoder + "." + c.extension);
        // Works on a copy because init writes its project beside the movie. The encoder in the
        // name keeps the copies apart, as copy_file throws if the target exists.
        std::filesystem::copy_file(fx::movie(spec), take);

        const auto checked = runReelcut({"check", take.string()});
        EXPECT_EQ(checked.exitCode, 1) << checked.err;
        const auto rows = resultLines(checked.out);
        EXPECT_TRUE(contains(rows, "  \u2717 Resolution        296\u00D7640  \u2014 expected an accepted size, e.g. "
                                   "886\u00D71920 for iPhone"))
            << checked.out;

        // The movie's extension is replaced, not kept: take-mpeg4.mp4 gives
        // take-mpeg4.preview.json.
        const auto project = folder / ("take-" + c.encoder + ".preview.json");
        const auto init = runReelcut({"init", take.string()});
        EXPECT_EQ(init.exitCode, 0) << init.err;
        // The second line of output; at() throws if there is none, where [] would read past the
        // end.
        EXPECT_EQ(testsupport::lines(init.out).at(1),
                  "  " + take.filename().string() + " \u00B7 296\u00D7640 \u2192 iPhone");
        EXPECT_EQ(nlohmann::json::parse(reelcore::platform::files::readAll(project))["targets"],
                  nlohmann::json::array({"iphone"}));

        // Opens the movie without the command line, so a wrong size here points to the decoder,
        // not to the printed text.
        const auto decoder = reelcore::platform::VideoDecoder::open(take);
        EXPECT_EQ(decoder.width(), 296);
        EXPECT_EQ(decoder.height(), 640);
    }
}
