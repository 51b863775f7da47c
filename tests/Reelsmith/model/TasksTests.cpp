// Running work off the main thread and handing its answers back.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPromise>
#include <QTest>
#include <QThread>

#include <memory>
#include <stdexcept>

#include "Reelcore/model/Planner.h"
#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/model/Tasks.h"
#include "model/FakeServices.h"

namespace reelsmith::testing {
namespace {

// attempt runs the callable at once and turns whatever it throws into a Result, so a failure
// arrives as a value with a message. The lambdas that only throw need the explicit int return type
// to say which Result they stand for.
TEST(Tasks, FailuresBecomeMessagesAndTheLibrarysCancellationIsSilent) {
    const auto failed = attempt([]() -> int { throw reelcore::ExportError::noVideoTrack(); });
    EXPECT_FALSE(failed.ok());
    EXPECT_FALSE(failed.isCancelled());
    EXPECT_EQ(failed.message().toStdString(), reelcore::ExportError::noVideoTrack().message());

    // Cancellation is a state of its own: isCancelled is true and the message is empty, so a
    // caller that shows messages has nothing to show.
    const auto cancelled = attempt([]() -> int { throw reelcore::ExportError::cancelled(); });
    EXPECT_TRUE(cancelled.isCancelled());
    EXPECT_TRUE(cancelled.message().isEmpty());

    const auto other = attempt([] { throw std::runtime_error("disk on fire"); });
    EXPECT_EQ(other.message(), QStringLiteral("disk on fire"));
    // Never the bare "std::bad_alloc".
    EXPECT_EQ(attempt([] { throw std::bad_alloc(); }).message(), QStringLiteral("Not enough memory to finish this."));

    const auto done = attempt([] {});
    EXPECT_TRUE(done.ok());
    EXPECT_EQ(attempt([] { return 42; }).value(), 42);
}

TEST(Tasks, WorkRunsOnThePoolAndItsAnswerOnTheOwnersThread) {
    TaskPool pool;
    // The still lane has one thread, so renders queue behind each other there; the general pool
    // runs at least eight jobs side by side.
    EXPECT_GE(pool.general().maxThreadCount(), 8);
    EXPECT_EQ(pool.stillLane().maxThreadCount(), 1);

    QObject owner;
    QThread* main = QThread::currentThread();
    QThread* worker = nullptr;
    QThread* answeredOn = nullptr;
    std::optional<Result<int>> answer;
    // The work writes worker on the pool's thread without a lock. That holds because the test
    // reads it only after the answer has come, which follows the end of the work.
    whenDone(&owner, runTask(pool.general(), [&worker] {
                 worker = QThread::currentThread();
                 return 7;
             }),
             [&](Result<int> r) {
                 answeredOn = QThread::currentThread();
                 answer = std::move(r);
             });
    // The wait has to spin the event loop: the answer is delivered through this thread's loop, and
    // a plain blocking wait would hold it up until the timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    EXPECT_EQ(answer->value(), 7);
    EXPECT_NE(worker, main);
    EXPECT_EQ(answeredOn, main);
}

TEST(Tasks, AnAnswerAfterItsModelIsGoneNeverRuns) {
    FakeServices fakes;
    auto model = std::make_unique<AppModel>(fakes.bundle(), false);
    QPromise<Result<int>> promise;
    promise.start();
    bool ran = false;
    AppModel* raw = model.get();
    whenDone(raw, promise.future(), [&ran, raw](Result<int>) {
        ran = true;
        raw->setPlayhead(1);  // would touch freed memory
    });
    // The owner goes before the promise is answered, so the result arrives with nobody left to
    // take it.
    model.reset();
    promise.addResult(Result<int>::success(1));
    promise.finish();
    // A callback that must not run gives no condition to wait for, so the loop turns for a while
    // to let a wrongly delivered one show up.
    QTest::qWait(20);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

TEST(Tasks, AFutureWithoutAResultCountsAsCancelled) {
    QObject owner;
    std::optional<Result<int>> answer;
    {
        // Destroying a started QPromise that was never finished cancels its future, and whenDone
        // must still answer then, or a caller would wait forever.
        QPromise<Result<int>> promise;
        promise.start();
        whenDone(&owner, promise.future(), [&](Result<int> r) { answer = std::move(r); });
    }  // dropped unanswered
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    EXPECT_TRUE(answer->isCancelled());
}

TEST(Tasks, OnlyTheNewerOfTwoRequestsLands) {
    for (const bool newerFirst : {false, true}) {
        QObject owner;
        Generation generation;
        QPromise<Result<int>> older, newer;
        older.start();
        newer.start();
        std::vector<int> landed;
        const quint64 first = generation.advance();
        whenCurrent(&owner, generation, first, older.future(), [&](Result<int> r) { landed.push_back(r.value()); });
        // Advancing again makes the first number stale, although its future is still unanswered.
        const quint64 second = generation.advance();
        whenCurrent(&owner, generation, second, newer.future(), [&](Result<int> r) { landed.push_back(r.value()); });
        EXPECT_FALSE(generation.isCurrent(first));

        auto answer = [](QPromise<Result<int>>& p, int v) {
            p.addResult(Result<int>::success(v));
            p.finish();
        };
        if (newerFirst) {
            answer(newer, 2);
            answer(older, 1);
        } else {
            answer(older, 1);
            answer(newer, 2);
        }
        QTest::qWait(20);
        QCoreApplication::processEvents();
        // A stale answer let through would show as {1, 2} or, with the newer first, as {2, 1}.
        EXPECT_EQ(landed, std::vector<int>{2}) << (newerFirst ? "newer first" : "older first");
    }
}

}  // namespace
}  // namespace reelsmith::testing
