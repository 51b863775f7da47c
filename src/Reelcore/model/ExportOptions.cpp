/*
 * Backs the export settings with constant tables, JSON conversion and clamped values. A layout
 * holds just a flag and a watermark text; the flag picks which of two tables its measures come
 * from. Clip ranges pass to and from JSON with their order and length unchecked, which is the
 * planner's part. A music track clamps its numbers once, on construction, and the gain calculation
 * relies on that.
 */
#include "Reelcore/model/ExportOptions.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>

#include "Reelcore/model/JsonCoding.h"
#include "Reelcore/platform/TextUtil.h"

namespace reelcore {

std::string_view toString(FitMode m) { return m == FitMode::fill ? "fill" : "fit"; }

// The match is exact, case included, and goes through toString, so a new mode must also be listed
// in allFitModes to be found.
std::optional<FitMode> fitModeFromString(std::string_view text) {
    for (auto m : allFitModes)
        if (toString(m) == text) return m;
    return std::nullopt;
}

namespace {

const LayoutMeasures appStoreMeasures{
    .captionFont = 0.056,
    .topCaption = 0.068,
    .bottomCaptionEdge = 0.94,
};

// On a 1080×1920 frame the card fits within 864×1344 pixels, its centre 1046.4 pixels from the
// top.
const LayoutMeasures socialMeasures{
    .target = &PreviewTarget::social,
    .card = true,
    .cardWidth = 0.8,
    .cardHeight = 0.7,
    // Below the middle, leaving room above the card for a top caption.
    .cardCentreY = 0.545,
    .cardCorner = 0.075,
    .cardBorder = 0.0022,
    .cardBorderOpacity = 0.2,
    .shadowDrop = 0.02,
    .shadowBlur = 0.03,
    .shadowOpacity = 0.55,
    .backdropScale = 0.125,
    .backdropBlur = 9,
    .backdropSaturation = 1.25,
    .backdropLevel = 0.42,
    .backdropLift = {0.018, 0.019, 0.024},
    .captionFont = 0.064,
    .topCaption = 0.035,
    .bottomCaptionMargin = 0.035,
    // Clear of the watermark's pill.
    .bottomCaptionMarginOverWatermark = 0.07,
    .watermarkFont = 0.026,
    .watermarkBottom = 0.022,
};

}  // namespace

const LayoutMeasures& OutputLayout::measures() const { return social_ ? socialMeasures : appStoreMeasures; }

OutputLayout OutputLayout::social(std::optional<std::string> watermark) {
    OutputLayout layout;
    layout.social_ = true;
    layout.watermark_ = std::move(watermark);
    return layout;
}

void to_json(nlohmann::json& j, const ClipRange& c) {
    auto o = nlohmann::json::object();
    o["start"] = JsonCoding::number(c.start, "start");
    o["end"] = JsonCoding::number(c.end, "end");
    j = std::move(o);
}

void from_json(const nlohmann::json& j, ClipRange& c) {
    JsonCoding::requireObject(j);
    c = ClipRange{JsonCoding::requiredNumber(j, "start"), JsonCoding::requiredNumber(j, "end")};
}

namespace {
// At least 0; not a number gives 0.
double atLeastZero(double v) { return v > 0 ? v : 0; }
}  // namespace

// NaN fails both volume comparisons, so without the first test it would pass the clamp unchanged.
MusicTrack::MusicTrack(std::filesystem::path url, double offset, double volume, double fadeIn, double fadeOut)
    : url_(std::move(url)),
      offset_(atLeastZero(offset)),
      volume_(std::isnan(volume) ? 1.0 : volume < 0 ? 0.0 : volume > 1 ? 1.0 : volume),
      fadeIn_(atLeastZero(fadeIn)),
      fadeOut_(atLeastZero(fadeOut)) {}

double MusicTrack::gain(double t, double end) const {
    // Negated so that a NaN time or end also gives 0.
    if (!(t >= 0 && t < end)) return 0;
    constexpr double quarterTurn = std::numbers::pi / 2;
    double g = volume_;
    // The share of the fade first, so that huge times and endless fades stay numbers.
    if (fadeIn_ > 0 && t < fadeIn_) g *= std::sin(quarterTurn * (t / fadeIn_));
    // Overlapping fades multiply. At volume 1, 0.75 s before the end of a 1.5 s fade-out gives
    // sin(π/4), about 0.71.
    if (fadeOut_ > 0 && end - t < fadeOut_) g *= std::sin(quarterTurn * ((end - t) / fadeOut_));
    return g;
}

// The message reads the member name_, since the parameter has been moved from; name_ must stay
// declared before message_.
MusicError::MusicError(Case kind, std::string name)
    : kind_(kind), name_(std::move(name)), message_(platform::text::escapedControls(name_) + " has no sound to use as music.") {}

MusicError MusicError::noAudio(std::string name) { return MusicError(Case::noAudio, std::move(name)); }

}  // namespace reelcore
