/*
 * Runs the reelcut binary's record and devices commands against a FakeXcrun that stands in for
 * simctl, and checks the exit code, both output streams, the exact calls made and the processes
 * left behind. Each test sets up its fake first, since its settings must be in place when the tool
 * starts. Tests that need no signal use runReelcut, which returns once the command is done. Tests
 * that send signals use StartedReelcut and wait with eventually until the tool holds the signal
 * and the expected calls have been logged; a signal sent earlier could meet the default action and
 * simply kill the tool.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <regex>
#include <thread>
#include <unistd.h>

#include "Reelcore/model/Format.h"
#include "Reelcore/model/MediaInspector.h"
#include "Reelcore/system/Simulator.h"
#include "reelcut/RunReelcut.h"
#include "support/MovieFixtures.h"
#include "support/Processes.h"
#include "support/TestFiles.h"
#include "system/FakeXcrun.h"

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using testsupport::lines;
using Args = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

using testsupport::eventually;

// The expected argument lists are compared with the logged calls word for word, so the order of
// the options counts too.
const Args listBooted{"simctl", "list", "devices", "booted", "--json"};
// The empty string after --operatorName is an argument of its own; dropping it would make
// --batteryState read as the operator's name.
const Args overrideBooted{"simctl",         "status_bar", "booted",     "override", "--time",        "9:41",
                          "--dataNetwork",  "wifi",       "--wifiMode", "active",   "--wifiBars",    "3",
                          "--cellularMode", "active",     "--cellularBars", "4",    "--operatorName", "",
                          "--batteryState", "charged",    "--batteryLevel", "100"};
const Args clearBooted{"simctl", "status_bar", "booted", "clear"};

// The device is "booted" unless the command was given one. The failure table below passes the
// placeholder "OUT" as the path and swaps in the real one later.
Args recordVideo(const fs::path& out, const std::string& device = "booted") {
    return {"simctl", "io", device, "recordVideo", "--codec=h264", "--mask=black", "--force", out.string()};
}

// 320×240 with sound, about half a second.
fs::path takeMovie() { return reelcore::testing::movie(reelcore::testing::smallSpec("record-take.mov")); }

// "Saved <path> · <size> · <duration>", as the movie at `path` reads.
std::string savedLine(const fs::path& path, const std::string& size) {
    // The duration is read from the finished file, so this can only be called after the command
    // has ended. The size is passed in, so the expected text does not depend on what the inspector
    // says about the picture.
    return "Saved " + path.string() + " · " + size + " · " +
           reelcore::Format::seconds(reelcore::MediaInspector::inspect(path).duration);
}

// Whether the process (its main thread) blocks or ignores the signal: it has taken it over from
// its default.
bool holdsSignal(pid_t pid, int signal) {
    // Linux lists a process's signal masks here in hexadecimal. If the process is gone the file
    // doesn't open, the loop has nothing to read and the answer is false, so a caller that polls
    // just goes on waiting.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    bool held = false;
    // Signal n is bit n - 1 of a mask: SIGINT is 2, so a mask of 0x2 shifted right by 1 leaves the
    // lowest bit set, and SIGTERM, 15, is 0x4000. Dropping 7 characters removes "SigIgn:" or
    // "SigBlk:", and stoull skips the tab that follows. A signal with only a handler installed
    // does not count, as that is listed under SigCgt.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigIgn:", 0) == 0 || line.rfind("SigBlk:", 0) == 0)
            held = held || ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1);
    return held;
}

// reelcut started on its own, in a process group of its own as from a terminal; killed with its
// group when the test ends early.
struct StartedReelcut {
    // The binary's path has to be the first word, so the argument list is built in place before
    // the process member is initialised from it.
    explicit StartedReelcut(const Args& args)
        : process(reelcore::platform::Process::spawn([&] {
              Args argv{REELCUT_BINARY};
              argv.insert(argv.end(), args.begin(), args.end());
              return argv;
          }())) {}
    ~StartedReelcut() {
        // A negative pid addresses a whole process group, which works because the process leads a
        // group with its own pid as the number. After a successful waitFor there is nothing left
        // to kill, and the number might by then belong to someone else, hence the check.
        if (process.isRunning()) ::kill(-process.pid(), SIGKILL);
    }
    reelcore::platform::Process process;
};

}  // namespace

// --- record ------------------------------------------------------------------------------

TEST(ReelcutRecord, RecordsForTheGivenSecondsAndReportsTheMovie) {
    FakeXcrun fake;
    // The fake recorder delivers this ready-made movie, so the size and duration in the report are
    // those of the fixture, not of the two seconds waited.
    fake.set("FAKE_XCRUN_MOVIE", takeMovie().string());
    const fs::path out = fake.dir / "take.mov";

    // The steady clock can't jump when the system time is adjusted, so the lower bound below holds
    // on a machine that is setting its clock.
    auto started = std::chrono::steady_clock::now();
    auto r = runReelcut({"record", "--seconds", "2", "-o", out.string()});
    auto took = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    // The first and last lines name the file alone while the Saved line has the full path. The
    // order of the four lines is part of what is checked.
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{"Recording the booted Simulator → take.mov",
                                                       "Stops after 2 s, or press Ctrl-C.", savedLine(out, "320×240"),
                                                       "Next: reelcut export take.mov --target ipad-13"}));
    // Without --clean-status-bar there is no status_bar call at all, neither override nor clear.
    EXPECT_EQ(fake.calls(), (std::vector<Args>{listBooted, recordVideo(out)}));
    EXPECT_GE(took, 2s);  // the recorder ran for the whole two seconds
}

TEST(ReelcutRecord, CleanStatusBarIsSetForTheTakeAndClearedAfterwards) {
    FakeXcrun fake;
    reelcore::testing::MovieSpec still = reelcore::testing::smallSpec("record-short-silent.mov");
    still.duration = 0.2;
    still.audio = reelcore::testing::FixtureAudio::none;
    fake.set("FAKE_XCRUN_MOVIE", reelcore::testing::movie(still).string());
    const fs::path out = fake.dir / "short take.mov";

    // 2.5 s: the stop line cuts it to 2, and the 0.2 s file is more than 2 s shorter.
    auto r = runReelcut({"record", "--clean-status-bar", "--seconds", "2.5", "-o", out.string()});

    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    auto printed = lines(r.out);
    // An assertion rather than an expectation, because the lines are indexed below and a shorter
    // output would be read past its end.
    ASSERT_EQ(printed.size(), 5u) << r.out;
    EXPECT_EQ(printed[0], "Recording the booted Simulator → short take.mov · status bar set to 9:41");
    EXPECT_EQ(printed[1], "Stops after 2 s, or press Ctrl-C.");
    EXPECT_EQ(printed[2], savedLine(out, "320×240"));
    // The take lasts at least 2.5 s and the file 0.2 s, so the difference starts at 2.3. Starting
    // and stopping the recorder can only add to it, which is why anything up to 9.9 is accepted.
    EXPECT_THAT(printed[3], MatchesRegex("  The file is (2\\.[3-9]|[3-9]\\.[0-9]) s shorter than the take: "
                                         "nothing changed on screen at the end, and Simulator only writes frames on "
                                         "changes\\. Keep the screen moving until you stop, or export with --pad\\."));
    // The file name has a space in it, so the suggested command must quote it to work when pasted
    // into a shell.
    EXPECT_EQ(printed[4], "Next: reelcut export 'short take.mov' --target ipad-13");
    // The order matters here: the status bar is set before the recorder starts and cleared only
    // after it has finished, so the whole take shows the clean bar.
    EXPECT_EQ(fake.calls(), (std::vector<Args>{listBooted, overrideBooted, recordVideo(out), clearBooted}));
}

TEST(ReelcutRecord, CtrlCStopsTheRecorderButNotTheTool) {
    FakeXcrun fake;
    fake.set("FAKE_XCRUN_MOVIE", takeMovie().string());
    const fs::path out = fake.dir / "take.mov";
    const std::string udid = "5B1F8D4E-2C1A-4E0B-9D55-3A6F0C2B7E11";

    // In a process group of its own, as a command run from a terminal, so that Ctrl-C can be
    // sent the way the terminal sends it: to the whole group.
    StartedReelcut reelcut({"record", "--device", udid, "-o", out.string()});
    // The leader's pid doubles as the group's number. The two are compared below before the
    // negative form is used, since a kill on a group that doesn't exist would reach nobody.
    const pid_t group = reelcut.process.pid();

    // Once the tool has taken SIGINT over and the recorder is ready for it, as by the time anyone
    // presses Ctrl-C.
    ASSERT_TRUE(eventually([&] { return holdsSignal(group, SIGINT) && fake.calls().size() == 1; }));
    // If the tool shared the test runner's group instead, it would not be in the group the next
    // line signals.
    ASSERT_EQ(::getpgid(group), group);
    ASSERT_EQ(::kill(-group, SIGINT), 0);
    // The limit turns a tool that hangs into a failed assertion; the destructor of StartedReelcut
    // then kills it.
    auto r = reelcut.process.waitFor(60s);
    ASSERT_TRUE(r);

    EXPECT_EQ(r->exitCode, 0) << r->err;
    EXPECT_EQ(r->err, "");
    EXPECT_EQ(lines(r->out), (std::vector<std::string>{"Recording " + udid + " → take.mov", "Press Ctrl-C to stop.",
                                                        savedLine(out, "320×240"),
                                                        "Next: reelcut export take.mov --target ipad-13"}));
    // A named device is not looked up: it goes to simctl as it is.
    EXPECT_EQ(fake.calls(), (std::vector<Args>{recordVideo(out, udid)}));
    // Checked at once, without eventually: the tool must have seen its recorder end before it
    // exits itself.
    EXPECT_EQ(fake.leftRunning(), std::vector<pid_t>{});
}

// What a service manager, `timeout` or a closing terminal sends, or a Ctrl-C meant for the tool
// alone, finishes the take as Ctrl-C does: the recorder stops and its movie is kept and
// reported, the status bar is given back, and nothing is left running.
TEST(ReelcutRecord, TerminateAndHangUpFinishTheTakeAsCtrlCDoes) {
    // Every round gets a fresh fake and a fresh process, so the calls and leftovers of one signal
    // can't be mistaken for those of the next.
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        FakeXcrun fake;
        fake.set("FAKE_XCRUN_MOVIE", takeMovie().string());
        const fs::path out = fake.dir / "take.mov";
        StartedReelcut reelcut({"record", "--clean-status-bar", "-o", out.string()});
        const pid_t tool = reelcut.process.pid();
        // The third call is the recorder, after the device listing and the override. Waiting for
        // all three means the signal arrives during the take and not while the status bar is still
        // being set.
        ASSERT_TRUE(eventually([&] { return holdsSignal(tool, signal) && fake.calls().size() == 3; }));
        // A positive pid reaches the tool alone, unlike the group kill in the Ctrl-C test. The
        // recorder therefore ends only if the tool passes the stop on.
        ASSERT_EQ(::kill(tool, signal), 0);
        auto r = reelcut.process.waitFor(60s);
        ASSERT_TRUE(r);

        EXPECT_EQ(r->exitCode, 0) << r->err;
        EXPECT_EQ(r->err, "");
        EXPECT_EQ(lines(r->out), (std::vector<std::string>{
                                     "Recording the booted Simulator → take.mov · status bar set to 9:41",
                                     "Press Ctrl-C to stop.", savedLine(out, "320×240"),
                                     "Next: reelcut export take.mov --target ipad-13"}));
        EXPECT_EQ(fake.calls(), (std::vector<Args>{listBooted, overrideBooted, recordVideo(out), clearBooted}));
        EXPECT_EQ(fake.leftRunning(), std::vector<pid_t>{});
    }
}

// A recorder that does not stop: a second request cuts its wait short and ends it, the status bar
// is still given back; a third ends the tool at once. Either way nothing is left running.
TEST(ReelcutRecord, FurtherSignalsEndARecorderThatDoesNotStop) {
    // The recorder ignores both SIGINT and SIGTERM, so nothing short of SIGKILL ends it. That is
    // the signal 9 in the error expected for two signals.
    for (const bool third : {false, true}) {
        SCOPED_TRACE(third ? "three signals" : "two signals");
        FakeXcrun fake;
        fake.set("FAKE_XCRUN_IGNORE_INT", "1");
        fake.set("FAKE_XCRUN_IGNORE_TERM", "1");
        const fs::path out = fake.dir / "take.mov";
        StartedReelcut reelcut({"record", "--clean-status-bar", "-o", out.string()});
        const pid_t tool = reelcut.process.pid();
        ASSERT_TRUE(eventually([&] { return holdsSignal(tool, SIGTERM) && fake.calls().size() == 3; }));
        ASSERT_EQ(::kill(tool, SIGTERM), 0);
        // The pause gives the tool time to act on the first request. Sent back to back, both could
        // be pending together, and the order in which different signals are delivered is not the
        // order of sending.
        std::this_thread::sleep_for(100ms);
        ASSERT_EQ(::kill(tool, SIGINT), 0);
        if (third) ::kill(tool, SIGHUP);
        auto r = reelcut.process.waitFor(60s);
        ASSERT_TRUE(r);

        // With a third signal the tool may be cut off at any point, so its exit code, message and
        // calls are not fixed. Only the check for leftover processes applies to both rounds.
        if (!third) {
            EXPECT_EQ(r->exitCode, 2);
            EXPECT_EQ(r->err, "error: Recording failed: the recorder was ended by signal 9\n");
            EXPECT_EQ(fake.calls(), (std::vector<Args>{listBooted, overrideBooted, recordVideo(out), clearBooted}));
        }
        // Polled rather than checked once, because a tool that ends at once can be gone a moment
        // before the processes it started are.
        EXPECT_TRUE(eventually([&] { return fake.leftRunning().empty(); }))
            << ::testing::PrintToString(fake.leftRunning());
    }
}

TEST(ReelcutRecord, RecorderThatEndsByItselfEndsTheTakeAtOnce) {
    FakeXcrun fake;
    reelcore::testing::MovieSpec sound = reelcore::testing::smallSpec("record-sound-only.mov");
    sound.hasVideo = false;
    fake.set("FAKE_XCRUN_MOVIE", reelcore::testing::movie(sound).string());
    fake.set("FAKE_XCRUN_RECORD_SECONDS", "0.3");  // the Simulator was shut down, say
    const fs::path folder = fake.dir / "takes";
    fs::create_directories(folder);

    // No -o: the file is named after the moment, in the current folder.
    auto started = std::chrono::steady_clock::now();
    // The current folder is an empty one made for this test, so whatever appears in it was written
    // by the command.
    auto r = runReelcut({"record", "--seconds", "600"}, {"-C", folder.string()});
    auto took = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_LT(took, 60s);  // far below the 600 s asked for
    std::vector<fs::path> written;
    for (const auto& entry : fs::directory_iterator(folder)) written.push_back(entry.path());
    // Exactly one file proves that the take went into the current folder and left nothing beside
    // it. The name found here is then used to build the expected output, as it can't be known
    // beforehand.
    ASSERT_EQ(written.size(), 1u);
    const std::string name = written[0].filename().string();
    EXPECT_THAT(name, MatchesRegex("recording-[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}-[0-9]{2}-[0-9]{2}Z\\.mov"));
    // A movie without a picture: no size, and nothing to export.
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{"Recording the booted Simulator → " + name,
                                                       "Stops after 600 s, or press Ctrl-C.",
                                                       savedLine(written[0], "?")}));
}

// Each row is one way for a take to fail. Together they fix when the status bar is cleared:
// exactly in the rows where the override went through, so a failed override or an error before it
// is followed by no clear.
TEST(ReelcutRecord, FailuresReportTheErrorAndClearAStatusBarThatWasSet) {
    // The rows are written before any fake exists, so paths inside its folder appear as the
    // placeholders OUT, FOLDER and EMPTY and are filled in when the row runs.
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> environment;
        Args args;  // after "record"; "OUT" is replaced by the output path
        std::string error;
        std::vector<Args> calls;  // "OUT" as above
        bool recorded = false;    // the Recording lines were printed
    };
    // A text file handed over as the recording: the recorder itself succeeds and the failure comes
    // from reading the result.
    const std::string notAMovie = reelcore::testing::textFile("record-not-a-movie.txt", "hello\n").string();
    const std::vector<Case> cases{
        {"recorder writes no file",
         {{"FAKE_XCRUN_STDERR", "\nThe device is shutting down.  \n"}},
         {"--clean-status-bar", "--seconds", "0.5", "-o", "OUT"},
         "Recording failed: The device is shutting down.",
         {listBooted, overrideBooted, recordVideo("OUT"), clearBooted},
         true},
        {"recorder cannot start: a folder at the output path",
         {},
         {"--clean-status-bar", "--seconds", "0.5", "-o", "FOLDER"},
         "Recording failed: FOLDER is a folder, not a movie file",
         {listBooted, overrideBooted, clearBooted}},
        {"file is not a movie",
         {{"FAKE_XCRUN_MOVIE", notAMovie}},
         {"--clean-status-bar", "--seconds", "0.5", "-o", "OUT"},
         "Can't read take.mov: not a playable movie",
         {listBooted, overrideBooted, recordVideo("OUT"), clearBooted},
         true},
        {"status bar override fails: nothing to clear",
         {{"FAKE_XCRUN_FAIL", "status_bar"}},
         {"--clean-status-bar", "--seconds", "0.5", "-o", "OUT"},
         "simctl failed: exit 1",
         {listBooted, overrideBooted}},
        {"seconds that are not a number: before the status bar is touched",
         {},
         {"--clean-status-bar", "--seconds", "2s", "-o", "OUT"},
         "--seconds expects seconds, got \"2s\"",
         {listBooted}},
        {"no booted Simulator",
         {{"FAKE_XCRUN_DEVICES", "EMPTY"}},
         {"--clean-status-bar", "-o", "OUT"},
         "No Simulator is running. Boot one in Xcode or Simulator.app first.",
         {listBooted}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeXcrun fake;
        const fs::path out = fake.dir / "take.mov", folder = fake.dir / "take-folder";
        // The inner folder makes the output folder non-empty. It must still be there at the end,
        // which shows that a folder at the output path is neither replaced nor emptied.
        fs::create_directories(folder / "kept");
        // OUT is replaced only when it is the whole word, FOLDER also inside a longer text such as
        // "Recording failed: FOLDER is a folder, not a movie file", where its first occurrence is
        // swapped. Anything else comes back unchanged, so it can be run over arguments, messages
        // and calls alike.
        auto substitute = [&](std::string word) {
            if (word == "OUT") return out.string();
            if (word == "FOLDER") return folder.string();
            if (auto at = word.find("FOLDER"); at != std::string::npos) word.replace(at, 6, folder.string());
            return word;
        };
        // EMPTY stands for a device listing without devices. The file has to be written here
        // because it lives in the folder of this row's fake.
        for (const auto& [variable, value] : c.environment)
            fake.set(variable, value == "EMPTY" ? fake.file("none.json", R"({"devices": {}})").string() : value);
        Args args{"record"};
        for (const auto& word : c.args) args.push_back(substitute(word));

        auto r = runReelcut(args);

        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, "error: " + substitute(c.error) + "\n");
        std::vector<Args> calls;
        // The call is copied on purpose: the table is const, and the placeholders are replaced in
        // the copy.
        for (auto call : c.calls) {
            for (auto& word : call) word = substitute(word);
            calls.push_back(call);
        }
        EXPECT_EQ(fake.calls(), calls);
        // Only the start of the output is compared. Rows that fail before the recorder starts must
        // not claim to be recording, so for them the line has to be missing.
        EXPECT_EQ(r.out.rfind("Recording the booted Simulator → ", 0) == 0, c.recorded) << r.out;
        EXPECT_THAT(r.out, ::testing::Not(HasSubstr("Saved")));
        EXPECT_TRUE(fs::exists(folder / "kept"));
    }
}

TEST(ReelcutRecord, WithoutXcrunBothCommandsSayTheSimulatorToolsAreNeeded) {
    // With PATH reduced to an empty folder, no xcrun can be found through it.
    const fs::path emptyFolder = fs::path(TEST_BINARY_DIR) / "no-xcrun";
    fs::create_directories(emptyFolder);
    // The wording comes from the library's own error, so it is kept in one place. The check below
    // it pins a part of the text, so that an empty message could not satisfy both sides.
    const std::string message = std::string("error: ") + reelcore::SimulatorError::toolsMissing().what() + "\n";
    EXPECT_THAT(message, HasSubstr("Simulator tools"));
    // The named device skips the lookup, so record meets the missing tools at a different step
    // than devices does. The message must still be the same, with no word about the output folder.
    for (const Args& args : {Args{"devices"}, Args{"record", "--device", "ABC", "-o", "/nonexistent/take.mov"}}) {
        auto r = runReelcut(args, {"PATH=" + emptyFolder.string()});
        EXPECT_EQ(r.exitCode, 2) << args[0];
        EXPECT_EQ(r.err, message) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
    }
}

// --- devices -----------------------------------------------------------------------------

TEST(ReelcutDevices, ListsTheBootedDevicesOneALine) {
    FakeXcrun fake;
    // The extra argument is ignored instead of being refused. The listing is the one the fake
    // gives when no FAKE_XCRUN_DEVICES is set.
    auto r = runReelcut({"devices", "stray"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "E2D94C10-7F3B-4A6E-B8C5-19F0A7D3E582  iPad Air 13-inch (M3)  (iOS 26.1)\n"
              "5B1F8D4E-2C1A-4E0B-9D55-3A6F0C2B7E11  iPhone 16 Pro  (iOS 18.0)\n");
}

// Whatever signal ends the command while simctl hangs, simctl ends with it, and so does what
// simctl started; one that ignores SIGTERM too.
TEST(ReelcutDevices, ASignalEndsTheListingAndEverythingItStarted) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        for (const bool ignoresTerm : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + (ignoresTerm ? ", simctl ignores SIGTERM" : ""));
            FakeXcrun fake;
            // The listing never returns by itself, so the command can end only through the signal.
            fake.set("FAKE_XCRUN_HANG", "list");
            if (ignoresTerm) fake.set("FAKE_XCRUN_IGNORE_TERM", "1");
            StartedReelcut reelcut({"devices"});
            const pid_t tool = reelcut.process.pid();
            // Both conditions are needed: the tool must hold the signal, and the hanging simctl
            // must have noted its child's pid, or there would be no descendant whose end could be
            // checked.
            ASSERT_TRUE(eventually([&] {
                return holdsSignal(tool, signal) && testsupport::processIdsIn(fake.dir / "child-pids").size() == 1;
            }));
            ASSERT_EQ(::kill(tool, signal), 0);
            auto r = reelcut.process.waitFor(60s);
            ASSERT_TRUE(r);
            // The shell's convention for a command ended by a signal: 130 for SIGINT, 143 for
            // SIGTERM, 129 for SIGHUP and 131 for SIGQUIT.
            EXPECT_EQ(r->exitCode, 128 + signal);
            EXPECT_EQ(r->out, "");
            EXPECT_EQ(r->err, "");
            EXPECT_EQ(fake.leftRunning(), std::vector<pid_t>{});
        }
    }
}

TEST(ReelcutDevices, NoBootedSimulatorIsAnError) {
    FakeXcrun fake;
    // The listing does contain a device, but one that is shut down. It must lead to the same
    // message as a listing with no devices at all, so the state is looked at and not just the
    // count.
    fake.set("FAKE_XCRUN_DEVICES", fake.file("none.json", R"({"devices": {"com.apple.CoreSimulator.SimRuntime.iOS-18-0": [
        {"udid": "0C7A2E93", "state": "Shutdown", "name": "iPhone 16"}]}})")
                                       .string());
    auto r = runReelcut({"devices"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "error: No Simulator is running. Boot one in Xcode or Simulator.app first.\n");
}
