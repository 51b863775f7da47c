#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "Reelcore/platform/Geometry.h"

// Owned 8-bit premultiplied BGRA images and composing them: filling, cropping, turning, placing one
// over another (scaled, masked). Resampling is Resampler.h's; blurs and colour work ImageFilters.h's.
// A pixel is one 32-bit word 0xAARRGGBB in native (little-endian) order, so the bytes in memory are
// B, G, R, A: the same layout as Cairo's ARGB32 and FFmpeg's BGRA.
namespace reelcore::platform {

// An allocator whose vectors leave new elements unwritten where std::allocator's zero them: for
// buffers whose every byte is written right after, such as a still of several megabytes.
template <class T>
struct UnzeroedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnzeroedAllocator<U>;
    };
    UnzeroedAllocator() = default;
    template <class U>
    UnzeroedAllocator(const UnzeroedAllocator<U>&) noexcept {}
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        if constexpr (sizeof...(Args) == 0)
            ::new (static_cast<void*>(p)) U;
        else
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
// Packed pixel bytes; growing the buffer leaves the new bytes unwritten.
using PixelBytes = std::vector<uint8_t, UnzeroedAllocator<uint8_t>>;

// A colour with straight (not premultiplied) sRGB components from 0 to 1.
struct Color {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    static constexpr Color gray(double level, double alpha = 1) { return {level, level, level, alpha}; }
    // The premultiplied BGRA word of this colour (components clamped to 0…1).
    uint32_t pixel() const;

    friend bool operator==(const Color&, const Color&) = default;
};

// A premultiplied colour in linear light.
struct LinearColor {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;
};

namespace pixel {
inline uint8_t blue(uint32_t p) { return uint8_t(p); }
inline uint8_t green(uint32_t p) { return uint8_t(p >> 8); }
inline uint8_t red(uint32_t p) { return uint8_t(p >> 16); }
inline uint8_t alpha(uint32_t p) { return uint8_t(p >> 24); }
inline uint32_t make(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(a) << 24;
}
}  // namespace pixel

// sRGB transfer through lookup tables: 256 entries one way, 16,384 the other.
class SrgbTables {
public:
    static const SrgbTables& shared();

    float toLinear(uint8_t v) const { return toLinear_[v]; }
    uint8_t toSrgb(float linear) const {
        float i = linear * float(kSteps - 1) + 0.5f;
        if (!(i > 0.f)) return 0;  // also NaN
        if (i >= float(kSteps - 1)) return 255;
        return toSrgb_[size_t(i)];
    }

private:
    SrgbTables();
    static constexpr size_t kSteps = 16384;
    std::array<float, 256> toLinear_{};
    std::array<uint8_t, kSteps> toSrgb_{};
};

// An image that owns its pixels. Rows start on 64-byte boundaries, so every row has room for whole
// blocks of 16 pixels: FFmpeg's converters write such blocks, past the last pixel of a row, and
// must neither run into the next row nor past the last one. `reset` keeps the storage when it is
// large enough, so a buffer can be reused frame after frame without allocating. Move-only: copies
// are explicit (`clone`).
class RgbaImage {
public:
    static constexpr size_t rowAlignment = 64;

    RgbaImage() = default;
    // A transparent image; sides below 0 count as 0.
    RgbaImage(int width, int height);
    RgbaImage(RgbaImage&& other) noexcept;
    RgbaImage& operator=(RgbaImage&& other) noexcept;
    RgbaImage(const RgbaImage&) = delete;
    RgbaImage& operator=(const RgbaImage&) = delete;
    ~RgbaImage() = default;

