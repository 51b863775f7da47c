#pragma once

#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Reelcore/model/Overlays.h"
#include "Reelcore/model/PreviewSpec.h"

namespace reelcore {

namespace detail {
inline void hashCombine(size_t& seed, size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }
}  // namespace detail

// Fill covers the target frame and crops the overflow; fit letterboxes the whole picture.
enum class FitMode { fill, fit };

std::string_view toString(FitMode m);
std::optional<FitMode> fitModeFromString(std::string_view text);
inline constexpr FitMode allFitModes[] = {FitMode::fill, FitMode::fit};

// Every measure that tells the App Store layout and the social layout apart, in one place that
// the planner, the frame geometry, the typesetter, the overlays and the frame renderer read.
// Shares are of the output frame's height, or of its shorter side (m), as each field says.
struct LayoutMeasures {
    // The target whose size the layout always has (the social target); null: the one planned.
    const PreviewTarget* target = nullptr;

    // The picture as a rounded card over a backdrop made of itself (social); without a card it
    // fills or fits the whole frame, as the export's fit says.
    bool card = false;
    double cardWidth = 0;    // the card fits within this share of the frame's width
    double cardHeight = 0;   // … and this share of its height
    double cardCentreY = 0;  // its centre, as a share of the height from the top
    double cardCorner = 0;   // its corner radius, as a share of its own shorter side
    double cardBorder = 0;   // the white ring around it, a share of m (in whole pixels, at least 2)
    double cardBorderOpacity = 0;
    double shadowDrop = 0;  // the card's shadow: moved down by this share of m,
    double shadowBlur = 0;  // blurred by this share of m (the standard deviation),
    double shadowOpacity = 0;
    // The backdrop: the picture at this share of the scale that makes it cover the frame, blurred
    // (standard deviation in its own pixels), saturated, and every channel brought to a level and
    // lifted by a slight blue-grey, in linear light; it is then enlarged to cover the frame.
    double backdropScale = 0;
    double backdropBlur = 0;
    double backdropSaturation = 1;
    double backdropLevel = 1;
    double backdropLift[3] = {0, 0, 0};

    // Captions, set at this share of m.
    double captionFont = 0;
    // A top caption's card: its top edge at this share of the height; with a picture card, centred
    // in the band above it but no nearer the frame's top.
    double topCaption = 0;
    // A bottom caption's card without a picture card: its bottom edge at this share of the height.
    double bottomCaptionEdge = 0;
    // … with a picture card: its bottom edge this share of the height above the frame's bottom,
    // the second one when a watermark lies there.
    double bottomCaptionMargin = 0;
    double bottomCaptionMarginOverWatermark = 0;

    // The watermark's pill: its text at this share of m, its bottom edge this share of the height
    // above the frame's bottom.
    double watermarkFont = 0;
    double watermarkBottom = 0;
};

// The App Store size, or the 1080×1920 social version with an optional watermark text.
class OutputLayout {
public:
    OutputLayout() = default;
    static OutputLayout appStore() { return {}; }
    static OutputLayout social(std::optional<std::string> watermark = std::nullopt);

    bool isSocial() const { return social_; }
    // What the layout measures.
    const LayoutMeasures& measures() const;
    // Absent for the App Store layout and for a social layout without text.
    const std::optional<std::string>& watermark() const { return watermark_; }

    friend bool operator==(const OutputLayout&, const OutputLayout&) = default;

private:
    bool social_ = false;
    std::optional<std::string> watermark_;
};

// A range of the recording in recording seconds, stored as given; the planner checks it.
struct ClipRange {
    double start = 0;
    double end = 0;

    // The shortest clip the planner accepts.
    static constexpr double minimumLength = 0.2;

    double length() const { return end - start; }

    friend bool operator==(const ClipRange&, const ClipRange&) = default;
};

// {"start": …, "end": …}, both numbers and required. Writing refuses a number that is not finite.
void to_json(nlohmann::json& j, const ClipRange& c);
void from_json(const nlohmann::json& j, ClipRange& c);

// A song laid under the export. Offset and fades are at least 0, the volume lies in 0 ... 1;
// a value that is not a number becomes 0 (offset, fades) or 1 (volume).
class MusicTrack {
public:
    static constexpr double defaultFadeIn = 0.5;
    static constexpr double defaultFadeOut = 1.5;

