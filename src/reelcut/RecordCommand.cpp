#include "reelcut/RecordCommand.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fmt/chrono.h>
#include <fmt/format.h>
#include <optional>
#include <string>
#include <thread>

#include "Reelcore/model/Format.h"
#include "Reelcore/model/MediaInspector.h"
#include "Reelcore/model/PreviewSpec.h"
#include "Reelcore/platform/ShellQuote.h"
#include "Reelcore/system/Simulator.h"
#include "reelcut/Interruption.h"
#include "reelcut/Output.h"

namespace reelcut {

using reelcore::Simulator;
using reelcore::SimulatorError;
using reelcore::SimulatorRecording;

namespace {

constexpr std::string_view bootedDevice = "booted";

// "recording-2026-12-15T10-45-55Z.mov": the moment in UTC, with "-" where ISO 8601 has ":".
std::string defaultFileName() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    return fmt::format("recording-{:%Y-%m-%dT%H-%M-%SZ}.mov", fmt::gmtime(now));
}

// The seconds cut to a whole number, as the stop line shows them ("-0" never appears).
std::string wholeSeconds(double seconds) { return fmt::format("{:.0f}", std::trunc(seconds) + 0.0); }

// Records until the recorder ends by itself, a signal asks the command to end (Ctrl-C among them),
// or, with `seconds`, that many seconds have passed; then has the recorder finish its movie, which
// a second signal cuts short. Returns the take's length and the movie.
std::pair<double, std::filesystem::path> takeUntilStopped(SimulatorRecording& recording,
                                                          std::optional<double> seconds,
                                                          const Interruption& interruption) {
    while (recording.isRunning() && !interruption.token().isCancelled() &&
           (!seconds || recording.elapsed() < *seconds))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    double take = recording.elapsed();
    return {take, recording.stop(interruption.hurry())};
}

// The take's movie: where it went, what it holds, and the export to run next.
void report(const std::filesystem::path& movie, double take) {
    const auto media = reelcore::MediaInspector::inspect(movie);
    const std::string size = media.video ? media.video->displaySize.description() : "?";
    printLine(fmt::format("Saved {} · {} · {}", shownName(movie.string()), size, reelcore::Format::seconds(media.duration)));
    if (take - media.duration > 2)
        printLine(fmt::format("  The file is {:.1f} s shorter than the take: nothing changed on screen at the end, "
                              "and Simulator only writes frames on changes. Keep the screen moving until you stop, "
                              "or export with --pad.",
                              take - media.duration));
    if (media.video)
        printLine(fmt::format("Next: reelcut export {} --target {}",
                              shownName(reelcore::platform::shell::quoted(movie.filename().string())),
                              reelcore::PreviewTarget::suggested(media.video->displaySize).id));
}

// Takes the status-bar override off again. Its own failure is not reported: either the take
// is saved, or the error that ended it is the one the user needs to read.
void restoreStatusBar(const std::string& device) {
    try {
        Simulator::clearStatusBar(device);
    } catch (const std::exception&) {
    }
}

}  // namespace

int record(const Arguments& arguments) {
    // Ctrl-C, Ctrl-\, SIGTERM (from `timeout` or a service manager) and SIGHUP (the terminal
    // closing) all end the take alike: the recorder is told to stop and finishes its movie, which
    // is reported, and the status bar is given back. A second one hurries the recorder; the next
    // ends the tool at once, and the recorder with it. One that comes before the take starts ends
    // the call under way and the command. The status bar is given back in any case but the last.
    Interruption interruption(std::string(), 2);
    reelcore::SimctlLimits calls;
    calls.cancel = interruption.token();

    const std::string device = arguments.option("device").value_or(std::string(bootedDevice));
    bool overridden = false;
    try {
        std::filesystem::path output;
        std::optional<double> seconds;
        bool cleanStatusBar = false;
        interruption.run([&] {
            if (device == bootedDevice && Simulator::bootedDevices(calls).empty())
                throw SimulatorError::noBootedDevice();
            output = std::filesystem::absolute(arguments.option("output").value_or(defaultFileName()));
            seconds = arguments.number("seconds");
            cleanStatusBar = arguments.has("clean-status-bar");
            if (!cleanStatusBar) return;
            try {
                Simulator::cleanStatusBar(device, calls);
            } catch (const reelcore::platform::Cancelled&) {
                overridden = true;  // stopped half-way: it may have been set
                throw;
            }
            overridden = true;
        });
        SimulatorRecording recording = Simulator::startRecording(device, output);

        printLine(fmt::format("Recording {} → {}{}", device == bootedDevice ? "the booted Simulator" : shownName(device),
                              shownName(output.filename().string()), cleanStatusBar ? " · status bar set to 9:41" : ""));
        printLine(seconds ? fmt::format("Stops after {} s, or press Ctrl-C.", wholeSeconds(*seconds))
                          : std::string("Press Ctrl-C to stop."));

        auto [take, movie] = takeUntilStopped(recording, seconds, interruption);
        report(movie, take);
    } catch (...) {
        if (overridden) restoreStatusBar(device);
        throw;
    }
    if (overridden) restoreStatusBar(device);
    return 0;
}

void devices() {
    // A signal ends the listing under way, and simctl with it.
    Interruption interruption{std::string()};
    reelcore::SimctlLimits limits;
    limits.cancel = interruption.token();
    const auto booted = interruption.run([&] { return Simulator::bootedDevices(limits); });
    if (booted.empty()) throw SimulatorError::noBootedDevice();
    for (const auto& device : booted) printLine(fmt::format("{}  {}  ({})", shownName(device.udid), shownName(device.name), shownName(device.runtime)));
}

}  // namespace reelcut
