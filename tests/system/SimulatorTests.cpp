#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <fstream>
#include <thread>

#include "Reelcore/system/Simulator.h"
#include "system/FakeXcrun.h"
#include "support/SocketFile.h"
#include "support/TestFiles.h"

using namespace reelcore;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using Args = std::vector<std::string>;

namespace {

using testsupport::eventually;

// Hands back the SimulatorError that f throws, so that a test can look at both its kind and its
// text. An exception of another type passes through to the test framework. When nothing is thrown,
// the failure is recorded but the test goes on, and the error returned at the end is there only
// because the function needs a value; the checks after it may then fail as well.
template <typename F>
SimulatorError simulatorError(F&& f) {
    try {
        f();
    } catch (const SimulatorError& e) {
        return e;
    }
    ADD_FAILURE() << "expected a SimulatorError";
    return SimulatorError::noBootedDevice();
}

// Waits (a bounded while) until `done` holds.
// Starts a recording and waits until the fake recorder is ready for SIGINT, as simctl is
// by the time anyone presses Ctrl-C.
SimulatorRecording startedRecording(const FakeXcrun& fake, const std::filesystem::path& out,
                                    const std::string& device = "booted") {
    // Counted before the start, so that a test's second recording waits for its own call and is
    // not satisfied by the first one's.
    size_t before = fake.calls().size();
    auto recording = Simulator::startRecording(device, out);
    // This has to be an EXPECT: a fatal ASSERT returns without a value, which a function with a
    // result does not allow.
    EXPECT_TRUE(eventually([&] { return fake.calls().size() > before; }));
    return recording;
}

// The simctl processes the fake has started, by the ids they logged; whether each still exists.
std::vector<bool> simctlAlive(const FakeXcrun& fake) {
    std::ifstream in(fake.dir / "pids");
    std::vector<bool> alive;
    // Signal 0 is not delivered and only asks whether the id exists. A zombie still exists, so
    // false means that the process has ended and has also been collected. That is stricter than
    // FakeXcrun::leftRunning, which counts a zombie as ended.
    for (pid_t pid; in >> pid;) alive.push_back(::kill(pid, 0) == 0);
    return alive;
}

}  // namespace

// --- Listings ----------------------------------------------------------------------------

TEST(Simulator, RuntimesAreTheAvailableOnesNewestFirst) {
    FakeXcrun fake;
    auto runtimes = Simulator::runtimes();
    std::vector<std::string> names;
    for (const auto& r : runtimes) names.push_back(r.name);
    // 18.10 above 18.9; the two 18.2 keep simctl's order; the unavailable 26.0 is left out.
    EXPECT_EQ(names, (Args{"iOS 18.10", "iOS 18.9", "tvOS 18.2", "iOS 18.2", "iOS 17.5", "watchOS 11.2"}));
    EXPECT_EQ(runtimes[0], (SimulatorRuntime{"iOS 18.10", "18.10", "iOS", true,
                                             "com.apple.CoreSimulator.SimRuntime.iOS-18-10"}));
    // Index 4 is iOS 17.5. A runtime without a platform stays in the list, whereas one without a
    // version makes the listing unreadable, as a later test shows.
    EXPECT_FALSE(runtimes[4].platform);
    EXPECT_EQ(fake.calls(), (std::vector<Args>{{"simctl", "list", "runtimes", "--json"}}));
}

