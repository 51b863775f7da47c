#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "Reelcore/model/Planner.h"
#include "Reelcore/platform/Concurrency.h"

// Cancelling slow calls from another thread, and what they leave behind.
namespace testsupport {

// The threads this process runs now.
inline size_t threadCount() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// Cancels `token` from a thread of its own `after` the object is made, unless it is gone first.
class CancelLater {
public:
    CancelLater(reelcore::platform::CancelToken token, std::chrono::milliseconds after)
        : thread_([this, token, after]() mutable {
              std::unique_lock lock(mutex_);
              if (!changed_.wait_for(lock, after, [&] { return done_; })) {
                  cancelledAt_ = std::chrono::steady_clock::now();
                  token.cancel();
              }
          }) {}
    ~CancelLater() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    // When the token was cancelled; nothing while it is not.
    std::optional<std::chrono::steady_clock::time_point> cancelledAt() {
        std::lock_guard lock(mutex_);
        return cancelledAt_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::optional<std::chrono::steady_clock::time_point> cancelledAt_;
    std::thread thread_;
};

// Runs `call`, cancelled from another thread after `after`. Either it finished before the token
// was cancelled, or it stopped with ExportError cancelled within `within` of the cancellation.
// Returns whether it was cancelled.
inline bool cancelledPromptly(const std::function<void(reelcore::platform::CancelToken)>& call,
                              std::chrono::milliseconds after,
                              std::chrono::steady_clock::duration within = std::chrono::seconds(5)) {
    reelcore::platform::CancelToken token;
    bool cancelled = false;
    std::chrono::steady_clock::time_point ended;
    {
        CancelLater later(token, after);
        try {
            call(token);
        } catch (const reelcore::ExportError& e) {
            EXPECT_EQ(e.kind(), reelcore::ExportError::Case::cancelled) << e.what();
            cancelled = true;
        }
        ended = std::chrono::steady_clock::now();
        const auto cancelledAt = later.cancelledAt();
        if (cancelled) {
            EXPECT_TRUE(cancelledAt) << "cancelled without being asked to";
        }
        // Finished or stopped, it did not go on long once cancelled.
        if (cancelledAt) {
            EXPECT_LT(ended - *cancelledAt, within);
        }
    }
    return cancelled;
}

}  // namespace testsupport
