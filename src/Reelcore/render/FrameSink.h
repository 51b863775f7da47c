#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "Reelcore/platform/MovieWriter.h"
#include "Reelcore/platform/YuvImage.h"

namespace reelcore {

// Where an export's pictures and sound go, in order: a movie file, a test's record of them, the
// live preview. One thread appends pictures while another appends sound; finish() or abort()
// comes once both have stopped.
class FrameSink {
public:
    virtual ~FrameSink() = default;

    // The next picture, in the encoder's form at the output size, shown from `time` seconds of the
    // preview on. The picture is the caller's again once the call returns.
    virtual void appendPicture(const platform::YuvPlanes& picture, double time) = 0;
    // The next `frames` frames of 16-bit stereo sound, interleaved.
    virtual void appendSound(const int16_t* samples, size_t frames) = 0;
    // Completes what was appended.
    virtual void finish() = 0;
    // Drops what was appended; nothing is left of it. Does nothing after finish().
    virtual void abort() noexcept = 0;
};

// A movie file as a sink: H.264 and AAC through the movie writer. Its failures are ExportError
// writerFailed with the writer's text.
class MovieSink : public FrameSink {
public:
    // Creates the file (replacing one that is there) and sets up the encoders.
    MovieSink(const std::filesystem::path& file, const platform::MovieWriter::Settings& settings);

    void appendPicture(const platform::YuvPlanes& picture, double time) override;
    void appendSound(const int16_t* samples, size_t frames) override;
    void finish() override;
    void abort() noexcept override;

private:
    platform::MovieWriter writer_;
};

}  // namespace reelcore
