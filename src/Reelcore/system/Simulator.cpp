/*
 * Runs `xcrun simctl` as a child process and turns what it prints into devices, runtimes or
 * errors. Listings and status-bar calls go through run(), which polls the child against a time
 * limit, an output limit and a cancel token, then hands back its output or throws. ListingReader
 * checks the JSON of a listing member by member, so that a wrong one ends in a message saying
 * where. startRecording() goes around run(): it clears the target path, spawns the recorder and
 * gives the child to a SimulatorRecording.
 */
#include "Reelcore/system/Simulator.h"

#include <algorithm>
#include <cstdint>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <system_error>

#include "Reelcore/model/JsonCoding.h"
#include "Reelcore/platform/Files.h"
#include "Reelcore/platform/TextUtil.h"
#include "Reelcore/system/SimctlOutput.h"

namespace reelcore {

namespace {

using nlohmann::json;

// --- Text --------------------------------------------------------------------------------

// Compares texts with runs of digits taken as numbers, so "18.10" is above "18.9".
int compareNumerically(std::string_view a, std::string_view b) {
    // ASCII digits only, whatever the locale; std::isdigit would also need care with negative
    // chars.
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            size_t iEnd = i, jEnd = j;
            while (iEnd < a.size() && isDigit(a[iEnd])) ++iEnd;
            while (jEnd < b.size() && isDigit(b[jEnd])) ++jEnd;
            while (i + 1 < iEnd && a[i] == '0') ++i;  // leading zeros do not count
            while (j + 1 < jEnd && b[j] == '0') ++j;
            // With leading zeros gone, the longer run is the larger number: in "18.10" against
            // "18.9", "10" has two digits and "9" one. Nothing is converted, so a run of any
            // length cannot overflow.
            if (iEnd - i != jEnd - j) return iEnd - i < jEnd - j ? -1 : 1;
            // Runs of equal length sort as text just as they do as numbers.
            if (int c = a.substr(i, iEnd - i).compare(b.substr(j, jEnd - j)); c != 0) return c < 0 ? -1 : 1;
            i = iEnd;
            j = jEnd;
            continue;
        }
        // Compared as unsigned, so bytes above 127 sort after ASCII whether or not char is signed.
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[j]);
        if (x != y) return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    // One text ran out first, and the one with something left is above: "18.2.1" over "18.2".
    // Texts differing just in leading zeros, such as "18.02" and "18.2", come out equal.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

std::vector<std::string> nonEmptyPieces(std::string_view text, char separator) {
    auto pieces = platform::text::split(text, separator);
    std::erase_if(pieces, [](const std::string& p) { return p.empty(); });
    return pieces;
}

// --- Reading simctl's JSON ---------------------------------------------------------------

// Reads one listing and turns every way it can be wrong into a readable message.
class ListingReader {
public:
    // `listing` is the name used in messages, such as "runtime list", not the JSON itself.
    explicit ListingReader(std::string listing) : listing_(std::move(listing)) {}

    json parse(std::string_view bytes) const {
        json value;
        try {
            value = json::parse(bytes);
        } catch (const json::parse_error& e) {
            // Has to come before the handler for json::exception, which is the base class of
            // parse_error.
            fail(fmt::format("it is not JSON (the fault is at byte {})", e.byte));
        } catch (const json::exception&) {
            // nlohmann reports a number out of range, such as 1e999, with an exception other than
            // parse_error.
            fail("it holds a number too large to read");
        }
        if (!value.is_object()) fail("it is not a JSON object");
        return value;
    }

    // Marked [[noreturn]] so that the readers can end in it without returning a value.
    [[noreturn]] void fail(const std::string& problem) const {
        throw SimulatorError::unreadableOutput(listing_, problem);
    }

private:
    // Gives "" for a member of the listing itself, otherwise an ending such as " in runtime 2".
    static std::string in(const std::string& where) { return where.empty() ? "" : " in " + where; }

    // A member read by `read`, its failure told in the listing's words.
    template <class Read>
    decltype(auto) field(const json& object, const std::string& key, const std::string& where, const char* kind,
                         Read read) const {
        try {
            return read(object, key);
        } catch (const JsonCoding::DecodeError& error) {
            // Tells an absent member from one of the wrong type: “version” is missing in runtime
            // 2, against “version” is not a text in runtime 2.
            if (error.kind() == JsonCoding::DecodeError::Kind::missingKey)
                fail(fmt::format("“{}” is missing{}", key, in(where)));
            fail(fmt::format("“{}” is not {}{}", key, kind, in(where)));
        }
    }

public:
    // Checks a list entry before its members are read, and returns the same reference so that the
    // call can be used in place.
    const json& object(const json& value, const std::string& where) const {
        if (!value.is_object()) fail(fmt::format("{} is not an object", where));
        return value;
    }

