#pragma once

#include <string>

namespace reelcore {
struct PreviewTarget;
}

namespace reelcut {

// The usage text, with one line per App Store target; built once.
const std::string& usage();

// The target's accepted sizes, portrait first: "886×1920, 1920×886".
std::string acceptedSizesLabel(const reelcore::PreviewTarget& target);

}  // namespace reelcut
