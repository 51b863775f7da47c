#include "reelcut/InitCommand.h"

#include "reelcut/Commands.h"

namespace reelcut {

int initProject(const Arguments&) { commandNotBuilt("init"); }

}  // namespace reelcut
