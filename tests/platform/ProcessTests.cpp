#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

#include "Reelcore/platform/Process.h"
#include "support/Processes.h"
#include "support/TestFiles.h"

using namespace reelcore::platform;
using namespace std::chrono_literals;

TEST(Process, CapturesBothOutputsAndTheExitStatus) {
    auto r = Process::run({"sh", "-c", "printf out; printf err >&2; exit 3"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "out");
    EXPECT_EQ(r.err, "err");
}

TEST(Process, ArgumentsAreNeverReadByAShell) {
    auto r = Process::run({"printf", "%s|", "a b", "$(echo x)", ""});
    EXPECT_EQ(r.out, "a b|$(echo x)||");
}

TEST(Process, LargeOutputOnBothPipesDoesNotDeadlock) {
    // 200 KiB on stderr first, then on stdout: a reader waiting on one pipe only would hang.
    auto r = Process::run({"sh", "-c", "head -c 204800 /dev/zero >&2; head -c 204800 /dev/zero"});
    EXPECT_EQ(r.err.size(), 204800u);
    EXPECT_EQ(r.out.size(), 204800u);
}

TEST(Process, InterruptStopsAChildEvenWhenTheParentIgnoresSigint) {
    auto previous = std::signal(SIGINT, SIG_IGN);
    auto p = Process::spawn({"sleep", "30"});
    EXPECT_TRUE(p.isRunning());
    p.interrupt();
    auto r = p.waitFor(5s);
    std::signal(SIGINT, previous);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->termSignal, SIGINT);
}

TEST(Process, MissingProgramIsAClearError) {
    try {
        Process::spawn({"reelsmith-no-such-program"});
        FAIL() << "expected ProcessError";
    } catch (const ProcessError& e) {
        EXPECT_NE(std::string(e.what()).find("reelsmith-no-such-program"), std::string::npos);
    }
    EXPECT_FALSE(findExecutable("reelsmith-no-such-program"));
    EXPECT_TRUE(findExecutable("sh"));
}

TEST(Process, WaitForTimesOutWhileTheChildRuns) {
    auto p = Process::spawn({"sleep", "30"});
    EXPECT_FALSE(p.waitFor(50ms));
    p.kill();
    EXPECT_EQ(p.wait().termSignal, SIGKILL);
}

TEST(Process, AssigningOverARunningChildEndsIt) {
    auto p = Process::spawn({"sleep", "30"});
    pid_t first = p.pid();
    p = Process::spawn({"true"});
    EXPECT_EQ(p.wait().exitCode, 0);
    EXPECT_NE(::kill(first, 0), 0);  // killed and reaped, not left behind
}

TEST(Process, EndTerminatesAndKillsAfterTheGrace) {
    // A child that takes SIGTERM ends on it; one that ignores it (inherited from this process) is
    // killed once the grace has passed.
    for (const bool ignores : {false, true}) {
        SCOPED_TRACE(ignores ? "ignores SIGTERM" : "ends on SIGTERM");
        auto previous = std::signal(SIGTERM, ignores ? SIG_IGN : SIG_DFL);
        auto p = Process::spawn({"sleep", "30"});
        std::signal(SIGTERM, previous);
        const pid_t pid = p.pid();
        EXPECT_EQ(p.end(100ms).termSignal, ignores ? SIGKILL : SIGTERM);
        EXPECT_NE(::kill(pid, 0), 0) << "ended and reaped";
    }
}

namespace {

// Starts `sh -c script` with the file its descendants' process ids go to as $0, and waits until
// `count` of them are there.
std::pair<Process, std::vector<pid_t>> withDescendants(const std::string& script, size_t count) {
    const std::string file = testsupport::folderForTest("process").string() + "/pids";
    auto p = Process::spawn({"sh", "-c", script, file});
    std::vector<pid_t> pids;
    testsupport::eventually([&] { return (pids = testsupport::processIdsIn(file)).size() >= count; });
    return {std::move(p), pids};
}

}  // namespace

// A descendant that keeps the child's outputs open does not hold up the end; one that went off
// into a session of its own is no longer the child's to end.
TEST(Process, EndDoesNotWaitForADescendantThatHoldsTheOutputs) {
    // It notes its id once it is in its session: a signal to the child's group no longer reaches it.
    auto [p, descendants] =
        withDescendants("setsid sh -c 'echo $$ > \"$0\"; exec sleep 30' \"$0\" & wait", 1);
    ASSERT_EQ(descendants.size(), 1u);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(p.end(100ms).termSignal, SIGTERM);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_TRUE(testsupport::processRuns(descendants[0])) << "end() came back while the descendant still holds the outputs";
    ::kill(descendants[0], SIGKILL);
}

// Whatever ends a child ends what it started too: a grandchild that holds the outputs, another
// that ignores SIGTERM, and the child's own child of a child.
TEST(Process, EndingAChildEndsEverythingItStarted) {
    const std::string script =
        "sleep 30 & echo $! >> \"$0\"; (trap '' TERM; sleep 30 & echo $! >> \"$0\"; wait) & echo $! >> \"$0\"; wait";
    const std::pair<const char*, std::function<void(Process&)>> ways[] = {
        {"end", [](Process& p) { EXPECT_EQ(p.end(100ms).termSignal, SIGTERM); }},
        {"kill", [](Process& p) {
             p.kill();
             EXPECT_EQ(p.wait().termSignal, SIGKILL);
         }},
        {"release", [](Process& p) { Process gone(std::move(p)); }},
        {"every child", [](Process& p) {
             Process::endEveryChild();
             EXPECT_EQ(p.wait().termSignal, SIGKILL);
         }},
    };
    for (const auto& [name, end] : ways) {
        SCOPED_TRACE(name);
        auto [p, descendants] = withDescendants(script, 3);
        ASSERT_EQ(descendants.size(), 3u);
        ASSERT_EQ(testsupport::stillRunning(descendants), descendants);
        end(p);
        EXPECT_TRUE(testsupport::eventually([&] { return testsupport::stillRunning(descendants).empty(); }))
            << ::testing::PrintToString(testsupport::stillRunning(descendants));
        for (pid_t pid : testsupport::stillRunning(descendants)) ::kill(pid, SIGKILL);
    }
}

// A child that exits by itself leaves what it started alone: only ending it reaches them.
TEST(Process, AChildThatExitsByItselfLeavesItsDescendantsAlone) {
    auto [p, descendants] = withDescendants("sleep 30 </dev/null >/dev/null 2>&1 & echo $! > \"$0\"", 1);
    ASSERT_EQ(descendants.size(), 1u);
    EXPECT_EQ(p.wait().exitCode, 0);
    Process::endEveryChild();
    EXPECT_TRUE(testsupport::processRuns(descendants[0]));
    ::kill(descendants[0], SIGKILL);
}
