#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

// What long work needs of the machine: a way to be stopped from another thread, and the number of
// cores it may use.
namespace reelcore::platform {

struct CancelState;

// Thrown by work that noticed its token cancelled; the layers above tell it as their own
// cancellation.
class Cancelled : public std::runtime_error {
public:
    Cancelled() : std::runtime_error("cancelled") {}
};

// Lets one thread stop work that runs on another. Copies share one state; cancel() may be called
// from any thread, any number of times, also before the work starts.
class CancelToken {
public:
    CancelToken();

    void cancel();
    bool isCancelled() const;
    // Throws Cancelled once the token is cancelled.
    void throwIfCancelled() const {
        if (isCancelled()) throw Cancelled();
    }

    // Runs `action` when the token is cancelled, at once when it already is, for as long as the
    // returned handle lives. The action runs on the cancelling thread and must be brief.
    class Handler {
    public:
        Handler(const Handler&) = delete;
        Handler& operator=(const Handler&) = delete;
        ~Handler();

    private:
        friend class CancelToken;
        Handler(std::shared_ptr<CancelState> state, int64_t id) : state_(std::move(state)), id_(id) {}
        std::shared_ptr<CancelState> state_;
        int64_t id_;
    };
    [[nodiscard]] std::unique_ptr<Handler> onCancel(std::function<void()> action) const;

private:
    std::shared_ptr<CancelState> state_;
};

// The cores this process may run on: fewer than the machine has under taskset or a container's
// CPU set.
unsigned usableCores();

// CPU time the whole process has used so far (every thread, user and system), in seconds.
double processCpuSeconds();

}  // namespace reelcore::platform
