#pragma once

#include <string>
#include <string_view>
#include <vector>

// Small text helpers shared by every layer. ASCII case mapping only: language tags,
// identifiers and file extensions are ASCII.
namespace reelcore::platform::text {

std::string asciiLower(std::string_view s);
std::string asciiUpper(std::string_view s);
bool equalsIgnoringCase(std::string_view a, std::string_view b);
std::string join(const std::vector<std::string>& parts, std::string_view separator);
// Splits at every occurrence of `separator`; keeps empty parts.
std::vector<std::string> split(std::string_view s, char separator);
// Number of Unicode code points in a UTF-8 text (for column padding).
size_t utf8Length(std::string_view s);
// The text without Unicode white space and line breaks at either end (UTF-8).
std::string_view trimmed(std::string_view s);
// Unicode white space and line breaks, as `trimmed` removes them.
bool isWhiteSpace(char32_t c);
// The Unicode scalars of a UTF-8 text; U+FFFD for each malformed sequence.
std::u32string scalars(std::string_view s);

}  // namespace reelcore::platform::text
