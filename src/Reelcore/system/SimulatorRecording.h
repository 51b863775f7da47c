#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

#include "Reelcore/platform/Concurrency.h"
#include "Reelcore/platform/Process.h"

namespace reelcore {

// One running `simctl io … recordVideo`, made by Simulator::startRecording(). simctl finishes
// the movie when it gets SIGINT.
//
// A recording never outlives its owner: left alone, a simctl would keep recording and hold the
// Simulator's status-bar override. Destroying (or assigning over) a recording whose simctl still
// runs ends it as stop() does — SIGINT, then a wait — but waits at most `endLimit` before it kills
// simctl. So it may block that long: release a running take off the main thread, or stop() it.
class SimulatorRecording {
public:
    using Clock = std::chrono::system_clock;

    // How long releasing a running recording waits for simctl to finish the movie.
    static constexpr std::chrono::seconds endLimit{5};

    SimulatorRecording(std::filesystem::path url, platform::Process process, Clock::time_point startedAt = Clock::now());
    SimulatorRecording(SimulatorRecording&&) noexcept;
    SimulatorRecording& operator=(SimulatorRecording&&) noexcept;
    ~SimulatorRecording();

    const std::filesystem::path& url() const { return url_; }
    Clock::time_point startedAt() const { return startedAt_; }
    bool isRunning();
    // Seconds since startedAt; keeps growing after simctl has ended.
    double elapsed() const;

    // Interrupts simctl unless it has already ended, waits for its end and returns finish(). Once
    // `hurry` is cancelled (the program is quitting), simctl has `patience` more to finish the
    // movie and is then ended: SIGTERM, then SIGKILL after `grace`.
    std::filesystem::path stop(const platform::CancelToken& hurry = platform::CancelToken(),
                               std::chrono::milliseconds patience = std::chrono::milliseconds(300),
                               std::chrono::milliseconds grace = std::chrono::milliseconds(150));
    // Returns once simctl has ended, looking every 0.05 s.
    void waitForExit();
    // The finished movie; throws SimulatorError::recordingFailed with simctl's error output
    // when there is none. Waits for simctl to end if it still runs.
    std::filesystem::path finish();

private:
    // Ends a simctl that still runs: SIGINT, at most endLimit of waiting, then SIGKILL.
    void end() noexcept;

    std::filesystem::path url_;
    Clock::time_point startedAt_;
    std::chrono::steady_clock::time_point steadyStart_;  // startedAt on a clock that never jumps
    platform::Process process_;
    std::optional<platform::ProcessResult> result_;
};

}  // namespace reelcore
