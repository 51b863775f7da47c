// The old-style .strings parser on any bytes (UTF-8 or UTF-16 text). It may refuse them only
// with ParseError, and every key and text it returns is valid UTF-8.

#include "FuzzInput.h"
#include "Reelcore/platform/StringsFile.h"

using namespace reelcore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::map<std::string, std::string> pairs;
    try {
        pairs = platform::StringsFile::parse(bytes);
    } catch (const platform::StringsFile::ParseError& error) {
        fuzz::require(error.line() >= 1, "a parse error names a line from 1 on");
        return 0;
    }
    for (const auto& [key, value] : pairs)
        fuzz::require(fuzz::isUtf8(key) && fuzz::isUtf8(value), "keys and texts are UTF-8");
    return 0;
}
