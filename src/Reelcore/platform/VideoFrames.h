#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "Reelcore/platform/Geometry.h"
#include "Reelcore/platform/Image.h"
#include "Reelcore/platform/MediaProbe.h"

namespace reelcore::platform {

class VideoFrameError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Single pictures of one video track, decoded on demand: upright as the track's transform shows
// them, scaled to a size and converted to opaque BGRA images. Asking for later times
// decodes on from where the last request ended, seeking only where that saves work.
class VideoFrames {
public:
    enum class Accuracy {
        exact,   // the frame shown at the time
        nearby,  // may instead be the key frame at or before the time, when that one lies ahead
                 // of what has been decoded: one frame's work instead of a run of frames
    };

    // `track` is a video track of the movie at `path` as its probe lists it. Throws
    // MediaOpenError, and VideoFrameError when the track cannot be decoded here.
    static VideoFrames open(const std::filesystem::path& path, const VideoTrack& track);

    VideoFrames(VideoFrames&&) noexcept;
    VideoFrames& operator=(VideoFrames&&) noexcept;
    ~VideoFrames();

    // The picture's size as shown.
    PixelSize displaySize() const;
    // The shown size scaled down to fit `box` with its shape kept (a side of 0 or less does not
    // limit), never enlarged, at least 1×1.
    PixelSize fittedSize(PixelSize box) const;

    // The picture at `seconds` (before the first frame: the first; after the last: the last),
    // upright and scaled to `size`, into `into`. Throws VideoFrameError when the track gives no
    // frame or the time is not a number.
    void frame(double seconds, Accuracy accuracy, PixelSize size, RgbaImage& into);

private:
    struct State;
    explicit VideoFrames(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace reelcore::platform
