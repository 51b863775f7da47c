#include "Reelcore/system/Simulator.h"

#include <algorithm>
#include <cstdint>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <system_error>

#include "Reelcore/platform/TextUtil.h"
#include "Reelcore/system/SimctlOutput.h"

namespace reelcore {

namespace {

using nlohmann::json;

// --- Text --------------------------------------------------------------------------------

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Decodes UTF-8; every ill-formed part (a lead byte with the continuation bytes that fit it
// so far, or a stray byte) becomes one U+FFFD.
std::u32string decodeUtf8(std::string_view bytes) {
    std::u32string out;
    size_t i = 0;
    while (i < bytes.size()) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        int length = 0;
        char32_t value = 0;
        unsigned char low = 0x80, high = 0xBF;  // allowed range of the first continuation byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            value = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            value = c & 0x0F;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            value = c & 0x07;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        }
        size_t j = i + 1;
        bool ok = length > 0;
        for (int k = 1; ok && k < length; ++k, ++j) {
            if (j >= bytes.size()) {
                ok = false;
                break;
            }
            unsigned char d = static_cast<unsigned char>(bytes[j]);
            if (!isContinuation(d) || (k == 1 && (d < low || d > high))) {
                ok = false;
                break;
            }
            value = (value << 6) | (d & 0x3F);
        }
        out.push_back(ok ? value : char32_t(0xFFFD));
        i = j;
    }
    return out;
}

std::string encodeUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Unicode white space and line breaks.
bool isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Compares texts with runs of digits taken as numbers, so "18.10" is above "18.9".
int compareNumerically(std::string_view a, std::string_view b) {
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            size_t iEnd = i, jEnd = j;
            while (iEnd < a.size() && isDigit(a[iEnd])) ++iEnd;
            while (jEnd < b.size() && isDigit(b[jEnd])) ++jEnd;
            while (i + 1 < iEnd && a[i] == '0') ++i;  // leading zeros do not count
            while (j + 1 < jEnd && b[j] == '0') ++j;
            if (iEnd - i != jEnd - j) return iEnd - i < jEnd - j ? -1 : 1;
            if (int c = a.substr(i, iEnd - i).compare(b.substr(j, jEnd - j)); c != 0) return c < 0 ? -1 : 1;
            i = iEnd;
            j = jEnd;
            continue;
        }
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[j]);
        if (x != y) return x < y ? -1 : 1;
        ++i;
        ++j;
    }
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
    explicit ListingReader(std::string listing) : listing_(std::move(listing)) {}

    json parse(std::string_view bytes) const {
        json value;
        try {
            value = json::parse(bytes);
        } catch (const json::parse_error& e) {
            fail(fmt::format("it is not JSON (the fault is at byte {})", e.byte));
        } catch (const json::exception&) {
            fail("it holds a number too large to read");
        }
        if (!value.is_object()) fail("it is not a JSON object");
        return value;
    }

    [[noreturn]] void fail(const std::string& problem) const {
        throw SimulatorError::unreadableOutput(listing_, problem);
    }

    const json& member(const json& object, const std::string& key, const std::string& where) const {
        auto it = object.find(key);
        if (it == object.end()) fail(fmt::format("“{}” is missing{}", key, in(where)));
        return *it;
    }

    const json& object(const json& value, const std::string& where) const {
        if (!value.is_object()) fail(fmt::format("{} is not an object", where));
        return value;
    }

    const json& typed(const json& object, const std::string& key, const std::string& where, json::value_t type,
                      const char* kind) const {
        const json& value = member(object, key, where);
        if (value.type() != type) fail(fmt::format("“{}” is not {}{}", key, kind, in(where)));
        return value;
    }

    std::string text(const json& object, const std::string& key, const std::string& where) const {
        return typed(object, key, where, json::value_t::string, "a text").get<std::string>();
    }

    // Absent or null: nothing.
    std::optional<std::string> optionalText(const json& object, const std::string& key, const std::string& where) const {
        auto it = object.find(key);
        if (it == object.end() || it->is_null()) return std::nullopt;
        if (!it->is_string()) fail(fmt::format("“{}” is not a text{}", key, in(where)));
        return it->get<std::string>();
    }

    bool flag(const json& object, const std::string& key, const std::string& where) const {
        return typed(object, key, where, json::value_t::boolean, "true or false").get<bool>();
    }

    const json& list(const json& object, const std::string& key, const std::string& where) const {
        return typed(object, key, where, json::value_t::array, "a list");
    }

private:
    static std::string in(const std::string& where) { return where.empty() ? "" : " in " + where; }
    std::string listing_;
};

// --- xcrun -------------------------------------------------------------------------------

std::vector<std::string> xcrunCommand(const std::vector<std::string>& arguments) {
    auto xcrun = platform::findExecutable("xcrun");
    if (!xcrun) throw SimulatorError::toolsMissing();
    std::vector<std::string> argv{*xcrun};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

// Clears the way for a new take: a file or link at `path` is removed, a folder is an error.
void removeOldTake(const std::filesystem::path& path) {
    std::error_code ec;
    auto status = std::filesystem::symlink_status(path, ec);
    if (ec || status.type() == std::filesystem::file_type::not_found) return;
    if (status.type() == std::filesystem::file_type::directory)
        throw SimulatorError::recordingFailed(fmt::format("{} is a folder, not a movie file", path.string()));
    // Left in place, an older take would pass for the new one should simctl write nothing.
    if (!std::filesystem::remove(path, ec) && ec)
        throw SimulatorError::recordingFailed(fmt::format("can’t replace {}: {}", path.string(), ec.message()));
}

}  // namespace

