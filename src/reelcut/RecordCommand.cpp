#include "reelcut/RecordCommand.h"

#include "reelcut/Commands.h"

namespace reelcut {

int record(const Arguments&) { commandNotBuilt("record"); }

void devices() { commandNotBuilt("devices"); }

}  // namespace reelcut
