#include "Reelcore/model/ExportOptions.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>

#include "Reelcore/model/JsonCoding.h"

namespace reelcore {

std::string_view toString(FitMode m) { return m == FitMode::fill ? "fill" : "fit"; }

std::optional<FitMode> fitModeFromString(std::string_view text) {
    for (auto m : allFitModes)
        if (toString(m) == text) return m;
    return std::nullopt;
}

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

MusicTrack::MusicTrack(std::filesystem::path url, double offset, double volume, double fadeIn, double fadeOut)
    : url_(std::move(url)),
      offset_(atLeastZero(offset)),
      volume_(std::isnan(volume) ? 1.0 : volume < 0 ? 0.0 : volume > 1 ? 1.0 : volume),
      fadeIn_(atLeastZero(fadeIn)),
      fadeOut_(atLeastZero(fadeOut)) {}

double MusicTrack::gain(double t, double end) const {
    if (!(t >= 0 && t < end)) return 0;
    constexpr double quarterTurn = std::numbers::pi / 2;
    double g = volume_;
    // The share of the fade first, so that huge times and endless fades stay numbers.
    if (fadeIn_ > 0 && t < fadeIn_) g *= std::sin(quarterTurn * (t / fadeIn_));
    if (fadeOut_ > 0 && end - t < fadeOut_) g *= std::sin(quarterTurn * ((end - t) / fadeOut_));
    return g;
}

MusicError::MusicError(Case kind, std::string name)
    : kind_(kind), name_(std::move(name)), message_(name_ + " has no sound to use as music.") {}

MusicError MusicError::noAudio(std::string name) { return MusicError(Case::noAudio, std::move(name)); }

}  // namespace reelcore
