#pragma once

#include "reelcut/Arguments.h"

namespace reelcut {

// `reelcut render <project.json>`: every language and size of a project.
int render(const Arguments& arguments);

}  // namespace reelcut
