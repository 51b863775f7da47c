#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace reelcore {

// "file:///Users/me/My%20Movie.mp4": the absolute path, every byte outside the URL path
// characters percent-encoded.
std::string fileURLString(const std::filesystem::path& path);
// The path of a "file://" URL (empty or "localhost" host); nothing for any other text.
std::optional<std::filesystem::path> pathFromFileURL(std::string_view url);

}  // namespace reelcore
