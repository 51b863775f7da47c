#include "reelcut/CheckCommand.h"

#include "reelcut/Commands.h"

namespace reelcut {

int check(const Arguments&) { commandNotBuilt("check"); }

}  // namespace reelcut
