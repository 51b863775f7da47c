// The planner fed with any numbers: a recording's size, transform and duration, clips, start,
// duration, frame rate and music levels. It may refuse them only with ExportError.

#include <cmath>

#include "FuzzInput.h"
#include "Reelcore/model/Planner.h"

using namespace reelcore;

namespace {

// Draws zero to six clips with no order or range kept between them, so they can overlap, run
// backwards or hold NaN, and an empty list comes up too.
std::vector<ClipRange> anyClips(FuzzedDataProvider& in) {
    std::vector<ClipRange> clips(in.ConsumeIntegralInRange<size_t>(0, 6));
    for (auto& c : clips) {
        c.start = fuzz::anyDouble(in);
        // Half of the ends are measured from the start, so that ordinary clips turn up often:
        // start 15 plus 0.2 ends at 15.2. The independent draw readily puts the end before the
        // start.
        c.end = in.ConsumeBool() ? c.start + fuzz::anyDouble(in) : fuzz::anyDouble(in);
    }
    return clips;
}

SourceSummary anySource(FuzzedDataProvider& in) {
    const PixelSize natural(fuzz::anyInteger<int64_t>(in), fuzz::anyInteger<int64_t>(in));
    AffineTransform transform;
    if (in.ConsumeBool()) {
        for (double* v : {&transform.a, &transform.b, &transform.c, &transform.d, &transform.tx, &transform.ty})
            *v = fuzz::anyDouble(in);
    }
    const auto orientation = int(imageOrientation(transform));
    fuzz::require(orientation >= 1 && orientation <= 8, "an image orientation is one of the eight EXIF values");
    // Braces evaluate their parts from left to right, so the duration is drawn before the flag and
    // one input gives the same source on each run.
    return SourceSummary{displaySize(natural, transform), fuzz::anyDouble(in), in.ConsumeBool()};
}

ExportOptions anyOptions(FuzzedDataProvider& in) {
    ExportOptions o;
    const auto& targets = PreviewTarget::all();
    // The draw goes one past the last index, and that extra value leaves the default target in
    // place: with three targets, 0 to 2 pick one and 3 picks none.
    if (const size_t pick = in.ConsumeIntegralInRange<size_t>(0, targets.size()); pick < targets.size())
        o.target = targets[pick];
    if (in.ConsumeBool()) o.orientation = in.ConsumeBool() ? Orientation::portrait : Orientation::landscape;
    o.start = fuzz::anyDouble(in);
    if (in.ConsumeBool()) o.duration = fuzz::anyDouble(in);
    o.clips = anyClips(in);
    o.fit = in.ConsumeBool() ? FitMode::fill : FitMode::fit;
    o.padShortClips = in.ConsumeBool();
    if (in.ConsumeBool()) o.layout = OutputLayout::social();
    if (in.ConsumeBool()) {
        // The four numbers are drawn into locals because the order in which call arguments are
        // evaluated is unspecified; drawn inside the call, a saved input could mean another track
        // under another compiler.
        const double offset = fuzz::anyDouble(in), volume = fuzz::anyDouble(in);
        const double fadeIn = fuzz::anyDouble(in), fadeOut = fuzz::anyDouble(in);
        o.music = MusicTrack("song.m4a", offset, volume, fadeIn, fadeOut);
    }
    o.muteRecording = in.ConsumeBool();
    o.cleanStatusBar = in.ConsumeBool();
    o.encoding.frameRate = fuzz::anyInteger<int32_t>(in);
    return o;
}

void checkMusic(const MusicTrack& music, FuzzedDataProvider& in) {
    // NaN fails each of these comparisons, so they also demand that a NaN drawn for the track
    // doesn't survive in it.
    fuzz::require(music.offset() >= 0 && music.fadeIn() >= 0 && music.fadeOut() >= 0,
                  "offset and fades are at least 0");
    fuzz::require(music.volume() >= 0 && music.volume() <= 1, "the volume lies in 0 ... 1");
    // The two times are drawn independently, so the gain is also asked for before zero, past the
    // end and at NaN.
    const double t = fuzz::anyDouble(in), end = fuzz::anyDouble(in);
    const double gain = music.gain(t, end);
    fuzz::require(gain >= 0 && gain <= music.volume(), "the gain lies in 0 ... volume");
}

void walkTimeline(const ClipTimeline& timeline, FuzzedDataProvider& in) {
    (void)timeline.duration();
    (void)timeline.offsets();
    const double t = fuzz::anyDouble(in);
    (void)timeline.recordingTime(t);
    (void)timeline.previewTime(t);
    // With no clips the size is 0 and no index passes, so an empty timeline has to answer with no
    // index.
    if (auto index = timeline.clipIndex(t)) fuzz::require(*index < timeline.clips.size(), "a clip index is in range");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const SourceSummary source = anySource(in);
    const ExportOptions options = anyOptions(in);
    if (options.music) checkMusic(*options.music, in);

    // Just ExportError is caught; an exception of another type leaves the function uncaught and
    // ends the run as a crash.
    try {
        const ExportPlan plan = PreviewExporter::plan(source, options);
        fuzz::require(!plan.clips.empty(), "a plan shows at least one clip");
        fuzz::require(plan.frameCount > 0, "a plan has frames");
        // The finite check is needed beside the comparison, since infinity is greater than 0 as
        // well.
        fuzz::require(std::isfinite(plan.duration) && plan.duration > 0, "a plan's duration is a positive number");
        fuzz::require(plan.paddedSeconds >= 0, "the held tail is not negative");
        (void)plan.shownRanges();
        (void)plan.clipOffsets();
        (void)plan.sourceTime(fuzz::anyDouble(in));
        walkTimeline(plan.timeline(), in);
    } catch (const ExportError& e) {
        fuzz::require(!e.message().empty(), "a refusal says why");
    }

    // The timeline on clips nobody checked.
    walkTimeline(ClipTimeline{anyClips(in), fuzz::anyDouble(in)}, in);
    return 0;
}