TEST(Simulator, BootedDevicesFromEveryRuntimeSortedByName) {
    FakeXcrun fake;
    auto devices = Simulator::bootedDevices();
    // The shut-down iPhone 16 is dropped; "iPad" sorts before "iPhone".
    ASSERT_EQ(devices.size(), 2u);
    // A device without a device type is still listed, with that field empty. The order is by name
    // across runtimes: the iPad comes first though its runtime, 26.1, is the newer one.
    EXPECT_EQ(devices[0], (SimulatorDevice{"E2D94C10-7F3B-4A6E-B8C5-19F0A7D3E582", "iPad Air 13-inch (M3)", "Booted",
                                           std::nullopt, "iOS 26.1"}));
    EXPECT_EQ(devices[1], (SimulatorDevice{"5B1F8D4E-2C1A-4E0B-9D55-3A6F0C2B7E11", "iPhone 16 Pro", "Booted",
                                           "com.apple.CoreSimulator.SimDeviceType.iPhone-16-Pro", "iOS 18.0"}));
    EXPECT_EQ(devices[1].id(), devices[1].udid);
    EXPECT_EQ(fake.calls(), (std::vector<Args>{{"simctl", "list", "devices", "booted", "--json"}}));
}

TEST(Simulator, DeviceNamesSortByPlainTextOrder) {
    FakeXcrun fake;
    // The entries differ in ways that must not make the listing unreadable: a null device type, no
    // device type at all, and a key nobody asked for.
    fake.set("FAKE_XCRUN_DEVICES", fake.file("devices.json", R"({"devices": {
        "a.iOS-18-0": [{"udid": "1", "name": "iphone", "state": "Booted", "deviceTypeIdentifier": null},
                       {"udid": "2", "name": "iPhone", "state": "Booted", "extra": [1, 2]}],
        "b.iOS-17-5": [{"udid": "3", "name": "IPhone", "state": "Booted"},
                       {"udid": "4", "name": "iPad", "state": "booted"}]}})")
                                               .string());
    std::vector<std::string> order;
    // The runtime text comes from the key that holds the device, so "b.iOS-17-5" gives "iOS 17.5".
    // The udid in front tells apart names that differ only in case.
    for (const auto& d : Simulator::bootedDevices()) order.push_back(d.udid + " " + d.runtime);
    // Upper case before lower case; a state of "booted" is not "Booted".
    EXPECT_EQ(order, (Args{"3 iOS 17.5", "2 iOS 18.0", "1 iOS 18.0"}));
}

// The name is taken from the last piece between dots, split at its dashes: the first part is the
// system and the others, joined with dots, are the version. So "x.y.iOS-26-1" gives "iOS" and
// "26.1". With nothing usable in the last piece, that piece comes back as it is ("---"), and an
// identifier of dots alone comes back whole. "plain" has no version parts, so only the blank
// before them follows the name.
TEST(Simulator, RuntimeDisplayNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"com.apple.CoreSimulator.SimRuntime.iOS-18-0", "iOS 18.0"},
        {"com.apple.CoreSimulator.SimRuntime.watchOS-11-2", "watchOS 11.2"},
        {"x.y.iOS-26-1", "iOS 26.1"},
        {"a..xrOS--2-0-", "xrOS 2.0"},  // empty pieces are dropped
        {"", ""},
        {"...", "..."},
        {"a.---", "---"},
        {"plain", "plain "},
    };
    for (const auto& [identifier, name] : cases) EXPECT_EQ(Simulator::runtimeDisplayName(identifier), name) << identifier;
}

