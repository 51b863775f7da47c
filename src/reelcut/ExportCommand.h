#pragma once

#include "reelcut/Arguments.h"

namespace reelcut {

// `reelcut export <recording>`: one recording into one preview movie, then its preflight check.
int exportRecording(const Arguments& arguments);

}  // namespace reelcut
