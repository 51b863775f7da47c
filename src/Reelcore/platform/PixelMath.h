#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "Reelcore/platform/Image.h"

// The arithmetic on premultiplied BGRA pixels that the image operations share (Image.cpp,
// Resampler.cpp, ImageFilters.cpp); no other file includes it.
namespace reelcore::platform::pixelmath {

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

inline size_t alignUp(size_t v, size_t a) { return (v + a - 1) / a * a; }

// The four channels of a pixel as four floats (a GCC vector, which the compiler keeps in one SIMD
// register), for sums of weighted pixels.
typedef float Lanes __attribute__((vector_size(16)));

#ifdef __SSE2__
inline Lanes widen(uint32_t p) {
    const __m128i zero = _mm_setzero_si128();
    __m128i v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p)), zero), zero);
    return _mm_cvtepi32_ps(v);
}

// Rounds lanes that lie within 0…255.
inline uint32_t narrow(Lanes v) {
    __m128i i = _mm_cvtps_epi32(v);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(i, i), _mm_setzero_si128())));
}
#else
typedef int32_t IntLanes __attribute__((vector_size(16)));
typedef uint8_t Bytes4 __attribute__((vector_size(4)));

inline Lanes widen(uint32_t p) {
    Bytes4 b;
    std::memcpy(&b, &p, 4);
    return __builtin_convertvector(__builtin_convertvector(b, IntLanes), Lanes);
}

inline uint32_t narrow(Lanes v) {
    Bytes4 b = __builtin_convertvector(__builtin_convertvector(v + 0.5f, IntLanes), Bytes4);
    uint32_t p;
    std::memcpy(&p, &b, 4);
    return p;
}
#endif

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

}  // namespace reelcore::platform::pixelmath
