/*
 * Leaves words of harmless characters alone and single-quotes the rest, so that a POSIX shell
 * reads back exactly the given text.
 */
#include "Reelcore/platform/ShellQuote.h"

#include <algorithm>

namespace reelcore::platform::shell {

namespace {

bool isPlain(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-_./+,:@%").find(c) != std::string_view::npos;
}

}  // namespace

std::string quoted(std::string_view word) {
    if (!word.empty() && std::all_of(word.begin(), word.end(), isPlain)) return std::string(word);
    std::string result = "'";
    for (char c : word) {
        // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
        if (c == '\'')
            result += "'\\''";
        else
            result += c;
    }
    return result + "'";
}

}  // namespace reelcore::platform::shell
