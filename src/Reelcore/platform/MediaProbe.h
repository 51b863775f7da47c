#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "Reelcore/platform/Geometry.h"
#include "Reelcore/platform/Media.h"

// What a movie's header says about its tracks, read without decoding, in plain values.
namespace reelcore::platform {

// The parts of a video track's sample description that inspection reads.
struct VideoFormatDescription {
    uint32_t mediaSubType = 0;                  // the sample-entry type, first byte most significant
    std::optional<std::vector<uint8_t>> avcC;   // the AVC decoder configuration record, when the track has one
    std::optional<int> fieldCount;              // 1 progressive, 2 interlaced; absent when the file does not say
};

struct VideoTrack {
    int streamIndex = -1;
    int width = 0;   // the stored (encoded) picture
    int height = 0;
    AffineTransform preferredTransform;  // identity when the file has no display matrix
    double nominalFrameRate = 0;         // frames per second as the header gives them; 0 when unknown
    bool timeBaseUnreadable = false;     // the header's time scale is 0: no frame time can be known
    double estimatedDataRate = 0;        // bits per second from the sample sizes
    std::optional<VideoFormatDescription> format;
    double timeRangeStart = 0;           // seconds
    double timeRangeDuration = 0;        // seconds
};

struct AudioTrack {
    int streamIndex = -1;
    std::optional<uint32_t> formatID;  // four-character audio format, first byte most significant
    int channels = 0;
    double sampleRate = 0;
    double estimatedDataRate = 0;      // bits per second from the sample sizes
};

// One opened media file. Inspection reads its track lists and, for one video track, the
// presentation times of its compressed samples.
class MediaProbe {
public:
    // Throws MediaOpenError.
    static MediaProbe open(const std::filesystem::path& path, MediaKind kind = MediaKind::movie);

    MediaProbe(MediaProbe&&) noexcept;
    MediaProbe& operator=(MediaProbe&&) noexcept;
    ~MediaProbe();

    // The container's duration in seconds (its longest track); NaN when it is not known.
    double duration() const;
    // Video tracks in file order; attached pictures such as cover art are not video tracks.
    const std::vector<VideoTrack>& videoTracks() const;
    const std::vector<AudioTrack>& audioTracks() const;
    // Whether samples that the file's index lists run past its end: a copy or download that
    // stopped early. Such a file opens, but plays only up to the cut.
    bool isCutShort() const;

    // Presentation times in seconds of every sample of the track that has one, in storage
    // order; samples the container marks to be discarded are left out. Nothing is decoded.
    // A read error ends the list.
    std::vector<double> presentationTimes(const VideoTrack& track);

private:
    struct State;
    explicit MediaProbe(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace reelcore::platform
