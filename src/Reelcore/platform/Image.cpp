/*
 * Fills, crops, turns, scales and blends 32-bit pixel images on the CPU, optionally through a mask
 * of 8-bit coverage. Color::pixel multiplies colours by their alpha, and blending stays in that
 * form until toStraightRgba undoes it for output. Pixel memory comes from RgbaImage::reset, which
 * leaves it unset, so whatever resizes an output must then write all of it. Work goes row by row,
 * since rows are padded to an aligned stride. Each mask also holds one run of full coverage per
 * row, found once its coverage is complete, and forMaskRow uses it to hand over that run whole.
 */
#include "Reelcore/platform/Image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include "Reelcore/platform/PixelMath.h"
#include "Reelcore/platform/Simd.h"

namespace reelcore::platform {

using namespace pixelmath;

// Colour channels are multiplied by alpha before rounding, so none can exceed the alpha byte.
// Infinities and NaN count as 0, not as the nearest end of the range. With r = 1 and a = 0.5 both
// bytes are 127.5 rounded up to 128; with r = 0.5 the red byte is 63.75, so 64.
uint32_t Color::pixel() const {
    auto unit = [](double v) { return std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0); };
    double alpha = unit(a);
    auto channel = [&](double v) { return uint8_t(std::lround(unit(v) * alpha * 255.0)); };
    return pixel::make(channel(r), channel(g), channel(b), uint8_t(std::lround(alpha * 255.0)));
}

// ---------------------------------------------------------------------------------------------
// sRGB tables

