/*
 * Examines a movie file and gathers its size, duration, video and audio facts into a MediaReport,
 * which can be written to JSON and read back. inspect first checks that the file is readable, then
 * opens a MediaProbe and describes the first video track and the audio tracks that have a format
 * ID. Codec names, the H.264 profile and the frame timing come from small functions that work on
 * their arguments alone. A file that can't be read or opened ends in an InspectionError, not in a
 * partly filled report. The JSON functions go through JsonCoding, whose errors name the failing
 * field.
 */
#include "Reelcore/model/MediaInspector.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "Reelcore/model/FileURL.h"
#include "Reelcore/model/Format.h"
#include "Reelcore/model/JsonCoding.h"
#include "Reelcore/platform/TextUtil.h"
#include "Reelcore/platform/Files.h"
#include "Reelcore/platform/MediaProbe.h"

namespace reelcore {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t code(const char (&c)[5]) {
    // Packs four characters with the first in the highest byte, so "avc1" is 0x61766331; fourCC
    // turns it back. The step through uint8_t keeps a negative char from spreading its sign into
    // the higher bytes.
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

VideoInfo inspectVideo(platform::MediaProbe& probe, const platform::VideoTrack& track) {
    VideoInfo v;
    v.encodedSize = PixelSize(track.width, track.height);
    v.displaySize = displaySize(v.encodedSize, track.preferredTransform);
    if (track.format) {
        v.codec = MediaInspector::fourCC(track.format->mediaSubType);
        v.h264 = MediaInspector::h264ProfileLevel(*track.format);
        v.isInterlaced = track.format->fieldCount.value_or(0) >= 2;
    } else {
        // Without a format description the codec is unknown; videoCodecName hands this text back
        // unchanged as the name.
        v.codec = "????";
    }
    FrameTiming timing = MediaInspector::summarize(probe.presentationTimes(track));
    v.frameCount = timing.count;
    v.peakFrameRate = double(timing.peak);
    v.isVariableFrameRate = timing.variable;
    v.codecName = MediaInspector::videoCodecName(v.codec);
    // The platform reports both rates in single precision.
    v.nominalFrameRate = double(float(track.nominalFrameRate));
    v.bitRate = double(float(track.estimatedDataRate));
    v.duration = track.timeRangeDuration;
    return v;
}

std::optional<AudioInfo> inspectAudio(const platform::AudioTrack& track) {
    // inspect skips a track without a format ID, so the report's audio list can be shorter than
    // the probe's list of audio tracks.
    if (!track.formatID) return std::nullopt;
    AudioInfo a;
    a.codec = MediaInspector::fourCC(*track.formatID);
    a.codecName = MediaInspector::audioCodecName(*track.formatID);
    a.channels = track.channels;
    a.sampleRate = track.sampleRate;
    a.bitRate = double(float(track.estimatedDataRate));
    return a;
}

// The size of a file this process can read; a missing or unreadable one fails with the reason.
int64_t fileSizeAttribute(const fs::path& path) {
    try {
        platform::files::requireReadable(path);
    } catch (const platform::files::ReadError& e) {
        throw InspectionError(path, e.reason());
    }
    std::error_code error;
    const uintmax_t size = fs::file_size(path, error);
    // On failure file_size returns the largest uintmax_t, so the error is tested before size is
    // used.
    if (error) throw InspectionError(path, platform::files::reason(error));
    return int64_t(size);
}

}  // namespace

std::string H264ProfileLevel::profileName() const {
    switch (profileIDC) {
        case 66: return "Baseline";
        case 77: return "Main";
        case 88: return "Extended";
        case 100: return "High";
        case 110: return "High 10";
        case 122: return "High 4:2:2";
        case 244: return "High 4:4:4";
        default: return fmt::format("Profile {}", profileIDC);
    }
}

// levelIDC holds ten times the level: 41 gives 4.1 and 40 gives 4.0.
std::string H264ProfileLevel::levelName() const { return fmt::format("{}.{}", levelIDC / 10, levelIDC % 10); }

std::string H264ProfileLevel::description() const { return profileName() + " " + levelName(); }

std::string MediaReport::fileName() const { return platform::files::lastComponent(url); }

// The message is built first, from url and reason while they are still whole, because the base
// class is initialised before the members that move them. The file name has its control characters
// escaped there; url() material kept in url_ stays as given.
InspectionError::InspectionError(fs::path url, std::string reason)
    : std::runtime_error("Can't read " + platform::text::escapedControls(platform::files::lastComponent(url)) + ": " +
                         reason),
      url_(std::move(url)),
      reason_(std::move(reason)) {}

namespace MediaInspector {

MediaReport inspect(const fs::path& path) {
    MediaReport report;
    // Done before the probe is opened, so that a missing or unreadable file fails with the file's
    // own reason.
    report.fileSize = fileSizeAttribute(path);

    // An optional lets open run inside the try block while the probe lives on for the rest of the
    // method.
    std::optional<platform::MediaProbe> probe;
    try {
        probe.emplace(platform::MediaProbe::open(path, platform::MediaKind::movie));
    } catch (const platform::MediaOpenError& e) {
        throw InspectionError(path, e.notMedia() ? "not a playable movie" : e.reason());
    }
    if (probe->videoTracks().empty() && probe->audioTracks().empty())
        throw InspectionError(path, "not a playable movie");
    if (probe->isCutShort()) throw InspectionError(path, InspectionError::cutShort);

    double duration = probe->duration();
    // A NaN or infinite duration is stored as 0, since JsonCoding::number would refuse it when the
    // report is written.
    report.duration = std::isfinite(duration) ? duration : 0.0;

    const auto& videoTracks = probe->videoTracks();
    report.videoTrackCount = int64_t(videoTracks.size());
    // Only the first video track is described; videoTrackCount tells whether there were more.
    if (!videoTracks.empty()) report.video = inspectVideo(*probe, videoTracks.front());
    for (const auto& track : probe->audioTracks())
        if (auto a = inspectAudio(track)) report.audio.push_back(std::move(*a));

    // extension() includes the dot: clip.MP4 gives .MP4, then MP4, then mp4. A name without an
    // extension leaves the text empty.
    std::string extension = path.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    report.fileExtension = platform::text::asciiLower(extension);
    report.url = path;
    return report;
}

std::string fourCC(uint32_t value) {
    std::string text;
    // Takes the bytes from the highest down. A single byte outside printable ASCII drops the text
    // gathered so far and shows the whole value in hex: 0x61766331 reads avc1, but 1 reads
    // 0x00000001.
    for (int shift = 24; shift >= 0; shift -= 8) {
        auto c = static_cast<unsigned char>(value >> shift);
        if (c < 0x20 || c > 0x7E) return fmt::format("0x{:08X}", value);
        text += char(c);
    }
    return text;
}

std::string videoCodecName(std::string_view c) {
    if (c == "avc1" || c == "avc3") return "H.264";
    if (c == "hvc1" || c == "hev1") return "HEVC";
    if (c == "apch") return "ProRes 422 HQ";
    if (c == "apcn") return "ProRes 422";
    if (c == "apcs") return "ProRes 422 LT";
    if (c == "apco") return "ProRes 422 Proxy";
    if (c == "ap4h") return "ProRes 4444";
    if (c == "ap4x") return "ProRes 4444 XQ";
    if (c == "jpeg") return "Motion JPEG";
    return std::string(c);
}

std::string audioCodecName(uint32_t c) {
    switch (c) {
        case code(".mp3"): return "MP3";
        case code("aac "): return "AAC";
        case code("aach"):
        case code("aacp"): return "HE-AAC";
        case code("ac-3"): return "AC-3";
        case code("alac"): return "Apple Lossless";
        case code("lpcm"): return "PCM";
        case code("opus"): return "Opus";
        default: return fourCC(c);
    }
}

std::optional<H264ProfileLevel> h264ProfileLevel(const platform::VideoFormatDescription& format) {
    // In an avcC record byte 1 is the profile and byte 3 the level, hence the minimum of four
    // bytes. Bytes 01 64 00 1F give 100 and 31, which description() shows as High 3.1.
    if (format.mediaSubType != code("avc1") || !format.avcC || format.avcC->size() < 4) return std::nullopt;
    return H264ProfileLevel{(*format.avcC)[1], (*format.avcC)[3]};
}

FrameTiming summarize(std::vector<double> times) {
    // Both passes below compare neighbours in time, so the order in which the times arrive must
    // not matter.
    std::sort(times.begin(), times.end());
    FrameTiming result;
    result.count = int64_t(times.size());
    if (times.size() < 2) {
        result.peak = result.count;
        return result;
    }
    // A window slides over the sorted times: start moves up until the window spans less than a
    // second, and the largest number of frames in it is the peak. The limit sits just under 1 so
    // that rounding does not count a frame one second later: at 25 fps, frame 25 at 1.0 pushes out
    // frame 0, leaving 25 frames rather than 26. start can't pass j, where the difference is 0.
    size_t start = 0;
    for (size_t j = 0; j < times.size(); ++j) {
        while (times[j] - times[start] >= 0.999999) ++start;
        result.peak = std::max(result.peak, int64_t(j - start + 1));
    }
    double smallest = std::numeric_limits<double>::infinity();
    double largest = 0;
    for (size_t k = 0; k + 1 < times.size(); ++k) {
        double d = times[k + 1] - times[k];
        if (d <= 0.000001) continue;  // duplicate timestamps
        smallest = std::min(smallest, d);
        largest = std::max(largest, d);
    }
    // Variable means that the largest gap exceeds the smallest by more than 5%. Gaps of 0.040 and
    // 0.041 differ by 2.5% and count as constant; 0.040 and 0.080 differ by 100%. When all times
    // coincide, smallest is still infinite and the rate is not variable.
    result.variable = std::isfinite(smallest) && (largest - smallest) / smallest > 0.05;
    return result;
}

std::optional<std::string> frameRateProblem(double rate) {
    // Written as a negation so that NaN, which fails every comparison, is caught along with zero
    // and negative rates.
    if (!(rate > 0)) return "the video track's frame rate can't be read";
    if (rate < 1) return "the video track runs at " + Format::fps(rate) + ", below 1 fps";
    return std::nullopt;
}

std::optional<std::string> pictureSizeProblem(PixelSize size) {
    if (size.width <= 0 || size.height <= 0) return "the video track's picture size can't be read";
    return std::nullopt;
}

}  // namespace MediaInspector

void to_json(nlohmann::json& j, const H264ProfileLevel& v) {
    j = nlohmann::json{{"profileIDC", v.profileIDC}, {"levelIDC", v.levelIDC}};
}

void from_json(const nlohmann::json& j, H264ProfileLevel& v) {
    JsonCoding::requireObject(j);
    // The range keeps the cast from changing the value: 256 would otherwise become 0.
    v.profileIDC = uint8_t(JsonCoding::requiredInteger(j, "profileIDC", 0, 255));
    v.levelIDC = uint8_t(JsonCoding::requiredInteger(j, "levelIDC", 0, 255));
}

void to_json(nlohmann::json& j, const VideoInfo& v) {
    using JsonCoding::number;
    j = nlohmann::json{{"codec", v.codec},
                       {"codecName", v.codecName},
                       {"encodedSize", v.encodedSize},
                       {"displaySize", v.displaySize},
                       {"nominalFrameRate", number(v.nominalFrameRate, "nominalFrameRate")},
                       {"peakFrameRate", number(v.peakFrameRate, "peakFrameRate")},
                       {"frameCount", v.frameCount},
                       {"isVariableFrameRate", v.isVariableFrameRate},
                       {"bitRate", number(v.bitRate, "bitRate")},
                       {"isInterlaced", v.isInterlaced},
                       {"duration", number(v.duration, "duration")}};
    // Left out when there is none; from_json reads the missing key back as nullopt.
    if (v.h264) j["h264"] = *v.h264;
}

void from_json(const nlohmann::json& j, VideoInfo& v) {
    using namespace JsonCoding;
    requireObject(j);
    v.codec = requiredString(j, "codec");
    v.codecName = requiredString(j, "codecName");
    v.encodedSize = requiredValue<PixelSize>(j, "encodedSize");
    v.displaySize = requiredValue<PixelSize>(j, "displaySize");
    v.nominalFrameRate = requiredNumber(j, "nominalFrameRate");
    v.peakFrameRate = requiredNumber(j, "peakFrameRate");
    v.frameCount = requiredInteger(j, "frameCount");
    v.isVariableFrameRate = requiredBool(j, "isVariableFrameRate");
    v.bitRate = requiredNumber(j, "bitRate");
    v.h264 = optionalValue<H264ProfileLevel>(j, "h264");
    v.isInterlaced = requiredBool(j, "isInterlaced");
    v.duration = requiredNumber(j, "duration");
}

void to_json(nlohmann::json& j, const AudioInfo& v) {
    using JsonCoding::number;
    j = nlohmann::json{{"codec", v.codec},
                       {"codecName", v.codecName},
                       {"channels", v.channels},
                       {"sampleRate", number(v.sampleRate, "sampleRate")},
                       {"bitRate", number(v.bitRate, "bitRate")}};
}

void from_json(const nlohmann::json& j, AudioInfo& v) {
    using namespace JsonCoding;
    requireObject(j);
    v.codec = requiredString(j, "codec");
    v.codecName = requiredString(j, "codecName");
    v.channels = int(requiredInteger(j, "channels", INT_MIN, INT_MAX));
    v.sampleRate = requiredNumber(j, "sampleRate");
    v.bitRate = requiredNumber(j, "bitRate");
}

void to_json(nlohmann::json& j, const MediaReport& v) {
    j = nlohmann::json{{"url", fileURLString(v.url)},
                       {"fileSize", v.fileSize},
                       {"fileExtension", v.fileExtension},
                       {"duration", JsonCoding::number(v.duration, "duration")},
                       {"videoTrackCount", v.videoTrackCount},
                       {"audio", v.audio}};
    if (v.video) j["video"] = *v.video;
}

void from_json(const nlohmann::json& j, MediaReport& v) {
    using namespace JsonCoding;
    requireObject(j);
    // The inverse of the fileURLString call in to_json; text that is no file URL is refused as
    // corrupt.
    auto url = pathFromFileURL(requiredString(j, "url"));
    if (!url) throw DecodeError(DecodeError::Kind::corrupt, {"url"}, "expected a file URL");
    v.url = *url;
    v.fileSize = requiredInteger(j, "fileSize");
    v.fileExtension = requiredString(j, "fileExtension");
    v.duration = requiredNumber(j, "duration");
    v.videoTrackCount = requiredInteger(j, "videoTrackCount");
    v.video = optionalValue<VideoInfo>(j, "video");
    // requiredList adds the position and the key to a failure: a bad sampleRate in the second
    // track is reported at audio.1.sampleRate.
    v.audio = requiredList<AudioInfo>(j, "audio", [](const Json& item) { return item.get<AudioInfo>(); });
}

}  // namespace reelcore
