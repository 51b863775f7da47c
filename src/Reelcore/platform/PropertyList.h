#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace reelcore::platform::PropertyList {

// Bytes that are not a property list of the expected shape; the message says what is wrong.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a dictionary whose keys and values are all texts from a property list in any of its
// forms: binary, XML, or the old-style text of .strings files.
std::map<std::string, std::string> stringTable(std::string_view bytes);

}  // namespace reelcore::platform::PropertyList
