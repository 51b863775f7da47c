#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <thread>

#include "Reelcore/platform/Process.h"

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

TEST(Process, EndDoesNotWaitForADescendantThatHoldsTheOutputs) {
    const std::string file = std::string(TEST_BINARY_DIR) + "/process-descendant.pid";
    std::remove(file.c_str());
    auto p = Process::spawn({"sh", "-c", "sleep 30 & echo $! > \"$0\"; wait", file});
    pid_t descendant = 0;
    for (int i = 0; i < 1000 && descendant == 0; ++i) {
        std::this_thread::sleep_for(10ms);
        std::ifstream in(file);
        in >> descendant;
    }
    ASSERT_GT(descendant, 0);
    EXPECT_EQ(p.end(100ms).termSignal, SIGTERM);
    EXPECT_EQ(::kill(descendant, 0), 0) << "end() came back while the descendant still holds the outputs";
    ::kill(descendant, SIGKILL);
}