    std::string text(const json& object, const std::string& key, const std::string& where) const {
        return field(object, key, where, "a text", JsonCoding::requiredString);
    }

    // Absent or null: nothing.
    std::optional<std::string> optionalText(const json& object, const std::string& key, const std::string& where) const {
        return field(object, key, where, "a text", JsonCoding::optionalString);
    }

    bool flag(const json& object, const std::string& key, const std::string& where) const {
        return field(object, key, where, "true or false", JsonCoding::requiredBool);
    }

    const json& list(const json& object, const std::string& key, const std::string& where) const {
        return field(object, key, where, "a list", JsonCoding::requiredArray);
    }

    const json& members(const json& object, const std::string& key, const std::string& where) const {
        return field(object, key, where, "an object", JsonCoding::requiredObject);
    }

private:
    std::string listing_;
};

// --- xcrun -------------------------------------------------------------------------------

std::vector<std::string> xcrunCommand(const std::vector<std::string>& arguments) {
    // Looked up on each call. Without xcrun this throws before a child is started.
    auto xcrun = platform::findExecutable("xcrun");
    if (!xcrun) throw SimulatorError::toolsMissing();
    std::vector<std::string> argv{*xcrun};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

// Clears the way for a new take: a file or link at `path` is removed; a folder, a pipe, a socket or
// a device is an error and stays.
void removeOldTake(const std::filesystem::path& path) {
    // symlink_status looks at a link itself rather than its target, so a link is removed and the
    // file it points to stays; a dangling link is found as well.
    std::error_code ec;
    auto status = std::filesystem::symlink_status(path, ec);
    if (ec || status.type() == std::filesystem::file_type::not_found) return;
    // The path goes into error messages, so its control characters are shown escaped.
    const std::string shown = platform::text::escapedControls(path.string());
    if (status.type() == std::filesystem::file_type::directory)
        throw SimulatorError::recordingFailed(fmt::format("{} is a folder, not a movie file", shown));
    if (auto why = platform::files::whyNotReplaceable(path))
        throw SimulatorError::recordingFailed(fmt::format("{} {}", shown, *why));
    // Left in place, an older take would pass for the new one should simctl write nothing.
    if (!std::filesystem::remove(path, ec) && ec)
        throw SimulatorError::recordingFailed(fmt::format("can’t replace {}: {}", shown, ec.message()));
}

}  // namespace

namespace simctl {

// Blank output gives an empty text, which callers take as the sign to report the exit status or
// signal instead.
std::string messageText(std::string_view bytes) {
    return std::string(platform::text::trimmed(platform::text::validUtf8(bytes)));
}

}  // namespace simctl

// --- SimulatorError ----------------------------------------------------------------------

SimulatorError SimulatorError::simctlFailed(const std::string& text) {
    return {Kind::simctlFailed, "simctl failed: " + text};
}

SimulatorError SimulatorError::recordingFailed(const std::string& text) {
    return {Kind::recordingFailed, "Recording failed: " + text};
}

SimulatorError SimulatorError::noBootedDevice() {
    return {Kind::noBootedDevice, "No Simulator is running. Boot one in Xcode or Simulator.app first."};
}

SimulatorError SimulatorError::toolsMissing() {
    return {Kind::toolsMissing,
            "xcrun is not on PATH: the Simulator tools (Xcode’s xcrun simctl) are needed to list and record "
            "Simulators, and they run only on a Mac."};
}

// Expects `problem` as a clause without a full stop: simctl’s runtime list could not be read: it
// is not a JSON object.
SimulatorError SimulatorError::unreadableOutput(const std::string& listing, const std::string& problem) {
    return {Kind::unreadableOutput, fmt::format("simctl’s {} could not be read: {}.", listing, problem)};
}

// --- Simulator ---------------------------------------------------------------------------

std::string Simulator::run(const std::vector<std::string>& arguments, const SimctlLimits& limits) {
    // A call that is already cancelled starts no child.
    limits.cancel.throwIfCancelled();
    auto process = platform::Process::spawn(xcrunCommand(arguments), limits.outputBytes);
    // The call as the user would type it, without the device's id and the override's values.
    const std::string call =
        "xcrun " + platform::text::join(std::vector<std::string>(arguments.begin(),
                                                                  arguments.begin() + std::min<size_t>(arguments.size(), 3)),
                                        " ");
    // Measured on the steady clock, so setting the system time neither cuts the wait short nor
    // stretches it.
    const auto deadline = std::chrono::steady_clock::now() + limits.time;
    std::optional<platform::ProcessResult> finished;
    // Each wait lasts up to 50 ms, which is also about how long a cancel, an overflow or the
    // deadline can go unnoticed.
    while (!(finished = process.waitFor(std::chrono::milliseconds(50)))) {
        // Looked at before the limits, so a call that is both cancelled and over a limit throws
        // Cancelled.
        if (limits.cancel.isCancelled()) {
            process.end(limits.grace);
            throw platform::Cancelled();
        }
        std::optional<std::string> problem;
        // Overflow wins over the deadline when both apply. Shifting right by 20 turns bytes into
        // MB: the default of 8 << 20 reads as 8.
        if (process.overflowed())
            problem = fmt::format("{} printed more than {} MB", call, limits.outputBytes >> 20);
        else if (std::chrono::steady_clock::now() >= deadline)
            problem = fmt::format("{} did not finish within {} s", call, limits.time.count() / 1000.0);
        if (problem) {
            // A child past its limits gets no grace period, unlike a cancelled one. wait() then
            // collects it before the exception leaves.
            process.kill();
            process.wait();
            throw SimulatorError::simctlFailed(*problem);
        }
    }
    platform::ProcessResult result = std::move(*finished);
    // Asked again because a child can print too much and end between two polls. It comes before
    // the exit status, so even a zero exit does not return such output.
    if (result.overflowed)
        throw SimulatorError::simctlFailed(fmt::format("{} printed more than {} MB", call, limits.outputBytes >> 20));
    if (result.exitCode == 0) return std::move(result.out);
    std::string text = simctl::messageText(result.err);
    // With nothing on standard error the ending itself becomes the message, such as "simctl
    // failed: signal 9".
    if (text.empty())
        text = result.termSignal != 0 ? fmt::format("signal {}", result.termSignal)
                                      : fmt::format("exit {}", result.exitCode);
    throw SimulatorError::simctlFailed(text);
}

std::vector<SimulatorRuntime> simctl::runtimes(std::string_view output) {
    ListingReader reader("runtime list");
    // Held in a local because `items` is a reference that the loop goes on reading through.
    json listing = reader.parse(output);
    const json& items = reader.list(listing, "runtimes", "");
    std::vector<SimulatorRuntime> result;
    for (size_t i = 0; i < items.size(); ++i) {
        // Counted from 1 for the reader of the message: items[0] is "runtime 1".
        std::string where = fmt::format("runtime {}", i + 1);
        const json& item = reader.object(items[i], where);
        // Braces evaluate left to right, so the first bad field in this order is the one named. An
        // entry is read in full before availability is looked at, so a malformed unavailable
        // runtime still fails the whole listing.
        SimulatorRuntime runtime{reader.text(item, "name", where), reader.text(item, "version", where),
                                 reader.optionalText(item, "platform", where), reader.flag(item, "isAvailable", where),
                                 reader.text(item, "identifier", where)};
        if (runtime.isAvailable) result.push_back(std::move(runtime));
    }
    // Newest first. The sort is stable, so runtimes of equal version keep simctl's order.
    std::stable_sort(result.begin(), result.end(), [](const SimulatorRuntime& a, const SimulatorRuntime& b) {
        return compareNumerically(a.version, b.version) > 0;
    });
    return result;
}

std::vector<SimulatorDevice> simctl::bootedDevices(std::string_view output) {
    ListingReader reader("device list");
    json listing = reader.parse(output);
    // “devices” maps a runtime's identifier to the list of its devices. nlohmann's json keeps
    // object keys sorted, so the runtimes are walked in order of identifier.
    const json& byRuntime = reader.members(listing, "devices", "");
    std::vector<SimulatorDevice> result;
    for (const auto& [identifier, items] : byRuntime.items()) {
        // Checked by hand because size() of a null is 0, so a null would otherwise pass as a
        // runtime without devices.
        if (!items.is_array()) reader.fail(fmt::format("“{}” is not a list in “devices”", identifier));
        std::string runtime = Simulator::runtimeDisplayName(identifier);
        for (size_t i = 0; i < items.size(); ++i) {
            std::string where = fmt::format("device {} of “{}”", i + 1, identifier);
            const json& item = reader.object(items[i], where);
            SimulatorDevice device{reader.text(item, "udid", where), reader.text(item, "name", where),
                                   reader.text(item, "state", where),
                                   reader.optionalText(item, "deviceTypeIdentifier", where), runtime};
            // The state is tested here as well, so the result does not depend on simctl having
            // filtered the list.
            if (device.isBooted()) result.push_back(std::move(device));
        }
    }
    // Plain byte order, not the numeric one used for versions: "iPhone 16" comes before "iPhone
    // 8". Devices of the same name stay in order of runtime identifier.
    std::stable_sort(result.begin(), result.end(),
                     [](const SimulatorDevice& a, const SimulatorDevice& b) { return a.name < b.name; });
    return result;
}

std::vector<SimulatorRuntime> Simulator::runtimes(const SimctlLimits& limits) {
    // The returned text lives until the end of this statement, so decoding it through a
    // string_view is sound.
    return simctl::runtimes(run({"simctl", "list", "runtimes", "--json"}, limits));
}

std::vector<SimulatorDevice> Simulator::bootedDevices(const SimctlLimits& limits) {
    return simctl::bootedDevices(run({"simctl", "list", "devices", "booted", "--json"}, limits));
}

void Simulator::cleanStatusBar(const std::string& device, const SimctlLimits& limits) {
    // The output is dropped: returning means simctl exited with 0, and a failure comes as run()'s
    // exception.
    run({"simctl", "status_bar", device, "override",   //
         "--time", "9:41",                              //
         "--dataNetwork", "wifi",                       //
         "--wifiMode", "active", "--wifiBars", "3",     //
         "--cellularMode", "active", "--cellularBars", "4",
         "--operatorName", "",  // an empty name of its own: no carrier shows
         "--batteryState", "charged", "--batteryLevel", "100"},
        limits);
}

void Simulator::clearStatusBar(const std::string& device, const SimctlLimits& limits) {
    run({"simctl", "status_bar", device, "clear"}, limits);
}

SimulatorRecording Simulator::startRecording(const std::string& device, const std::filesystem::path& to) {
    // Made absolute once, so simctl and the later check for the movie name the same file even if
    // the working directory changes.
    std::filesystem::path url = std::filesystem::absolute(to);
    // Built before the old take is removed: if xcrun is missing, this throws and the older movie
    // is still there.
    auto command = xcrunCommand({"simctl", "io", device, "recordVideo", "--codec=h264", "--mask=black", "--force",
                                 url.string()});
    // Has to come before the spawn, or it could delete the file the new recorder has just created.
    removeOldTake(url);
    auto process = platform::Process::spawn(command);
    return SimulatorRecording(std::move(url), std::move(process));
}

std::string Simulator::runtimeDisplayName(const std::string& identifier) {
    auto pieces = nonEmptyPieces(identifier, '.');
    // An identifier that is empty or all dots has no piece to work from and comes back unchanged.
    if (pieces.empty()) return identifier;
    const std::string& last = pieces.back();
    auto parts = nonEmptyPieces(last, '-');
    if (parts.empty()) return last;
    // The first part is the system and the rest its version: "tvOS-17-4" splits into tvOS, 17 and
    // 4 and becomes "tvOS 17.4".
    return parts.front() + " " + platform::text::join(std::vector<std::string>(parts.begin() + 1, parts.end()), ".");
}

}  // namespace reelcore

namespace {

template <typename... T>
size_t hashFields(const T&... values) {
    // The comma fold mixes the values in from left to right, each step depending on the seed so
    // far, so the order of the arguments is part of the hash.
    size_t seed = 0;
    ((seed ^= std::hash<T>()(values) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)), ...);
    return seed;
}

}  // namespace

size_t std::hash<reelcore::SimulatorDevice>::operator()(const reelcore::SimulatorDevice& d) const noexcept {
    // Takes the same fields as the defaulted ==, so equal devices hash alike. A field added to the
    // struct belongs here too if hashes are to tell devices apart by it.
    return hashFields(d.udid, d.name, d.state, d.deviceTypeIdentifier, d.runtime);
}

size_t std::hash<reelcore::SimulatorRuntime>::operator()(const reelcore::SimulatorRuntime& r) const noexcept {
    return hashFields(r.name, r.version, r.platform, r.isAvailable, r.identifier);
}
