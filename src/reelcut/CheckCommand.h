#pragma once

#include "reelcut/Arguments.h"

namespace reelcut {

// `reelcut check <video> [--json]`: the preflight report of a finished movie; 0 when it
// passes, 1 when App Store Connect would reject it.
int check(const Arguments& arguments);

}  // namespace reelcut
