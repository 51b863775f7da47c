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
#include "Reelcore/platform/Simd.h"

namespace reelcore::platform {

namespace {

// x / 255 rounded, for x up to 255 × 255.
inline uint32_t div255(uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// Every channel of a premultiplied pixel times f / 255 (f from 0 to 255), rounded; two channels at
// a time in 16-bit lanes.
inline uint32_t scalePixel(uint32_t p, uint32_t f) {
    uint32_t rb = (p & 0x00FF00FFu) * f + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((p >> 8) & 0x00FF00FFu) * f + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return rb | ag;
}

// Source-over of one premultiplied pixel.
inline uint32_t over(uint32_t dst, uint32_t src) {
    uint32_t sa = src >> 24;
    if (sa == 255) return src;
    if (src == 0) return dst;
    return src + scalePixel(dst, 255 - sa);
}

// a + (b − a) × f / 256, f from 0 to 256, per channel.
inline uint32_t lerpPixel(uint32_t a, uint32_t b, uint32_t f) {
    uint32_t g = 256 - f;
    uint32_t rb = (((a & 0x00FF00FFu) * g + (b & 0x00FF00FFu) * f + 0x00800080u) >> 8) & 0x00FF00FFu;
    uint32_t ag = (((a >> 8) & 0x00FF00FFu) * g + ((b >> 8) & 0x00FF00FFu) * f + 0x00800080u) & 0xFF00FF00u;
    return rb | ag;
}

inline uint8_t toByte(float v) {
    if (!(v > 0.f)) return 0;
    if (v >= 1.f) return 255;
    return uint8_t(v * 255.f + 0.5f);
}

inline uint32_t opacityByte(float opacity) { return toByte(opacity); }

size_t alignUp(size_t v, size_t a) { return (v + a - 1) / a * a; }

// The four channels of a pixel as four floats (a GCC vector, which the compiler keeps in one SIMD
// register), for sums of weighted pixels.
typedef float Lanes __attribute__((vector_size(16)));

#ifdef __SSE2__
Lanes widen(uint32_t p) {
    const __m128i zero = _mm_setzero_si128();
    __m128i v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p)), zero), zero);
    return _mm_cvtepi32_ps(v);
}

// Rounds lanes that lie within 0…255.
uint32_t narrow(Lanes v) {
    __m128i i = _mm_cvtps_epi32(v);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(i, i), _mm_setzero_si128())));
}
#else
typedef int32_t IntLanes __attribute__((vector_size(16)));
typedef uint8_t Bytes4 __attribute__((vector_size(4)));

Lanes widen(uint32_t p) {
    Bytes4 b;
    std::memcpy(&b, &p, 4);
    return __builtin_convertvector(__builtin_convertvector(b, IntLanes), Lanes);
}

uint32_t narrow(Lanes v) {
    Bytes4 b = __builtin_convertvector(__builtin_convertvector(v + 0.5f, IntLanes), Bytes4);
    uint32_t p;
    std::memcpy(&p, &b, 4);
    return p;
}
#endif

}  // namespace

uint32_t Color::pixel() const {
    auto unit = [](double v) { return std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0); };
    double alpha = unit(a);
    auto channel = [&](double v) { return uint8_t(std::lround(unit(v) * alpha * 255.0)); };
    return pixel::make(channel(r), channel(g), channel(b), uint8_t(std::lround(alpha * 255.0)));
}

// ---------------------------------------------------------------------------------------------
// sRGB tables

