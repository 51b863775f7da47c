// Clip editing and frame stepping: the rules live in ClipEditing; the model hands them its state
// and writes the clips once per operation.
#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/model/ClipEditing.h"

namespace reelsmith {

using namespace reelcore;

ClipEditing::ClipState AppModel::clipState() const {
    requireOwnThread();
    return ClipEditing::ClipState{clips_, source_ ? std::optional<double>(source_->duration) : std::nullopt, playhead_,
                                  timeline(), selectedClip_};
}

void AppModel::apply(const std::optional<ClipEditing::ClipEdit>& edit) {
    if (!edit) return;
    // The clips first: their reaction fixes a selection that no longer exists and re-plans.
    setClips(edit->clips);
    setSelectedClip(edit->selectedClip);
}

TimeRange AppModel::clipLimits(size_t index) const { return ClipEditing::clipLimits(clipState(), index); }
bool AppModel::canSplitClip() const { return ClipEditing::canSplitClip(clipState()); }
void AppModel::splitClip() { apply(ClipEditing::splitClip(clipState())); }
std::optional<ClipRange> AppModel::newClipRange() const { return ClipEditing::newClipRange(clipState()); }
void AppModel::addClip() { apply(ClipEditing::addClip(clipState())); }
bool AppModel::canRemoveClip() const { return ClipEditing::canRemoveClip(clipState()); }
void AppModel::removeClip() { apply(ClipEditing::removeClip(clipState())); }
std::optional<size_t> AppModel::edgeTarget(bool atStart) const { return ClipEditing::edgeTarget(clipState(), atStart); }
bool AppModel::canSetClipEdge(bool atStart) const { return ClipEditing::canSetClipEdge(clipState(), atStart); }
void AppModel::setClipEdge(bool atStart) { apply(ClipEditing::setClipEdge(clipState(), atStart)); }

void AppModel::resizeClip(size_t index, double start, double end) {
    apply(ClipEditing::resizeClip(clipState(), index, start, end));
}

void AppModel::moveClip(size_t index, double start) { apply(ClipEditing::moveClip(clipState(), index, start)); }

void AppModel::step(int frames) { setPlayhead(ClipEditing::step(clipState(), panel_ == Panel::clip, frames)); }

}  // namespace reelsmith
