#pragma once

#include "reelcut/Arguments.h"

namespace reelcut {

// `reelcut record`: records a running Simulator's screen into a movie file.
int record(const Arguments& arguments);
// `reelcut devices`: lists the booted Simulators.
void devices();

}  // namespace reelcut
