#include <gtest/gtest.h>

#include "reelcut/RunReelcut.h"

namespace {

const std::string usageText = R"(reelcut — App Store preview videos from Simulator recordings

USAGE
  reelcut record  [-o raw.mov] [--device <udid>|booted] [--seconds <n>] [--clean-status-bar]
  reelcut export  <recording> [-o preview.mp4] [--target <id>] [--start <s>]
                  [--duration <s>] [--clips <from-to,from-to…>] [--fit fill|fit]
                  [--orientation portrait|landscape] [--pad] [--social] [--clean-status-bar]
                  [--music <song>] [--music-start <s>] [--music-volume <0-1>] [--mute]
  reelcut check   <video> [--json]
  reelcut init    <recording> [-o project.json]     starter project with captions and taps
  reelcut render  <project.json> [--locale <code>] [--fastlane] [--json]
                  every language × size from one project (for CI)
  reelcut frame   <project.json> --at <s> [--locale <code>] [--target <id>] [--social] [-o frame.png]
  reelcut targets
  reelcut devices

TARGETS
  iphone      886×1920, 1920×886   (6.9", 6.5", 6.3", 6.1", 5.8", 5.4", iPhone Duo)
  iphone-5.5  1080×1920, 1920×1080   (5.5", 4")
  iphone-4.7  750×1334, 1334×750   (4.7")
  ipad-13     1200×1600, 1600×1200   (13", 12.9", 11", 10.5")
  ipad-9.7    900×1200, 1200×900   (9.7", 12.9" 2nd gen)
  mac         1920×1080   (Mac)

EXAMPLES
  reelcut record -o take1.mov            # Ctrl-C to stop
  reelcut export take1.mov --start 2     # picks the target from the recording's shape
  reelcut export phone.mp4 --clips 23-46.5,55-61
                                         # two stretches of a long take, back to back
  reelcut export take1.mov --music song.m4a --music-start 12
                                         # song from 0:12, fading in and out
  reelcut check take1-iphone.mp4
  reelcut init take1.mov                 # writes take1.preview.json; edit captions, add "strings"
  reelcut render take1.preview.json      # app-previews/en-US/take1-iphone.mp4 …
  reelcut render take1.preview.json --fastlane
                                         # app-previews/en-US/take1-IPHONE_61.mp4, then:
                                         # fastlane deliver --app_previews_path app-previews …

LANGUAGES
  Folders use App Store Connect's codes: "en" in a String Catalog becomes en-US,
  "de" de-DE, "pt" pt-BR. Set "storeLocales": { "en": "en-GB" } to change one.
)";

const std::string targetsTable = R"(iphone      886×1920, 1920×886    6.9", 6.5", 6.3", 6.1", 5.8", 5.4", iPhone Duo
iphone-5.5  1080×1920, 1920×1080  5.5", 4"
iphone-4.7  750×1334, 1334×750    4.7"
ipad-13     1200×1600, 1600×1200  13", 12.9", 11", 10.5"
ipad-9.7    900×1200, 1200×900    9.7", 12.9" 2nd gen
mac         1920×1080             Mac
)";

}  // namespace

TEST(ReelcutProcess, NoVerbOrAHelpVerbPrintsTheUsage) {
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"-h"}, {"--help"}, {"help"}, {"help", "--x"}}) {
        auto r = runReelcut(args);
        EXPECT_EQ(r.exitCode, 0) << ::testing::PrintToString(args);
        EXPECT_EQ(r.out, usageText) << ::testing::PrintToString(args);
        EXPECT_EQ(r.err, "");
    }
}

TEST(ReelcutProcess, TargetsPrintsTheTableAndIgnoresStrayWords) {
    for (const auto& args : std::vector<std::vector<std::string>>{{"targets"}, {"targets", "x", "--target", "mac"}}) {
        auto r = runReelcut(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, targetsTable);
        EXPECT_EQ(r.err, "");
    }
}

TEST(ReelcutProcess, ErrorsGoToStandardErrorWithExitCode2) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        // Options are parsed before the verb is looked at.
        {{"targets", "--seconds"}, "error: --seconds needs a value\n"},
        {{"nope", "-o"}, "error: --output needs a value\n"},
        {{"export", "--start"}, "error: --start needs a value\n"},
        {{"HELP"}, "error: Unknown command \"HELP\".\n\n" + usageText},
        {{"Check", "x.mp4"}, "error: Unknown command \"Check\".\n\n" + usageText},
    };
    for (const auto& c : cases) {
        auto r = runReelcut(c.args);
        EXPECT_EQ(r.exitCode, 2) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.err, c.err) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.out, "") << ::testing::PrintToString(c.args);
    }
}

TEST(ReelcutProcess, ErrorPrefixIsColouredOnlyOnATerminalWithoutNoColor) {
    auto coloured = runReelcutOnTerminal("frobnicate", {"-u", "NO_COLOR"});
    EXPECT_EQ(coloured.exitCode, 2);
    EXPECT_EQ(coloured.out.rfind("\x1b[31;1merror: \x1b[0mUnknown command \"frobnicate\".\r\n", 0), 0u)
        << coloured.out;

    // An empty NO_COLOR counts as set.
    auto plain = runReelcutOnTerminal("frobnicate", {"NO_COLOR="});
    EXPECT_EQ(plain.exitCode, 2);
    EXPECT_EQ(plain.out.rfind("error: Unknown command", 0), 0u) << plain.out;
    EXPECT_EQ(plain.out.find('\x1b'), std::string::npos);

    // Piped: no colour either.
    auto piped = runReelcut({"frobnicate"}, {"-u", "NO_COLOR"});
    EXPECT_EQ(piped.err.find('\x1b'), std::string::npos);
}
