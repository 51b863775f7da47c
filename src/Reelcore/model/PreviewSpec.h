#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Reelcore/platform/Geometry.h"

namespace reelcore {

std::string_view toString(Orientation o);
std::optional<Orientation> orientationFromString(std::string_view text);
inline constexpr Orientation allOrientations[] = {Orientation::portrait, Orientation::landscape};

enum class DeviceFamily { iPhone, iPad, mac, social };

std::string_view toString(DeviceFamily f);
std::optional<DeviceFamily> deviceFamilyFromString(std::string_view text);
inline constexpr DeviceFamily allDeviceFamilies[] = {DeviceFamily::iPhone, DeviceFamily::iPad, DeviceFamily::mac,
                                                     DeviceFamily::social};

// Written as {"width": …, "height": …}.
void to_json(nlohmann::json& j, const PixelSize& s);
void from_json(const nlohmann::json& j, PixelSize& s);

// One App Store Connect preview size class.
struct PreviewTarget {
    std::string id;
    std::string name;
    std::vector<std::string> covers;
    DeviceFamily family = DeviceFamily::iPhone;
    std::optional<PixelSize> portrait;
    PixelSize landscape;

    friend bool operator==(const PreviewTarget&, const PreviewTarget&) = default;

    // Portrait first when present, then landscape.
    std::vector<PixelSize> acceptedSizes() const;
    std::optional<PixelSize> size(Orientation o) const;
    std::string coversLabel() const;
    std::optional<std::string> storePreviewType() const;

    static const PreviewTarget iPhone;
    static const PreviewTarget iPhone55;
    static const PreviewTarget iPhone47;
    static const PreviewTarget iPad13;
    static const PreviewTarget iPad97;
    static const PreviewTarget mac;
    static const PreviewTarget social;

    // The six App Store targets, in their significant order.
    static const std::vector<PreviewTarget>& all();
    static const std::map<std::string, std::string>& aliases();

    static std::optional<PreviewTarget> named(std::string_view name);
    static std::vector<PreviewTarget> matching(PixelSize size);
    static const PreviewTarget& suggested(PixelSize source);
};

namespace PreviewRules {
inline constexpr const char* specURL =
    "https://developer.apple.com/help/app-store-connect/reference/app-preview-specifications";
struct ClosedRange {
    double lowerBound;
    double upperBound;
    constexpr bool contains(double v) const { return v >= lowerBound && v <= upperBound; }
};
inline constexpr ClosedRange durationRange{15.0, 30.0};
inline constexpr double maxFrameRate = 30.0;
inline constexpr int64_t maxFileSize = 500'000'000;
const std::set<std::string>& allowedExtensions();
inline constexpr ClosedRange targetVideoBitRate{10'000'000.0, 12'000'000.0};
inline constexpr double audioBitRate = 256'000.0;
const std::set<double>& audioSampleRates();
const std::set<uint8_t>& allowedH264Profiles();
inline constexpr uint8_t maxH264Level = 40;
inline constexpr const char* testedOn = "15 Nov 2026";
inline constexpr const char* genericRejection =
    "Your file couldn\u2019t be saved. Try again. If the problem persists, contact us.";
}  // namespace PreviewRules

// Encoder settings of an export; the defaults are the App Store's.
struct EncodingSettings {
    int32_t frameRate = 30;
    int64_t videoBitRate = 11'000'000;
    int64_t keyFrameInterval = 30;
    int64_t audioBitRate = 256'000;
    double audioSampleRate = 44'100;

    // The VBV cap that keeps the stream within H.264 level 4.0, which the App Store asks for: the
    // highest rate the encoder may reach (16 Mbit/s, or the average when that is higher) and the
    // buffer it keeps within.
    int64_t maxVideoBitRate() const { return videoBitRate > 16'000'000 ? videoBitRate : 16'000'000; }
    int64_t videoBufferSize() const { return 22'000'000; }

    friend bool operator==(const EncodingSettings&, const EncodingSettings&) = default;

    static const EncodingSettings appStore;
};

}  // namespace reelcore
