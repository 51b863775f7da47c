#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Small text helpers shared by every layer. ASCII case mapping only: language tags,
// identifiers and file extensions are ASCII.
namespace reelcore::platform::text {

// What both programs say when the memory runs out, in place of the bare "std::bad_alloc".
inline constexpr const char* outOfMemory = "Not enough memory to finish this.";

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

// The Unicode scalars of a UTF-8 text. Only well-formed UTF-8 decodes (no overlong forms, no
// surrogates, nothing beyond U+10FFFF); each ill-formed part — a lead byte with the continuation
// bytes that fit it so far, or a stray byte — becomes one U+FFFD. When `firstInvalid` is given, it
// receives the byte offset of the first ill-formed part, if there is one.
std::u32string scalars(std::string_view s, std::optional<size_t>* firstInvalid = nullptr);
// Appends the UTF-8 form of a scalar.
void appendUtf8(std::string& out, char32_t c);
std::string utf8(std::u32string_view scalars);
// The text with every ill-formed part replaced by U+FFFD, as `scalars` reads it.
std::string validUtf8(std::string_view s);

// What keeps a text read from a file (a caption, a translation, a path) from being used as it is:
// "it is not valid UTF-8" or "it holds a NUL character" (which would cut it short where it is
// drawn or opened); nothing when it is fine. One rule for every file the texts come from.
std::optional<std::string> textProblem(std::string_view s);

// The length in bytes of the control character (C0, DEL or C1 in UTF-8) at the start of `s`; 0
// when it starts with none.
size_t controlCharacterLength(std::string_view s);
// The text with every control character written as \xHH (line feeds too unless kept), so that
// printing a name read from a file or the file system can never move the cursor, retitle or clear
// the terminal.
std::string escapedControls(std::string_view s, bool keepLineFeeds = false);

}  // namespace reelcore::platform::text
