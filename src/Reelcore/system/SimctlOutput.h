#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Reelcore/system/Simulator.h"

namespace reelcore::simctl {

// simctl's error output as a message: decoded as UTF-8 (invalid sequences become U+FFFD)
// and trimmed of white space and line breaks at both ends.
std::string messageText(std::string_view bytes);

// The listings of `simctl list runtimes --json` and `simctl list devices booted --json`, decoded
// as Simulator::runtimes() and Simulator::bootedDevices() return them. Anything that is not the
// expected listing throws SimulatorError::unreadableOutput.
std::vector<SimulatorRuntime> runtimes(std::string_view listing);
std::vector<SimulatorDevice> bootedDevices(std::string_view listing);

}  // namespace reelcore::simctl