SrgbTables::SrgbTables() {
    for (int i = 0; i < 256; ++i) {
        double v = i / 255.0;
        toLinear_[size_t(i)] = float(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    for (size_t i = 0; i < kSteps; ++i) {
        double l = double(i) / double(kSteps - 1);
        double s = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
        toSrgb_[i] = uint8_t(std::lround(std::clamp(s, 0.0, 1.0) * 255.0));
    }
}

const SrgbTables& SrgbTables::shared() {
    static const SrgbTables tables;
    return tables;
}

// ---------------------------------------------------------------------------------------------
// RgbaImage

void RgbaImage::Free::operator()(uint8_t* p) const { std::free(p); }

RgbaImage::RgbaImage(int width, int height) {
    reset(width, height);
    if (pixels_) std::memset(pixels_.get(), 0, size_t(stride_) * size_t(height_));
}

RgbaImage::RgbaImage(RgbaImage&& other) noexcept
    : pixels_(std::move(other.pixels_)),
      capacity_(std::exchange(other.capacity_, 0)),
      width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      stride_(std::exchange(other.stride_, 0)) {}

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

void RgbaImage::reset(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    ptrdiff_t stride = ptrdiff_t(alignUp(size_t(width) * 4, rowAlignment));
    size_t needed = size_t(stride) * size_t(height);
    if (needed > capacity_) {
        // libswscale's vector code writes whole blocks of pixels and may run past the last row's
        // stride: a tail of spare bytes keeps that inside the allocation.
        size_t bytes = alignUp(needed, rowAlignment) + 4 * rowAlignment;
        auto* p = static_cast<uint8_t*>(std::aligned_alloc(rowAlignment, bytes));
        if (!p) throw std::bad_alloc();
        pixels_.reset(p);
        capacity_ = bytes;
    }
    width_ = width;
    height_ = height;
    stride_ = stride;
}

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

AlphaMask AlphaMask::roundedRect(int width, int height, const RectD& rect, double radius) {
    AlphaMask mask(width, height);
    double hx = rect.width / 2, hy = rect.height / 2;
    if (!(hx > 0) || !(hy > 0)) return mask;
    double cx = rect.x + hx, cy = rect.y + hy;
    double r = std::clamp(std::isfinite(radius) ? radius : 0.0, 0.0, std::min(hx, hy));
    for (int y = 0; y < mask.height_; ++y) {
        double qy = std::abs(y + 0.5 - cy) - (hy - r);
        uint8_t* out = mask.coverage_.data() + size_t(y) * size_t(width);
        for (int x = 0; x < mask.width_; ++x) {
            double qx = std::abs(x + 0.5 - cx) - (hx - r);
            // Signed distance from the pixel's centre to the shape's outline.
            double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
            double d = std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
            out[x] = toByte(float(0.5 - d));
        }
    }
    mask.findSpans();
    return mask;
}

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

void fill(RgbaImage& image, const RectI& rect, const Color& color) {
    RectI r = rect.intersected(image.bounds());
    if (r.empty()) return;
    uint32_t p = color.pixel();
    for (int y = r.y; y < r.maxY(); ++y) std::fill_n(image.row(y) + r.x, r.width, p);
}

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
        int left = inside.x - rect.x;
        std::fill_n(out, left, 0u);
        std::memcpy(out + left, source.row(sy) + inside.x, size_t(inside.width) * 4);
        std::fill_n(out + left + inside.width, into.width() - left - inside.width, 0u);
    }
}

void orient(const RgbaImage& source, int orientation, RgbaImage& into) {
    const int w = source.width(), h = source.height();
    const bool swaps = orientation >= 5 && orientation <= 8;
    into.reset(swaps ? h : w, swaps ? w : h);
    if (into.empty()) return;
    // Output (x, y) reads source (x0 + xx·x + xy·y, y0 + yx·x + yy·y).
    int x0 = 0, xx = 1, xy = 0, y0 = 0, yx = 0, yy = 1;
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
__attribute__((target("avx2"))) void overRowAvx2(uint32_t* out, const uint32_t* in, int n) { overRowBody(out, in, n); }
#endif

void overRow(uint32_t* out, const uint32_t* in, int n) {
#ifdef REELCORE_AVX2
    if (hasAvx2()) return overRowAvx2(out, in, n);
#endif
    overRowBody(out, in, n);
}

}  // namespace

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