TEST(Simulator, UnreadableListingsGiveReadableMessages) {
    struct Case {
        bool devices;
        std::string json;
        std::string problem;
    };
    // The cases go from the outside in: text that is not JSON, a wrong outermost value, a missing
    // or mistyped list, a wrong entry, then a wrong field. Entries are counted from 1 in the
    // messages, so "runtime 2" is the second one. The number 1e400 lies beyond the largest double,
    // about 1.8e308, and spoils the listing even under a key that is not needed.
    const Case cases[] = {
        {false, "xcrun: note: not JSON", "simctl’s runtime list could not be read: it is not JSON"},
        {false, "[]", "it is not a JSON object"},
        {false, R"({"runtimes": [], "n": 1e400})", "it holds a number too large to read"},
        {false, "{}", "“runtimes” is missing."},
        {false, R"({"runtimes": {}})", "“runtimes” is not a list."},
        {false, R"({"runtimes": [1]})", "runtime 1 is not an object."},
        {false, R"({"runtimes": [{"name": "iOS 18.0", "isAvailable": true, "identifier": "x"}]})",
         "“version” is missing in runtime 1."},
        {false, R"({"runtimes": [{"name": "iOS 18.0", "version": 18.2, "isAvailable": true, "identifier": "x"}]})",
         "“version” is not a text in runtime 1."},
        {false,
         R"({"runtimes": [{"name": "a", "version": "1", "isAvailable": true, "identifier": "x"},
                          {"name": "b", "version": "2", "isAvailable": "YES", "identifier": "y"}]})",
         "“isAvailable” is not true or false in runtime 2."},
        {false, R"({"runtimes": [{"name": "a", "version": "1", "platform": 3, "isAvailable": true, "identifier": "x"}]})",
         "“platform” is not a text in runtime 1."},
        {true, R"({"devices": []})", "simctl’s device list could not be read: “devices” is not an object."},
        {true, R"({"devices": {"r.iOS-18-0": {}}})", "“r.iOS-18-0” is not a list in “devices”."},
        {true,
         R"({"devices": {"r.iOS-18-0": [{"udid": "1", "name": "a", "state": "Booted"},
                                        {"name": "b", "state": "Booted"}]}})",
         "“udid” is missing in device 2 of “r.iOS-18-0”."},
    };
    for (const auto& c : cases) {
        FakeXcrun fake;
        fake.set(c.devices ? "FAKE_XCRUN_DEVICES" : "FAKE_XCRUN_RUNTIMES", fake.file("listing.json", c.json).string());
        // The two calls return different types, so both are cast to void to give the conditional
        // expression a single type.
        auto error = simulatorError([&] { c.devices ? (void)Simulator::bootedDevices() : (void)Simulator::runtimes(); });
        EXPECT_EQ(error.kind(), SimulatorError::Kind::unreadableOutput) << c.json;
        EXPECT_THAT(error.what(), HasSubstr(c.problem)) << c.json;
        // The JSON library starts its own messages with this text; they must be put into words for
        // the user and not passed on.
        EXPECT_THAT(error.what(), ::testing::Not(HasSubstr("json.exception")));
    }
}

TEST(Simulator, StatusBarArgumentLists) {
    FakeXcrun fake;
    Simulator::cleanStatusBar("booted");
    Simulator::clearStatusBar("5B1F8D4E-2C1A-4E0B-9D55-3A6F0C2B7E11");
    const Args override{"simctl",         "status_bar", "booted",     "override", "--time",        "9:41",
                        "--dataNetwork",  "wifi",       "--wifiMode", "active",   "--wifiBars",    "3",
                        "--cellularMode", "active",     "--cellularBars", "4",    "--operatorName", "",
                        "--batteryState", "charged",    "--batteryLevel", "100"};
    // Four words of command and nine pairs of option and value make 22. This guards the table
    // above: a forgotten comma would join two literals into one without a compile error.
    ASSERT_EQ(override.size(), 22u);
    EXPECT_EQ(fake.calls(), (std::vector<Args>{
                                override, {"simctl", "status_bar", "5B1F8D4E-2C1A-4E0B-9D55-3A6F0C2B7E11", "clear"}}));
}

