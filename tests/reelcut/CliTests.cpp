/*
 * Runs the built reelcut tool as a separate process and checks its exit code, standard output and
 * standard error for help, the target table, unknown commands and unknown options. The full usage
 * text is kept here as the reference, and commandLines cuts the expected help of a single command
 * out of it, so both kinds of help are held to one wording. commandLine builds the words of a run,
 * and expectRun carries it out in a fresh folder and checks that nothing there changed. The last
 * test covers colour, which depends on a terminal and on NO_COLOR.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "reelcut/RunReelcut.h"
#include "support/MovieFixtures.h"
#include "support/TestFiles.h"

namespace {

// The literal ends at the first closing parenthesis directly followed by a quotation mark. The
// sizes in the text have these two the other way round, so they are harmless. commandLines also
// relies on the layout: two spaces before each synopsis, eighteen before a continuation, and an
// empty line before TARGETS.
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
    // An option after "help" is ignored, while a word that isn't a command is an error, as the
    // "exprot" case further down shows.
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"-h"}, {"--help"}, {"help"}, {"help", "--x"}}) {
        auto r = runReelcut(args);
        EXPECT_EQ(r.exitCode, 0) << ::testing::PrintToString(args);
        EXPECT_EQ(r.out, usageText) << ::testing::PrintToString(args);
        EXPECT_EQ(r.err, "");
    }
}

TEST(ReelcutProcess, TargetsPrintsTheTableAndIgnoresStrayWords) {
    for (const auto& args : std::vector<std::vector<std::string>>{{"targets"}, {"targets", "x", "y"}}) {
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
    // Command names are matched with their case, so "HELP" and "Check" are unknown. An unknown
    // command gets the whole usage text after its message, but a bad option of a known command
    // gets the message alone. render doesn't take -o, so it is reported as unknown rather than as
    // lacking its value.
    const Case cases[] = {
        {{"export", "--start"}, "error: --start needs a value\n"},
        {{"render", "p.json", "-o"}, "error: Unknown option -o for render.\n"},
        {{"HELP"}, "error: Unknown command \"HELP\".\n\n" + usageText},
        {{"Check", "x.mp4"}, "error: Unknown command \"Check\".\n\n" + usageText},
        // The verb is looked up first: a word after an unknown one means nothing yet.
        {{"nope", "-o"}, "error: Unknown command \"nope\".\n\n" + usageText},
        {{"help", "exprot"}, "error: Unknown command \"exprot\".\n\n" + usageText},
    };
    for (const auto& c : cases) {
        auto r = runReelcut(c.args);
        EXPECT_EQ(r.exitCode, 2) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.err, c.err) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.out, "") << ::testing::PrintToString(c.args);
    }
}

namespace {

// A command's lines of the usage text: its synopsis line and the lines that continue it.
std::string commandLines(const std::string& verb) {
    // The text is cut before TARGETS because the examples further down also start with "  reelcut
    // " and would be taken for synopsis lines.
    const std::string head = usageText.substr(0, usageText.find("\n\nTARGETS"));
    std::string lines;
    bool inside = false;
    size_t from = 0;
    while (from < head.size()) {
        // The last line has no newline after it, so find gives npos and min brings that back to
        // the end of the text. The next start is then past the end, which stops the loop.
        const size_t end = std::min(head.find('\n', from), head.size());
        const std::string line = head.substr(from, end - from);
        from = end + 1;
        // "  reelcut " is 10 characters long, so the verb starts at index 10. Comparing it
        // together with the space after it keeps a verb from matching a longer one that begins the
        // same way. targets and devices stand alone on their lines, without that space, and need
        // the comparison with the whole line.
        if (line.starts_with("  reelcut "))
            inside = line.substr(10, verb.size() + 1) == verb + " " || line == "  reelcut " + verb;
        else if (!line.starts_with("                  "))
            inside = false;
        // Lines outside the command leave the flag false, so an unknown verb gives an empty
        // string, which the help test refuses before it compares anything.
        if (inside) lines += line + "\n";
    }
    return lines;
}

const std::vector<std::string> verbs{"record", "export", "check", "init", "render", "frame", "targets", "devices"};

// The words of each command, as a user gives them: a positional word where the command takes one.
std::vector<std::string> typicalWords(const std::string& verb) {
    // The words form a complete command that would write a file or print a result if it ran. That
    // gives the checks for an untouched folder and empty output something to catch. targets and
    // devices take no words and fall through to the empty list.
    if (verb == "export") return {"take.mov", "-o", "out.mp4", "--pad"};
    if (verb == "check") return {"take.mov"};
    if (verb == "init") return {"take.mov", "-o", "new.preview.json"};
    if (verb == "render") return {"take.preview.json", "--json"};
    if (verb == "frame") return {"take.preview.json", "--at", "2"};
    if (verb == "record") return {"-o", "raw.mov", "--seconds", "1"};
    return {};
}

// The extra words go on either side of the typical ones, directly after the verb or at the very
// end: "check" with "--bogus" before gives check --bogus take.mov.
std::vector<std::string> commandLine(const std::string& verb, std::vector<std::string> before, std::vector<std::string> after) {
    std::vector<std::string> all{verb};
    all.insert(all.end(), before.begin(), before.end());
    const auto typical = typicalWords(verb);
    all.insert(all.end(), typical.begin(), typical.end());
    all.insert(all.end(), after.begin(), after.end());
    return all;
}

// What a folder holds: each entry's name and size.
std::map<std::string, uintmax_t> sizesBelow(const std::filesystem::path& folder) {
    // Paths are relative to the folder, so entries below it are told apart by where they lie.
    // Directories count as size 0, which makes a new empty folder show up in the comparison as
    // well.
    std::map<std::string, uintmax_t> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        entries[entry.path().lexically_relative(folder).string()] = entry.is_regular_file() ? entry.file_size() : 0;
    return entries;
}

// Runs reelcut in a folder of its own that holds a short recording (take.mov) and a project for
// it, so that every command would have work to do, and expects what it prints and that it leaves
// the folder as it was.
void expectRun(const std::vector<std::string>& args, int exitCode, const std::string& out, const std::string& err) {
    SCOPED_TRACE(::testing::PrintToString(args));
    // Numbers the runs within one process. It starts again at 1 in each process, which is why the
    // test's name is part of the folder's name too.
    static int count = 0;
    // The recording is made once per process, at the first run, and then copied into each folder.
    static const std::filesystem::path take = [] {
        reelcore::testing::MovieSpec spec = reelcore::testing::smallSpec("words-take.mov");
        spec.width = 180;
        spec.height = 320;
        return reelcore::testing::movie(spec);
    }();
    // Each test has folders of its own: ctest runs the tests of this file side by side.
    const auto folder = testsupport::freshFolder(
        "reelcut-words", std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + std::to_string(++count));
    std::filesystem::copy_file(take, folder / "take.mov");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before its size is taken and reelcut reads it.
    std::ofstream(folder / "take.preview.json") << R"({"source": "take.mov", "pad": true})";
    // Taken after both files are in place and before the run, so that a difference can only come
    // from what happens during the run.
    const auto before = sizesBelow(folder);
    // No Simulator tools: record and devices fail rather than reach a device.
    const auto result = runReelcut(args, {"-C", folder.string(), "PATH=/nonexistent"});
    EXPECT_EQ(result.exitCode, exitCode);
    EXPECT_EQ(result.out, out);
    EXPECT_EQ(result.err, err);
    EXPECT_EQ(sizesBelow(folder), before);
}

}  // namespace

// --help or -h, before or after the other words, or "help <verb>": the command's lines, exit 0,
// nothing read or written.
TEST(ReelcutProcess, HelpOfEachCommandPrintsItsLinesAndDoesNothingElse) {
    for (const auto& verb : verbs) {
        const std::string expected = commandLines(verb);
        ASSERT_FALSE(expected.empty()) << verb;
        // The fifth form puts unknown options on both sides of the typical words and still expects
        // help: a request for help wins over errors in the other words.
        for (const auto& args : std::vector<std::vector<std::string>>{
                 commandLine(verb, {"--help"}, {}), commandLine(verb, {}, {"--help"}), commandLine(verb, {"-h"}, {}),
                 commandLine(verb, {}, {"-h"}), commandLine(verb, {"--bogus"}, {"--strat", "-h"}), {"help", verb}, {"--help", verb}}) {
            expectRun(args, 0, expected, "");
        }
    }
}

// A word the command does not know stops it before it reads or writes anything: exit 2, the
// message on standard error, nothing on standard output.
TEST(ReelcutProcess, EachCommandRefusesOptionsItDoesNotKnow) {
    struct Case {
        std::string verb;
        std::string misspelt;
        std::string meant;  // empty: nothing close enough
    };
    // Each misspelling is close to an option that its command takes. devices is the exception:
    // --json belongs to other commands, so no suggestion is expected for it.
    const Case cases[] = {
        {"record", "--secnds", "--seconds"}, {"export", "--strat", "--start"}, {"check", "--jsno", "--json"},
        {"init", "--ouptut", "--output"},    {"render", "--loacle", "--locale"}, {"frame", "--att", "--at"},
        {"targets", "--hepl", "--help"},     {"devices", "--json", ""},
    };
    for (const auto& c : cases) {
        const std::string unknown = "error: Unknown option --bogus for " + c.verb + ".\n";
        // For example "error: Unknown option --strat for export. Did you mean --start?", or just
        // the first sentence when nothing was meant.
        const std::string misspelt = "error: Unknown option " + c.misspelt + " for " + c.verb + "." +
                                     (c.meant.empty() ? "" : " Did you mean " + c.meant + "?") + "\n";
        // The option is tried before and after the typical words, since its place must not matter.
        // In the form with "=1" only the name is reported. The "5" stands where a value would, and
        // the message must be about the option, not about this stray word.
        for (const auto& [args, err] : std::vector<std::pair<std::vector<std::string>, std::string>>{
                 {commandLine(c.verb, {"--bogus"}, {}), unknown},
                 {commandLine(c.verb, {}, {"--bogus"}), unknown},
                 {commandLine(c.verb, {}, {"--bogus=1"}), unknown},
                 {commandLine(c.verb, {c.misspelt, "5"}, {}), misspelt},
                 {commandLine(c.verb, {}, {c.misspelt, "5"}), misspelt},
             }) {
            expectRun(args, 2, "", err);
        }
    }
}

TEST(ReelcutProcess, ErrorPrefixIsColouredOnlyOnATerminalWithoutNoColor) {
    // NO_COLOR is removed from the environment first, so the result doesn't depend on the shell
    // that started the tests.
    auto coloured = runReelcutOnTerminal("frobnicate", {"-u", "NO_COLOR"});
    EXPECT_EQ(coloured.exitCode, 2);
    // On the terminal the message is read from out, and its newline arrives as "\r\n", the way
    // terminals pass it on. rfind with position 0 tests only the start, because the usage text
    // follows.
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