    MusicTrack(std::filesystem::path url, double offset, double volume, double fadeIn, double fadeOut);

    const std::filesystem::path& url() const { return url_; }
    double offset() const { return offset_; }
    double volume() const { return volume_; }
    double fadeIn() const { return fadeIn_; }
    double fadeOut() const { return fadeOut_; }

    // The gain at preview time t of a preview ending at `end`: equal-power fades at both ends,
    // 0 outside 0 ..< end.
    double gain(double t, double end) const;

    friend bool operator==(const MusicTrack&, const MusicTrack&) = default;

private:
    std::filesystem::path url_;
    double offset_;
    double volume_;
    double fadeIn_;
    double fadeOut_;
};

// A song without an audio track.
class MusicError : public std::exception {
public:
    enum class Case { noAudio };

    // `name` is the song file's last path component.
    static MusicError noAudio(std::string name);

    Case kind() const { return kind_; }
    const std::string& name() const { return name_; }
    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    friend bool operator==(const MusicError& a, const MusicError& b) { return a.kind_ == b.kind_ && a.name_ == b.name_; }

private:
    MusicError(Case kind, std::string name);
    Case kind_;
    std::string name_;
    std::string message_;
};

// Everything one export needs.
struct ExportOptions {
    // Absent: suggested from the recording's display size. Ignored by the social layout.
    std::optional<PreviewTarget> target;
    // Absent: from the recording's shape. Ignored by the social layout.
    std::optional<Orientation> orientation;
    // Where the preview starts when no clips are given (recording seconds).
    double start = 0;
    // Preview length when no clips are given; absent = as much of the recording as fits.
    std::optional<double> duration;
    // The recording ranges that make up the preview, in playing order; empty = start and duration.
    std::vector<ClipRange> clips;
    FitMode fit = FitMode::fill;
    // Hold the last frame when the material is shorter than 15 s or the duration asked, instead of failing.
    bool padShortClips = false;
    Overlays overlays;
    OutputLayout layout;
    std::optional<MusicTrack> music;
    bool muteRecording = false;
    // Replace the status bar when the recording qualifies.
    bool cleanStatusBar = false;
    EncodingSettings encoding;

    friend bool operator==(const ExportOptions&, const ExportOptions&) = default;
};

// What planning needs to know of a recording.
struct SourceSummary {
    // The picture as it is meant to be shown, after the track's rotation.
    PixelSize displaySize;
    double duration = 0;
    bool hasAudio = false;

    friend bool operator==(const SourceSummary&, const SourceSummary&) = default;
};

}  // namespace reelcore

template <>
struct std::hash<reelcore::OutputLayout> {
    size_t operator()(const reelcore::OutputLayout& l) const noexcept {
        size_t h = std::hash<bool>()(l.isSocial());
        reelcore::detail::hashCombine(h, std::hash<std::optional<std::string>>()(l.watermark()));
        return h;
    }
};

template <>
struct std::hash<reelcore::ClipRange> {
    size_t operator()(const reelcore::ClipRange& c) const noexcept {
        size_t h = std::hash<double>()(c.start);
        reelcore::detail::hashCombine(h, std::hash<double>()(c.end));
        return h;
    }
};

template <>
struct std::hash<reelcore::MusicTrack> {
    size_t operator()(const reelcore::MusicTrack& m) const noexcept {
        size_t h = std::filesystem::hash_value(m.url());
        for (double v : {m.offset(), m.volume(), m.fadeIn(), m.fadeOut()})
            reelcore::detail::hashCombine(h, std::hash<double>()(v));
        return h;
    }
};

template <>
struct std::hash<reelcore::SourceSummary> {
    size_t operator()(const reelcore::SourceSummary& s) const noexcept {
        size_t h = std::hash<reelcore::PixelSize>()(s.displaySize);
        reelcore::detail::hashCombine(h, std::hash<double>()(s.duration));
        reelcore::detail::hashCombine(h, std::hash<bool>()(s.hasAudio));
        return h;
    }
};
