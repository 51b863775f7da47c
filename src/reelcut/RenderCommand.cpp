#include "reelcut/RenderCommand.h"

#include "reelcut/Commands.h"

namespace reelcut {

int render(const Arguments&) { commandNotBuilt("render"); }

}  // namespace reelcut
