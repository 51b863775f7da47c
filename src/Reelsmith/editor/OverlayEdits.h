#pragma once

#include <functional>

#include "Reelcore/model/Overlays.h"

namespace reelsmith {
class AppModel;
}

// Edits of one caption or tap, as the editor's views make them: the item is found by its id in the
// model's overlays and the changed overlays are written back in one assignment, so that the model
// reacts once per edit (caption checks, still). An id that is no longer there writes nothing.
namespace reelsmith::OverlayEdits {

// Whether a caption (a tap) with `id` was found and written.
bool editCaption(AppModel& model, const reelcore::Uuid& id, const std::function<void(reelcore::Caption&)>& change);
bool editTap(AppModel& model, const reelcore::Uuid& id, const std::function<void(reelcore::TapMarker&)>& change);

}  // namespace reelsmith::OverlayEdits