    RgbaImage clone() const;
    // Sets the size; the pixels are left undefined (call `fill` or draw every pixel).
    void reset(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    // Bytes from one row to the next, a multiple of `rowAlignment`.
    ptrdiff_t stride() const { return stride_; }
    bool empty() const { return width_ == 0 || height_ == 0; }
    RectI bounds() const { return {0, 0, width_, height_}; }

    uint8_t* data() { return pixels_.get(); }
    const uint8_t* data() const { return pixels_.get(); }
    uint32_t* row(int y) { return reinterpret_cast<uint32_t*>(pixels_.get() + stride_ * y); }
    const uint32_t* row(int y) const { return reinterpret_cast<const uint32_t*>(pixels_.get() + stride_ * y); }
    uint32_t at(int x, int y) const { return row(y)[x]; }

private:
    struct Free {
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t[], Free> pixels_;
    size_t capacity_ = 0;
    int width_ = 0;
    int height_ = 0;
    ptrdiff_t stride_ = 0;
};

// An 8-bit coverage mask (0 transparent … 255 opaque) with, per row, the span that is fully opaque,
// so that masking only does arithmetic where the coverage is partial.
class AlphaMask {
public:
    AlphaMask() = default;
    AlphaMask(int width, int height);

    // An anti-aliased rounded rectangle `rect` (radius clamped to half the shorter side) in a mask
    // of the given size; coverage is the pixel's share of the shape.
    static AlphaMask roundedRect(int width, int height, const RectD& rect, double radius);
    // The alpha channel of an image.
    static AlphaMask fromAlpha(const RgbaImage& image);

    int width() const { return width_; }
    int height() const { return height_; }
    uint8_t at(int x, int y) const { return coverage_[size_t(y) * size_t(width_) + size_t(x)]; }
    const uint8_t* row(int y) const { return coverage_.data() + size_t(y) * size_t(width_); }
    // Opaque span [first, second) of a row; empty when first >= second.
    std::pair<int, int> opaqueSpan(int y) const { return spans_[size_t(y)]; }

private:
    void findSpans();
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> coverage_;
    std::vector<std::pair<int, int>> spans_;
};

// Sets every pixel (of the whole image, or of `rect` clipped to it) to the colour.
void fill(RgbaImage& image, const Color& color);
void fill(RgbaImage& image, const RectI& rect, const Color& color);

// Copies `rect` of `source` into `into` (resized to the rect); parts outside `source` become transparent.
void crop(const RgbaImage& source, const RectI& rect, RgbaImage& into);

// Turns a picture upright by its EXIF orientation (1 up, 2 mirrored, 3 turned 180°, 4 mirrored
// upside down, 5 transposed, 6 to be turned 90° clockwise, 7 transversed, 8 to be turned 90°
// anticlockwise) into `into`; 5 to 8 swap width and height. Other values copy the picture.
void orient(const RgbaImage& source, int orientation, RgbaImage& into);

// Source-over: `source` with its top-left at (x, y) in `target`, its alpha (and, premultiplied, its
// colour) multiplied by `opacity`. Parts outside `target` are cut off.
void compositeOver(RgbaImage& target, const RgbaImage& source, int x, int y, float opacity = 1.f);
// Source-over of `source` scaled by `scale` about its top-left corner, which lands at (x, y) in
// `target`; bilinear sampling, so fractional positions move smoothly.
void compositeScaled(RgbaImage& target, const RgbaImage& source, double x, double y, double scale,
                     float opacity = 1.f);
// Replaces every pixel of `target` with `source` scaled by `scale` about its top-left corner, which
// lands at (x, y): bilinear, with the source's edge pixels extended without end, so the whole target
// is covered whatever the placement. For enlarging a small, blurred picture into a backdrop.
void drawScaled(RgbaImage& target, const RgbaImage& source, double x, double y, double scale);
// The source pixels drawScaled reads along one axis, first to last: a target `size` long, a
// source `sourceSize` long placed at `offset` and scaled by `scale`. Given only a part holding
// those, placed at offset + part's start × scale, it draws the same target: exactly so when the
// scale is a power of two and the offsets are whole or half numbers, as every step is then exact.
std::pair<int, int> drawScaledSpan(int size, int sourceSize, double offset, double scale);
// Source-over of `source` at (x, y) seen through `mask` at (maskX, maskY): the source's coverage is
// multiplied by the mask's, and nothing of the source shows outside the mask. `opaqueSource`: every
// source pixel has alpha 255, so where the mask is fully opaque the source is copied.
void compositeMasked(RgbaImage& target, const RgbaImage& source, int x, int y, const AlphaMask& mask, int maskX,
                     int maskY, bool opaqueSource = false);
// Source-over of a colour with the mask's coverage, the mask's top-left at (x, y).
void fillMasked(RgbaImage& target, const AlphaMask& mask, int x, int y, const Color& color);
// Fills `zone` row by row with the pixel of column `sampleX` of the same row (a one-pixel column
// stretched sideways). With a mask (in image coordinates, same size as the image), the fill is
// composited over the image with the mask's coverage instead of replacing it.
void spreadColumn(RgbaImage& image, int sampleX, const RectI& zone, const AlphaMask* mask = nullptr);

// Straight-alpha RGBA bytes, rows packed without padding (width × 4 bytes), for stills.
void toStraightRgba(const RgbaImage& image, PixelBytes& into);

}  // namespace reelcore::platform