namespace simctl {

std::string messageText(std::string_view bytes) {
    std::u32string text = decodeUtf8(bytes);
    size_t begin = 0, end = text.size();
    while (begin < end && isWhiteSpace(text[begin])) ++begin;
    while (end > begin && isWhiteSpace(text[end - 1])) --end;
    return encodeUtf8(std::u32string_view(text).substr(begin, end - begin));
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

SimulatorError SimulatorError::unreadableOutput(const std::string& listing, const std::string& problem) {
    return {Kind::unreadableOutput, fmt::format("simctl’s {} could not be read: {}.", listing, problem)};
}

// --- Simulator ---------------------------------------------------------------------------

std::string Simulator::run(const std::vector<std::string>& arguments) {
    auto result = platform::Process::run(xcrunCommand(arguments));
    if (result.exitCode == 0) return std::move(result.out);
    std::string text = simctl::messageText(result.err);
    if (text.empty())
        text = result.termSignal != 0 ? fmt::format("signal {}", result.termSignal)
                                      : fmt::format("exit {}", result.exitCode);
    throw SimulatorError::simctlFailed(text);
}

std::vector<SimulatorRuntime> simctl::runtimes(std::string_view output) {
    ListingReader reader("runtime list");
    json listing = reader.parse(output);
    const json& items = reader.list(listing, "runtimes", "");
    std::vector<SimulatorRuntime> result;
    for (size_t i = 0; i < items.size(); ++i) {
        std::string where = fmt::format("runtime {}", i + 1);
        const json& item = reader.object(items[i], where);
        SimulatorRuntime runtime{reader.text(item, "name", where), reader.text(item, "version", where),
                                 reader.optionalText(item, "platform", where), reader.flag(item, "isAvailable", where),
                                 reader.text(item, "identifier", where)};
        if (runtime.isAvailable) result.push_back(std::move(runtime));
    }
    std::stable_sort(result.begin(), result.end(), [](const SimulatorRuntime& a, const SimulatorRuntime& b) {
        return compareNumerically(a.version, b.version) > 0;
    });
    return result;
}

std::vector<SimulatorDevice> simctl::bootedDevices(std::string_view output) {
    ListingReader reader("device list");
    json listing = reader.parse(output);
    const json& byRuntime = reader.typed(listing, "devices", "", json::value_t::object, "an object");
    std::vector<SimulatorDevice> result;
    for (const auto& [identifier, items] : byRuntime.items()) {
        if (!items.is_array()) reader.fail(fmt::format("“{}” is not a list in “devices”", identifier));
        std::string runtime = Simulator::runtimeDisplayName(identifier);
        for (size_t i = 0; i < items.size(); ++i) {
            std::string where = fmt::format("device {} of “{}”", i + 1, identifier);
            const json& item = reader.object(items[i], where);
            SimulatorDevice device{reader.text(item, "udid", where), reader.text(item, "name", where),
                                   reader.text(item, "state", where),
                                   reader.optionalText(item, "deviceTypeIdentifier", where), runtime};
            if (device.isBooted()) result.push_back(std::move(device));
        }
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const SimulatorDevice& a, const SimulatorDevice& b) { return a.name < b.name; });
    return result;
}

std::vector<SimulatorRuntime> Simulator::runtimes() {
    return simctl::runtimes(run({"simctl", "list", "runtimes", "--json"}));
}

std::vector<SimulatorDevice> Simulator::bootedDevices() {
    return simctl::bootedDevices(run({"simctl", "list", "devices", "booted", "--json"}));
}

void Simulator::cleanStatusBar(const std::string& device) {
    run({"simctl", "status_bar", device, "override",   //
         "--time", "9:41",                              //
         "--dataNetwork", "wifi",                       //
         "--wifiMode", "active", "--wifiBars", "3",     //
         "--cellularMode", "active", "--cellularBars", "4",
         "--operatorName", "",  // an empty name of its own: no carrier shows
         "--batteryState", "charged", "--batteryLevel", "100"});
}

void Simulator::clearStatusBar(const std::string& device) { run({"simctl", "status_bar", device, "clear"}); }

SimulatorRecording Simulator::startRecording(const std::string& device, const std::filesystem::path& to) {
    std::filesystem::path url = std::filesystem::absolute(to);
    auto command = xcrunCommand({"simctl", "io", device, "recordVideo", "--codec=h264", "--mask=black", "--force",
                                 url.string()});
    removeOldTake(url);
    auto process = platform::Process::spawn(command);
    return SimulatorRecording(std::move(url), std::move(process));
}

std::string Simulator::runtimeDisplayName(const std::string& identifier) {
    auto pieces = nonEmptyPieces(identifier, '.');
    if (pieces.empty()) return identifier;
    const std::string& last = pieces.back();
    auto parts = nonEmptyPieces(last, '-');
    if (parts.empty()) return last;
    return parts.front() + " " + platform::text::join(std::vector<std::string>(parts.begin() + 1, parts.end()), ".");
}

}  // namespace reelcore

namespace {

template <typename... T>
size_t hashFields(const T&... values) {
    size_t seed = 0;
    ((seed ^= std::hash<T>()(values) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)), ...);
    return seed;
}

}  // namespace

size_t std::hash<reelcore::SimulatorDevice>::operator()(const reelcore::SimulatorDevice& d) const noexcept {
    return hashFields(d.udid, d.name, d.state, d.deviceTypeIdentifier, d.runtime);
}

size_t std::hash<reelcore::SimulatorRuntime>::operator()(const reelcore::SimulatorRuntime& r) const noexcept {
    return hashFields(r.name, r.version, r.platform, r.isAvailable, r.identifier);
}
