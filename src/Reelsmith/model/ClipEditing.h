#pragma once

// Cutting the recording into clips: where a clip may lie, splitting, adding, removing, moving and
// resizing clips, and stepping the playhead by frames. Free functions over the clips and what they
// depend on; each returns the new clips and selection (or the new playhead) and changes nothing
// itself, so the model writes its clips once per operation.
#include <cstddef>
#include <optional>
#include <vector>

#include "Reelcore/model/ExportOptions.h"
#include "Reelcore/model/Overlays.h"
#include "Reelcore/model/Planner.h"

namespace reelsmith::ClipEditing {

// Times the editor stores lie on the 30 fps grid: the nearest thirtieth of a second, halves away
// from zero.
double snapped(double seconds);

// What the clip operations read.
struct ClipState {
    std::vector<reelcore::ClipRange> clips;
    // The recording's duration; absent when no recording is loaded.
    std::optional<double> recordingDuration;
    // Recording seconds.
    double playhead = 0;
    // The editor's timeline: the plan's, or the clips' with nothing held.
    reelcore::ClipTimeline timeline;
    std::optional<size_t> selectedClip;
};

// What an operation leaves.
struct ClipEdit {
    std::vector<reelcore::ClipRange> clips;
    std::optional<size_t> selectedClip;

    friend bool operator==(const ClipEdit&, const ClipEdit&) = default;
};

// The shortest clip: 15 s when it is the only one (a preview is at least that long), else 0.5 s.
double minimumLength(size_t clipCount);
double clipsLength(const std::vector<reelcore::ClipRange>& clips);
// The first clip with start ≤ t < end.
std::optional<size_t> clipUnder(const std::vector<reelcore::ClipRange>& clips, double t);

// Where clip `index` (a valid index) may lie: from the previous clip's end (0 for the first) to
// the next clip's start (the recording's end for the last; 0 without a recording), never below the
// lower limit.
reelcore::TimeRange clipLimits(const ClipState& state, size_t index);

bool canSplitClip(const ClipState& state);
// Cuts the clip at the playhead, on the frame grid; the second piece is selected.
std::optional<ClipEdit> splitClip(const ClipState& state);

// The clip that adding would insert at the playhead, up to 3 s long in the room before the next
// clip and the 30 s of a preview; none when a clip lies there or the room is under half a second.
std::optional<reelcore::ClipRange> newClipRange(const ClipState& state);
std::optional<ClipEdit> addClip(const ClipState& state);

bool canRemoveClip(const ClipState& state);
// Removes the clip under the playhead, else the selected one; clears the selection.
std::optional<ClipEdit> removeClip(const ClipState& state);

// The clip whose start (or end) the playhead commands move: the clip under the playhead; else the
// next clip for a start, the previous one for an end.
std::optional<size_t> edgeTarget(const ClipState& state, bool atStart);
bool canSetClipEdge(const ClipState& state, bool atStart);
// Moves that edge to the playhead (through resizeClip) and selects the clip.
std::optional<ClipEdit> setClipEdge(const ClipState& state, bool atStart);

// Sets a clip's ends within its limits and its shortest and longest length; the edge that was
// asked to move gives way. Nothing for an index outside the clips.
std::optional<ClipEdit> resizeClip(const ClipState& state, size_t index, double start, double end);
// Slides a clip to a new start, keeping its length, within its limits.
std::optional<ClipEdit> moveClip(const ClipState& state, size_t index, double start);

// The playhead `frames` frames on: in recording time on the clip tab (it may rest between clips),
// else in preview time on the timeline (jumping over the gaps).
double step(const ClipState& state, bool inRecordingTime, int frames);

}  // namespace reelsmith::ClipEditing