void compositeScaled(RgbaImage& target, const RgbaImage& source, double x, double y, double scale,
                     float opacity) {
    uint32_t o = opacityByte(opacity);
    if (o == 0 || source.empty() || !(scale > 0) || !std::isfinite(x) || !std::isfinite(y)) return;
    if (scale == 1 && x == std::floor(x) && y == std::floor(y) && std::abs(x) < 1e9 && std::abs(y) < 1e9) {
        compositeOver(target, source, int(x), int(y), opacity);
        return;
    }
    double x1 = x + source.width() * scale, y1 = y + source.height() * scale;
    int tx0 = std::max(0, int(std::floor(std::max(x, -1e9)))), ty0 = std::max(0, int(std::floor(std::max(y, -1e9))));
    int tx1 = std::min(target.width(), int(std::ceil(std::min(x1, 1e9))));
    int ty1 = std::min(target.height(), int(std::ceil(std::min(y1, 1e9))));
    if (tx1 <= tx0 || ty1 <= ty0) return;
    const int sw = source.width(), sh = source.height();
    // Source column and blend weight of every target column (the same for every row).
    thread_local std::vector<std::pair<int, uint32_t>> columns;
    columns.resize(size_t(tx1 - tx0));
    for (int tx = tx0; tx < tx1; ++tx) {
        double u = (tx + 0.5 - x) / scale - 0.5, uf = std::floor(u);
        columns[size_t(tx - tx0)] = {int(uf), uint32_t(std::lround((u - uf) * 256))};
    }
    static const uint32_t clear[2] = {0, 0};
    for (int ty = ty0; ty < ty1; ++ty) {
        double v = (ty + 0.5 - y) / scale - 0.5, vf = std::floor(v);
        int sy = int(vf);
        uint32_t fy = uint32_t(std::lround((v - vf) * 256));
        const uint32_t* r0 = sy >= 0 && sy < sh ? source.row(sy) : nullptr;
        const uint32_t* r1 = sy + 1 >= 0 && sy + 1 < sh ? source.row(sy + 1) : nullptr;
        uint32_t* out = target.row(ty);
        for (int tx = tx0; tx < tx1; ++tx) {
            auto [sx, fx] = columns[size_t(tx - tx0)];
            uint32_t a0, a1, b0, b1;
            if (sx >= 0 && sx + 1 < sw) {
                const uint32_t* p0 = r0 ? r0 + sx : clear;
                const uint32_t* p1 = r1 ? r1 + sx : clear;
                a0 = p0[0], a1 = p0[1], b0 = p1[0], b1 = p1[1];
            } else {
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
            double u = std::clamp((i + 0.5 - offset) / scale - 0.5, 0.0, double(inSize - 1));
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
    int upperRow = -1, lowerRow = -1;
    for (int ty = 0; ty < target.height(); ++ty) {
        auto [sy, fy] = ys[size_t(ty)];
        int sy1 = std::min(sy + 1, lastY);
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

void spreadColumn(RgbaImage& image, int sampleX, const RectI& zone, const AlphaMask* mask) {
    if (sampleX < 0 || sampleX >= image.width()) return;
    RectI r = zone.intersected(image.bounds());
    if (mask) r = r.intersected({0, 0, mask->width(), mask->height()});
    if (r.empty()) return;
    for (int y = r.y; y < r.maxY(); ++y) {
        uint32_t* row = image.row(y);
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

// ---------------------------------------------------------------------------------------------
// Gaussian blur

namespace {

// Whole-factor area reduction: each pixel of `into` is the mean of a factor × factor block of
// `from`, placed `margin` pixels in from every side of `into` (the margin stays transparent).
// Blocks cut by the right or bottom edge average what they hold (clamp) or count the missing
// pixels as transparent.
void shrink(const RgbaImage& from, int factor, int margin, BlurEdge edge, RgbaImage& into,
            std::vector<uint32_t>& sums) {
    int w = (from.width() + factor - 1) / factor, h = (from.height() + factor - 1) / factor;
    into.reset(w + 2 * margin, h + 2 * margin);
    for (int y = 0; y < into.height(); ++y) std::fill_n(into.row(y), into.width(), 0u);
    sums.assign(size_t(w) * 4, 0);
    for (int y = 0; y < h; ++y) {
        std::fill(sums.begin(), sums.end(), 0u);
        int y0 = y * factor, y1 = std::min(from.height(), y0 + factor);
        for (int sy = y0; sy < y1; ++sy) {
            const uint8_t* in = reinterpret_cast<const uint8_t*>(from.row(sy));
            for (int sx = 0; sx < from.width(); ++sx) {
                uint32_t* s = &sums[size_t(sx / factor) * 4];
                s[0] += in[sx * 4];
                s[1] += in[sx * 4 + 1];
                s[2] += in[sx * 4 + 2];
                s[3] += in[sx * 4 + 3];
            }
        }
        uint8_t* out = reinterpret_cast<uint8_t*>(into.row(y + margin) + margin);
        for (int x = 0; x < w; ++x) {
            uint32_t count = uint32_t(factor * factor);
            if (edge == BlurEdge::clamp)
                count = uint32_t((std::min(from.width(), (x + 1) * factor) - x * factor) * (y1 - y0));
            for (int c = 0; c < 4; ++c) out[x * 4 + c] = uint8_t((sums[size_t(x) * 4 + c] + count / 2) / count);
        }
    }
}

// Bilinear enlargement by `factor` of `from` (less `margin` pixels on every side, which stand for
// what lies around the picture) into `into`, whose size is already set; sample positions are
// clamped to `from`.
void enlarge(const RgbaImage& from, int factor, int margin, RgbaImage& into) {
    auto axis = [&](int outSize, int inSize, std::vector<std::pair<int, uint32_t>>& table) {
        table.resize(size_t(outSize));
        for (int i = 0; i < outSize; ++i) {
            double u = std::clamp((i + 0.5) / factor - 0.5 + margin, 0.0, double(inSize - 1));
            int i0 = std::min(int(u), inSize - 1);
            table[size_t(i)] = {i0, uint32_t(std::lround((u - i0) * 256))};
        }
    };
    thread_local std::vector<std::pair<int, uint32_t>> xs, ys;
    axis(into.width(), from.width(), xs);
    axis(into.height(), from.height(), ys);
    const int lastX = from.width() - 1, lastY = from.height() - 1;
    for (int y = 0; y < into.height(); ++y) {
        auto [sy, fy] = ys[size_t(y)];
        const uint32_t* r0 = from.row(sy);
        const uint32_t* r1 = from.row(std::min(sy + 1, lastY));
        uint32_t* out = into.row(y);
        for (int x = 0; x < into.width(); ++x) {
            auto [sx, fx] = xs[size_t(x)];
            int sx1 = std::min(sx + 1, lastX);
            out[x] = lerpPixel(lerpPixel(r0[sx], r0[sx1], fx), lerpPixel(r1[sx], r1[sx1], fx), fy);
        }
    }
}

}  // namespace

void GaussianBlur::apply(RgbaImage& image, double sigma, BlurEdge edge) {
    if (image.empty() || !std::isfinite(sigma) || sigma < 0.2) return;
    int factor = int(sigma / 2.5);
    if (factor < 2) {
        blurDirect(image, sigma, edge);
        return;
    }
    // The box reduction and the bilinear enlargement each blur a little (variance about f²/12 and
    // f²/6); the blur on the small copy makes up the rest.
    double remaining = std::sqrt(std::max(sigma * sigma - factor * factor / 4.0, 0.25)) / factor;
    // With a transparent surround the small copy gets a transparent margin for the blur to spread
    // into, which the enlargement then reads at the picture's borders.
    int margin = edge == BlurEdge::transparent ? int(std::ceil(3 * remaining)) + 1 : 0;
    shrink(image, factor, margin, edge, small_, sums_);
    blurDirect(small_, remaining, edge);
    enlarge(small_, factor, margin, image);
}

void GaussianBlur::blurDirect(RgbaImage& image, double sigma, BlurEdge edge) {
    const int w = image.width(), h = image.height();
    const int radius = std::max(1, int(std::ceil(3 * sigma)));
    const int taps = 2 * radius + 1;
    // Weights summing to 1.
    weights_.resize(size_t(taps));
    double sum = 0;
    for (int k = -radius; k <= radius; ++k) sum += std::exp(-k * k / (2 * sigma * sigma));
    for (int k = -radius; k <= radius; ++k)
        weights_[size_t(k + radius)] = float(std::exp(-k * k / (2 * sigma * sigma)) / sum);
    // Horizontal: each row is widened once into a padded line of float lanes, then every output
    // pixel sums its taps, all four channels at once. The result stays in floats for the vertical
    // pass, which sums whole rows at a time.
    scratch_.resize(size_t(w) * size_t(h) * 4);
    line_.resize(size_t(w + 2 * radius) * 4);
    Lanes* line = reinterpret_cast<Lanes*>(line_.data());
    Lanes* rows = reinterpret_cast<Lanes*>(scratch_.data());
    for (int y = 0; y < h; ++y) {
        const uint32_t* in = image.row(y);
        Lanes left = widen(edge == BlurEdge::clamp ? in[0] : 0u), right = widen(edge == BlurEdge::clamp ? in[w - 1] : 0u);
        std::fill_n(line, radius, left);
        for (int x = 0; x < w; ++x) line[radius + x] = widen(in[x]);
        std::fill_n(line + radius + w, radius, right);
        Lanes* out = rows + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            const Lanes* src = line + x;
            Lanes acc = {0, 0, 0, 0};
            for (int k = 0; k < taps; ++k) acc += src[k] * weights_[size_t(k)];
            out[x] = acc;
        }
    }

    accumulator_.resize(size_t(w) * 4);
    Lanes* acc = reinterpret_cast<Lanes*>(accumulator_.data());
    for (int y = 0; y < h; ++y) {
        std::fill_n(acc, w, Lanes{0, 0, 0, 0});
        for (int k = 0; k < taps; ++k) {
            int sy = y + k - radius;
            if (sy < 0 || sy >= h) {
                if (edge == BlurEdge::transparent) continue;
                sy = std::clamp(sy, 0, h - 1);
            }
            const Lanes* in = rows + size_t(sy) * size_t(w);
            const float wk = weights_[size_t(k)];
            for (int x = 0; x < w; ++x) acc[x] += in[x] * wk;
        }
        uint32_t* out = image.row(y);
        for (int x = 0; x < w; ++x) out[x] = narrow(acc[x]);
    }
}

// ---------------------------------------------------------------------------------------------
// Lanczos resampling

namespace {

double lanczos3(double x) {
    x = std::abs(x);
    if (x < 1e-9) return 1;
    if (x >= 3) return 0;
    const double px = M_PI * x;
    return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// The taps of output indices [from, from + size) of a scale from `in` to `out` indices.
void buildAxis(Resampler::Axis& axis, int in, int out, int from, int size) {
    if (axis.inSize == in && axis.outSize == out && axis.from == from && axis.size == size) return;
    axis.inSize = in;
    axis.outSize = out;
    axis.from = from;
    axis.size = size;
    axis.first.assign(size_t(size), 0);
    axis.offset.assign(size_t(size), 0);
    axis.count.assign(size_t(size), 0);
    axis.weights.clear();
    const double ratio = double(out) / in;
    const double squeeze = std::min(ratio, 1.0);  // a reduction widens the kernel
    const double support = 3 / squeeze;
    std::vector<double> w;
    for (int i = 0; i < size; ++i) {
        const double centre = (from + i + 0.5) / ratio - 0.5;
        const int lo = int(std::floor(centre - support)) + 1, hi = int(std::floor(centre + support));
        // Taps beyond the edges fall on the edge pixels.
        const int first = std::clamp(lo, 0, in - 1), last = std::clamp(hi, 0, in - 1);
        w.assign(size_t(last - first + 1), 0.0);
        double sum = 0;
        for (int j = lo; j <= hi; ++j) {
            double v = lanczos3((j - centre) * squeeze);
            w[size_t(std::clamp(j, 0, in - 1) - first)] += v;
            sum += v;
        }
        // Fixed point with 14 fraction bits, summing to exactly one (the rounding goes to the
        // largest weight); weights that round to nothing at the ends are dropped.
        std::vector<int> q(w.size());
        int total = 0;
        size_t largest = 0;
        for (size_t k = 0; k < w.size(); ++k) {
            q[k] = int(std::lround(w[k] / sum * Resampler::one));
            total += q[k];
            if (std::abs(w[k]) > std::abs(w[largest])) largest = k;
        }
        q[largest] += Resampler::one - total;
        int a = 0, b = int(q.size());
        while (a < b - 1 && q[size_t(a)] == 0) ++a;
        while (b > a + 1 && q[size_t(b - 1)] == 0) --b;
        // The passes take taps in pairs: an odd count gets a zero weight on a neighbour that
        // exists (or, with a single source pixel, on the one pixel).
        int from = first + a, n = b - a;
        axis.first[size_t(i)] = from;
        axis.offset[size_t(i)] = int(axis.weights.size());
        bool padFront = n % 2 == 1 && from + n >= in && from > 0;
        if (padFront) axis.weights.push_back(0), --axis.first[size_t(i)];
        for (int k = a; k < b; ++k) axis.weights.push_back(int16_t(q[size_t(k)]));
        if (n % 2 == 1 && !padFront) axis.weights.push_back(0);
        axis.count[size_t(i)] = n + (n % 2);
    }
    // Every count is even, so each output's weights start on a pair.
    axis.pairs.resize(axis.weights.size() / 2);
    for (size_t k = 0; k < axis.pairs.size(); ++k)
        axis.pairs[k] = int32_t(uint32_t(uint16_t(axis.weights[2 * k])) | uint32_t(uint16_t(axis.weights[2 * k + 1])) << 16);
    // Four taps at a time for the wide horizontal pass: 16 lanes, the first pair four times over,
    // then the second; zero weights past the count.
    axis.quadOffset.assign(size_t(size), 0);
    axis.quads.clear();
    for (int i = 0; i < size; ++i) {
        axis.quadOffset[size_t(i)] = int(axis.quads.size());
        const int16_t* w = axis.weights.data() + axis.offset[size_t(i)];
        const int n = axis.count[size_t(i)];
        for (int k = 0; k < n; k += 4)
            for (int half = 0; half < 2; ++half)
                for (int copy = 0; copy < 4; ++copy)
                    for (int t = 0; t < 2; ++t) {
                        int tap = k + 2 * half + t;
                        axis.quads.push_back(tap < n ? w[tap] : int16_t(0));
                    }
    }
}

// The vertical pass keeps 6 fraction bits in 16-bit lanes (room for the kernel's overshoot); the
// horizontal pass brings them back to bytes.
constexpr int kDownShift = 8, kAcrossShift = 20;

#ifdef __SSE2__
// The four channel sums of one output pixel back to a premultiplied pixel: channels within
// 0…255, the colour no stronger than the alpha.
inline uint32_t finishPixel(__m128i acc) {
    const __m128i zero = _mm_setzero_si128();
    acc = _mm_srai_epi32(_mm_add_epi32(acc, _mm_set1_epi32(1 << (kAcrossShift - 1))), kAcrossShift);
    __m128i v = _mm_packs_epi32(acc, acc);
    __m128i a = _mm_min_epi16(_mm_max_epi16(_mm_shufflelo_epi16(v, 0xFF), zero), _mm_set1_epi16(255));
    v = _mm_min_epi16(_mm_max_epi16(v, zero), a);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
}
#endif

#ifndef __SSE2__
// Premultiplied channels within 0…255 with the colour no stronger than the alpha.
inline uint32_t clampPremultiplied(int b, int g, int r, int a) {
    a = std::clamp(a, 0, 255);
    auto c = [&](int v) { return uint32_t(std::clamp(v, 0, a)); };
    return c(b) | c(g) << 8 | c(r) << 16 | uint32_t(a) << 24;
}
#endif

}  // namespace

#ifdef REELCORE_AVX2
namespace {

// The vertical pass in 32-byte blocks, for processors with AVX2; the same arithmetic as the
// 16-byte pass.
__attribute__((target("avx2"))) void downPassAvx2(const RgbaImage& source, int first, int n, const int32_t* pairs,
                                                   int blocks, int16_t* row) {
    const int last = source.height() - 1;
    const __m256i zero = _mm256_setzero_si256(), half = _mm256_set1_epi32(1 << (kDownShift - 1));
    for (int i = 0; i < blocks; ++i) {
        __m256i acc[4] = {zero, zero, zero, zero};
        for (int k = 0; k < n; k += 2) {
            __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(source.row(std::min(first + k, last))) + i);
            __m256i b =
                _mm256_load_si256(reinterpret_cast<const __m256i*>(source.row(std::min(first + k + 1, last))) + i);
            __m256i w = _mm256_set1_epi32(pairs[k / 2]);
            // Unpacking works within each 16-byte half, as the 16-byte pass does on its block.
            __m256i lo = _mm256_unpacklo_epi8(a, b), hi = _mm256_unpackhi_epi8(a, b);
            acc[0] = _mm256_add_epi32(acc[0], _mm256_madd_epi16(_mm256_unpacklo_epi8(lo, zero), w));
            acc[1] = _mm256_add_epi32(acc[1], _mm256_madd_epi16(_mm256_unpackhi_epi8(lo, zero), w));
            acc[2] = _mm256_add_epi32(acc[2], _mm256_madd_epi16(_mm256_unpacklo_epi8(hi, zero), w));
            acc[3] = _mm256_add_epi32(acc[3], _mm256_madd_epi16(_mm256_unpackhi_epi8(hi, zero), w));
        }
        for (__m256i& v : acc) v = _mm256_srai_epi32(_mm256_add_epi32(v, half), kDownShift);
        // Each half now holds its own 16 bytes in order: put the halves back one after the other.
        __m256i p01 = _mm256_packs_epi32(acc[0], acc[1]), p23 = _mm256_packs_epi32(acc[2], acc[3]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + i * 32), _mm256_permute2x128_si256(p01, p23, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + i * 32 + 16), _mm256_permute2x128_si256(p01, p23, 0x31));
    }
}

// The horizontal pass four taps at a time: two neighbouring pixels in each 16-byte half, their
// channels interleaved, multiplied by the halves' pairs of weights.
__attribute__((target("avx2"))) void acrossPassAvx2(const int16_t* row, const Resampler::Axis& across,
                                                     uint32_t* out) {
    const __m256i interleave = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15,  //
                                                0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    for (int x = 0; x < across.size; ++x) {
        const int16_t* src = row + size_t(across.first[size_t(x)]) * 4;
        const int16_t* w = across.quads.data() + across.quadOffset[size_t(x)];
        const int n = across.count[size_t(x)];
        __m256i acc = _mm256_setzero_si256();
        for (int k = 0; k < n; k += 4, w += 16) {
            __m256i p = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + k * 4)), interleave);
            acc = _mm256_add_epi32(acc, _mm256_madd_epi16(p, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w))));
        }
        out[x] = finishPixel(_mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1)));
    }
}

}  // namespace
#endif

