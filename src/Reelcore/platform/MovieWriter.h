#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Reelcore/platform/Geometry.h"

// Writing a preview movie: H.264 (libx264, High profile, level 4.0) and AAC LC in an MPEG-4,
// QuickTime or M4V file laid out for streaming (the movie header before the media data).
namespace reelcore::platform {

// A failure while setting up, encoding or writing, with FFmpeg's text.
class MovieWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A yuv420p picture at the writer's size, owned by the caller: luma, then the two chroma planes.
struct Yuv420pPicture {
    const uint8_t* planes[3] = {};
    int strides[3] = {};
};

class MovieWriter {
public:
    struct Settings {
        int width = 0;   // even
        int height = 0;  // even
        int frameRate = 30;
        int64_t videoBitRate = 11'000'000;  // the average
        // The VBV cap: the highest rate and the buffer the stream keeps within.
        int64_t maxBitRate = 11'000'000;
        int64_t bufferSize = 11'000'000;
        int64_t keyFrameInterval = 30;
        int64_t audioBitRate = 256'000;
        double audioSampleRate = 44'100;
        std::string preset = "medium";
        int encoderThreads = 0;     // x264's threads; 0: its own choice for this machine
        int conversionThreads = 0;  // slice threads of the BGRA conversion; 0: one per core
    };

    // The muxer for a file's extension, compared without case: mp4 → "mp4", mov → "mov",
    // m4v → "ipod"; nothing for any other.
    static std::optional<std::string_view> containerFor(const std::filesystem::path& path);

    // Sets up both encoders and writes the header into a hidden temporary file beside `path`,
    // which replaces whatever is at `path` only once finish() succeeds. Throws MovieWriteError;
    // nothing is left of the movie then.
    MovieWriter(const std::filesystem::path& path, const Settings& settings);
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;
    // Without a successful finish() the temporary file is closed and deleted; `path` is untouched.
    ~MovieWriter();

    const std::filesystem::path& path() const;

    // The next video frame, presented at (frames so far) / frame rate. BGRA rows `stride`
    // bytes apart at the writer's size (alpha ignored), or a ready yuv420p picture.
    void appendVideo(const uint8_t* bgra, int stride);
    void appendVideo(const Yuv420pPicture& picture);
    // Interleaved 16-bit stereo samples, any number at a time. The audio track holds exactly
    // the frames given.
    void appendAudio(const int16_t* samples, size_t frames);

    int64_t videoFrames() const;
    int64_t audioFrames() const;

    // Video and audio may be appended from two threads (one each) at the same time. finish()
    // and cancel() come after the last append has returned. The file is interleaved by time:
    // packets of the side that runs ahead wait in memory until the other side catches up,
    // so keep the two close (sound is cheap to run ahead; pictures are not).

    // Flushes both encoders, writes the trailer, closes the file, flushes it to the disk and
    // renames it to `path`. Throws MovieWriteError.
    void finish();
    // Stops without finishing and deletes the temporary file. Does nothing after finish().
    void cancel() noexcept;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace reelcore::platform
