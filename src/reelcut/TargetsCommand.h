#pragma once

namespace reelcut {

// `reelcut targets`: one line per App Store target: id, accepted sizes, devices covered.
void targets();

}  // namespace reelcut
