/*
 * Changes a single caption or tap on a copy of the model's overlays, then hands the whole copy
 * back.
 */
#include "Reelsmith/editor/OverlayEdits.h"

#include <algorithm>

#include "Reelsmith/model/AppModel.h"

namespace reelsmith::OverlayEdits {
namespace {

// The member pointer picks the list to search, so one body serves both kinds of item. Should an id
// occur twice, only the first match changes.
template <class Item>
bool edit(AppModel& model, std::vector<Item> reelcore::Overlays::*items, const reelcore::Uuid& id,
          const std::function<void(Item&)>& change) {
    reelcore::Overlays overlays = model.overlays();
    auto& list = overlays.*items;
    const auto found = std::find_if(list.begin(), list.end(), [&](const Item& item) { return item.id == id; });
    if (found == list.end()) return false;
    // This touches the copy alone; the model changes only at setOverlays().
    change(*found);
    model.setOverlays(std::move(overlays));
    return true;
}

}  // namespace

bool editCaption(AppModel& model, const reelcore::Uuid& id, const std::function<void(reelcore::Caption&)>& change) {
    return edit(model, &reelcore::Overlays::captions, id, change);
}

bool editTap(AppModel& model, const reelcore::Uuid& id, const std::function<void(reelcore::TapMarker&)>& change) {
    return edit(model, &reelcore::Overlays::taps, id, change);
}

}  // namespace reelsmith::OverlayEdits