void Resampler::scale(const RgbaImage& source, RgbaImage& into) {
    scale(source, into.width(), into.height(), into.bounds(), into);
}

void Resampler::scale(const RgbaImage& source, int width, int height, const RectI& part, RgbaImage& into) {
    const RectI window = part.intersected({0, 0, width, height});
    into.reset(window.width, window.height);
    if (source.empty() || into.empty()) return;
    const int sw = source.width(), sh = source.height(), dw = into.width(), dh = into.height();
    buildAxis(across_, sw, width, window.x, dw);
    buildAxis(down_, sh, height, window.y, dh);
    const int bytes = sw * 4;
    // Whole blocks of 16 or 32 bytes: rows are padded to 64 bytes, so the last block stays in the row.
    const int blocks = (bytes + 15) / 16;
    // Slack of four pixels past the row: the four-tap pass may read three pixels further, with
    // zero weights.
    row_.resize(size_t(bytes + 31) / 32 * 32 + 16);
    int16_t* row = row_.data();
    for (int y = 0; y < dh; ++y) {
        // Down: the source rows under this output row, blended into one row of 16-bit lanes.
        const int first = down_.first[size_t(y)], n = down_.count[size_t(y)];
        [[maybe_unused]] const int16_t* wv = down_.weights.data() + down_.offset[size_t(y)];
        [[maybe_unused]] const int32_t* pv = down_.pairs.data() + down_.offset[size_t(y)] / 2;
        // A tap past the last row (the zero weight of an odd count with a single source row) reads
        // the last row again.
        auto sourceRow = [&](int k) { return source.row(std::min(first + k, sh - 1)); };
#ifdef __SSE2__
        const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi32(1 << (kDownShift - 1));
#ifdef REELCORE_AVX2
        const bool wide = hasAvx2();
        if (wide) downPassAvx2(source, first, n, pv, (bytes + 31) / 32, row);
#else
        const bool wide = false;
#endif
        for (int i = 0; i < (wide ? 0 : blocks); ++i) {
            __m128i acc[4] = {zero, zero, zero, zero};
            for (int k = 0; k < n; k += 2) {
                // Two rows at a time: their bytes interleaved, each pair multiplied by the pair
                // of weights and summed (pmaddwd).
                __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(sourceRow(k)) + i);
                __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(sourceRow(k + 1)) + i);
                __m128i w = _mm_set1_epi32(pv[k / 2]);
                __m128i lo = _mm_unpacklo_epi8(a, b), hi = _mm_unpackhi_epi8(a, b);
                acc[0] = _mm_add_epi32(acc[0], _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), w));
                acc[1] = _mm_add_epi32(acc[1], _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), w));
                acc[2] = _mm_add_epi32(acc[2], _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), w));
                acc[3] = _mm_add_epi32(acc[3], _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), w));
            }
            for (__m128i& v : acc) v = _mm_srai_epi32(_mm_add_epi32(v, half), kDownShift);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i * 16), _mm_packs_epi32(acc[0], acc[1]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i * 16 + 8), _mm_packs_epi32(acc[2], acc[3]));
        }