TEST(Simulator, FailuresCarrySimctlsTrimmedErrorText) {
    struct Case {
        std::optional<std::string> stderrText;
        std::string status;
        std::string message;
    };
    // The error text is trimmed of blanks at both ends, Unicode ones such as U+00A0 and U+2028
    // included. When nothing is left, the exit status takes its place: "\n \n" with status 3 gives
    // "exit 3". Bytes that are not valid UTF-8 become U+FFFD, and the cut-off sequence e2 82
    // becomes one such sign, not two.
    const Case cases[] = {
        {"  Invalid device: booted\n\t", "1", "simctl failed: Invalid device: booted"},
        {std::nullopt, "1", "simctl failed: exit 1"},
        {"\n \n", "3", "simctl failed: exit 3"},
        {"\u00a0bad \xff byte\u2028", "1", "simctl failed: bad \uFFFD byte"},
        {"half \xe2\x82 sign", "1", "simctl failed: half \uFFFD sign"},
    };
    for (const auto& c : cases) {
        FakeXcrun fake;
        fake.set("FAKE_XCRUN_FAIL", "status_bar");
        fake.set("FAKE_XCRUN_STATUS", c.status);
        if (c.stderrText) fake.set("FAKE_XCRUN_STDERR", *c.stderrText);
        auto error = simulatorError([] { Simulator::clearStatusBar("booted"); });
        EXPECT_EQ(error.kind(), SimulatorError::Kind::simctlFailed);
        EXPECT_STREQ(error.what(), c.message.c_str());
    }
}

TEST(Simulator, ErrorOutputBeyondAPipeBufferDoesNotHang) {
    FakeXcrun fake;
    // A Linux pipe holds 65,536 bytes by default, so 200,000 block the writer unless the caller
    // reads while it waits for the exit.
    fake.set("FAKE_XCRUN_NOISE", "200000");
    fake.set("FAKE_XCRUN_FAIL", "list");
    fake.set("FAKE_XCRUN_STDERR", "Unable to locate device set");
    auto error = simulatorError([] { Simulator::runtimes(); });
    std::string message = error.what();
    // The 27 is the length of "Unable to locate device set". The exact sum shows that the long
    // output is kept whole and not cut.
    EXPECT_EQ(message.size(), std::string("simctl failed: ").size() + 200000 + 27);
    EXPECT_THAT(message, ::testing::EndsWith("...Unable to locate device set"));
}

