#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Reelcore/model/PreviewSpec.h"

namespace reelcore {

namespace platform {
struct VideoFormatDescription;
}

// The AVC profile and level indications of an H.264 track.
struct H264ProfileLevel {
    uint8_t profileIDC = 0;
    uint8_t levelIDC = 0;

    std::string profileName() const;  // "High", or "Profile 123" for an unlisted one
    std::string levelName() const;    // "4.0"
    std::string description() const;  // "High 4.0"

    friend bool operator==(const H264ProfileLevel&, const H264ProfileLevel&) = default;
};

struct VideoInfo {
    std::string codec;
    std::string codecName;
    PixelSize encodedSize;
    PixelSize displaySize;
    double nominalFrameRate = 0;
    double peakFrameRate = 0;
    int64_t frameCount = 0;
    bool isVariableFrameRate = false;
    double bitRate = 0;
    std::optional<H264ProfileLevel> h264;
    bool isInterlaced = false;
    double duration = 0;

    friend bool operator==(const VideoInfo&, const VideoInfo&) = default;
};

struct AudioInfo {
    std::string codec;
    std::string codecName;
    int64_t channels = 0;
    double sampleRate = 0;
    double bitRate = 0;

    friend bool operator==(const AudioInfo&, const AudioInfo&) = default;
};

// What a movie file holds.
struct MediaReport {
    std::filesystem::path url;
    int64_t fileSize = 0;
    std::string fileExtension;
    double duration = 0;
    int64_t videoTrackCount = 0;
    std::optional<VideoInfo> video;
    std::vector<AudioInfo> audio;

    std::string fileName() const;

    friend bool operator==(const MediaReport&, const MediaReport&) = default;
};

// A file that is not a movie that can be read. Message: "Can't read <name>: <reason>", the name's
// control characters written as \xHH.
class InspectionError : public std::runtime_error {
public:
    // The reason for a movie whose samples run past the end of the file.
    static constexpr const char* cutShort = "the file is cut short";

    InspectionError(std::filesystem::path url, std::string reason);
    const std::filesystem::path& url() const { return url_; }
    const std::string& reason() const { return reason_; }

private:
    std::filesystem::path url_;
    std::string reason_;
};

// Frame counts measured from presentation times.
struct FrameTiming {
    int64_t count = 0;
    int64_t peak = 0;
    bool variable = false;

    friend bool operator==(const FrameTiming&, const FrameTiming&) = default;
};

namespace MediaInspector {

// Reads what the movie at `path` holds; decodes no picture. A file that cannot be found or
// whose attributes cannot be read throws std::filesystem::filesystem_error; a file that is
// not a readable movie throws InspectionError.
MediaReport inspect(const std::filesystem::path& path);

// The four bytes, most significant first, when all are printable ASCII; else "0x%08X".
std::string fourCC(uint32_t code);
std::string videoCodecName(std::string_view code);
std::string audioCodecName(uint32_t code);
// Profile and level from the avcC record of an "avc1" track; absent for anything else.
std::optional<H264ProfileLevel> h264ProfileLevel(const platform::VideoFormatDescription& format);
// Frame count, the most frames inside any window shorter than 0.999999 s, and whether the
// spacing varies by more than 5 %.
FrameTiming summarize(std::vector<double> times);

// Why a video track's frame rate rules it out, in the words the check's frame-rate row and an
// export's refusal share: its frame rate cannot be read (0, not a number, or a time base of 0,
// which reads as 0), or it runs below 1 fps. Nothing for a usable rate.
std::optional<std::string> frameRateProblem(double nominalFrameRate);

// Why a video track's picture size rules it out, in the words the check's resolution row and an
// export's refusal share: neither the file nor the track's first pictures give it (a side of 0).
// Nothing for a size that is known.
std::optional<std::string> pictureSizeProblem(PixelSize encodedSize);

}  // namespace MediaInspector

void to_json(nlohmann::json& j, const H264ProfileLevel& v);
void from_json(const nlohmann::json& j, H264ProfileLevel& v);
void to_json(nlohmann::json& j, const VideoInfo& v);
void from_json(const nlohmann::json& j, VideoInfo& v);
void to_json(nlohmann::json& j, const AudioInfo& v);
void from_json(const nlohmann::json& j, AudioInfo& v);
void to_json(nlohmann::json& j, const MediaReport& v);
void from_json(const nlohmann::json& j, MediaReport& v);

}  // namespace reelcore
