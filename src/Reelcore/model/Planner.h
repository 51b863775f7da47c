#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Reelcore/model/ExportOptions.h"
#include "Reelcore/model/Overlays.h"
#include "Reelcore/model/PreviewSpec.h"

namespace reelcore {

// Maps preview time (the output's clock, from 0) to recording time and back over a list of
// clips played one after another, followed by `held` seconds of the last frame.
struct ClipTimeline {
    std::vector<ClipRange> clips;
    double held = 0;

    // The clip lengths in list order plus `held`.
    double duration() const;
    // The preview time at which each clip starts.
    std::vector<double> offsets() const;
    // A time past the last clip runs on beyond its end, through the held tail and further.
    double recordingTime(double previewTime) const;
    // A time in a gap before a clip snaps to that clip's first preview moment.
    double previewTime(double recordingTime) const;
    // The clip that shows a recording time; the held tail belongs to the last clip.
    std::optional<size_t> clipIndex(double recordingTime) const;
    bool contains(double recordingTime) const { return clipIndex(recordingTime).has_value(); }

    friend bool operator==(const ClipTimeline&, const ClipTimeline&) = default;
};

// The recording times behind one preview time: `frame` is the picture to show, which stops on
// the last frame of the last clip; `overlay` keeps running through the held tail.
struct SourceTime {
    double frame = 0;
    double overlay = 0;

    friend bool operator==(const SourceTime&, const SourceTime&) = default;
};

// What an export will do, as resolved by PreviewExporter::plan.
struct ExportPlan {
    // The resolved target (the social target for the social layout).
    PreviewTarget target;
    // The recording's display size and duration.
    PixelSize sourceSize;
    double sourceDuration = 0;
    PixelSize outputSize;
    // Where the preview starts in the recording (the first clip's start).
    double start = 0;
    // The preview's length: frameCount / frame rate.
    double duration = 0;
    // How many seconds of recording the preview shows.
    double sourceSeconds = 0;
    // The held tail after the recording material.
    double paddedSeconds = 0;
    int64_t frameCount = 0;
    FitMode fit = FitMode::fill;
    // Fit: the share of the output frame left black; fill: the share of the scaled recording cut off.
    double cropFraction = 0;
    bool hasSourceAudio = false;
    bool keepsSourceAudio = false;
    bool hasMusic = false;
    bool cleansStatusBar = false;
    // The recording ranges shown, in playing order; never empty.
    std::vector<ClipRange> clips;

    bool isCut() const { return clips.size() > 1; }
    ClipTimeline timeline() const { return ClipTimeline{clips, paddedSeconds}; }
    std::vector<double> clipOffsets() const;
    // The recording time each clip shows; the last one extended by the held tail.
    std::vector<TimeRange> shownRanges() const;
    SourceTime sourceTime(double previewTime) const;

    friend bool operator==(const ExportPlan&, const ExportPlan&) = default;
};

// Every planning and export failure, with the message the user sees as what().
class ExportError : public std::exception {
public:
    enum class Case {
        startOutOfRange,
        tooShort,
        durationOutOfRange,
        clipOutOfRange,
        clipTooShort,
        clipsOutOfOrder,
        clipsTooLong,
        clipsTooShort,
        orientationNotAccepted,
        unsupportedOutputType,
        readerFailed,
        writerFailed,
        noVideoTrack,
        cancelled,
    };

    static ExportError startOutOfRange(double start, double available);
    static ExportError tooShort(double available);
    static ExportError durationOutOfRange(double duration);
    static ExportError clipOutOfRange(size_t index, double available);
    static ExportError clipTooShort(size_t index);
    static ExportError clipsOutOfOrder(size_t index);
    static ExportError clipsTooLong(double total);
    static ExportError clipsTooShort(double total);
    static ExportError orientationNotAccepted(std::string targetName, Orientation orientation);
    static ExportError unsupportedOutputType(std::string extension);
    static ExportError readerFailed(std::string text);
    static ExportError writerFailed(std::string text);
    static ExportError noVideoTrack();
    static ExportError cancelled();

    Case kind() const { return kind_; }
    // The first number: the start, available seconds, duration or total of the case.
    double value() const { return value_; }
    // startOutOfRange and clipOutOfRange: the recording's duration.
    double available() const { return available_; }
    // The clip's index (from 0) of the clip cases.
    size_t index() const { return index_; }
    // The target name, the extension, or the reader's or writer's detail.
    const std::string& text() const { return text_; }
    // orientationNotAccepted: the refused orientation.
    Orientation orientation() const { return orientation_; }

    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    // Equal when case and payload are equal.
    friend bool operator==(const ExportError& a, const ExportError& b);

private:
    ExportError(Case kind, std::string message);

    Case kind_;
    double value_ = 0;
    double available_ = 0;
    size_t index_ = 0;
    std::string text_;
    Orientation orientation_ = Orientation::portrait;
    std::string message_;
};

// Plans exports; the export itself and reading recordings live with the media code.
namespace PreviewExporter {

// The file name begins with "ScreenRecording" or "RPReplay" (case-sensitive).
bool isPhoneScreenRecording(const std::filesystem::path& file);
// 640 ≤ width ≤ 1600 and height / width > 2.
bool canCleanStatusBar(PixelSize size);
// The clip a preview takes from `start` when no length is given: as much of the recording after
// it as an App Store preview holds, at most 30 s and at least 15 s (a shorter recording then
// needs its end held). This is the first clip of a new recording and of a project without
// "duration".
ClipRange defaultClip(double recordingDuration, double start = 0);
// A file that a command reads, with what it is ("recording", "song", "project file").
struct Input {
    std::filesystem::path path;
    std::string what;
};
// Refuses an output that is the same file as one of the inputs, before anything is written:
// ExportError writerFailed "the output is the <what> itself; choose another file". An output the
// user did not name (a render's) is named by `shownAs`: "<shownAs> is the <what> itself; choose
// another output folder".
void refuseOverwritingInputs(const std::filesystem::path& output, const std::vector<Input>& inputs,
                             const std::optional<std::string>& shownAs = std::nullopt);

// Resolves target, size, clips and frames, or throws the first failing check as ExportError.
// Free of side effects; cheap enough to run on every edit.
ExportPlan plan(const SourceSummary& source, const ExportOptions& options);

}  // namespace PreviewExporter

}  // namespace reelcore

template <>
struct std::hash<reelcore::ClipTimeline> {
    size_t operator()(const reelcore::ClipTimeline& t) const noexcept {
        size_t h = std::hash<double>()(t.held);
        for (const auto& c : t.clips) reelcore::detail::hashCombine(h, std::hash<reelcore::ClipRange>()(c));
        return h;
    }
};