SrgbTables::SrgbTables() {
    // One entry for each possible byte, so this direction is a plain lookup without interpolation.
    for (int i = 0; i < 256; ++i) {
        double v = i / 255.0;
        toLinear_[size_t(i)] = float(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    // The steps are evenly spaced in linear light with both ends included: entry 0 is 0 and entry
    // kSteps - 1 is 255. A linear value l therefore belongs at index l · (kSteps - 1), not l ·
    // kSteps, which would run past the end at 1.
    for (size_t i = 0; i < kSteps; ++i) {
        double l = double(i) / double(kSteps - 1);
        double s = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
        toSrgb_[i] = uint8_t(std::lround(std::clamp(s, 0.0, 1.0) * 255.0));
    }
}

// The tables are built on the first call; the language makes that initialisation happen once even
// when several threads arrive together.
const SrgbTables& SrgbTables::shared() {
    static const SrgbTables tables;
    return tables;
}

// ---------------------------------------------------------------------------------------------
// RgbaImage

void RgbaImage::Free::operator()(uint8_t* p) const { std::free(p); }

// Unlike reset, this clears the pixels to transparent, padding included. With a zero side nothing
// is allocated and the pointer stays null.
RgbaImage::RgbaImage(int width, int height) {
    reset(width, height);
    if (pixels_) std::memset(pixels_.get(), 0, size_t(stride_) * size_t(height_));
}

// The moved-from image becomes a valid empty one. Its capacity must drop to 0 along with the
// pointer, or a later reset would take the missing buffer for one that is large enough.
RgbaImage::RgbaImage(RgbaImage&& other) noexcept
    : pixels_(std::move(other.pixels_)),
      capacity_(std::exchange(other.capacity_, 0)),
      width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      stride_(std::exchange(other.stride_, 0)) {}

// Takes over the other image's buffer, which frees the one held here, and leaves the other empty
// and ready for reset.
RgbaImage& RgbaImage::operator=(RgbaImage&& other) noexcept {
    if (this != &other) {
        pixels_ = std::move(other.pixels_);
        capacity_ = std::exchange(other.capacity_, 0);
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
        stride_ = std::exchange(other.stride_, 0);
    }
    return *this;
}

// Keeps the present buffer when it is large enough, so an image reused for frames of similar size
// stops allocating; it never shrinks. The pixels afterwards are old or uninitialised data, laid
// out for the new stride. Negative sides count as 0.
void RgbaImage::reset(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    ptrdiff_t stride = ptrdiff_t(alignUp(size_t(width) * 4, rowAlignment));
    size_t needed = size_t(stride) * size_t(height);
    if (needed > capacity_) {
        // libswscale's vector code writes whole blocks of pixels and may run past the last row's
        // stride: a tail of spare bytes keeps that inside the allocation.
        size_t bytes = alignUp(needed, rowAlignment) + 4 * rowAlignment;
        // aligned_alloc wants a size that is a multiple of the alignment, which the rounding above
        // and the tail of whole alignments both keep.
        auto* p = static_cast<uint8_t*>(std::aligned_alloc(rowAlignment, bytes));
        if (!p) throw std::bad_alloc();
        pixels_.reset(p);
        capacity_ = bytes;
    }
    // The size changes only after the allocation has succeeded, so when bad_alloc is thrown the
    // image still has its former size and pixels.
    width_ = width;
    height_ = height;
    stride_ = stride;
}

// One copy of whole strides is enough because the stride follows from the width alone, so both
// images have the same row layout.
RgbaImage RgbaImage::clone() const {
    RgbaImage copy;
    copy.reset(width_, height_);
    if (height_ > 0) std::memcpy(copy.data(), data(), size_t(stride_) * size_t(height_));
    return copy;
}

// ---------------------------------------------------------------------------------------------
// AlphaMask

AlphaMask::AlphaMask(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      coverage_(size_t(width_) * size_t(height_), 0),
      spans_(size_t(height_), {0, 0}) {}

// Coverage comes from the distance between a pixel's centre and the outline, which smooths the
// edges without taking several samples per pixel. The radius is held to half the shorter side,
// where the ends become half circles; a radius that is not finite gives square corners.
AlphaMask AlphaMask::roundedRect(int width, int height, const RectD& rect, double radius) {
    AlphaMask mask(width, height);
    double hx = rect.width / 2, hy = rect.height / 2;
    // Written as a negated comparison so that a NaN size also ends here, with a mask that is 0
    // throughout.
    if (!(hx > 0) || !(hy > 0)) return mask;
    double cx = rect.x + hx, cy = rect.y + hy;
    double r = std::clamp(std::isfinite(radius) ? radius : 0.0, 0.0, std::min(hx, hy));
    for (int y = 0; y < mask.height_; ++y) {
        // How far the row's centre lies beyond the inner rectangle, which is the shape shrunk by r
        // on each side; negative within it. It is the same for the whole row.
        double qy = std::abs(y + 0.5 - cy) - (hy - r);
        uint8_t* out = mask.coverage_.data() + size_t(y) * size_t(width);
        for (int x = 0; x < mask.width_; ++x) {
            double qx = std::abs(x + 0.5 - cx) - (hx - r);
            // Signed distance from the pixel's centre to the shape's outline.
            double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
            // The root measures the way to the inner rectangle from outside it, the min term the
            // negative depth within it, and subtracting r moves the outline out to the rounded
            // shape. With r = 5, a pixel 3 right of and 4 below the inner corner gets 5 + 0 - 5 =
            // 0: it lies on the outline.
            double d = std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
            // The value falls from 1 half a pixel inside the outline to 0 half a pixel outside. An
            // edge passing exactly through the centre gives 0.5.
            out[x] = toByte(float(0.5 - d));
        }
    }
    // Must follow the last change to the coverage: forMaskRow trusts the spans and does not look
    // at the coverage inside them.
    mask.findSpans();
    return mask;
}

// Goes through row pointers on the image side because its rows are padded, while the coverage is
// packed at exactly width bytes a row.
AlphaMask AlphaMask::fromAlpha(const RgbaImage& image) {
    AlphaMask mask(image.width(), image.height());
    for (int y = 0; y < mask.height_; ++y) {
        const uint32_t* in = image.row(y);
        uint8_t* out = mask.coverage_.data() + size_t(y) * size_t(mask.width_);
        for (int x = 0; x < mask.width_; ++x) out[x] = pixel::alpha(in[x]);
    }
    mask.findSpans();
    return mask;
}

// Records just the first run of 255 in each row, as a half-open range. The row 0, 128, 255, 255,
// 90, 255 gives {2, 4}; its last pixel is still drawn, but through the partial path. A row without
// full coverage gives {width, width}, an empty run.
void AlphaMask::findSpans() {
    for (int y = 0; y < height_; ++y) {
        const uint8_t* r = row(y);
        int a = 0;
        while (a < width_ && r[a] != 255) ++a;
        int b = a;
        while (b < width_ && r[b] == 255) ++b;
        spans_[size_t(y)] = {a, b};
    }
}

// ---------------------------------------------------------------------------------------------
// Filling and compositing

void fill(RgbaImage& image, const Color& color) { fill(image, image.bounds(), color); }

// Replaces pixels instead of blending, so filling with a transparent colour clears the area. Parts
// of the rectangle outside the image are ignored.
void fill(RgbaImage& image, const RectI& rect, const Color& color) {
    RectI r = rect.intersected(image.bounds());
    if (r.empty()) return;
    uint32_t p = color.pixel();
    for (int y = r.y; y < r.maxY(); ++y) std::fill_n(image.row(y) + r.x, r.width, p);
}

// The output always has the size of the rectangle, with transparent pixels where that reaches past
// the source. `into` must not be the source itself, since reset may resize it and free its pixels
// before they are read.
void crop(const RgbaImage& source, const RectI& rect, RgbaImage& into) {
    into.reset(std::max(rect.width, 0), std::max(rect.height, 0));
    RectI inside = rect.intersected(source.bounds());
    for (int y = 0; y < into.height(); ++y) {
        uint32_t* out = into.row(y);
        int sy = rect.y + y;
        if (inside.empty() || sy < inside.y || sy >= inside.maxY()) {
            std::fill_n(out, into.width(), 0u);
            continue;
        }
        // Transparent pixels to put before the copied part. For a 100 pixel wide source and a
        // rectangle at x = -10 of width 50, inside starts at 0 with width 40: 10 clear pixels, 40
        // copied and none after them.
        int left = inside.x - rect.x;
        std::fill_n(out, left, 0u);
        std::memcpy(out + left, source.row(sy) + inside.x, size_t(inside.width) * 4);
        std::fill_n(out + left + inside.width, into.width() - left - inside.width, 0u);
    }
}

// Takes the EXIF numbers of ImageOrientation; 1 and anything outside 2 to 8 copy the picture
// unturned. `into` must be a different image, as its size is set before the source is read.
void orient(const RgbaImage& source, int orientation, RgbaImage& into) {
    const int w = source.width(), h = source.height();
    const bool swaps = orientation >= 5 && orientation <= 8;
    into.reset(swaps ? h : w, swaps ? w : h);
    if (into.empty()) return;
    // Output (x, y) reads source (x0 + xx·x + xy·y, y0 + yx·x + yy·y).
    int x0 = 0, xx = 1, xy = 0, y0 = 0, yx = 0, yy = 1;
    // For 6, output (x, y) reads source (y, h - 1 - x), so the output's top-left pixel is the
    // source's bottom-left one: a quarter turn clockwise. With h = 3 that is source pixel (0, 2).
    switch (orientation) {
        case 2: x0 = w - 1, xx = -1; break;
        case 3: x0 = w - 1, xx = -1, y0 = h - 1, yy = -1; break;
        case 4: y0 = h - 1, yy = -1; break;
        case 5: xx = 0, xy = 1, yx = 1, yy = 0; break;
        case 6: xx = 0, xy = 1, y0 = h - 1, yx = -1, yy = 0; break;
        case 7: x0 = w - 1, xx = 0, xy = -1, y0 = h - 1, yx = -1, yy = 0; break;
        case 8: x0 = w - 1, xx = 0, xy = -1, yx = 1, yy = 0; break;
        default: break;
    }
    const ptrdiff_t pitch = source.stride() / 4;
    const uint32_t* base = source.row(0);
    // The mapping as pointer steps, in pixels: how far the source pointer moves for one step right
    // or down in the output. For 6 these are -pitch and 1, so an output row climbs a source
    // column.
    const ptrdiff_t stepX = xx + yx * pitch, stepY = xy + yy * pitch;
    // In tiles, so that reading down columns of the source stays within the cache.
    constexpr int tile = 64;
    for (int ty = 0; ty < into.height(); ty += tile) {
        for (int tx = 0; tx < into.width(); tx += tile) {
            int ey = std::min(into.height(), ty + tile), ex = std::min(into.width(), tx + tile);
            for (int y = ty; y < ey; ++y) {
                const uint32_t* in = base + (x0 + y0 * pitch) + stepY * y + stepX * tx;
                uint32_t* out = into.row(y);
                for (int x = tx; x < ex; ++x, in += stepX) out[x] = *in;
            }
        }
    }
}

namespace {

// out[i] = over(out[i], in[i]) along a row; with AVX2 the choices become selects and the 32-bit
// multiplies vectorise.
inline __attribute__((always_inline)) void overRowBody(uint32_t* out, const uint32_t* in, int n) {
    for (int i = 0; i < n; ++i) out[i] = over(out[i], in[i]);
}

#ifdef REELCORE_AVX2
// The body is forced inline so that it is compiled here with AVX2 enabled; as an ordinary call it
// would keep the baseline instructions.
__attribute__((target("avx2"))) void overRowAvx2(uint32_t* out, const uint32_t* in, int n) { overRowBody(out, in, n); }
#endif

// The processor is asked at run time, because AVX2 instructions would stop the program on one that
// lacks them. Both paths run the same body, so they agree pixel for pixel.
void overRow(uint32_t* out, const uint32_t* in, int n) {
#ifdef REELCORE_AVX2
    if (hasAvx2()) return overRowAvx2(out, in, n);
#endif
    overRowBody(out, in, n);
}

}  // namespace

// Pixels falling outside the target are skipped. With x = -5 the visible part starts at target
// column 0 and reads from source column 5, which is the r.x - x below. At full opacity the scaling
// of each pixel is left out and the row goes to overRow.
void compositeOver(RgbaImage& target, const RgbaImage& source, int x, int y, float opacity) {
    uint32_t o = opacityByte(opacity);
    if (o == 0) return;
    RectI r = RectI{x, y, source.width(), source.height()}.intersected(target.bounds());
    if (r.empty()) return;
    for (int ty = r.y; ty < r.maxY(); ++ty) {
        uint32_t* out = target.row(ty) + r.x;
        const uint32_t* in = source.row(ty - y) + (r.x - x);
        if (o == 255) {
            overRow(out, in, r.width);
        } else {
            for (int i = 0; i < r.width; ++i) out[i] = over(out[i], scalePixel(in[i], o));
        }
    }
}

// Blends the scaled source with bilinear sampling, treating everything around it as transparent,
// so its borders soften. At scale 2 and x = 0, target column 0 samples u = -0.25: column -1, which
// is clear, and column 0 with weight 192 of 256.
void compositeScaled(RgbaImage& target, const RgbaImage& source, double x, double y, double scale,
                     float opacity) {
    uint32_t o = opacityByte(opacity);
    if (o == 0 || source.empty() || !(scale > 0) || !std::isfinite(x) || !std::isfinite(y)) return;
    // Here the samples fall exactly on source pixels and both weights would be 0, so a plain
    // composite does. The bound of 1e9 keeps the conversions to int defined.
    if (scale == 1 && x == std::floor(x) && y == std::floor(y) && std::abs(x) < 1e9 && std::abs(y) < 1e9) {
        compositeOver(target, source, int(x), int(y), opacity);
        return;
    }
    double x1 = x + source.width() * scale, y1 = y + source.height() * scale;
    // Held within ±1e9 on both sides before becoming whole numbers: a tap at x = 1e300 has no int.
    int tx0 = std::max(0, int(std::floor(std::clamp(x, -1e9, 1e9))));
    int ty0 = std::max(0, int(std::floor(std::clamp(y, -1e9, 1e9))));
    int tx1 = std::min(target.width(), int(std::ceil(std::clamp(x1, -1e9, 1e9))));
    int ty1 = std::min(target.height(), int(std::ceil(std::clamp(y1, -1e9, 1e9))));
    if (tx1 <= tx0 || ty1 <= ty0) return;
    const int sw = source.width(), sh = source.height();
    // Source column and blend weight of every target column (the same for every row).
    thread_local std::vector<std::pair<int, uint32_t>> columns;
    // The table outlives the call to save allocations, and being per thread it needs no lock.
    // Entries left by an earlier call are overwritten below.
    columns.resize(size_t(tx1 - tx0));
    for (int tx = tx0; tx < tx1; ++tx) {
        double u = (tx + 0.5 - x) / scale - 0.5, uf = std::floor(u);
        // The weight runs from 0 to 256 inclusive: a fraction of 0.999 rounds to 256, which means
        // the right-hand pixel alone.
        columns[size_t(tx - tx0)] = {int(uf), uint32_t(std::lround((u - uf) * 256))};
    }
    static const uint32_t clear[2] = {0, 0};
    for (int ty = ty0; ty < ty1; ++ty) {
        double v = (ty + 0.5 - y) / scale - 0.5, vf = std::floor(v);
        int sy = int(vf);
        uint32_t fy = uint32_t(std::lround((v - vf) * 256));
        // A null row stands for one above or below the source and reads as transparent.
        const uint32_t* r0 = sy >= 0 && sy < sh ? source.row(sy) : nullptr;
        const uint32_t* r1 = sy + 1 >= 0 && sy + 1 < sh ? source.row(sy + 1) : nullptr;
        uint32_t* out = target.row(ty);
        for (int tx = tx0; tx < tx1; ++tx) {
            auto [sx, fx] = columns[size_t(tx - tx0)];
            uint32_t a0, a1, b0, b1;
            // Both columns lie inside the source. The two entries of `clear` let a missing row be
            // read in the same way as a real one.
            if (sx >= 0 && sx + 1 < sw) {
                const uint32_t* p0 = r0 ? r0 + sx : clear;
                const uint32_t* p1 = r1 ? r1 + sx : clear;
                a0 = p0[0], a1 = p0[1], b0 = p1[0], b1 = p1[1];
            } else {
                // At the left or right border one of the two columns may not exist, so each of the
                // four pixels is checked by itself.
                bool in0 = sx >= 0 && sx < sw, in1 = sx + 1 >= 0 && sx + 1 < sw;
                a0 = r0 && in0 ? r0[sx] : 0u;
                a1 = r0 && in1 ? r0[sx + 1] : 0u;
                b0 = r1 && in0 ? r1[sx] : 0u;
                b1 = r1 && in1 ? r1[sx + 1] : 0u;
            }
            uint32_t p = lerpPixel(lerpPixel(a0, a1, fx), lerpPixel(b0, b1, fx), fy);
            if (o != 255) p = scalePixel(p, o);
            out[tx] = over(out[tx], p);
        }
    }
}

namespace {

// out[i] = lerpPixel(a[i], b[i], f) along a row. The 32-bit multiplies vectorise with AVX2.
inline __attribute__((always_inline)) void lerpRowBody(uint32_t* out, const uint32_t* a, const uint32_t* b, int n,
                                                       uint32_t f) {
    for (int i = 0; i < n; ++i) out[i] = lerpPixel(a[i], b[i], f);
}

#ifdef REELCORE_AVX2
__attribute__((target("avx2"))) void lerpRowAvx2(uint32_t* out, const uint32_t* a, const uint32_t* b, int n,
                                                 uint32_t f) {
    lerpRowBody(out, a, b, n, f);
}
#endif

void lerpRow(uint32_t* out, const uint32_t* a, const uint32_t* b, int n, uint32_t f) {
#ifdef REELCORE_AVX2
    if (hasAvx2()) return lerpRowAvx2(out, a, b, n, f);
#endif
    lerpRowBody(out, a, b, n, f);
}

}  // namespace

namespace {

// Where drawScaled samples the source for target index i along one axis, clamped to the source.
double scaledSample(int i, int inSize, double offset, double scale) {
    // The halves align pixel centres rather than corners. With 4 source pixels, scale 2 and offset
    // 0, index 0 gives -0.25, held at 0, and index 7 gives 3.25, held at 3.
    return std::clamp((i + 0.5 - offset) / scale - 0.5, 0.0, double(inSize - 1));
}

}  // namespace

std::pair<int, int> drawScaledSpan(int size, int sourceSize, double offset, double scale) {
    if (size <= 0 || sourceSize <= 0) return {0, -1};
    // The samples grow with the index; each blends its pixel with the next.
    const int first = std::min(int(scaledSample(0, sourceSize, offset, scale)), sourceSize - 1);
    const int last = std::min(int(scaledSample(size - 1, sourceSize, offset, scale)), sourceSize - 1);
    return {first, std::min(last + 1, sourceSize - 1)};
}

// Overwrites the whole target without blending. Beyond the source its border pixels are repeated,
// where compositeScaled would fade to transparent. Input that cannot be drawn clears the target,
// so no stale pixels remain.
void drawScaled(RgbaImage& target, const RgbaImage& source, double x, double y, double scale) {
    if (target.empty()) return;
    if (source.empty() || !(scale > 0) || !std::isfinite(scale) || !std::isfinite(x) || !std::isfinite(y)) {
        fill(target, Color{0, 0, 0, 0});
        return;
    }
    // Source position and blend weight of every target column and row, clamped to the source.
    auto axis = [&](int outSize, int inSize, double offset, std::vector<std::pair<int, uint32_t>>& table) {
        table.resize(size_t(outSize));
        for (int i = 0; i < outSize; ++i) {
            double u = scaledSample(i, inSize, offset, scale);
            int i0 = std::min(int(u), inSize - 1);
            table[size_t(i)] = {i0, uint32_t(std::lround((u - i0) * 256))};
        }
    };
    thread_local std::vector<std::pair<int, uint32_t>> xs, ys;
    thread_local std::vector<uint32_t> upper, lower;
    axis(target.width(), source.width(), x, xs);
    axis(target.height(), source.height(), y, ys);
    const int w = target.width(), lastX = source.width() - 1, lastY = source.height() - 1;
    // Each source row is widened once into a target-wide row; an output row blends two of them.
    auto widen = [&](int sy, std::vector<uint32_t>& into) {
        into.resize(size_t(w));
        const uint32_t* in = source.row(sy);
        for (int i = 0; i < w; ++i) {
            auto [sx, fx] = xs[size_t(i)];
            into[size_t(i)] = lerpPixel(in[sx], in[std::min(sx + 1, lastX)], fx);
        }
    };
    // No row is held yet: the buffers still contain rows from an earlier call, perhaps of another
    // image, and -1 matches no source row.
    int upperRow = -1, lowerRow = -1;
    for (int ty = 0; ty < target.height(); ++ty) {
        auto [sy, fy] = ys[size_t(ty)];
        int sy1 = std::min(sy + 1, lastY);
        // Moving down the source, the old lower row usually becomes the new upper one, so a swap
        // saves widening it again. When enlarging, several output rows in turn share the same pair
        // and widen nothing.
        if (upperRow != sy) {
            if (lowerRow == sy) {
                std::swap(upper, lower);
                std::swap(upperRow, lowerRow);
            } else {
                widen(sy, upper);
                upperRow = sy;
            }
        }
        if (lowerRow != sy1) {
            widen(sy1, lower);
            lowerRow = sy1;
        }
        uint32_t* out = target.row(ty);
        // The sample lies exactly on the upper row, so blending would add nothing.
        if (fy == 0) {
            std::memcpy(out, upper.data(), size_t(w) * 4);
            continue;
        }
        lerpRow(out, upper.data(), lower.data(), w, fy);
    }
}

namespace {

// Runs `partial(x, coverage)` for the pixels of [x0, x1) of a mask row whose coverage is between
// 0 and 255 and `opaque(from, to)` for the run of full coverage.
template <class Partial, class Opaque>
void forMaskRow(const AlphaMask& mask, int my, int x0, int x1, Partial partial, Opaque opaque) {
    // All x here are mask columns, and the range must lie within the mask. Clamping the span keeps
    // a ≤ b: a span {10, 90} asked for [20, 50) becomes one run of 30, while {10, 15} becomes
    // empty at 20 and the last loop handles the whole range. Zero coverage is skipped.
    const uint8_t* m = mask.row(my);
    auto [a, b] = mask.opaqueSpan(my);
    a = std::clamp(a, x0, x1);
    b = std::clamp(b, a, x1);
    for (int x = x0; x < a; ++x)
        if (m[x]) partial(x, uint32_t(m[x]));
    if (b > a) opaque(a, b);
    for (int x = b; x < x1; ++x)
        if (m[x]) partial(x, uint32_t(m[x]));
}

}  // namespace

// Source and mask are placed independently on the target, and only where all three overlap is
// anything drawn. Pass opaqueSource only when the source's pixels all have full alpha: its covered
// run is then copied over the target, and a translucent pixel would replace what is beneath
// instead of blending with it.
void compositeMasked(RgbaImage& target, const RgbaImage& source, int x, int y, const AlphaMask& mask, int maskX,
                     int maskY, bool opaqueSource) {
    RectI r = RectI{x, y, source.width(), source.height()}
                  .intersected(RectI{maskX, maskY, mask.width(), mask.height()})
                  .intersected(target.bounds());
    if (r.empty()) return;
    for (int ty = r.y; ty < r.maxY(); ++ty) {
        uint32_t* out = target.row(ty);
        const uint32_t* in = source.row(ty - y);
        forMaskRow(
            mask, ty - maskY, r.x - maskX, r.maxX() - maskX,
            [&](int mx, uint32_t m) {
                int tx = mx + maskX;
                out[tx] = over(out[tx], scalePixel(in[tx - x], m));
            },
            [&](int from, int to) {
                if (opaqueSource) {
                    std::memcpy(out + from + maskX, in + (from + maskX - x), size_t(to - from) * 4);
                    return;
                }
                for (int tx = from + maskX; tx < to + maskX; ++tx) out[tx] = over(out[tx], in[tx - x]);
            });
    }
}

void fillMasked(RgbaImage& target, const AlphaMask& mask, int x, int y, const Color& color) {
    RectI r = RectI{x, y, mask.width(), mask.height()}.intersected(target.bounds());
    if (r.empty()) return;
    uint32_t c = color.pixel();
    // Since channels never exceed alpha, a colour with alpha 0 is the word 0 and has nothing to
    // add.
    if (c == 0) return;
    for (int ty = r.y; ty < r.maxY(); ++ty) {
        uint32_t* out = target.row(ty);
        forMaskRow(
            mask, ty - y, r.x - x, r.maxX() - x,
            [&](int mx, uint32_t m) { out[mx + x] = over(out[mx + x], scalePixel(c, m)); },
            [&](int from, int to) {
                for (int tx = from + x; tx < to + x; ++tx) out[tx] = over(out[tx], c);
            });
    }
}

// Paints each row of the zone with that row's own pixel from column sampleX. The mask is anchored
// at the image's top-left corner, not at the zone's, and the zone is cut to its size. A sample
// column outside the image leaves everything as it was.
void spreadColumn(RgbaImage& image, int sampleX, const RectI& zone, const AlphaMask* mask) {
    if (sampleX < 0 || sampleX >= image.width()) return;
    RectI r = zone.intersected(image.bounds());
    if (mask) r = r.intersected({0, 0, mask->width(), mask->height()});
    if (r.empty()) return;
    for (int y = r.y; y < r.maxY(); ++y) {
        uint32_t* row = image.row(y);
        // Read once before the row is written: the sample column may lie inside the zone, and
        // reading it again midway could pick up a blended value.
        const uint32_t s = row[sampleX];
        if (!mask) {
            std::fill_n(row + r.x, r.width, s);
            continue;
        }
        forMaskRow(
            *mask, y, r.x, r.maxX(), [&](int x, uint32_t m) { row[x] = over(row[x], scalePixel(s, m)); },
            [&](int from, int to) {
                for (int x = from; x < to; ++x) row[x] = over(row[x], s);
            });
    }
}

// Writes tightly packed rows of width · 4 bytes, without the image's padding, with red first and
// colours no longer multiplied by alpha.
void toStraightRgba(const RgbaImage& image, PixelBytes& into) {
    const size_t width = size_t(std::max(image.width(), 0));
    into.resize(width * size_t(std::max(image.height(), 0)) * 4);
    uint8_t* out = into.data();
    for (int y = 0; y < image.height(); ++y, out += width * 4) {
        const uint32_t* row = image.row(y);
        uint32_t alphas = 0xFF000000u;
        // The AND keeps all eight alpha bits only if each pixel in the row has alpha 255, so one
        // comparison decides for the whole row.
        for (size_t x = 0; x < width; ++x) alphas &= row[x];
        if (alphas == 0xFF000000u) {
            // An opaque row only swaps red and blue.
            for (size_t x = 0; x < width; ++x) {
                const uint32_t p = row[x];
                // Green and alpha stay in place. 0xFF102030 becomes 0xFF302010, which a
                // little-endian machine stores as the bytes 10 20 30 FF: red, green, blue, alpha.
                const uint32_t rgba = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
                std::memcpy(out + x * 4, &rgba, 4);
            }
            continue;
        }
        for (size_t x = 0; x < width; ++x) {
            uint32_t r, g, b, a;
            unpremultiply(row[x], r, g, b, a);
            out[x * 4] = uint8_t(r);
            out[x * 4 + 1] = uint8_t(g);
            out[x * 4 + 2] = uint8_t(b);
            out[x * 4 + 3] = uint8_t(a);
        }
    }
}

}  // namespace reelcore::platform
