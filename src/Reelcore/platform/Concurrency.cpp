/*
 * A cancellation flag shared between threads, plus two queries about the process's cores and CPU
 * time. Token copies and handlers point to one CancelState, whose mutex guards the flag and the
 * actions; a handler takes its own action off the list when destroyed.
 */
#include "Reelcore/platform/Concurrency.h"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace reelcore::platform {

struct CancelState {
    std::mutex mutex;
    bool cancelled = false;
    int64_t nextId = 0;
    std::vector<std::pair<int64_t, std::function<void()>>> actions;
};

CancelToken::CancelToken() : state_(std::make_shared<CancelState>()) {}

// The mutex is not recursive, so an action must not call back into the token or destroy a handler
// of it.
void CancelToken::cancel() {
    // The actions run under the state's lock, so a handler being removed waits for its action.
    std::lock_guard lock(state_->mutex);
    if (state_->cancelled) return;
    state_->cancelled = true;
    for (auto& [id, action] : state_->actions) action();
}

bool CancelToken::isCancelled() const {
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

std::unique_ptr<CancelToken::Handler> CancelToken::onCancel(std::function<void()> action) const {
    std::lock_guard lock(state_->mutex);
    if (state_->cancelled) action();
    const int64_t id = state_->nextId++;
    // Kept even after cancellation, yet never run twice, because a later cancel() returns early.
    state_->actions.emplace_back(id, std::move(action));
    return std::unique_ptr<Handler>(new Handler(state_, id));
}

CancelToken::Handler::~Handler() {
    std::lock_guard lock(state_->mutex);
    std::erase_if(state_->actions, [&](const auto& entry) { return entry.first == id_; });
}

// A thread per core of the machine would only crowd the cores there are.
unsigned usableCores() {
    cpu_set_t set;
    // With 4 of 16 cores allowed, this gives 4. If the call fails, the fallback may report 0,
    // hence the floor of one.
    if (sched_getaffinity(0, sizeof set, &set) == 0) return unsigned(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

double processCpuSeconds() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace reelcore::platform
