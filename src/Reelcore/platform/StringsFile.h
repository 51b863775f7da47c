#pragma once

#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

// The old-style text form of a .strings file: `"key" = "value";` pairs, optionally inside one pair
// of braces, with /* */ and // comments, quoted ('…' or "…") or bare words, and backslash escapes.
// The bytes are UTF-8 (a byte-order mark is skipped) or UTF-16 with a byte-order mark.
namespace reelcore::platform::StringsFile {

// Malformed text; the message is "line <n>: <what is wrong>".
class ParseError : public std::runtime_error {
public:
    ParseError(size_t line, const std::string& what);
    size_t line() const { return line_; }

private:
    size_t line_;
};

// The pairs of the file as UTF-8 texts. A key given twice takes its later value; a bare `key;`
// maps the key to itself. Text that is empty or holds only comments gives no pairs.
std::map<std::string, std::string> parse(std::string_view bytes);

}  // namespace reelcore::platform::StringsFile
