#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Reelcore/platform/Concurrency.h"
#include "Reelcore/system/SimulatorRecording.h"

// The iOS Simulator, driven through `xcrun simctl` as a child process. Every call blocks
// until simctl has ended. A device argument is a device's udid or the literal "booted".
namespace reelcore {

// One device as simctl lists it.
struct SimulatorDevice {
    std::string udid;
    std::string name;
    std::string state;  // "Booted" for a running device
    std::optional<std::string> deviceTypeIdentifier;
    std::string runtime;  // display name of its runtime ("iOS 18.0"), filled in by bootedDevices()

    const std::string& id() const { return udid; }
    bool isBooted() const { return state == "Booted"; }
    friend bool operator==(const SimulatorDevice&, const SimulatorDevice&) = default;
};

// One installed Simulator runtime.
struct SimulatorRuntime {
    std::string name;
    std::string version;  // dotted, such as 18.2
    std::optional<std::string> platform;
    bool isAvailable = false;
    std::string identifier;

    friend bool operator==(const SimulatorRuntime&, const SimulatorRuntime&) = default;
};

class SimulatorError : public std::runtime_error {
public:
    enum class Kind {
        simctlFailed,      // simctl ended with a non-zero status
        recordingFailed,   // the recorder left no movie
        noBootedDevice,    // raised by callers when bootedDevices() is empty
        toolsMissing,      // no xcrun on PATH
        unreadableOutput,  // simctl printed JSON that does not hold the expected listing
    };

    static SimulatorError simctlFailed(const std::string& text);
    static SimulatorError recordingFailed(const std::string& text);
    static SimulatorError noBootedDevice();
    static SimulatorError toolsMissing();
    static SimulatorError unreadableOutput(const std::string& listing, const std::string& problem);

    Kind kind() const { return kind_; }

private:
    SimulatorError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind_;
};

// How long a listing or status-bar call may take and how much it may print: simctl answers
// within seconds and prints kilobytes, so more means it hangs or runs away. Once `cancel` is
// cancelled (the program is quitting), the call ends simctl — SIGTERM, then SIGKILL after `grace`
// — and throws platform::Cancelled.
struct SimctlLimits {
    std::chrono::milliseconds time{60'000};
    size_t outputBytes = size_t(8) << 20;
    platform::CancelToken cancel;
    std::chrono::milliseconds grace{200};
};

class Simulator {
public:
    // Runs xcrun (looked up on PATH) with `arguments` and returns its standard output.
    // Throws SimulatorError (toolsMissing; simctlFailed, also when the call runs past the limits,
    // naming the call) or platform::ProcessError when xcrun cannot be started.
    static std::string run(const std::vector<std::string>& arguments, const SimctlLimits& limits = SimctlLimits());
    // The available runtimes, newest version first.
    static std::vector<SimulatorRuntime> runtimes(const SimctlLimits& limits = SimctlLimits());
    // The booted devices with their runtime names, sorted by name.
    static std::vector<SimulatorDevice> bootedDevices(const SimctlLimits& limits = SimctlLimits());
    // Gives the device a fixed, clean status bar: 9:41, full Wi-Fi and cellular bars, a
    // charged battery at 100 %, no carrier name. It stays until clearStatusBar().
    static void cleanStatusBar(const std::string& device, const SimctlLimits& limits = SimctlLimits());
    static void clearStatusBar(const std::string& device, const SimctlLimits& limits = SimctlLimits());
    // Starts simctl recording the device's screen into `to` and returns at once. An older
    // file or link at `to` is replaced; a folder there is an error.
    static SimulatorRecording startRecording(const std::string& device, const std::filesystem::path& to);

    // "com.apple.CoreSimulator.SimRuntime.iOS-18-0" → "iOS 18.0".
    static std::string runtimeDisplayName(const std::string& identifier);
};

}  // namespace reelcore

template <>
struct std::hash<reelcore::SimulatorDevice> {
    size_t operator()(const reelcore::SimulatorDevice& d) const noexcept;
};

template <>
struct std::hash<reelcore::SimulatorRuntime> {
    size_t operator()(const reelcore::SimulatorRuntime& r) const noexcept;
};
