#pragma once

#include "reelcut/Arguments.h"

namespace reelcut {

// `reelcut init <recording>`: writes a starter project file for a recording.
int initProject(const Arguments& arguments);

}  // namespace reelcut