// A call that never ends, or prints without end, is stopped with an error naming it; a grandchild
// that keeps the outputs open does not hold the caller.
TEST(Simulator, MisbehavingCallsEndWithAnErrorNamingThem) {
    struct Case {
        const char* variable;
        const char* subcommand;
        std::function<void()> call;
        std::string message;
    };
    // One limit at a time: a busy machine may take seconds to start the flood.
    const SimctlLimits limits{std::chrono::milliseconds(500), size_t(1) << 30};
    // The limit is 1,048,576 bytes, named as 1 MB in the message, with a minute of time so that
    // only the size can end the call. The limits above do the reverse: 500 ms, named as 0.5 s,
    // with a size of 1 GiB that a hanging call does not reach.
    const SimctlLimits floodLimits{std::chrono::minutes(1), size_t(1) << 20};
    // The messages name xcrun and the first three arguments only: "--json", and the "clear" after
    // "status_bar booted", are left out.
    const Case cases[] = {
        {"FAKE_XCRUN_HANG", "list", [&] { Simulator::run({"simctl", "list", "devices", "booted", "--json"}, limits); },
         "simctl failed: xcrun simctl list devices did not finish within 0.5 s"},
        {"FAKE_XCRUN_HANG", "status_bar", [&] { Simulator::run({"simctl", "status_bar", "booted", "clear"}, limits); },
         "simctl failed: xcrun simctl status_bar booted did not finish within 0.5 s"},
        {"FAKE_XCRUN_FLOOD", "list", [&] { Simulator::run({"simctl", "list", "runtimes", "--json"}, floodLimits); },
         "simctl failed: xcrun simctl list runtimes printed more than 1 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        FakeXcrun fake;
        fake.set(c.variable, c.subcommand);
        const auto started = std::chrono::steady_clock::now();
        auto error = simulatorError(c.call);
        EXPECT_EQ(error.kind(), SimulatorError::Kind::simctlFailed);
        EXPECT_EQ(error.what(), c.message);
        // Ten seconds leave a slow machine room beyond the 0.5 s limit, yet stay well below the
        // flood case's minute, so a flood that was stopped by time instead of size would fail
        // here.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        // The grandchild ends with the call: nothing is left running.
        EXPECT_TRUE(testsupport::eventually([&] { return fake.leftRunning().empty(); }))
            << ::testing::PrintToString(fake.leftRunning());
    }
}

TEST(Simulator, ACancelledCallEndsSimctlWhateverItDoesWithSigterm) {
    // The program is quitting: the call under way ends its simctl (SIGTERM, then SIGKILL for one
    // that ignores it) and stops with a cancellation.
    for (const bool ignoresTerm : {false, true}) {
        SCOPED_TRACE(ignoresTerm ? "ignores SIGTERM" : "ends on SIGTERM");
        FakeXcrun fake;
        fake.set("FAKE_XCRUN_HANG", "list");
        fake.set("FAKE_XCRUN_PIDS", (fake.dir / "pids").string());
        if (ignoresTerm) fake.set("FAKE_XCRUN_IGNORE_TERM", "1");
        SimctlLimits limits;
        limits.grace = 100ms;
        // Simulator::runtimes blocks this thread until the call is over, so the cancellation has
        // to come from another one.
        std::thread quitting([&] {
            // The result is ignored on purpose: even if no call shows up in time, the cancellation
            // below must follow, or the hanging call would hold up the test.
            eventually([&] { return !fake.calls().empty(); });  // simctl has started (and set its traps)
            limits.cancel.cancel();
        });
        EXPECT_THROW(Simulator::runtimes(limits), reelcore::platform::Cancelled);
        // A failed EXPECT_THROW does not leave the function, so the join is reached then too.
        // Destroying a thread that was not joined would end the whole test program.
        quitting.join();
        // Exactly one id was logged, and it is gone already, with no waiting: the call collects
        // its simctl before it throws. The sleep that simctl started is not this process's child,
        // so the next check gives it time to disappear.
        EXPECT_EQ(simctlAlive(fake), (std::vector<bool>{false}));
        EXPECT_TRUE(testsupport::eventually([&] { return fake.leftRunning().empty(); }))
            << "its sleep: " << ::testing::PrintToString(fake.leftRunning());
    }
    // Cancelled before: nothing starts.
    FakeXcrun fake;
    SimctlLimits cancelled;
    cancelled.cancel.cancel();
    EXPECT_THROW(Simulator::clearStatusBar("booted", cancelled), reelcore::platform::Cancelled);
    // If no call was made there is no log file, which calls() reads as an empty list.
    EXPECT_TRUE(fake.calls().empty());
}

TEST(Simulator, MissingXcrunSaysTheSimulatorToolsAreNeeded) {
    FakeXcrun fake;
    std::filesystem::create_directories(fake.dir / "empty");
    fake.set("PATH", (fake.dir / "empty").string());
    auto old = fake.file("old.mov", "old take");
    // Both kinds of call are tried, since a listing runs to its end while a recording is left
    // running. The recording is aimed at an existing take, to show that xcrun is looked for before
    // the old file is removed.
    for (auto call : std::vector<std::function<void()>>{[] { Simulator::bootedDevices(); },
                                                        [&] { Simulator::startRecording("booted", old); }}) {
        auto error = simulatorError(call);
        EXPECT_EQ(error.kind(), SimulatorError::Kind::toolsMissing);
        EXPECT_THAT(error.what(), HasSubstr("xcrun"));
        EXPECT_THAT(error.what(), HasSubstr("Simulator tools"));
    }
    EXPECT_EQ(testsupport::readFile(old), "old take");  // nothing removed when nothing can record
}

// --- Recording ---------------------------------------------------------------------------

TEST(SimulatorRecording, StopInterruptsSimctlAndReturnsTheMovie) {
    FakeXcrun fake;
    fake.set("FAKE_XCRUN_MOVIE", fake.file("fixture.mov", "new take").string());
    // An old take already lies at the path, so the content read back tells a new movie from a file
    // that was merely found there.
    auto out = fake.file("take.mov", "old take");
    auto recording = startedRecording(fake, out);
    EXPECT_TRUE(recording.isRunning());
    EXPECT_GE(recording.elapsed(), 0.0);
    EXPECT_EQ(recording.stop(), out);
    EXPECT_FALSE(recording.isRunning());
    EXPECT_EQ(testsupport::readFile(out), "new take");
    // One call in the log means that stop() did its work by a signal to the running simctl and did
    // not start another.
    EXPECT_EQ(fake.calls(), (std::vector<Args>{{"simctl", "io", "booted", "recordVideo", "--codec=h264",
                                                "--mask=black", "--force", out.string()}}));
}

TEST(SimulatorRecording, ParentThatIgnoresSigintStillStopsTheRecorder) {
    FakeXcrun fake;
    fake.set("FAKE_XCRUN_MOVIE", fake.file("fixture.mov", "take").string());
    // An ignored signal stays ignored in a program started from this process, whereas a handler is
    // reset to the default. Unless the start of the recorder undoes this, simctl would ignore the
    // SIGINT that stop() relies on.
    auto previous = std::signal(SIGINT, SIG_IGN);
    auto recording = startedRecording(fake, fake.dir / "take.mov");
    auto url = recording.stop();
    // The setting belongs to the whole process, so it is put back before later tests run.
    std::signal(SIGINT, previous);
    EXPECT_EQ(testsupport::readFile(url), "take");
}

TEST(SimulatorRecording, RecorderThatEndsByItselfGivesItsFile) {
    FakeXcrun fake;
    fake.set("FAKE_XCRUN_MOVIE", fake.file("fixture.mov", "take").string());
    // With 0 seconds the recorder ends without a SIGINT, as it might when its device goes away.
    fake.set("FAKE_XCRUN_RECORD_SECONDS", "0");
    // Both ways to collect the take are tried on a recorder that has already ended. stop() must
    // accept that there is nothing left to interrupt, and hand over the file as finish() does.
    for (bool viaStop : {false, true}) {
        auto recording = Simulator::startRecording("UDID-1", fake.dir / "take.mov");
        recording.waitForExit();
        EXPECT_FALSE(recording.isRunning());
        EXPECT_EQ(testsupport::readFile(viaStop ? recording.stop() : recording.finish()), "take");
    }
}

TEST(SimulatorRecording, RecorderThatWritesNoFileFailsWithItsErrorText) {
    struct Case {
        bool failAtOnce;  // else it records until interrupted, then writes nothing
        std::optional<std::string> stderrText;
        std::string message;
    };
    // The recorder's own trimmed text goes into the message; without one, the exit status does. In
    // the last case no failure is asked for, but FAKE_XCRUN_MOVIE is unset, so the recorder has no
    // movie to write when it is interrupted.
    const Case cases[] = {
        {true, "Error: device is not booted.\n", "Recording failed: Error: device is not booted."},
        {true, std::nullopt, "Recording failed: the recorder ended with exit status 1"},
        {false, " Encoder stopped\n", "Recording failed: Encoder stopped"},
    };
    for (const auto& c : cases) {
        FakeXcrun fake;
        if (c.failAtOnce) fake.set("FAKE_XCRUN_FAIL", "io");
        if (c.stderrText) fake.set("FAKE_XCRUN_STDERR", *c.stderrText);
        // An older take at the path must not pass for the new one.
        auto out = fake.file("take.mov", "old take");
        auto recording = startedRecording(fake, out);
        // Starting succeeds even when the recorder fails at once; the error comes out only when
        // the take is asked for.
        auto error = simulatorError([&] { recording.stop(); });
        EXPECT_EQ(error.kind(), SimulatorError::Kind::recordingFailed);
        EXPECT_STREQ(error.what(), c.message.c_str());
        // The old take was removed at the start, so after a failure the path is empty and nothing
        // there can be mistaken for a result.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST(SimulatorRecording, LinkAtThePathIsReplacedNotItsTarget) {
    FakeXcrun fake;
    fake.set("FAKE_XCRUN_MOVIE", fake.file("fixture.mov", "take").string());
    auto target = fake.file("elsewhere.mov", "keep me");
    auto out = fake.dir / "take.mov";
    // Writing through the link would overwrite the file it points to. The link itself must go,
    // leaving a plain file at the path and the target as it was.
    std::filesystem::create_symlink(target, out);
    auto recording = startedRecording(fake, out);
    recording.stop();
    EXPECT_FALSE(std::filesystem::is_symlink(out));
    EXPECT_EQ(testsupport::readFile(out), "take");
    EXPECT_EQ(testsupport::readFile(target), "keep me");
}

TEST(SimulatorRecording, FolderAtThePathIsAnError) {
    FakeXcrun fake;
    auto folder = fake.dir / "take.mov";
    std::filesystem::create_directories(folder);
    // A file inside makes the folder worth keeping: a removal that took folders along with their
    // contents would be noticed by its loss.
    fake.file("take.mov/inside.txt", "kept");
    // This error comes from the start itself, unlike that of a recorder which writes nothing,
    // because the path can be judged before simctl runs.
    auto error = simulatorError([&] { Simulator::startRecording("booted", folder); });
    EXPECT_EQ(error.kind(), SimulatorError::Kind::recordingFailed);
    EXPECT_THAT(error.what(), HasSubstr("is a folder"));
    EXPECT_EQ(testsupport::readFile(folder / "inside.txt"), "kept");
    EXPECT_TRUE(fake.calls().empty());  // simctl never started
}

// A pipe or a socket where the take goes is an error and stays: only a file or a link is replaced.
TEST(SimulatorRecording, PipeOrSocketAtThePathIsAnError) {
    FakeXcrun fake;
    const auto pipe = fake.dir / "pipe.mov";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto socket = fake.dir / "socket.mov";
    const int fd = testsupport::socketFileAt(socket);
    // Ends the test here, since the loop below would otherwise look for a socket that was not
    // made.
    ASSERT_GE(fd, 0);
    for (const auto& [path, type] : {std::pair{pipe, std::filesystem::file_type::fifo},
                                     std::pair{socket, std::filesystem::file_type::socket}}) {
        auto error = simulatorError([&] { Simulator::startRecording("booted", path); });
        EXPECT_EQ(error.kind(), SimulatorError::Kind::recordingFailed);
        EXPECT_EQ(std::string(error.what()), "Recording failed: " + path.string() + " is not a regular file");
        // Only the type of the entry is asked for. Opening the pipe to read it would block until
        // something opened it for writing.
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), type);
    }
    ::close(fd);
    EXPECT_TRUE(fake.calls().empty());  // simctl never started
}