#else
        for (int i = 0; i < bytes; ++i) {
            int acc = 0;
            for (int k = 0; k < n; ++k) acc += int(reinterpret_cast<const uint8_t*>(sourceRow(k))[i]) * wv[k];
            row[i] = int16_t(std::clamp((acc + (1 << (kDownShift - 1))) >> kDownShift, -32768, 32767));
        }
#endif
        // Across: the same with pairs of neighbouring pixels.
        uint32_t* out = into.row(y);
#ifdef REELCORE_AVX2
        if (wide) {
            acrossPassAvx2(row, across_, out);
            continue;
        }
#endif
        for (int x = 0; x < dw; ++x) {
            const int16_t* src = row + size_t(across_.first[size_t(x)]) * 4;
            [[maybe_unused]] const int16_t* wh = across_.weights.data() + across_.offset[size_t(x)];
            [[maybe_unused]] const int32_t* ph = across_.pairs.data() + across_.offset[size_t(x)] / 2;
            const int m = across_.count[size_t(x)];
#ifdef __SSE2__
            __m128i acc = _mm_setzero_si128();
            for (int k = 0; k < m; k += 2) {
                __m128i p = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + k * 4));
                __m128i q = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + k * 4 + 4));
                __m128i w = _mm_set1_epi32(ph[k / 2]);
                acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi16(p, q), w));
            }
            out[x] = finishPixel(acc);
