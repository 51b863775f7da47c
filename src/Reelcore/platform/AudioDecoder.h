#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Reelcore/platform/Media.h"
#include "Reelcore/platform/MediaProbe.h"

// Decodes the sound of a media file into 16-bit interleaved PCM at one sample rate, every
// given track resampled and mixed into one stream on the file's timeline.
namespace reelcore::platform {

class AudioDecodeError : public std::runtime_error {
public:
    enum class Kind {
        cannotDecode,  // a track has no decoder here, or none of its data could be decoded
        readFailed,    // the file could not be read to its end; the detail says why
    };
    AudioDecodeError(Kind kind, const std::string& detail) : std::runtime_error(detail), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

struct AudioDecodeRequest {
    std::filesystem::path path;
    MediaKind kind = MediaKind::movie;
    std::vector<AudioTrack> tracks;  // the streams to mix, by their index in the file
    int sampleRate = 44'100;         // of the output
    int channels = 2;                // of the output: 1 (mono) or 2 (stereo)
    // The part of the timeline to deliver, in frames at `sampleRate` (frame n is at n / rate s);
    // `end` absent: to the end of the sound.
    int64_t first = 0;
    std::optional<int64_t> end;
};

// Receives the mixed sound in consecutive pieces: `frames` frames of interleaved samples.
using AudioSink = std::function<void(const int16_t* samples, size_t frames)>;

// Decodes, resamples and mixes the request's tracks and hands the sound, in timeline order and
// without holes, to `sink`. Each track is placed by the timestamps of its decoded frames; the
// tracks are summed with saturation. A stretch the file has no sound for (a track that starts
// late, a jump in its timestamps, a packet that cannot be decoded) is silence of the length the
// timestamps give, so the later sound stays where it belongs. Returns the timeline frame of the
// first frame delivered (never before `first`), or nothing when no sound came.
// Throws MediaOpenError when the file cannot be opened and AudioDecodeError.
std::optional<int64_t> decodeAudio(const AudioDecodeRequest& request, const AudioSink& sink);

}  // namespace reelcore::platform