TEST(SimulatorRecording, ErrorOutputIsDrainedWhileRecording) {
    // The fake writes 200 KB on standard error before it counts as started: unread, it would
    // block there, never start recording and never finish the movie.
    FakeXcrun fake;
    fake.set("FAKE_XCRUN_NOISE", "200000");
    fake.set("FAKE_XCRUN_MOVIE", fake.file("fixture.mov", "take").string());
    // The wait for the logged call is part of the check: a recorder stuck on unread noise would
    // not log it, and the helper's expectation would fail.
    auto recording = startedRecording(fake, fake.dir / "take.mov");
    EXPECT_EQ(testsupport::readFile(recording.stop()), "take");
}

TEST(SimulatorRecording, ReleasingARecordingEndsSimctlAsStopDoes) {
    // A take let go, by assigning another over it or by its end, stops recording: simctl gets
    // SIGINT and finishes its movie before the release returns, and no simctl is left.
    FakeXcrun fake;
    fake.set("FAKE_XCRUN_MOVIE", fake.file("fixture.mov", "take").string());
    fake.set("FAKE_XCRUN_PIDS", (fake.dir / "pids").string());
    auto first = fake.dir / "first.mov", second = fake.dir / "second.mov";
    {
        auto recording = startedRecording(fake, first);
        // The right side is finished first, its wait included, so both recorders run side by side
        // for a moment and need paths of their own. The assignment then ends the first one.
        recording = startedRecording(fake, second);  // the first one is let go
        // Read at once, without waiting: the assignment may return only when the first movie is
        // complete.
        EXPECT_EQ(testsupport::readFile(first), "take");
        EXPECT_TRUE(recording.isRunning());
    }
    EXPECT_EQ(testsupport::readFile(second), "take");
    // Two ids, one for each recording, and both already collected by the time the block has ended.
    EXPECT_EQ(simctlAlive(fake), (std::vector<bool>{false, false}));
}

