/*
 * Covers the export command from its words to the finished file. The first tests call parseClips,
 * exportOptions, audioLine and summaryLines directly, with hand-made words and plans, so they need
 * no video. The later ones run the tool on a small recording and check the refusals, the printed
 * summary and the files in the folder. Together they fix the order of the work: options are judged
 * first, then the files, then the plan is printed, and only then is a preview written and, for the
 * App Store layout, checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "Reelcore/platform/TextUtil.h"
#include "reelcut/Arguments.h"
#include "reelcut/Commands.h"
#include "reelcut/ExportCommand.h"
#include "reelcut/RunReelcut.h"
#include "support/MovieFixtures.h"
#include "support/TestFiles.h"

using namespace reelcore;
using namespace reelcut;
namespace fx = reelcore::testing;
namespace fs = std::filesystem;

namespace {

// 1 s of 180×320 with sound: padded to a 15 s preview.
fs::path takeWithSound() {
    fx::MovieSpec spec = fx::smallSpec("take-with-sound.mp4");
    spec.width = 180;
    spec.height = 320;
    spec.duration = 1;
    return fx::movie(spec);
}

// Parses with the vocabulary of the real export command, which tells options with a value from
// those without. The verb itself is not part of the list.
Arguments words(std::vector<std::string> list) { return Arguments(list, commandNamed("export")->vocabulary); }

}  // namespace

TEST(ExportCommand, ClipsAreFromToPairs) {
    // Two pairs stay two ranges in seconds. Spaces and tabs around the numbers and the commas
    // don't matter, and empty pieces between commas are skipped.
    EXPECT_EQ(parseClips("23-46.5,55-61"), (std::vector<ClipRange>{{23, 46.5}, {55, 61}}));
    EXPECT_EQ(parseClips(" 23 - 46.5, \t55-61 "), (std::vector<ClipRange>{{23, 46.5}, {55, 61}}));
    EXPECT_EQ(parseClips("30-40,,2-5,"), (std::vector<ClipRange>{{30, 40}, {2, 5}}));  // order kept
    EXPECT_TRUE(parseClips("").empty());
    EXPECT_TRUE(parseClips(",").empty());

    // The end must lie after the start, so "10-10" is refused as well as "12-5". Each piece
    // follows a good "1-2": one bad piece fails the whole list, and the message quotes only that
    // piece, with its leading space if it has one.
    for (const char* piece : {"10-10", "12-5", "7", "1-2-3", "-5", "a-b", " 4-x", "inf-5"}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(testsupport::messageOf<CLIError>([&] { parseClips(std::string("1-2,") + piece); }),
                  std::string("--clips expects from-to pairs in seconds, like 23-46.5,55-61; got \"") + piece + "\"");
    }
}

TEST(ExportCommand, OptionsBecomeExportOptions) {
    // The target's id is matched without regard to case. "-3" is taken as the value of
    // --music-start although it begins with a dash, and then becomes 0.
    const ExportOptions options =
        exportOptions(words({"take.mov", "--target", "IPHONE-4.7", "--orientation", "landscape", "--fit", "fit",
                             "--clips", "1-3", "--pad", "--social", "--music", "/m/song.m4a", "--music-start", "-3",
                             "--music-volume", "0.25", "--mute", "--clean-status-bar"}));
    EXPECT_EQ(options.target, PreviewTarget::iPhone47);
    EXPECT_EQ(options.orientation, Orientation::landscape);
    EXPECT_EQ(options.fit, FitMode::fit);
    EXPECT_EQ(options.clips, (std::vector<ClipRange>{{1, 3}}));
    EXPECT_TRUE(options.padShortClips);
    EXPECT_EQ(options.layout, OutputLayout::social("Made with Reelsmith"));
    ASSERT_TRUE(options.music);
    EXPECT_EQ(*options.music, MusicTrack("/m/song.m4a", 0, 0.25, 0.5, 1.5));  // the start is clamped
    EXPECT_TRUE(options.muteRecording);
    EXPECT_TRUE(options.cleanStatusBar);

    // Without --target the option stays empty rather than getting a default at this stage.
    const ExportOptions plain = exportOptions(words({"take.mov", "--start", "2", "--duration", "20"}));
    EXPECT_EQ(plain.start, 2);
    EXPECT_EQ(plain.duration, 20);
    EXPECT_FALSE(plain.target);
    EXPECT_EQ(plain.layout, OutputLayout::appStore());
    EXPECT_EQ(plain.encoding, EncodingSettings::appStore);
    // An empty --clips is no error and gives the same empty list as leaving it out.
    EXPECT_EQ(exportOptions(words({"take.mov", "--clips", ""})).clips, std::vector<ClipRange>());
}

TEST(ExportCommand, OptionErrorsComeFirstAndInOrder) {
    // Many cases hold more than one mistake, and the message shows which is found first: the
    // absent recording before the target, the target before the fit, the fit before the start.
    // missing.mov doesn't exist either, yet no message mentions it, so the options are judged
    // before the file is opened. "--start 0" still conflicts with --clips: what counts is that the
    // option was given, not its value.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--target", "nope"}, "export needs a recording"},
        {{"missing.mov", "--target", "nope", "--fit", "x"}, "Unknown target \"nope\". Run `reelcut targets`."},
        {{"missing.mov", "--orientation", "Portrait"}, "--orientation is portrait or landscape"},
        {{"missing.mov", "--fit", "stretch", "--start", "x"}, "--fit is fill or fit"},
        {{"missing.mov", "--start", "soon", "--clips", "1-2"}, "--start expects seconds, got \"soon\""},
        {{"missing.mov", "--start", "0", "--clips", "1-20"},
         "--clips replaces --start and --duration; use one or the other"},
        {{"missing.mov", "--clips", "5-1"}, "--clips expects from-to pairs in seconds, like 23-46.5,55-61; got \"5-1\""},
        {{"missing.mov", "--music", "s.m4a", "--music-volume", "1.5"}, "--music-volume is between 0 and 1"},
        {{"missing.mov", "--music", "s.m4a", "--music-volume", "loud"}, "--music-volume expects seconds, got \"loud\""},
        {{"missing.mov", "--music-start", "3"}, "--music-start and --music-volume need --music <song>"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"export"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = runReelcut(args);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_EQ(r.out, "") << c.message;
        EXPECT_EQ(r.err, "error: " + c.message + "\n");
    }
}

TEST(ExportCommand, DescribesTheSound) {
    // One plan is changed step by step, so the order of these lines matters. A recording that has
    // sound but doesn't keep it is called muted, which is different from having none.
    ExportPlan plan;
    plan.hasSourceAudio = false;
    EXPECT_EQ(audioLine(plan, std::nullopt), "none in the recording \u2192 silent stereo AAC track");
    plan.hasSourceAudio = true;
    EXPECT_EQ(audioLine(plan, std::nullopt), "recording muted \u2192 silent stereo AAC track");
    plan.keepsSourceAudio = true;
    EXPECT_EQ(audioLine(plan, std::nullopt), "recording's sound \u2192 stereo AAC 256 kbps");
    // 75.5 s is shown as 1:15.50, and only the file name of the song appears, not its folder.
    const MusicTrack song("/music/Song One.m4a", 75.5, 1, 0.5, 1.5);
    EXPECT_EQ(audioLine(plan, song), "recording's sound + Song One.m4a from 1:15.50 \u2192 stereo AAC 256 kbps");
    // The recording still has sound here, but with a song in its place the line names the song
    // alone and doesn't say that the recording is muted.
    plan.keepsSourceAudio = false;
    EXPECT_EQ(audioLine(plan, song), "Song One.m4a from 1:15.50 \u2192 stereo AAC 256 kbps");
}

TEST(ExportCommand, SummaryShowsThePlan) {
    // The numbers fit together: the clips last 6 s and 6.5 s, and 2.5 s of held frame bring them
    // to 15 s. The crop of 0.0354 is shown as 3.5%.
    ExportPlan plan;
    plan.target = PreviewTarget::iPhone47;
    plan.sourceSize = PixelSize(1206, 2622);
    plan.outputSize = PixelSize(750, 1334);
    plan.clips = {{2, 8}, {20, 26.5}};
    plan.duration = 15;
    plan.paddedSeconds = 2.5;
    plan.cropFraction = 0.0354;
    plan.fit = FitMode::fit;
    EXPECT_EQ(summaryLines("take.mov", "out.mp4", plan, std::nullopt, false),
              (std::vector<std::string>{
                  "take.mov \u2192 out.mp4",
                  "  1206\u00D72622 \u2192 750\u00D71334 \u00B7 iPhone 4.7\" (4.7\")",
                  "  0:02.00\u20130:08.00 + 0:20.00\u20130:26.50 \u00B7 15.00 s at 30 fps \u00B7 last frame held 2.50 s",
                  "  3.5% of the frame left black to fit",
                  "  Audio: none in the recording \u2192 silent stereo AAC track",
              }));
    // The 15.00 s below stay although the clips now add up to only 12.5 s, so the line prints the
    // plan's duration and doesn't work it out from the clips. A crop of 0.001, a tenth of a
    // percent, is too small to be mentioned.
    plan.paddedSeconds = 0;
    plan.cropFraction = 0.001;
    const auto lines = summaryLines("take.mov", "out.mp4", plan, std::nullopt, true);
    ASSERT_EQ(lines.size(), 4u);  // no crop line
    EXPECT_EQ(lines[0], "\x1b[1mtake.mov\x1b[0m \u2192 \x1b[1mout.mp4\x1b[0m");
    EXPECT_EQ(lines[2], "  0:02.00\u20130:08.00 + 0:20.00\u20130:26.50 \u00B7 15.00 s at 30 fps");
    // The same fraction is worded by fit mode: black bars for fit, trimmed picture for fill.
    plan.fit = FitMode::fill;
    plan.cropFraction = 0.25;
    EXPECT_EQ(summaryLines("a", "b", plan, std::nullopt, false)[3], "  25.0% of the recording trimmed to fill the frame");
}

// Every file is looked at before the plan is printed: on the error path standard output stays
// empty, and no file is written or replaced.
TEST(ExportCommand, RefusesFilesItCannotUseBeforePrintingThePlan) {
    const fs::path dir = testsupport::freshFolder("export-command", "refuses");
    const fs::path take = dir / "take.mp4";
    // Works on a copy, because one case names the recording itself as the output and the shared
    // fixture must not be at risk.
    fs::copy_file(takeWithSound(), take);
    const auto size = fs::file_size(take);
    std::ofstream(dir / "x.mkv") << "keep me";
    std::ofstream(dir / "notes.txt") << "no sound in here";
    fs::create_directory(dir / "folder.mp4");

    struct Case {
        std::vector<std::string> words;
        std::string err;
    };
    // The last two cases tell a song that isn't there from one that exists but holds no sound.
    const Case cases[] = {
        {{"-o", (dir / "x.mkv").string()}, "error: Can't write .mkv. Use .mp4, .mov or .m4v.\n"},
        {{"-o", take.string()},
         "error: Couldn't write the preview: the output is the recording itself; choose another file\n"},
        {{"-o", (dir / "folder.mp4").string()}, "error: Couldn't write the preview: folder.mp4 is a folder\n"},
        {{"--music", (dir / "nosuch.m4a").string()}, "error: Couldn't read nosuch.m4a: no such file or directory.\n"},
        {{"--music", (dir / "notes.txt").string()}, "error: notes.txt has no sound to use as music.\n"},
    };
    for (const auto& c : cases) {
        // These words are valid by themselves: --pad makes the 1 s take long enough. The error can
        // therefore only come from the words added by the case.
        std::vector<std::string> args{"export", take.string(), "--pad", "--target", "iphone-4.7"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        SCOPED_TRACE(::testing::PrintToString(args));
        auto r = runReelcut(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(testsupport::readFile(dir / "x.mkv"), "keep me");
    EXPECT_EQ(fs::file_size(take), size);
    // Listing the folder catches a partly written or temporary file left behind. Directory order
    // isn't specified, so the names are sorted before they are compared.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder.mp4", "notes.txt", "take.mp4", "x.mkv"}));
}

TEST(ExportCommandEndToEnd, ExportsNextToTheRecordingAndChecksTheFile) {
    const fs::path dir = testsupport::freshFolder("export-command", "app-store");
    const fs::path take = dir / "take.mp4";
    // The output goes next to the recording when -o is missing, so the take is copied into the
    // test's own folder first.
    fs::copy_file(takeWithSound(), take);

    auto r = runReelcut({"export", take.string(), "--pad", "--target", "iphone-4.7"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // The default name is the recording's name, a dash and the target's id.
    EXPECT_TRUE(fs::exists(dir / "take-iphone-4.7.mp4"));
    const auto lines = testsupport::lines(r.out);
    // Stops here if the output is short, since the lines below are read by index.
    ASSERT_GT(lines.size(), 10u) << r.out;
    EXPECT_EQ(lines[0], "take.mp4 \u2192 take-iphone-4.7.mp4");
    EXPECT_EQ(lines[1], "  180\u00D7320 \u2192 750\u00D71334 \u00B7 iPhone 4.7\" (4.7\")");
    // The take lasts 1 s and the preview 15 s, so the last frame is held for 14 s.
    EXPECT_EQ(lines[2], "  0:00.00\u20130:01.00 \u00B7 15.00 s at 30 fps \u00B7 last frame held 14.00 s");
    // There is no crop line before this one: 180×320 and 750×1334 differ by only about 0.05% in
    // shape.
    EXPECT_EQ(lines[3], "  Audio: recording's sound \u2192 stereo AAC 256 kbps");
    // The time taken varies from run to run, so only the words around it are compared.
    EXPECT_TRUE(lines[4].starts_with("  Exported in ") && lines[4].ends_with(" s")) << lines[4];
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "take-iphone-4.7.mp4");  // the check's report
    EXPECT_EQ(lines.back(), "Ready to upload \u00B7 iPhone 4.7\"");
    EXPECT_EQ(r.err, "");  // no progress bar without a terminal
}

TEST(ExportCommandEndToEnd, SocialVersionIsNotChecked) {
    const fs::path dir = testsupport::freshFolder("export-command", "social");
    // -o is needed here because the fixture is used in place; the default would put the result
    // beside it.
    auto r = runReelcut({"export", takeWithSound().string(), "--pad", "--social", "--mute", "-o",
                         (dir / "social.mov").string()});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const auto lines = testsupport::lines(r.out);
    // Four summary lines, the time taken, an empty line and the closing sentence. No report
    // follows, and 180×320 has exactly the 9:16 shape of the output, so there is no crop line
    // either.
    ASSERT_EQ(lines.size(), 7u) << r.out;
    EXPECT_EQ(lines[1], "  180\u00D7320 \u2192 1080\u00D71920 \u00B7 Social 9:16 ()");
    EXPECT_EQ(lines[3], "  Audio: recording muted \u2192 silent stereo AAC track");
    EXPECT_EQ(lines[6], "Social version written. It's for feeds, not App Store Connect, so it isn't checked.");
    EXPECT_TRUE(fs::exists(dir / "social.mov"));
}
