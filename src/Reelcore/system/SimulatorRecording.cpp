/*
 * Looks after the recorder child from its start to the finished movie. stop() interrupts the
 * child, polls until it is gone and lets finish() return the movie's path or throw; waitForExit()
 * just waits. end() is the silent counterpart for destruction and move assignment. Once `result_`
 * is set the child has been collected, and the methods here neither signal it nor wait for it
 * again.
 */
#include "Reelcore/system/SimulatorRecording.h"

#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "Reelcore/system/SimctlOutput.h"
#include "Reelcore/system/Simulator.h"

namespace reelcore {

// `steadyStart_` is `startedAt` carried over to the steady clock by its age: a take begun 2 s ago
// gets a point 2 s before now. elapsed() is then unaffected by later changes to the system time.
SimulatorRecording::SimulatorRecording(std::filesystem::path url, platform::Process process,
                                       Clock::time_point startedAt)
    : url_(std::move(url)),
      startedAt_(startedAt),
      steadyStart_(std::chrono::steady_clock::now() -
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(Clock::now() - startedAt)),
      process_(std::move(process)) {}

SimulatorRecording::SimulatorRecording(SimulatorRecording&&) noexcept = default;

SimulatorRecording& SimulatorRecording::operator=(SimulatorRecording&& other) noexcept {
    // Without this test, assigning an object to itself would end its own take.
    if (this != &other) {
        end();  // the take this object held ends, as when it is destroyed
        url_ = std::move(other.url_);
        startedAt_ = other.startedAt_;
        steadyStart_ = other.steadyStart_;
        process_ = std::move(other.process_);
        result_ = std::move(other.result_);
    }
    return *this;
}

SimulatorRecording::~SimulatorRecording() { end(); }

void SimulatorRecording::end() noexcept {
    if (!process_.holdsChild() || result_) return;
    try {
        if (process_.isRunning()) {
            // Interrupted first so that simctl can close the movie; killed if it is still there
            // after `endLimit`.
            process_.interrupt();
            if (!process_.waitFor(endLimit)) process_.kill();
        }
        result_ = process_.wait();
    } catch (...) {
        // Out of memory while collecting its output: the Process still kills and reaps the child.
    }
}

bool SimulatorRecording::isRunning() { return process_.holdsChild() && !result_ && process_.isRunning(); }

double SimulatorRecording::elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - steadyStart_).count();
}

std::filesystem::path SimulatorRecording::stop(const platform::CancelToken& hurry, std::chrono::milliseconds patience,
                                               std::chrono::milliseconds grace) {
    if (isRunning()) process_.interrupt();
    std::optional<std::chrono::steady_clock::time_point> deadline;
    while (isRunning()) {
        // Set once, so `patience` runs from the moment the cancel is first seen. Until then the
        // wait has no limit.
        if (hurry.isCancelled() && !deadline) deadline = std::chrono::steady_clock::now() + patience;
        if (deadline && std::chrono::steady_clock::now() >= *deadline) {
            // Storing the result here keeps finish() from waiting a second time.
            result_ = process_.end(grace);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(deadline ? 10 : 50));
    }
    return finish();
}

void SimulatorRecording::waitForExit() {
    while (isRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

std::filesystem::path SimulatorRecording::finish() {
    if (!result_) result_ = process_.wait();
    std::error_code ec;
    // The file decides, not the exit status: a recorder ended by a signal still counts if it left
    // a regular file.
    if (std::filesystem::is_regular_file(url_, ec)) return url_;
    // simctl's own words when it left any; otherwise how it ended, so the message says something.
    std::string text = simctl::messageText(result_->err);
    if (text.empty())
        text = result_->termSignal != 0 ? fmt::format("the recorder was ended by signal {}", result_->termSignal)
                                        : fmt::format("the recorder ended with exit status {}", result_->exitCode);
    throw SimulatorError::recordingFailed(text);
}

}  // namespace reelcore