TEST(SimulatorRecording, AStopHurriedByTheProgramsEndEndsARecorderThatHangs) {
    // Quitting: a recorder that ignores SIGINT (and SIGTERM too) gets a short while to finish its
    // movie, is then ended, and the stop reports the missing movie.
    for (const bool ignoresTerm : {false, true}) {
        SCOPED_TRACE(ignoresTerm ? "ignores SIGTERM too" : "ends on SIGTERM");
        FakeXcrun fake;
        fake.set("FAKE_XCRUN_IGNORE_INT", "1");
        if (ignoresTerm) fake.set("FAKE_XCRUN_IGNORE_TERM", "1");
        fake.set("FAKE_XCRUN_PIDS", (fake.dir / "pids").string());
        auto recording = startedRecording(fake, fake.dir / "take.mov");
        platform::CancelToken quitting;
        // The cancellation is timed to come while stop() is waiting for a recorder that will not
        // end by itself, so it has to come from a second thread.
        std::thread quit([&] {
            std::this_thread::sleep_for(100ms);
            quitting.cancel();
        });
        // The two limits of 100 ms are given to keep both rounds short; the calls of stop()
        // elsewhere leave them at their defaults.
        auto error = simulatorError([&] { recording.stop(quitting, 100ms, 100ms); });
        quit.join();
        // A hurried stop still reports what became of the take, so it throws recordingFailed,
        // whereas a cancelled listing throws Cancelled.
        EXPECT_EQ(error.kind(), SimulatorError::Kind::recordingFailed);
        EXPECT_FALSE(recording.isRunning());
        EXPECT_EQ(simctlAlive(fake), (std::vector<bool>{false}));
    }
    // Not hurried, a recorder that finishes on SIGINT gives its movie as before.
    FakeXcrun fake;
    fake.set("FAKE_XCRUN_MOVIE", fake.file("fixture.mov", "take").string());
    auto recording = startedRecording(fake, fake.dir / "take.mov");
    platform::CancelToken calm;
    EXPECT_EQ(testsupport::readFile(recording.stop(calm)), "take");
}

TEST(SimulatorRecording, ASimctlThatIgnoresSigintIsKilledOnRelease) {
    // It does not stop on SIGINT: releasing the take waits for it, up to the limit, then kills it.
    FakeXcrun fake;
    fake.set("FAKE_XCRUN_IGNORE_INT", "1");
    fake.set("FAKE_XCRUN_PIDS", (fake.dir / "pids").string());
    { auto recording = startedRecording(fake, fake.dir / "take.mov"); }
    // Checked without waiting, because the release returns only after the recorder has been killed
    // and collected.
    EXPECT_EQ(simctlAlive(fake), (std::vector<bool>{false}));
    // The killed recorder left no movie, and the release passes over that without an error. A
    // caller that needs to know must call stop(), which throws.
    EXPECT_FALSE(std::filesystem::exists(fake.dir / "take.mov"));
}
