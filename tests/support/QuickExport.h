#pragma once

#include "Reelcore/render/Exporter.h"

namespace testsupport {

// Exports for tests: x264's fastest preset and two drawing threads, whatever the machine.
inline reelcore::ExportTuning quick() { return reelcore::ExportTuning{"ultrafast", 2}; }

}  // namespace testsupport
