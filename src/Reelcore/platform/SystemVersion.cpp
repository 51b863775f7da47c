/*
 * Finds the VERSION_ID assignment in os-release text and reads its first three dotted parts as
 * numbers. Nothing here reports an error: whatever can't be read becomes 0.
 */
#include "Reelcore/platform/SystemVersion.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

#include "Reelcore/platform/TextUtil.h"

namespace reelcore::platform {

namespace {

// The value of one os-release assignment: quotes removed, backslash escapes resolved.
std::string unquote(std::string_view value) {
    // The length check keeps a lone quote character from counting as both the opening and the
    // closing quote.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        const bool doubleQuoted = value.front() == '"';
        value = value.substr(1, value.size() - 2);
        // Backslashes are ordinary characters within single quotes, as in a shell.
        if (!doubleQuoted) return std::string(value);
        std::string out;
        for (size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size()) ++i;
            out += value[i];
        }
        return out;
    }
    return std::string(value);
}

int64_t numberOrZero(std::string_view piece) {
    int64_t value = 0;
    auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // The whole piece must be a number that fits: 10rc1, an empty piece and an overflowing one all
    // give 0.
    if (error != std::errc{} || end != piece.data() + piece.size()) return 0;
    return value;
}

}  // namespace

OperatingSystemVersion systemVersionFromOsRelease(std::string_view osRelease) {
    std::string versionId;
    while (!osRelease.empty()) {
        const size_t newline = osRelease.find('\n');
        std::string_view line = osRelease.substr(0, newline);
        osRelease = newline == std::string_view::npos ? std::string_view{} : osRelease.substr(newline + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        constexpr std::string_view key = "VERSION_ID=";
        // No early exit, so the last assignment wins when there are several.
        if (line.starts_with(key)) versionId = unquote(line.substr(key.size()));
    }

    const auto pieces = text::split(versionId, '.');
    // For 22.04 the parts are 22, 4 and 0; pieces after the third are ignored.
    auto part = [&pieces](size_t i) { return i < pieces.size() ? numberOrZero(pieces[i]) : 0; };
    return {part(0), part(1), part(2)};
}

OperatingSystemVersion runningSystemVersion() {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream file(path, std::ios::binary);
        // The second path is tried only when the first can't be opened, not when it lacks a
        // VERSION_ID.
        if (!file) continue;
        const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        return systemVersionFromOsRelease(text);
    }
    return {};
}

}  // namespace reelcore::platform
