/*
 * Holds the table of App Store preview targets and the lookups that work on it: by name, by exact
 * size and by closest shape. named, matching and suggested all walk the list returned by all(), so
 * its contents and order decide what they find. The targets are static objects that all() copies
 * on its first call, so that call must come after this file's statics have been built. The
 * remaining code supplies the allowed values for the preview checks and the conversions between
 * enums, sizes and JSON.
 */
#include "Reelcore/model/PreviewSpec.h"

#include <cmath>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Reelcore/model/JsonCoding.h"
#include "Reelcore/platform/TextUtil.h"

namespace reelcore {

std::string_view toString(Orientation o) { return o == Orientation::portrait ? "portrait" : "landscape"; }

// Compares against toString, so reading and writing share one spelling. The match is
// case-sensitive.
std::optional<Orientation> orientationFromString(std::string_view text) {
    for (auto o : allOrientations)
        if (toString(o) == text) return o;
    return std::nullopt;
}

std::string_view toString(DeviceFamily f) {
    switch (f) {
        case DeviceFamily::iPhone: return "iPhone";
        case DeviceFamily::iPad: return "iPad";
        case DeviceFamily::mac: return "mac";
        case DeviceFamily::social: return "social";
    }
    return "";
}

// A new family must be added to allDeviceFamilies as well as to toString, or its name will not be
// recognised here.
std::optional<DeviceFamily> deviceFamilyFromString(std::string_view text) {
    for (auto f : allDeviceFamilies)
        if (toString(f) == text) return f;
    return std::nullopt;
}

void to_json(nlohmann::json& j, const PixelSize& s) { j = nlohmann::json{{"width", s.width}, {"height", s.height}}; }

void from_json(const nlohmann::json& j, PixelSize& s) {
    JsonCoding::requireObject(j);
    // Both numbers are read before the assignment, so s keeps its old value if either read throws.
    s = PixelSize(JsonCoding::requiredInteger(j, "width"), JsonCoding::requiredInteger(j, "height"));
}

namespace {
// Must stay above the targets: statics in one file are initialised from top to bottom, and the
// targets read this string.
const std::string inch = "\"";
}

const PreviewTarget PreviewTarget::iPhone{
    "iphone",
    "iPhone",
    {"6.9" + inch, "6.5" + inch, "6.3" + inch, "6.1" + inch, "5.8" + inch, "5.4" + inch, "iPhone Duo"},
    DeviceFamily::iPhone,
    PixelSize(886, 1920),
    PixelSize(1920, 886)};
const PreviewTarget PreviewTarget::iPhone55{"iphone-5.5",          "iPhone 5.5" + inch,   {"5.5" + inch, "4" + inch},
                                            DeviceFamily::iPhone,  PixelSize(1080, 1920), PixelSize(1920, 1080)};
const PreviewTarget PreviewTarget::iPhone47{"iphone-4.7",         "iPhone 4.7" + inch,  {"4.7" + inch},
                                            DeviceFamily::iPhone, PixelSize(750, 1334), PixelSize(1334, 750)};
const PreviewTarget PreviewTarget::iPad13{"ipad-13",
                                          "iPad 13" + inch,
                                          {"13" + inch, "12.9" + inch, "11" + inch, "10.5" + inch},
                                          DeviceFamily::iPad,
                                          PixelSize(1200, 1600),
                                          PixelSize(1600, 1200)};
const PreviewTarget PreviewTarget::iPad97{"ipad-9.7",         "iPad 9.7" + inch,    {"9.7" + inch, "12.9" + inch + " 2nd gen"},
                                          DeviceFamily::iPad, PixelSize(900, 1200), PixelSize(1200, 900)};
// Has no portrait size, so size(Orientation::portrait) is empty and suggested passes it over for
// portrait sources.
const PreviewTarget PreviewTarget::mac{"mac", "Mac", {"Mac"}, DeviceFamily::mac, std::nullopt, PixelSize(1920, 1080)};
// Both orientations hold the same vertical size, so either one yields 1080 x 1920. It is left out
// of all(), so named, matching and suggested do not return it, and it has no store preview type.
const PreviewTarget PreviewTarget::social{"social",           "Social 9:16",         {},
                                          DeviceFamily::social, PixelSize(1080, 1920), PixelSize(1080, 1920)};

const std::vector<PreviewTarget>& PreviewTarget::all() {
    static const std::vector<PreviewTarget> table{iPhone, iPhone55, iPhone47, iPad13, iPad97, mac};
    return table;
}

// Keys must be lower case because named lowers its input before looking here. Each value must be a
// target id, not another alias, since the lookup is done once.
const std::map<std::string, std::string>& PreviewTarget::aliases() {
    static const std::map<std::string, std::string> table{
        {"iphone-6.9", "iphone"}, {"iphone-6.7", "iphone"}, {"iphone-6.5", "iphone"},
        {"iphone-6.3", "iphone"}, {"iphone-6.1", "iphone"}, {"iphone-5.8", "iphone"},
    };
    return table;
}

std::vector<PixelSize> PreviewTarget::acceptedSizes() const {
    std::vector<PixelSize> sizes;
    if (portrait) sizes.push_back(*portrait);
    sizes.push_back(landscape);
    return sizes;
}

std::optional<PixelSize> PreviewTarget::size(Orientation o) const {
    return o == Orientation::portrait ? portrait : std::optional<PixelSize>(landscape);
}

std::string PreviewTarget::coversLabel() const { return platform::text::join(covers, ", "); }

// Keyed by target id, so a target added to all() also needs an entry here; without one the result
// is empty, as it is for social.
std::optional<std::string> PreviewTarget::storePreviewType() const {
    static const std::map<std::string, std::string> types{
        {"iphone", "IPHONE_61"},       {"iphone-5.5", "IPHONE_55"}, {"iphone-4.7", "IPHONE_47"},
        {"ipad-13", "IPAD_PRO_3GEN_129"}, {"ipad-9.7", "IPAD_97"},  {"mac", "DESKTOP"},
    };
    auto it = types.find(id);
    if (it == types.end()) return std::nullopt;
    return it->second;
}

// Matches ids and aliases, not display names. "iPhone-6.5" is lowered to "iphone-6.5", becomes
// "iphone" through the alias table and returns the iPhone target.
std::optional<PreviewTarget> PreviewTarget::named(std::string_view name) {
    std::string key = platform::text::asciiLower(name);
    if (auto it = aliases().find(key); it != aliases().end()) key = it->second;
    for (const auto& t : all())
        if (t.id == key) return t;
    return std::nullopt;
}

std::vector<PreviewTarget> PreviewTarget::matching(PixelSize size) {
    std::vector<PreviewTarget> result;
    for (const auto& t : all()) {
        // Sizes must match exactly, with no scaling. An empty portrait compares unequal to any
        // size, so the Mac entry needs no special case.
        if (t.portrait == size || t.landscape == size) result.push_back(t);
    }
    return result;
}

// Picks the target whose shape is closest to the source, ignoring resolution. A portrait source is
// compared with targets that have a portrait size; a landscape or square one with all of them.
const PreviewTarget& PreviewTarget::suggested(PixelSize source) {
    std::vector<const PreviewTarget*> candidates;
    for (const auto& t : all())
        if (source.width >= source.height || t.portrait) candidates.push_back(&t);
    // The code below takes the first candidate without checking, so the list must not be empty.
    if (candidates.empty())
        for (const auto& t : all()) candidates.push_back(&t);

    // The lower bound keeps the division and the logarithm below finite for a zero aspect.
    const double ratio = std::max(source.aspect(), 0.0001);
    auto score = [&](const PreviewTarget& t) {
        PixelSize compared = source.isPortrait() ? t.portrait.value_or(t.landscape) : t.landscape;
        // The logarithm treats both directions alike: a target twice as wide as the source and one
        // half as wide both score about 0.69.
        return std::fabs(std::log(compared.aspect() / ratio));
    };
    const PreviewTarget* best = candidates.front();
    double bestScore = score(*best);
    for (size_t i = 1; i < candidates.size(); ++i) {
        double s = score(*candidates[i]);
        // A later target has to win by more than 0.002, so near ties go to the earlier one. For
        // 667 x 375 the 5.5-inch iPhone scores about 0.0005 and the 4.7-inch one 0, yet the
        // 5.5-inch one is kept.
        if (s < bestScore - 0.002) {
            best = candidates[i];
            bestScore = s;
        }
    }
    return *best;
}

namespace PreviewRules {
const std::set<std::string>& allowedExtensions() {
    static const std::set<std::string> s{"mov", "m4v", "mp4"};
    return s;
}
// Lookups are exact, so a rate has to equal 44,100 or 48,000 to be found.
const std::set<double>& audioSampleRates() {
    static const std::set<double> s{44'100.0, 48'000.0};
    return s;
}
const std::set<uint8_t>& allowedH264Profiles() {
    static const std::set<uint8_t> s{66, 77, 100};
    return s;
}
}  // namespace PreviewRules

// Takes every default from the struct. They fit the rules above: 11 Mbps lies inside the 10 to 12
// Mbps target and 30 fps is the highest allowed rate.
const EncodingSettings EncodingSettings::appStore{};

}  // namespace reelcore