#else
            int32_t c[4] = {0, 0, 0, 0};
            for (int k = 0; k < m; ++k)
                for (int ch = 0; ch < 4; ++ch) c[ch] += int32_t(src[k * 4 + ch]) * wh[k];
            for (int32_t& v : c) v = (v + (1 << (kAcrossShift - 1))) >> kAcrossShift;
            out[x] = clampPremultiplied(c[0], c[1], c[2], c[3]);
#endif
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Colour

void fillRoundedRect(RgbaImage& image, const RectD& rect, double radius, const Color& color, const Shadow& shadow) {
    if (image.empty()) return;
    const int w = image.width(), h = image.height();
    RgbaImage layer(w, h);
    Color tint = shadow.color;
    tint.a *= color.a;
    const RectD dropped{rect.x + shadow.offset.x, rect.y + shadow.offset.y, rect.width, rect.height};
    fillMasked(layer, AlphaMask::roundedRect(w, h, dropped, radius), 0, 0, tint);
    GaussianBlur().apply(layer, shadow.sigma, BlurEdge::transparent);
    compositeOver(image, layer, 0, 0);
    fillMasked(image, AlphaMask::roundedRect(w, h, rect, radius), 0, 0, color);
}

ColorMatrix ColorMatrix::saturation(float amount) {
    // The luminance weights of the colour controls.
    const float lr = 0.2125f, lg = 0.7154f, lb = 0.0721f;
    ColorMatrix m;
    for (int i = 0; i < 3; ++i) {
        m.rows[size_t(i)] = {(1 - amount) * lr, (1 - amount) * lg, (1 - amount) * lb, 0};
        m.rows[size_t(i)][size_t(i)] += amount;
    }
    return m;
}

