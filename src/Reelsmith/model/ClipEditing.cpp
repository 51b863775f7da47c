/*
 * Works out clip edits from a snapshot of the clips, playhead, selection and timeline, and hands
 * back a new list for the caller to store. Splitting, adding and removing first repeat the test
 * that says whether they apply and return nothing when it fails, while setting an edge goes
 * through resizeClip, which clamps the request. The neighbour limits and the insertion point rely
 * on the clips being ordered by start without overlapping. New cuts and edges are rounded to the
 * frame grid, so pieces that meet share the same value.
 */
#include "Reelsmith/model/ClipEditing.h"

#include <algorithm>
#include <cmath>

namespace reelsmith::ClipEditing {

using reelcore::ClipRange;
using reelcore::TimeRange;

namespace {

constexpr double frameRate = 30;
constexpr double frame = 1 / frameRate;
// The longest preview, and so the most all clips together may hold.
constexpr double longestPreview = 30;
// Whole seconds between the playhead and a clip's ends for a cut.
constexpr double shortestPiece = 0.5;

// The longest clip `index` may become: the whole preview alone, else what the others leave.
double maximumLength(const std::vector<ClipRange>& clips, size_t index) {
    if (clips.size() == 1) return longestPreview;
    // With clips of 10, 8 and 5 s, the last may grow to 30 - (23 - 5) = 12 s.
    return longestPreview - (clipsLength(clips) - clips[index].length());
}

// The index of the clip the timeline shows at the playhead, when it is one of the clips.
std::optional<size_t> clipAtPlayhead(const ClipState& state) {
    const auto index = state.timeline.clipIndex(state.playhead);
    // The timeline is held apart from the clips, so its index is checked against the list before
    // anything uses it.
    if (!index || *index >= state.clips.size()) return std::nullopt;
    return index;
}

}  // namespace

// For example, 1.26 s is 37.8 frames, which rounds to 38 and gives about 1.267 s.
double snapped(double seconds) { return std::round(seconds * frameRate) / frameRate; }

double minimumLength(size_t clipCount) { return clipCount == 1 ? 15.0 : 0.5; }

double clipsLength(const std::vector<ClipRange>& clips) {
    double total = 0;
    for (const auto& c : clips) total += c.length();
    return total;
}

std::optional<size_t> clipUnder(const std::vector<ClipRange>& clips, double t) {
    // The end is exclusive, so where two clips touch, the shared time belongs to the later one.
    for (size_t i = 0; i < clips.size(); ++i)
        if (clips[i].start <= t && t < clips[i].end) return i;
    return std::nullopt;
}

TimeRange clipLimits(const ClipState& state, size_t index) {
    const auto& clips = state.clips;
    const double lower = index == 0 ? 0 : clips[index - 1].end;
    const double upper = index + 1 < clips.size() ? clips[index + 1].start : state.recordingDuration.value_or(0);
    // Keeps the range from inverting: with no recording, a last clip that follows one ending at 12
    // s gets 12 to 12.
    return {lower, std::max(upper, lower)};
}

bool canSplitClip(const ClipState& state) {
    const auto index = clipAtPlayhead(state);
    if (!index) return false;
    const ClipRange& clip = state.clips[*index];
    // Both bounds are inclusive: a clip from 4 to 10 s can be cut from 4.5 to 9.5 s.
    return state.playhead - clip.start >= shortestPiece && clip.end - state.playhead >= shortestPiece;
}

std::optional<ClipEdit> splitClip(const ClipState& state) {
    if (!canSplitClip(state)) return std::nullopt;
    const size_t index = *clipAtPlayhead(state);
    const double cut = snapped(state.playhead);
    ClipEdit edit{state.clips, index + 1};
    // Read before the first piece is shortened, as the second piece needs the old end. A clip from
    // 2 to 8 s cut at 5.01 s becomes 2 to 5 and 5 to 8.
    const double end = edit.clips[index].end;
    edit.clips[index].end = cut;
    edit.clips.insert(edit.clips.begin() + std::ptrdiff_t(index) + 1, ClipRange{cut, end});
    return edit;
}

std::optional<ClipRange> newClipRange(const ClipState& state) {
    if (!state.recordingDuration || clipUnder(state.clips, state.playhead)) return std::nullopt;
    const double start = snapped(state.playhead);
    // Snapping can carry the start into the clip that follows the playhead.
    if (clipUnder(state.clips, start)) return std::nullopt;
    double roomEnd = *state.recordingDuration;
    // Stopping at the first later clip finds the nearest one only because the list is ordered by
    // start.
    for (const auto& c : state.clips) {
        if (c.start > start) {
            roomEnd = c.start;
            break;
        }
    }
    // The tightest of three bounds wins: starting at 10 s, with the next clip at 12 s and 29 s
    // already used, the length is min(3, 2, 1) = 1 s.
    const double length = std::min({3.0, roomEnd - start, longestPreview - clipsLength(state.clips)});
    // Just under half a second, so that a gap of exactly 0.5 s still takes a clip.
    if (length < 0.499999) return std::nullopt;
    return ClipRange{start, snapped(start + length)};
}

std::optional<ClipEdit> addClip(const ClipState& state) {
    const auto range = newClipRange(state);
    if (!range) return std::nullopt;
    ClipEdit edit{state.clips, std::nullopt};
    const auto at = std::find_if(edit.clips.begin(), edit.clips.end(),
                                 [&](const ClipRange& c) { return c.start > range->start; });
    // Taken before the insertion, which invalidates the iterator; the new clip lands at this
    // index.
    edit.selectedClip = size_t(at - edit.clips.begin());
    edit.clips.insert(at, *range);
    return edit;
}

bool canRemoveClip(const ClipState& state) {
    return state.clips.size() >= 2 && (clipUnder(state.clips, state.playhead) || state.selectedClip);
}

std::optional<ClipEdit> removeClip(const ClipState& state) {
    if (!canRemoveClip(state)) return std::nullopt;
    // The clip under the playhead wins over the selection. The final 0 is never reached, since
    // canRemoveClip has found one or the other.
    const size_t index = clipUnder(state.clips, state.playhead).value_or(state.selectedClip.value_or(0));
    if (index >= state.clips.size()) return std::nullopt;
    ClipEdit edit{state.clips, std::nullopt};
    edit.clips.erase(edit.clips.begin() + std::ptrdiff_t(index));
    return edit;
}

std::optional<size_t> edgeTarget(const ClipState& state, bool atStart) {
    const auto& clips = state.clips;
    if (const auto under = clipUnder(clips, state.playhead)) return under;
    if (atStart) {
        for (size_t i = 0; i < clips.size(); ++i)
            if (clips[i].start > state.playhead) return i;
    } else {
        // The index is tested before it is decremented, so the unsigned count stops at 0 without
        // wrapping. With clips 0 to 5 and 8 to 12 and the playhead at 6, an end command picks the
        // first clip, a start command the second.
        for (size_t i = clips.size(); i-- > 0;)
            if (clips[i].end <= state.playhead) return i;
    }
    return std::nullopt;
}

bool canSetClipEdge(const ClipState& state, bool atStart) {
    const auto index = edgeTarget(state, atStart);
    if (!index || *index >= state.clips.size()) return false;
    const double t = snapped(state.playhead);
    const TimeRange limits = clipLimits(state, *index);
    const double minimum = minimumLength(state.clips.size());
    const ClipRange& clip = state.clips[*index];
    if (atStart) return t >= limits.lower && t <= clip.end - minimum;
    return t <= limits.upper && t >= clip.start + minimum;
}

std::optional<ClipEdit> setClipEdge(const ClipState& state, bool atStart) {
    const auto index = edgeTarget(state, atStart);
    if (!index || *index >= state.clips.size()) return std::nullopt;
    const double t = snapped(state.playhead);
    const ClipRange& clip = state.clips[*index];
    // The other edge is passed unchanged, which is how resizeClip tells which one was asked to
    // move.
    auto edit = resizeClip(state, *index, atStart ? t : clip.start, atStart ? clip.end : t);
    edit->selectedClip = index;
    return edit;
}

std::optional<ClipEdit> resizeClip(const ClipState& state, size_t index, double start, double end) {
    if (index >= state.clips.size()) return std::nullopt;
    ClipEdit edit{state.clips, state.selectedClip};
    const ClipRange old = state.clips[index];
    const bool single = state.clips.size() == 1;
    const TimeRange limits = clipLimits(state, index);
    const double minimum = minimumLength(state.clips.size());
    const double maximum = maximumLength(state.clips, index);
    // Between close neighbours (a project may hold clips of 0.2 s) the shortest clip does not fit:
    // such a clip stays as it is rather than reaching over the next one.
    if (!single && limits.upper - limits.lower < minimum) return edit;

    // The edge that was asked to move gives way.
    const bool movesStart = start != old.start;
    double s = std::max(start, limits.lower);
    // A single clip's end is free: a short recording is padded up to the shortest preview.
    double e = single ? end : std::min(end, limits.upper);
    // Among several clips, moving the start of an 8 to 12 s clip to 11.8 leaves 0.2 s, so the
    // start falls back to 11.5.
    if (e - s < minimum) {
        if (movesStart)
            s = e - minimum;
        else
            e = s + minimum;
    }
    if (e - s > maximum) {
        if (movesStart)
            s = e - maximum;
        else
            e = s + maximum;
    }
    // Restoring the shortest or longest length may have pushed an edge past a neighbour, so the
    // limits are applied again. With limits 5 to 9 and a start of 8.8, an end asked at 8.9 becomes
    // 9.3, then 9, and the start moves back to 8.5.
    s = std::max(s, limits.lower);
    if (!single && e > limits.upper) {
        e = limits.upper;
        s = std::max(limits.lower, limits.upper - minimum);
    }
    edit.clips[index] = ClipRange{snapped(s), snapped(e)};
    return edit;
}

std::optional<ClipEdit> moveClip(const ClipState& state, size_t index, double start) {
    if (index >= state.clips.size()) return std::nullopt;
    const ClipRange old = state.clips[index];
    const double length = old.length();
    const TimeRange limits = clipLimits(state, index);
    // A lone 15 s clip in a 40 s recording may start as late as 25 s; without a recording the
    // latest start is 0.
    double latest = state.clips.size() == 1 ? std::max(state.recordingDuration.value_or(length) - length, limits.lower)
                                            : limits.upper - length;
    // A clip longer than its room would get a latest start below the lower limit; it is held at
    // that limit instead.
    latest = std::max(latest, limits.lower);
    const double s = snapped(std::min(latest, std::max(start, limits.lower)));
    ClipEdit edit{state.clips, state.selectedClip};
    // The end follows the snapped start, keeping the length exactly.
    edit.clips[index] = ClipRange{s, s + length};
    return edit;
}

double step(const ClipState& state, bool inRecordingTime, int frames) {
    const auto on = [frames](double t, double duration) {
        const double limit = std::max(duration - frame, 0.0);
        // Rounding comes before the step, so a playhead off the grid lands on it: one frame on
        // from 1.01 s is 31 / 30 s.
        return std::min(std::max((std::round(t * frameRate) + frames) / frameRate, 0.0), limit);
    };
    if (inRecordingTime) return on(state.playhead, state.recordingDuration.value_or(0));
    const auto& line = state.timeline;
    // The step is taken in preview time and mapped back, which carries the playhead across gaps
    // between clips.
    return line.recordingTime(on(line.previewTime(state.playhead), line.duration()));
}

}  // namespace reelsmith::ClipEditing
