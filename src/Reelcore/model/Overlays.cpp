/*
 * Picks the captions and taps that fall into given recording ranges, swaps caption texts for those
 * of a locale, and converts captions, taps and whole overlay sets to and from JSON. Filtering and
 * localizing build new values and leave the object they are called on as it was. The enum words
 * written by the toString functions are the ones their parsers accept, so each pair has to change
 * together. Each reader fills a local value and assigns it last, so a throw midway leaves the
 * caller's object untouched.
 */
#include "Reelcore/model/Overlays.h"

#include <algorithm>

#include "Reelcore/model/JsonCoding.h"
#include "Reelcore/model/Translations.h"

namespace reelcore {

std::string_view toString(CaptionPosition p) { return p == CaptionPosition::top ? "top" : "bottom"; }

// The match is exact and case-sensitive: "Top" gives nothing.
std::optional<CaptionPosition> captionPositionFromString(std::string_view text) {
    if (text == "top") return CaptionPosition::top;
    if (text == "bottom") return CaptionPosition::bottom;
    return std::nullopt;
}

std::string_view toString(CaptionStyle s) { return s == CaptionStyle::light ? "light" : "dark"; }

std::optional<CaptionStyle> captionStyleFromString(std::string_view text) {
    if (text == "light") return CaptionStyle::light;
    if (text == "dark") return CaptionStyle::dark;
    return std::nullopt;
}

// An overlay that matches several ranges is still added once, because any_of only asks whether
// some range matches. With no ranges, nothing is visible. Times stay recording seconds; they are
// not shifted to the preview's clock.
Overlays Overlays::visible(const std::vector<TimeRange>& ranges) const {
    Overlays result{{}, {}, style, language};
    for (const auto& caption : captions) {
        // Both comparisons are strict: a caption from 2 to 5 is dropped for the range 5 to 8,
        // since 5 > 5 fails, but kept for 4.9 to 8.
        if (std::any_of(ranges.begin(), ranges.end(),
                        [&](const TimeRange& r) { return caption.end > r.lower && r.upper > caption.start; }))
            result.captions.push_back(caption);
    }
    for (const auto& tap : taps) {
        // Unlike for captions, both ends are inclusive. For a range that starts at 10, a tap at
        // 9.95 still counts, because 9.9 <= 9.95.
        if (std::any_of(ranges.begin(), ranges.end(),
                        [&](const TimeRange& r) { return r.lower - 0.1 <= tap.time && tap.time <= r.upper; }))
            result.taps.push_back(tap);
    }
    return result;
}

Overlays Overlays::visible(double from, double to) const { return visible(std::vector<TimeRange>{{from, to}}); }

Overlays::Localized Overlays::localized(const CaptionStrings* strings, const std::optional<std::string>& locale) const {
    if (!strings || !locale) return {*this, {}};
    Localized result{*this, {}};
    result.overlays.language = locale;
    // In the source language a caption's own text is already right, so a lacking entry is not
    // reported as missing.
    const bool isSource = strings->sourceLanguage == locale;
    for (auto& caption : result.overlays.captions) {
        // The lookup has to come before the text is replaced, because a caption without a key is
        // looked up by its text.
        auto translation = strings->text(caption.lookupKey(), *locale);
        if (translation && !translation->empty()) {
            caption.text = std::move(*translation);
        } else if (!isSource) {
            // An empty translation lands here too. The caption keeps its original text in the
            // result as well as in this list.
            result.missing.push_back(caption);
        }
    }
    return result;
}

// MARK: JSON

// The writers build a local object and hand it over only when complete: a failure inside the
// constructor of a json value would otherwise leave its members behind.
void to_json(nlohmann::json& j, const Caption& caption) {
    auto o = nlohmann::json::object();
    o["id"] = caption.id.string();
    if (caption.key) o["key"] = *caption.key;
    o["text"] = caption.text;
    o["start"] = JsonCoding::number(caption.start, "start");
    o["end"] = JsonCoding::number(caption.end, "end");
    o["position"] = toString(caption.position);
    j = std::move(o);
}

void from_json(const nlohmann::json& j, Caption& caption) {
    JsonCoding::requireObject(j);
    Caption c;
    // The new caption already has a random id, so an entry without one gets a different id on
    // every read.
    if (auto id = JsonCoding::optionalUuid(j, "id")) c.id = *id;
    c.key = JsonCoding::optionalString(j, "key");
    auto text = JsonCoding::optionalString(j, "text");
    // An entry with only the key "intro" reads as the text "intro"; with neither field the text is
    // empty.
    c.text = text ? *text : c.key.value_or("");
    c.start = JsonCoding::requiredNumber(j, "start");
    c.end = JsonCoding::requiredNumber(j, "end");
    c.position = JsonCoding::optionalEnum(j, "position", captionPositionFromString).value_or(CaptionPosition::top);
    caption = std::move(c);
}

void to_json(nlohmann::json& j, const TapMarker& tap) {
    auto o = nlohmann::json::object();
    o["id"] = tap.id.string();
    o["time"] = JsonCoding::number(tap.time, "time");
    o["x"] = JsonCoding::number(tap.x, "x");
    o["y"] = JsonCoding::number(tap.y, "y");
    j = std::move(o);
}

void from_json(const nlohmann::json& j, TapMarker& tap) {
    JsonCoding::requireObject(j);
    TapMarker t;
    if (auto id = JsonCoding::optionalUuid(j, "id")) t.id = *id;
    t.time = JsonCoding::requiredNumber(j, "time");
    t.x = JsonCoding::requiredNumber(j, "x");
    t.y = JsonCoding::requiredNumber(j, "y");
    tap = t;
}

void to_json(nlohmann::json& j, const Overlays& overlays) {
    auto o = nlohmann::json::object();
    o["captions"] = overlays.captions;
    o["taps"] = overlays.taps;
    o["style"] = toString(overlays.style);
    j = std::move(o);
}

// The language is not read, so overlays that had one do not compare equal after a round trip.
void from_json(const nlohmann::json& j, Overlays& overlays) {
    JsonCoding::requireObject(j);
    Overlays o;
    o.captions = JsonCoding::list<Caption>(j, "captions", [](const JsonCoding::Json& item) { return item.get<Caption>(); });
    o.taps = JsonCoding::list<TapMarker>(j, "taps", [](const JsonCoding::Json& item) { return item.get<TapMarker>(); });
    o.style = JsonCoding::optionalEnum(j, "style", captionStyleFromString).value_or(CaptionStyle::light);
    overlays = std::move(o);
}

}  // namespace reelcore
