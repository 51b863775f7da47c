#pragma once

#include "reelcut/Arguments.h"

namespace reelcut {

// `reelcut frame <project.json> --at <s>`: one still frame of a project as a PNG file.
int frame(const Arguments& arguments);

}  // namespace reelcut
