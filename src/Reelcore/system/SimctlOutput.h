#pragma once

#include <string>
#include <string_view>

namespace reelcore::simctl {

// simctl's error output as a message: decoded as UTF-8 (invalid sequences become U+FFFD)
// and trimmed of white space and line breaks at both ends.
std::string messageText(std::string_view bytes);

}  // namespace reelcore::simctl
