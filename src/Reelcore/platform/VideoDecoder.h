#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>
#include <stdexcept>

#include "Reelcore/platform/Concurrency.h"
#include "Reelcore/platform/Media.h"

// Decoding a movie's picture: the first video track, frame-threaded, frames handed out as
// the decoder made them. A frame is converted to BGRA only when someone asks for it, so a
// frame that is never shown costs nothing beyond its decoding.
namespace reelcore::platform {

// A failure while reading or decoding, with FFmpeg's text.
class VideoDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One decoded picture. Copies share it; it stays valid as long as any copy lives, also
// after the decoder is gone, so frames can be decoded on one thread and drawn on another.
class VideoFrame {
public:
    enum class Filter { bilinear, bicubic, area, lanczos };

    // Presentation time in seconds on the track's timeline.
    double time() const { return time_; }
    // 1 for the first frame a decoder delivers, one more for each further one.
    int64_t serial() const { return serial_; }
    // The decoder that made it: a number no other decoder of the process has (0 for black()).
    // With the serial it tells a frame from every other.
    uint64_t origin() const { return origin_; }
    // The stored picture (cropping applied, rotation not).
    int width() const;
    int height() const;

    // Writes the picture scaled to outWidth × outHeight into `bgra` (rows `stride` bytes
    // apart) as premultiplied BGRA, alpha 255: conversion and scaling in one pass. YUV is
    // read by the frame's colour tags, BT.709 limited range when it has none. Each thread
    // keeps its own conversion context and reuses it while the shapes stay the same; a
    // picture in the encoder's form converted at its own size needs none (see toBgra).
    // Throws VideoDecodeError.
    void convertTo(uint8_t* bgra, int stride, int outWidth, int outHeight, Filter filter = Filter::bicubic) const;

    // A black picture of that size in the form phone recordings decode to (8-bit 4:2:0 Y′CbCr,
    // limited range, no colour tags), at time 0 with serial 0, which no decoded frame has: for
    // readying what draws a recording's frames while its first is still being decoded. Throws
    // std::invalid_argument for an empty size.
    static VideoFrame black(int width, int height);

    // Whether the picture has an alpha channel (every pixel is opaque otherwise).
    bool hasAlpha() const;

    // The decoded picture itself, for the platform code that passes it on untouched.
    const AVFrame& avFrame() const { return *frame_; }

private:
    friend class VideoDecoder;
    VideoFrame(std::shared_ptr<const AVFrame> frame, double time, int64_t timestamp, int64_t serial,
               uint64_t origin, int conversionThreads);
    // The presentation time in the track's time base.
    int64_t timestamp() const { return timestamp_; }

    std::shared_ptr<const AVFrame> frame_;
    double time_ = 0;
    int64_t timestamp_ = 0;
    int64_t serial_ = 0;
    uint64_t origin_ = 0;
    int conversionThreads_ = 0;
};

class VideoDecoder {
public:
    enum class Accuracy {
        exact,   // the frame shown at the time
        nearby,  // may instead be the key frame at or before the time, when that one lies ahead
                 // of what has been decoded: one frame's work instead of a run of frames
    };

    struct Options {
        int decodeThreads = 0;      // frame threads of the decoder; 0: one per core
        int conversionThreads = 0;  // slice threads of each frame's BGRA conversion; 0: one per core
        // Frames presented at or after this time (seconds) are not delivered; decoding stops there.
        std::optional<double> endTime;
        // For next(): the times (ascending, seconds) the caller will show frames at, each frame
        // being the last one presented at or before the time. H.264 pictures that no other
        // picture refers to and that none of these times shows are then not decoded at all, and
        // next() passes over them. Empty: every frame is delivered.
        std::vector<double> shownTimes;
    };

    // Opens `path` through openInput (MediaOpenError) and its first video track that is not
    // an attached picture (VideoDecodeError when there is none or it cannot be decoded).
    static VideoDecoder open(const std::filesystem::path& path, Options options);
    static VideoDecoder open(const std::filesystem::path& path) { return open(path, Options()); }

    VideoDecoder(VideoDecoder&&) noexcept;
    VideoDecoder& operator=(VideoDecoder&&) noexcept;
    ~VideoDecoder();

    // Replaces the options' shownTimes from the next packet read on.
    void setShownTimes(std::vector<double> times);

    // The stored picture size of the track.
    int width() const;
    int height() const;

    // The next frame in presentation order (passing over pictures `shownTimes` leaves unshown);
    // nothing after the last one, or once a frame reaches the end time. Frames without a presentation time are skipped.
    // Throws VideoDecodeError on a read or decode failure, and when the file ends before the
    // last frame its index lists.
    std::optional<VideoFrame> next();

    // Moves to `seconds`: next() hands out the frame shown there first (the first frame for an
    // earlier time, the last for a later one), then the frames after it. The pictures before it
    // are decoded only as far as it needs them. Afterwards the decoder reads on without going back
    // to a key frame: when a still ended its stream right after the frame it stands at, the frame
    // is decoded again from the key frame, this time keeping on. With `cancel`, stops with
    // Cancelled within a packet's or a frame's work once it is cancelled (as frameAt).
    void seek(double seconds, const CancelToken* cancel = nullptr);

    // Whether the frame shown at `seconds` is the one the decoder stands at (the last one it
    // handed out or was sent to) and it can read on from there: seek(seconds) then decodes
    // nothing before handing that frame out, and nothing goes back to a key frame.
    bool standsAt(double seconds) const;

    // How many times the decoder has gone to a key frame to reach a time (the first time
    // included): for telling whether reaching a frame took a seek. May be read from any thread.
    int64_t restarts() const;

    // The frame shown at `seconds`: the last one presented at or before it (the first frame
    // for earlier times; the last frame for later ones). Reads on from the current position
    // when the time lies ahead and no key frame between allows a jump; seeks otherwise.
    // The packets up to that time are read before anything is decoded, so the picture shown
    // there is known: H.264 pictures that no other picture refers to and that are not it are
    // not decoded at all, and decoding stops as soon as it comes out. After a seek for a still
    // on its own, the decoder is sent nothing past that picture, so it hands it out without
    // decoding what only later frames need; what comes after it is then decoded again from a
    // key frame when asked for. In a run of calls moving forward the decoder keeps going, and
    // each reads on from the last.
    // Nothing when the track yields no frame at all. Throws VideoDecodeError, and
    // std::invalid_argument for a time that is not a number. With `cancel`, stops with Cancelled
    // within a packet's or a frame's work once it is cancelled; the decoder then starts afresh from
    // a key frame when asked again.
    std::optional<VideoFrame> frameAt(double seconds, Accuracy accuracy = Accuracy::exact,
                                      const CancelToken* cancel = nullptr);

private:
    struct State;
    explicit VideoDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace reelcore::platform