ColorMatrix ColorMatrix::then(const ColorMatrix& next) const {
    ColorMatrix out;
    for (size_t i = 0; i < 4; ++i) {
        for (size_t j = 0; j < 4; ++j) {
            float s = 0;
            for (size_t k = 0; k < 4; ++k) s += next.rows[i][k] * rows[k][j];
            out.rows[i][j] = s;
        }
        float b = next.bias[i];
        for (size_t k = 0; k < 4; ++k) b += next.rows[i][k] * bias[k];
        out.bias[i] = b;
    }
    return out;
}

namespace {

// Straight 8-bit components of a premultiplied pixel.
inline void unpremultiply(uint32_t p, uint32_t& r, uint32_t& g, uint32_t& b, uint32_t& a) {
    a = p >> 24;
    r = (p >> 16) & 0xFF;
    g = (p >> 8) & 0xFF;
    b = p & 0xFF;
    if (a != 255 && a != 0) {
        r = std::min(255u, (r * 255 + a / 2) / a);
        g = std::min(255u, (g * 255 + a / 2) / a);
        b = std::min(255u, (b * 255 + a / 2) / a);
    }
}

inline uint32_t premultiplied(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    if (a == 255) return pixel::make(uint8_t(r), uint8_t(g), uint8_t(b), 255);
    return pixel::make(uint8_t(div255(r * a)), uint8_t(div255(g * a)), uint8_t(div255(b * a)), uint8_t(a));
}

// Calls `f(straight components as floats in the space, alpha)` for every pixel and stores the
// straight result it returns.
template <class F>
void mapPixels(RgbaImage& image, ColorSpace space, F f) {
    const SrgbTables& t = SrgbTables::shared();
    const bool linear = space == ColorSpace::linear;
    for (int y = 0; y < image.height(); ++y) {
        uint32_t* row = image.row(y);
        for (int x = 0; x < image.width(); ++x) {
            uint32_t r, g, b, a;
            unpremultiply(row[x], r, g, b, a);
            std::array<float, 4> c = {linear ? t.toLinear(uint8_t(r)) : r / 255.f,
                                      linear ? t.toLinear(uint8_t(g)) : g / 255.f,
                                      linear ? t.toLinear(uint8_t(b)) : b / 255.f, a / 255.f};
            c = f(c);
            uint32_t oa = toByte(c[3]);
            auto enc = [&](float v) -> uint32_t { return linear ? t.toSrgb(v) : toByte(v); };
            row[x] = premultiplied(enc(c[0]), enc(c[1]), enc(c[2]), oa);
        }
    }
}

}  // namespace

