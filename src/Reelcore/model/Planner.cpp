/*
 * Turns a recording's summary and the export options into a complete plan, or throws the first
 * broken rule as an ExportError, and maps times between the preview's clock and the recording's.
 * Planning settles the target and output size, then checks the material (a clip list, or a start
 * with an optional duration), then counts whole frames and derives the duration, the shown seconds
 * and the held tail from that count. The time mapping works on the clips and tail that come out of
 * this. The error factories pair each message with the payload that equality compares.
 */
#include "Reelcore/model/Planner.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <span>

#include "Reelcore/model/Format.h"
#include "Reelcore/platform/Files.h"
#include "Reelcore/platform/TextUtil.h"

namespace reelcore {

// MARK: - Clip timeline

namespace {

// Walks the clips and takes off the lengths already played. With clips 2-5 and 10-14, preview time
// 4 passes the first clip's 3 s and lands at 10 + 1 = 11. Without clips the time comes back
// unchanged.
double recordingTimeIn(std::span<const ClipRange> clips, double t) {
    double offset = 0;
    for (size_t i = 0; i < clips.size(); ++i) {
        const double length = clips[i].length();
        // The strict test gives a joint to the later clip: with those clips, 3 maps to 10 and not
        // to 5. The last clip takes whatever is left, so 8 runs on to 15.
        if (offset + length > t || i + 1 == clips.size()) return clips[i].start + (t - offset);
        offset += length;
    }
    return t;
}

}  // namespace

double ClipTimeline::duration() const {
    double total = 0;
    for (const auto& c : clips) total += c.length();
    return total + held;
}

// Each offset is noted before the clip's own length is added, so lengths 3 and 4 give 0 and 3. The
// held tail has no entry.
std::vector<double> ClipTimeline::offsets() const {
    std::vector<double> result;
    result.reserve(clips.size());
    double offset = 0;
    for (const auto& c : clips) {
        result.push_back(offset);
        offset += c.length();
    }
    return result;
}

double ClipTimeline::recordingTime(double previewTime) const { return recordingTimeIn(clips, previewTime); }

// Relies on clips that are in recording order and don't overlap, which checkClips enforces up to a
// millisecond. With clips 2-5 and 10-14, recording time 11 gives 3 + 1 = 4, and 7, in the gap,
// gives 3.
double ClipTimeline::previewTime(double x) const {
    double offset = 0;
    for (size_t i = 0; i < clips.size(); ++i) {
        const ClipRange& c = clips[i];
        if (x < c.start) return offset;
        if (x < c.end) return offset + (x - c.start);
        // Only the last clip includes its end and goes on into the tail: with 1 s held after
        // 10-14, recording time 14.5 gives 3 + 4.5 = 7.5.
        if (i + 1 == clips.size() && x <= c.end + held) return offset + (x - c.start);
        offset += c.length();
    }
    // Anything past the tail stops at the timeline's full duration.
    return offset + held;
}

// Where two clips touch, the shared moment belongs to the later one. A time in a gap has no index
// here, although previewTime maps it to the next clip's start.
std::optional<size_t> ClipTimeline::clipIndex(double x) const {
    for (size_t i = 0; i < clips.size(); ++i)
        if (clips[i].start <= x && x < clips[i].end) return i;
    if (!clips.empty() && x >= clips.back().end && x <= clips.back().end + held) return clips.size() - 1;
    return std::nullopt;
}

// MARK: - Plan

std::vector<double> ExportPlan::clipOffsets() const { return timeline().offsets(); }

std::vector<TimeRange> ExportPlan::shownRanges() const {
    std::vector<TimeRange> ranges;
    ranges.reserve(clips.size());
    for (const auto& c : clips) ranges.push_back(TimeRange{c.start, c.end});
    // Overlay times keep running through the tail, so the last range has to cover it: a clip that
    // ends at 12 with 3 s held is shown up to 15.
    if (!ranges.empty()) ranges.back().upper += paddedSeconds;
    return ranges;
}

SourceTime ExportPlan::sourceTime(double previewTime) const {
    const double r = recordingTimeIn(clips, previewTime);
    // From the last clip's end onward the picture is taken 2 ms before that end, so it stays
    // inside the clip. For an end at 12, recording times 12 and 13 both show 11.998, while the
    // overlay time stays 12 or 13.
    const double frame = !clips.empty() && r >= clips.back().end ? clips.back().end - 0.002 : r;
    return SourceTime{frame, r};
}

// MARK: - Errors

ExportError::ExportError(Case kind, std::string message) : kind_(kind), message_(std::move(message)) {}

ExportError ExportError::startOutOfRange(double start, double available) {
    ExportError e(Case::startOutOfRange, fmt::format("Start {} is past the end of the recording ({}).",
                                                     Format::seconds(start), Format::seconds(available)));
    e.value_ = start;
    e.available_ = available;
    return e;
}

ExportError ExportError::tooShort(double available) {
    ExportError e(Case::tooShort, fmt::format("Only {} of recording after the start point; App Store previews need at "
                                              "least 15 s. Record a longer take, move the start earlier, or pad the "
                                              "end (--pad).",
                                              Format::seconds(available)));
    e.value_ = available;
    return e;
}

ExportError ExportError::durationOutOfRange(double duration) {
    ExportError e(Case::durationOutOfRange, fmt::format("Duration {} is outside 15\u201330 s.", Format::seconds(duration)));
    e.value_ = duration;
    return e;
}

ExportError ExportError::clipOutOfRange(size_t index, double available) {
    ExportError e(Case::clipOutOfRange, fmt::format("Clip {} starts after the recording ends ({}).", index + 1,
                                                    Format::seconds(available)));
    e.index_ = index;
    e.available_ = available;
    return e;
}

ExportError ExportError::clipTooShort(size_t index) {
    ExportError e(Case::clipTooShort,
                  fmt::format("Clip {} is shorter than {:.1f} s.", index + 1, ClipRange::minimumLength));
    e.index_ = index;
    return e;
}

// The stored index counts from 0 and the message from 1: index 1 reads "Clip 2 starts before clip
// 1 ends". The plain index therefore names the earlier clip, and must be at least 1.
ExportError ExportError::clipsOutOfOrder(size_t index) {
    ExportError e(Case::clipsOutOfOrder,
                  fmt::format("Clip {} starts before clip {} ends. Clips play in recording order and can't overlap.",
                              index + 1, index));
    e.index_ = index;
    return e;
}

ExportError ExportError::clipsTooLong(double total) {
    ExportError e(Case::clipsTooLong,
                  fmt::format("The clips add up to {}; App Store previews are 15\u201330 s. Shorten or drop a clip.",
                              Format::seconds(total)));
    e.value_ = total;
    return e;
}

ExportError ExportError::clipsTooShort(double total) {
    ExportError e(Case::clipsTooShort, fmt::format("The clips add up to {}; App Store previews need at least 15 s. Add "
                                                   "a clip, lengthen one, or pad the end (--pad).",
                                                   Format::seconds(total)));
    e.value_ = total;
    return e;
}

ExportError ExportError::orientationNotAccepted(std::string targetName, Orientation orientation) {
    ExportError e(Case::orientationNotAccepted,
                  fmt::format("{} previews can't be {}.", targetName, toString(orientation)));
    e.text_ = std::move(targetName);
    e.orientation_ = orientation;
    return e;
}

// The message shows control characters escaped, while text() returns the extension as it was
// given. The message must be built before the string is moved into the payload.
ExportError ExportError::unsupportedOutputType(std::string extension) {
    ExportError e(Case::unsupportedOutputType,
                  "Can't write ." + platform::text::escapedControls(extension) + ". Use .mp4, .mov or .m4v.");
    e.text_ = std::move(extension);
    return e;
}

ExportError ExportError::readerFailed(std::string text) {
    ExportError e(Case::readerFailed, "Couldn't read the recording: " + text);
    e.text_ = std::move(text);
    return e;
}

ExportError ExportError::writerFailed(std::string text) {
    ExportError e(Case::writerFailed, "Couldn't write the preview: " + text);
    e.text_ = std::move(text);
    return e;
}

ExportError ExportError::noVideoTrack() { return ExportError(Case::noVideoTrack, "The file has no video track."); }

ExportError ExportError::cancelled() { return ExportError(Case::cancelled, "Export cancelled."); }

// The message is left out, since the factories build it from the case and the payload.
bool operator==(const ExportError& a, const ExportError& b) {
    // Fields a case does not carry keep their initial values, so comparing all of them compares the payload.
    return a.kind_ == b.kind_ && a.value_ == b.value_ && a.available_ == b.available_ && a.index_ == b.index_ &&
           a.text_ == b.text_ && a.orientation_ == b.orientation_;
}

// MARK: - Planner

namespace PreviewExporter {

// Throws for the first input that is the same file as the output; a normal return means that none
// matched.
void refuseOverwritingInputs(const std::filesystem::path& output, const std::vector<Input>& inputs,
                             const std::optional<std::string>& shownAs) {
    for (const Input& input : inputs) {
        if (!platform::files::sameFile(output, input.path)) continue;
        if (shownAs)
            throw ExportError::writerFailed(platform::text::escapedControls(*shownAs) + " is the " + input.what +
                                            " itself; choose another output folder");
        throw ExportError::writerFailed("the output is the " + input.what + " itself; choose another file");
    }
}

bool isPhoneScreenRecording(const std::filesystem::path& file) {
    // Only the last path component counts, so a folder with such a name does not match.
    const std::string name = file.filename().string();
    return name.starts_with("ScreenRecording") || name.starts_with("RPReplay");
}

bool canCleanStatusBar(PixelSize size) {
    // The width test runs first, so the division never sees a width of 0. A picture of 640 x 1280
    // is refused, as its ratio is exactly 2; 640 x 1281 passes.
    return size.width >= 640 && size.width <= 1600 && double(size.height) / double(size.width) > 2;
}

// The end can lie past the recording: a start at 50 in 60 s leaves 10 s, which is raised to 15 and
// gives 50-65. In a 100 s recording a start at 0 gives 0-30.
ClipRange defaultClip(double recordingDuration, double start) {
    const double length = std::clamp(recordingDuration - start, PreviewRules::durationRange.lowerBound,
                                      PreviewRules::durationRange.upperBound);
    return ClipRange{start, start + length};
}

namespace {

constexpr double minPreviewSeconds = PreviewRules::durationRange.lowerBound;

// The share of the frame left black (fit) or of the scaled recording cut off (fill).
double cropFraction(PixelSize source, PixelSize output, FitMode fit) {
    const double sw = double(source.width), sh = double(source.height);
    const double ow = double(output.width), oh = double(output.height);
    const double kx = ow / sw, ky = oh / sh;
    double crop;
    if (fit == FitMode::fit) {
        // The smaller scale keeps the whole recording in the frame, and the rest is black. For 100
        // x 100 in 200 x 100, k is 1 and the share is 1 - 10000 / 20000 = 0.5.
        const double k = std::min(kx, ky);
        crop = 1 - (k * sw * k * sh) / (ow * oh);
    } else {
        // The larger scale covers the whole frame, and the overhang is cut off. For the same sizes
        // k is 2, the scaled recording is 200 x 200, and the share is 1 - 20000 / 40000 = 0.5.
        const double k = std::max(kx, ky);
        crop = 1 - (ow * oh) / (k * sw * k * sh);
    }
    return crop >= 0 ? crop : 0;  // also 0 for a result that is not a number
}

// Resolves the target and the output size into the plan; throws when the orientation is refused.
void resolveTarget(const SourceSummary& s, const ExportOptions& o, ExportPlan& plan) {
    // A layout with a target of its own wins: the target and orientation in the options are not
    // looked at, and its portrait size is preferred.
    if (const PreviewTarget* fixed = o.layout.measures().target) {
        plan.target = *fixed;
        plan.outputSize = fixed->portrait.value_or(fixed->landscape);
        return;
    }
    plan.target = o.target ? *o.target : PreviewTarget::suggested(s.displaySize);
    const Orientation orientation = o.orientation.value_or(s.displaySize.orientation());
    if (orientation == Orientation::landscape) {
        plan.outputSize = plan.target.landscape;
    } else if (plan.target.portrait) {
        plan.outputSize = *plan.target.portrait;
    } else if (!o.orientation) {
        // This orientation came from the recording's shape and not from the options, so a target
        // without a portrait size falls back to landscape. An explicit request is refused below.
        plan.outputSize = plan.target.landscape;
    } else {
        throw ExportError::orientationNotAccepted(plan.target.name, Orientation::portrait);
    }
}

// What both ways of choosing material hand to plan, so that frames are counted the same way for
// each. Where the length exceeds the available seconds by more than a small tolerance, plan turns
// the difference into the held tail.
struct Material {
    double length;     // the preview's length before counting frames
    double available;  // seconds of recording the material offers
};

// Limits the clips to the recording into plan.clips and checks them one by one, then their total.
// The comparisons are written so that a number that is not a number fails them.
Material checkClips(double d, const ExportOptions& o, ExportPlan& plan) {
    plan.clips.clear();
    plan.clips.reserve(o.clips.size());
    for (size_t i = 0; i < o.clips.size(); ++i) {
        // Clips are limited to the recording before they are checked, so 50-70 in a 60 s recording
        // is judged and stored as 50-60.
        const ClipRange c{std::max(o.clips[i].start, 0.0), std::min(o.clips[i].end, d)};
        if (!(c.start < d - 0.05)) throw ExportError::clipOutOfRange(i, d);
        // The limit lies just under 0.2 to allow for rounding: a clip 0.1-0.3 has the length
        // 0.19999999999999998 and must pass.
        if (!(c.end - c.start >= 0.199999)) throw ExportError::clipTooShort(i);
        // Compares with the previous clip as already limited. An overlap of up to a millisecond
        // passes, so clips that merely touch are not refused over rounding.
        if (i >= 1 && c.start < plan.clips.back().end - 0.001) throw ExportError::clipsOutOfOrder(i);
        plan.clips.push_back(c);
    }
    double total = 0;
    for (const auto& c : plan.clips) total += c.length();
    // Both bounds allow for the sum's rounding: 0.1-2.2,2.2-15.1 adds up to 14.999999999999998.
    if (!(total <= 30.000001)) throw ExportError::clipsTooLong(total);
    double length = total;
    if (total < minPreviewSeconds - 0.000001) {
        if (!o.padShortClips) throw ExportError::clipsTooShort(total);
        // Only the length is raised; the real total is still returned as available. Clips of 12 s
        // in all give 15 and 12, and plan then holds the last frame for 3 s.
        length = minPreviewSeconds;
    }
    // Needs at least one clip; plan calls this function only for a list that is not empty.
    plan.start = plan.clips.front().start;
    return {length, total};
}

Material checkStartAndDuration(double d, const ExportOptions& o, ExportPlan& plan) {
    const double st = std::max(o.start, 0.0);
    const double available = d - st;
    if (!(available > 0.05)) throw ExportError::startOutOfRange(st, d);
    double length;
    if (!o.duration) {
        if (available < minPreviewSeconds && !o.padShortClips) throw ExportError::tooShort(available);
        // The default clip's length, taken before it is placed: far into a recording, start + length
        // loses the length to rounding.
        length = std::clamp(available, minPreviewSeconds, PreviewRules::durationRange.upperBound);
    } else {
        const double wanted = *o.duration;
        if (!PreviewRules::durationRange.contains(wanted)) throw ExportError::durationOutOfRange(wanted);
        // A millisecond of slack: 20 s wanted with 19.9995 available passes and stays 20, and
        // plan's own tolerance then adds no tail for it.
        if (wanted > available + 0.001 && !o.padShortClips) throw ExportError::tooShort(available);
        length = wanted;
    }
    plan.start = st;
    return {length, available};
}

}  // namespace

ExportPlan plan(const SourceSummary& s, const ExportOptions& o) {
    const double d = s.duration;
    ExportPlan result;
    // Runs before the material checks, so a refused orientation is reported ahead of a bad clip or
    // duration.
    resolveTarget(s, o, result);

    // A clip list takes precedence: the start and duration in the options are then ignored.
    const Material material = o.clips.empty() ? checkStartAndDuration(d, o, result) : checkClips(d, o, result);

    const double fps = double(o.encoding.frameRate);
    // Has to come before the division by the frame rate below.
    if (!(fps > 0)) throw ExportError::writerFailed(fmt::format("can't encode at {} fps", o.encoding.frameRate));
    // The millionth keeps a length a rounding error below a whole frame from losing that frame.
    result.frameCount = int64_t(std::floor(material.length * fps + 0.000001));
    // The duration follows from whole frames and can be shorter than asked: 15.01 s at 30 fps is
    // 450.3 frames, so 450 frames and exactly 15 s.
    result.duration = double(result.frameCount) / fps;
    // The millisecond keeps a rounding difference from turning into a tail. With a duration of 15
    // and 12 s available, 12 s are shown and 3 s held.
    result.sourceSeconds = result.duration - 0.001 < material.available ? result.duration : material.available;
    result.paddedSeconds = std::max(0.0, result.duration - result.sourceSeconds);
    // The single clip can only be made now that the shown seconds are known. Clips from the
    // options stay as checked, so their sum can exceed the duration by less than a frame.
    if (o.clips.empty()) result.clips.assign({ClipRange{result.start, result.start + result.sourceSeconds}});

    // A card shows the whole picture.
    result.cropFraction = o.layout.measures().card ? 0 : cropFraction(s.displaySize, result.outputSize, o.fit);
    result.sourceSize = s.displaySize;
    result.sourceDuration = d;
    result.fit = o.fit;
    result.hasSourceAudio = s.hasAudio;
    result.keepsSourceAudio = s.hasAudio && !o.muteRecording;
    result.hasMusic = o.music.has_value();
    // A request to clean the status bar is dropped, not refused, when the picture size does not
    // qualify.
    result.cleansStatusBar = o.cleanStatusBar && canCleanStatusBar(s.displaySize);
    return result;
}

}  // namespace PreviewExporter

}  // namespace reelcore
