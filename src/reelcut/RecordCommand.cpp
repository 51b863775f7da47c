#include "reelcut/RecordCommand.h"

#include <chrono>
#include <cmath>
#include <csignal>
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

// Records until the recorder ends (the user's Ctrl-C reaches it directly) or, with `seconds`,
// stops it once that many seconds have passed. Returns the take's length and the movie.
std::pair<double, std::filesystem::path> takeUntilStopped(SimulatorRecording& recording,
                                                          std::optional<double> seconds) {
    if (!seconds) {
        recording.waitForExit();
        double take = recording.elapsed();
        return {take, recording.finish()};
    }
    while (recording.isRunning() && recording.elapsed() < *seconds)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    double take = recording.elapsed();
    return {take, recording.stop()};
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
    const std::string device = arguments.option("device").value_or(std::string(bootedDevice));
    if (device == bootedDevice && Simulator::bootedDevices().empty()) throw SimulatorError::noBootedDevice();
    const std::filesystem::path output =
        std::filesystem::absolute(arguments.option("output").value_or(defaultFileName()));
    const std::optional<double> seconds = arguments.number("seconds");
    const bool cleanStatusBar = arguments.has("clean-status-bar");

    if (cleanStatusBar) Simulator::cleanStatusBar(device);
    try {
        SimulatorRecording recording = Simulator::startRecording(device, output);
        // From here on Ctrl-C in the terminal stops the recorder, which gets it too, but not us:
        // we still have to wait for the movie, report it and restore the status bar.
        std::signal(SIGINT, SIG_IGN);

        printLine(fmt::format("Recording {} → {}{}", device == bootedDevice ? "the booted Simulator" : shownName(device),
                              shownName(output.filename().string()), cleanStatusBar ? " · status bar set to 9:41" : ""));
        printLine(seconds ? fmt::format("Stops after {} s, or press Ctrl-C.", wholeSeconds(*seconds))
                          : std::string("Press Ctrl-C to stop."));

        auto [take, movie] = takeUntilStopped(recording, seconds);
        report(movie, take);
    } catch (...) {
        if (cleanStatusBar) restoreStatusBar(device);
        throw;
    }
    if (cleanStatusBar) restoreStatusBar(device);
    return 0;
}

void devices() {
    const auto booted = Simulator::bootedDevices();
    if (booted.empty()) throw SimulatorError::noBootedDevice();
    for (const auto& device : booted) printLine(fmt::format("{}  {}  ({})", shownName(device.udid), shownName(device.name), shownName(device.runtime)));
}

}  // namespace reelcut
