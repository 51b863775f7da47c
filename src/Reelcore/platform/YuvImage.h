#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Reelcore/platform/Geometry.h"
#include "Reelcore/platform/Image.h"

// 8-bit Y′CbCr 4:2:0 pictures in the encoder's form (BT.709, limited range), and the few
// operations that compose an output frame in it without a round trip through RGB: black bars,
// copying a picture's rows into place, and blending a premultiplied BGRA layer over it.
//
// Chroma sits at the left of each pair of columns and halfway down each pair of rows (the H.264
// default), so a rectangle placed at even coordinates has whole chroma samples of its own.
namespace reelcore::platform {

// A view of an 8-bit Y′CbCr 4:2:0 planar picture: Y at full size, Cb and Cr at half width and
// half height (rounded up). The planes belong to whoever made the view.
struct YuvPlanes {
    uint8_t* data[3] = {};
    int linesize[3] = {};
    int width = 0;
    int height = 0;

    bool usable() const;
};

// A picture that owns its planes. Every row has spare bytes beyond its 64-byte aligned width and
// every plane a spare row: libswscale writes whole vector blocks past the end of a row, and with
// threaded slices that spill must land in room of its own, not in the next row another thread
// is converting at the same moment. `reset` keeps the storage when it is large enough.
class YuvImage {
public:
    YuvImage() = default;
    YuvImage(int width, int height) { reset(width, height); }
    YuvImage(YuvImage&&) noexcept = default;
    YuvImage& operator=(YuvImage&&) noexcept = default;
    YuvImage(const YuvImage&) = delete;
    YuvImage& operator=(const YuvImage&) = delete;

    // Sets the size; the pixels are left undefined.
    void reset(int width, int height);

    int width() const { return planes_.width; }
    int height() const { return planes_.height; }
    const YuvPlanes& planes() const { return planes_; }

private:
    std::vector<uint8_t> storage_;
    YuvPlanes planes_;
};

// Black (Y′ 16, Cb and Cr 128) over `rect` clipped to the picture. The rectangle's edges should
// be even: a chroma sample half inside it is blackened whole.
void fillBlack(const YuvPlanes& picture, const RectI& rect);

// Copies `source` into `into` with the source's (0, 0) at (x, y); only what lands inside `into`
// is written. The source's chroma must already sit on `into`'s grid: its first sample at the even
// point at or before (x, y) — a picture for an odd place is scaled so (Scaler::scale).
void copyInto(const YuvPlanes& source, const YuvPlanes& into, int x, int y);

// Source-over of a premultiplied BGRA layer (sRGB values, as the encoder takes them through
// BT.709) with its top-left at the even point (x, y); parts outside the picture are cut off.
// Luma is blended per pixel; each chroma sample takes the layer's mean colour and coverage over
// its four pixels. Where the layer is transparent the picture keeps its values exactly.
void blendOver(const YuvPlanes& picture, const RgbaImage& layer, int x, int y);

// An opaque image (every alpha 255) written over the picture with its top-left at the even point
// (x, y), converted through BT.709; parts outside the picture are cut off. Each chroma sample is
// filtered where it sits: [1 2 1] across the columns around its own, on both of its rows.
void fromImage(const RgbaImage& image, const YuvPlanes& into, int x, int y);

// The picture as opaque RGBA (full-range R′G′B′ through BT.709, alpha 255), `stride` bytes from row
// to row. Chroma is interpolated bilinearly from where its samples sit. `threads` threads share the
// rows (a picture of a few rows takes one).
void toRgba(const YuvPlanes& picture, uint8_t* rgba, ptrdiff_t stride, int threads = 1);
// The same as RgbaImage's opaque BGRA words, `stride` bytes from row to row.
void toBgra(const YuvPlanes& picture, uint8_t* bgra, ptrdiff_t stride, int threads = 1);
// The same into an image of the picture's size.
void toImage(const YuvPlanes& picture, RgbaImage& into);

}  // namespace reelcore::platform
