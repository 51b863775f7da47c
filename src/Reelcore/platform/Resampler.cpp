#include "Reelcore/platform/Resampler.h"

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

}  // namespace reelcore::platform
