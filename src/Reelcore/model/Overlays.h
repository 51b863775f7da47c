#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Reelcore/platform/Uuid.h"

namespace reelcore {

struct CaptionStrings;

enum class CaptionPosition { top, bottom };
std::string_view toString(CaptionPosition p);
std::optional<CaptionPosition> captionPositionFromString(std::string_view text);

enum class CaptionStyle { light, dark };
std::string_view toString(CaptionStyle s);
std::optional<CaptionStyle> captionStyleFromString(std::string_view text);

// One caption; times are recording seconds.
struct Caption {
    Uuid id = Uuid::random();
    std::optional<std::string> key;
    std::string text;
    double start = 0;
    double end = 0;
    CaptionPosition position = CaptionPosition::top;

    double length() const { return end - start; }
    const std::string& lookupKey() const { return key ? *key : text; }

    friend bool operator==(const Caption&, const Caption&) = default;
};

// One tap at a recording time; x and y are fractions of the picture (top-left origin).
struct TapMarker {
    Uuid id = Uuid::random();
    double time = 0;
    double x = 0;
    double y = 0;

    friend bool operator==(const TapMarker&, const TapMarker&) = default;
};

// A closed range of recording seconds.
struct TimeRange {
    double lower = 0;
    double upper = 0;
    friend bool operator==(const TimeRange&, const TimeRange&) = default;
};

struct Overlays {
    std::vector<Caption> captions;
    std::vector<TapMarker> taps;
    CaptionStyle style = CaptionStyle::light;
    std::optional<std::string> language;

    friend bool operator==(const Overlays&, const Overlays&) = default;

    bool isEmpty() const { return captions.empty() && taps.empty(); }
    // The captions that overlap a range by more than an instant and the taps from 0.1 s before a
    // range to its end, in their given order; style and language stay.
    Overlays visible(const std::vector<TimeRange>& ranges) const;
    Overlays visible(double from, double to) const;

    struct Localized;
    // Replaces caption texts from the table for `locale`; also lists the captions left untranslated.
    Localized localized(const CaptionStrings* strings, const std::optional<std::string>& locale) const;
};

struct Overlays::Localized {
    Overlays overlays;
    std::vector<Caption> missing;
};

// JSON objects keyed by the field names. Reading fills in what may be absent (a fresh id, the
// key as text, top) and throws JsonCoding::DecodeError for anything malformed; writing throws
// JsonCoding::EncodeError for a non-finite number. `Overlays` is written without its language.
void to_json(nlohmann::json& j, const Caption& caption);
void from_json(const nlohmann::json& j, Caption& caption);
void to_json(nlohmann::json& j, const TapMarker& tap);
void from_json(const nlohmann::json& j, TapMarker& tap);
void to_json(nlohmann::json& j, const Overlays& overlays);
void from_json(const nlohmann::json& j, Overlays& overlays);

}  // namespace reelcore
