#include "reelcut/FrameCommand.h"

#include "reelcut/Commands.h"

namespace reelcut {

int frame(const Arguments&) { commandNotBuilt("frame"); }

}  // namespace reelcut
