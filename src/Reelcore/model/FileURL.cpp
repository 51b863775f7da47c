#include "Reelcore/model/FileURL.h"

#include <fmt/format.h>

#include <cctype>

namespace reelcore {

namespace {

bool isPathCharacter(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-._~/!$&'()*+,;=:@").find(char(c)) != std::string_view::npos;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string fileURLString(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    const std::string raw = (ec ? path : absolute).lexically_normal().string();
    std::string url = "file://";
    // Unsigned, so that a byte such as 0xC3 formats as %C3 and not as a negative number.
    for (unsigned char c : raw) {
        if (isPathCharacter(c))
            url += char(c);
        else
            url += fmt::format("%{:02X}", c);
    }
    return url;
}

std::optional<std::filesystem::path> pathFromFileURL(std::string_view url) {
    constexpr std::string_view scheme = "file://";
    if (url.size() < scheme.size()) return std::nullopt;
    for (size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return std::nullopt;
    url.remove_prefix(scheme.size());
    // The slash after the host stays, as the path's first character.
    if (url.starts_with("localhost/")) url.remove_prefix(std::string_view("localhost").size());
    if (!url.starts_with('/')) return std::nullopt;
    std::string path;
    for (size_t i = 0; i < url.size(); ++i) {
        if (url[i] == '%') {
            // Both digits must be there: %41 at the end gives A, %4 is refused.
            if (i + 2 >= url.size()) return std::nullopt;
            int hi = hexValue(url[i + 1]), lo = hexValue(url[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            char c = char(hi * 16 + lo);
            if (c == '\0') return std::nullopt;
            path += c;
            i += 2;
        } else if (url[i] == '?' || url[i] == '#') {
            // An escaped %3F or %23 was decoded above, so it stays in the path.
            break;
        } else {
            path += url[i];
        }
    }
    return std::filesystem::path(path);
}

}  // namespace reelcore
