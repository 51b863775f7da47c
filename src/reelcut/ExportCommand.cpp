#include "reelcut/ExportCommand.h"

#include "reelcut/Commands.h"

namespace reelcut {

int exportRecording(const Arguments&) { commandNotBuilt("export"); }

}  // namespace reelcut
