#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace reelcore {
struct PreviewTarget;
}

namespace reelcut {

// The usage text, with one line per App Store target; built once.
const std::string& usage();

// A command's lines of the usage text: its synopsis and the options it takes, as the usage text
// words them. Nothing for a verb that is not a command.
std::optional<std::string> commandUsage(std::string_view verb);

// The target's accepted sizes, portrait first: "886×1920, 1920×886".
std::string acceptedSizesLabel(const reelcore::PreviewTarget& target);

}  // namespace reelcut