void applyColorMatrix(RgbaImage& image, const ColorMatrix& m, ColorSpace space) {
    mapPixels(image, space, [&](const std::array<float, 4>& c) {
        std::array<float, 4> o;
        for (size_t i = 0; i < 4; ++i)
            o[i] = m.rows[i][0] * c[0] + m.rows[i][1] * c[1] + m.rows[i][2] * c[2] + m.rows[i][3] * c[3] + m.bias[i];
        return o;
    });
}

void threshold(RgbaImage& image, float level, ColorSpace space) {
    mapPixels(image, space, [&](const std::array<float, 4>& c) {
        return std::array<float, 4>{c[0] > level ? 1.f : 0.f, c[1] > level ? 1.f : 0.f, c[2] > level ? 1.f : 0.f,
                                    c[3]};
    });
}

void invert(RgbaImage& image) {
    // With premultiplied colour, a × (1 − c / a) = a − c.
    for (int y = 0; y < image.height(); ++y) {
        uint32_t* row = image.row(y);
        for (int x = 0; x < image.width(); ++x) {
            uint32_t p = row[x], a = p >> 24;
            auto inv = [&](uint32_t c) { return uint8_t(a > c ? a - c : 0); };
            row[x] = pixel::make(inv((p >> 16) & 0xFF), inv((p >> 8) & 0xFF), inv(p & 0xFF), uint8_t(a));
        }
    }
}

LinearColor areaAverage(const RgbaImage& image, const RectI& rect) {
    RectI r = rect.intersected(image.bounds());
    if (r.empty()) return {};
    const SrgbTables& t = SrgbTables::shared();
    double sr = 0, sg = 0, sb = 0, sa = 0;
    for (int y = r.y; y < r.maxY(); ++y) {
        const uint32_t* row = image.row(y);
        for (int x = r.x; x < r.maxX(); ++x) {
            uint32_t cr, cg, cb, ca;
            unpremultiply(row[x], cr, cg, cb, ca);
            float a = ca / 255.f;
            sr += t.toLinear(uint8_t(cr)) * a;
            sg += t.toLinear(uint8_t(cg)) * a;
            sb += t.toLinear(uint8_t(cb)) * a;
            sa += a;
        }
    }
    double n = double(r.width) * double(r.height);
    return {float(sr / n), float(sg / n), float(sb / n), float(sa / n)};
}

void toStraightRgba(const RgbaImage& image, PixelBytes& into) {
    const size_t width = size_t(std::max(image.width(), 0));
    into.resize(width * size_t(std::max(image.height(), 0)) * 4);
    uint8_t* out = into.data();
    for (int y = 0; y < image.height(); ++y, out += width * 4) {
        const uint32_t* row = image.row(y);
        uint32_t alphas = 0xFF000000u;
        for (size_t x = 0; x < width; ++x) alphas &= row[x];
        if (alphas == 0xFF000000u) {
            // An opaque row only swaps red and blue.
            for (size_t x = 0; x < width; ++x) {
                const uint32_t p = row[x];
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
