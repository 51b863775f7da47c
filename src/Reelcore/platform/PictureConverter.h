#pragma once

#include <cstdint>

#include "Reelcore/platform/Media.h"

// Pixel format conversion and scaling in one libswscale call, on slice threads, with the
// context kept for as long as the pictures keep their shape. YUV sides use their frame's
// colour tags (BT.709 and limited range when a frame has none) and chroma siting (H.264's when
// untagged); RGB sides are full range.
namespace reelcore::platform {

class PictureConverter {
public:
    // `threads`: libswscale's slice threads, 0 for one per core.
    explicit PictureConverter(int threads = 0);
    PictureConverter(PictureConverter&&) noexcept;
    PictureConverter& operator=(PictureConverter&&) noexcept;
    ~PictureConverter();

    // Fills `dst` (size, format and buffers set) from `src`. `swsFlags` chooses the scaling
    // filter. Returns 0, or the AVERROR code of the failure.
    int convert(const AVFrame& src, AVFrame& dst, int swsFlags);

    int threads() const { return threads_; }

private:
    int threads_;
    SwsContextPtr context_;
    struct Key {
        int srcWidth, srcHeight, srcFormat, srcSpace, srcRange, srcChromaX, srcChromaY;
        int dstWidth, dstHeight, dstFormat, dstSpace, dstRange, dstChromaX, dstChromaY;
        int flags;
        friend bool operator==(const Key&, const Key&) = default;
    } key_{};
};

// Makes `frame` describe pixels the caller owns, without copying them: one plane of
// `height` rows `stride` bytes apart. The frame holds a reference that frees nothing; the
// pixels must outlive it. `frame` is unreferenced first.
int borrowPixels(AVFrame& frame, const uint8_t* data, int stride, int width, int height, int format);
// The same for a picture in `planes` planes; the reference stands for the first.
int borrowPixels(AVFrame& frame, const uint8_t* const data[], const int strides[], int planes, int width, int height,
                 int format);

// Whether the picture carries an alpha channel; one without converts to opaque pixels.
bool hasAlpha(const AVFrame& frame);

}  // namespace reelcore::platform
