#pragma once

// The made-up world the screenshot mode shows: a running phone, an installed runtime, a newer
// release, and a document's captions, taps and translations.
#include <optional>
#include <string>

#include "Reelcore/model/Overlays.h"
#include "Reelcore/model/Translations.h"
#include "Reelcore/system/Simulator.h"
#include "Reelcore/system/Updates.h"

namespace reelsmith::DemoData {

// The one booted device of (almost) every model of the script.
reelcore::SimulatorDevice device();
// The one installed runtime of the welcome screen.
reelcore::SimulatorRuntime runtime();
// The release shown as an available update.
reelcore::UpdateFeed update();

// A caption with a new identifier.
reelcore::Caption caption(std::string text, double start, double end, reelcore::CaptionPosition position,
                          std::optional<std::string> key = std::nullopt);
// A tap with a new identifier.
reelcore::TapMarker tap(double time, double x, double y);

// Three captions with translation keys and three taps; built on first use and the same value
// (identifiers included) for the rest of the process.
const reelcore::Overlays& demoOverlays();
// German, Japanese (one entry missing) and Turkish texts of the demo captions' keys; built on
// first use.
const reelcore::CaptionStrings& demoStrings();

}  // namespace reelsmith::DemoData
