#include "Reelcore/platform/YuvImage.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "Reelcore/platform/Simd.h"

namespace reelcore::platform {

namespace {

constexpr size_t alignment = 64;
constexpr size_t rowSlack = 64;

size_t strideFor(int width) { return (size_t(width) + alignment - 1) / alignment * alignment + rowSlack; }

// BT.709 from full-range R′G′B′ to limited-range Y′CbCr: Y′ = 16 + 219/255 (Kr R + Kg G + Kb B),
// Cb and Cr = 128 + 224/255 × the scaled colour differences.
constexpr float kr = 0.2126f, kb = 0.0722f, kg = 1 - kr - kb;
constexpr float ys = 219.f / 255.f, cs = 224.f / 255.f;
constexpr float yR = kr * ys, yG = kg * ys, yB = kb * ys;
constexpr float cbR = -kr / (2 * (1 - kb)) * cs, cbG = -kg / (2 * (1 - kb)) * cs, cbB = 0.5f * cs;
constexpr float crR = 0.5f * cs, crG = -kg / (2 * (1 - kr)) * cs, crB = -kb / (2 * (1 - kr)) * cs;

// Half of v, rounded down (also below zero).
int halfDown(int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

constexpr int32_t fixed(float v) { return int32_t(v * 65536.f + 0.5f); }

uint8_t clampByte(float v) { return uint8_t(std::clamp(int(v + 0.5f), 0, 255)); }

}  // namespace

bool YuvPlanes::usable() const {
    return width > 0 && height > 0 && data[0] && data[1] && data[2] && linesize[0] > 0 && linesize[1] > 0 &&
           linesize[2] > 0;
}

void YuvImage::reset(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    const size_t strides[3] = {strideFor(width), strideFor(cw), strideFor(cw)};
    const size_t rows[3] = {size_t(height), size_t(ch), size_t(ch)};
    size_t total = alignment;
    for (int i = 0; i < 3; ++i) total += strides[i] * (rows[i] + 1);  // one spare row after each plane
    if (storage_.size() < total) storage_.resize(total);
    uint8_t* next = storage_.data();
    next += (alignment - reinterpret_cast<uintptr_t>(next) % alignment) % alignment;
    planes_.width = width;
    planes_.height = height;
    for (int i = 0; i < 3; ++i) {
        planes_.data[i] = next;
        planes_.linesize[i] = int(strides[i]);
        next += strides[i] * (rows[i] + 1);
    }
}

void fillBlack(const YuvPlanes& picture, const RectI& rect) {
    const RectI r = rect.intersected(RectI{0, 0, picture.width, picture.height});
    if (r.empty()) return;
    for (int y = r.y; y < r.maxY(); ++y)
        std::memset(picture.data[0] + ptrdiff_t(y) * picture.linesize[0] + r.x, 16, size_t(r.width));
    const int cx = r.x / 2, cy = r.y / 2, cxEnd = (r.maxX() + 1) / 2, cyEnd = (r.maxY() + 1) / 2;
    for (int p = 1; p < 3; ++p)
        for (int y = cy; y < cyEnd; ++y)
            std::memset(picture.data[p] + ptrdiff_t(y) * picture.linesize[p] + cx, 128, size_t(cxEnd - cx));
}

void copyInto(const YuvPlanes& source, const YuvPlanes& into, int x, int y) {
    const RectI r = RectI{x, y, source.width, source.height}.intersected(RectI{0, 0, into.width, into.height});
    if (r.empty()) return;
    for (int row = r.y; row < r.maxY(); ++row)
        std::memcpy(into.data[0] + ptrdiff_t(row) * into.linesize[0] + r.x,
                    source.data[0] + ptrdiff_t(row - y) * source.linesize[0] + (r.x - x), size_t(r.width));
    // Every chroma sample of `into` the copied pixels touch; the source's samples start at the
    // one whose pair holds (x, y). Where the picture starts or ends on an odd pixel, the sample it
    // shares with its neighbour has no source sample of its own and repeats the nearest.
    const int cx = r.x / 2, cy = r.y / 2, cxEnd = (r.maxX() + 1) / 2, cyEnd = (r.maxY() + 1) / 2;
    const int sx = halfDown(x), sy = halfDown(y);
    const int sw = (source.width + 1) / 2, sh = (source.height + 1) / 2;
    const int first = std::clamp(sx, cx, cxEnd), last = std::clamp(sx + sw, first, cxEnd);
    for (int p = 1; p < 3; ++p)
        for (int row = cy; row < cyEnd; ++row) {
            const uint8_t* src = source.data[p] + ptrdiff_t(std::clamp(row - sy, 0, sh - 1)) * source.linesize[p];
            uint8_t* dst = into.data[p] + ptrdiff_t(row) * into.linesize[p];
            std::memset(dst + cx, src[0], size_t(first - cx));
            std::memcpy(dst + first, src + (first - sx), size_t(last - first));
            std::memset(dst + last, src[sw - 1], size_t(cxEnd - last));
        }
}

namespace {

constexpr int32_t lumaR = fixed(yR), lumaG = fixed(yG), lumaB = fixed(yB);

// One pixel of a premultiplied layer over luma `d`: `keep` and `black` are the 16-bit fixed-point
// share of the picture left and the black level's share added, for the pixel's alpha.
uint8_t blendLuma(uint8_t d, uint32_t p, int32_t keep, int32_t black) {
    const int32_t v =
        d * keep + black + lumaR * pixel::red(p) + lumaG * pixel::green(p) + lumaB * pixel::blue(p) + 32768;
    return uint8_t(std::min(v >> 16, 255));
}

#ifdef REELCORE_AVX2
#define REELCORE_AVX2_HELPER __attribute__((target("avx2"), always_inline)) inline

// The byte at `shift` of each of eight pixels.
REELCORE_AVX2_HELPER __m256i channelOf(__m256i pixels, int shift) {
    return _mm256_and_si256(_mm256_srli_epi32(pixels, shift), _mm256_set1_epi32(0xFF));
}

// Eight 32-bit values, each 0 to 255, as eight bytes.
REELCORE_AVX2_HELPER __m128i packBytes(__m256i v) {
    const __m256i words = _mm256_packus_epi32(v, v);
    const __m256i bytes = _mm256_packus_epi16(words, words);
    return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 0, 0, 0, 0, 0, 0)));
}

// blendLuma over eight pixels at a time, as far as whole groups of eight go; returns how many
// pixels it did. Every value is the one blendLuma gives (a transparent pixel keeps its luma).
__attribute__((target("avx2"))) int blendLumaAvx2(uint8_t* dst, const uint32_t* src, int n, const int32_t* keep,
                                                  const int32_t* black) {
    const __m256i fr = _mm256_set1_epi32(lumaR), fg = _mm256_set1_epi32(lumaG), fb = _mm256_set1_epi32(lumaB);
    const __m256i rounding = _mm256_set1_epi32(32768), top = _mm256_set1_epi32(255);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        if (_mm256_testz_si256(p, p)) continue;
        const __m256i a = _mm256_srli_epi32(p, 24);
        const __m256i d = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst + i)));
        __m256i v = _mm256_mullo_epi32(d, _mm256_i32gather_epi32(keep, a, 4));
        v = _mm256_add_epi32(v, _mm256_i32gather_epi32(black, a, 4));
        v = _mm256_add_epi32(v, _mm256_mullo_epi32(fr, channelOf(p, 16)));
        v = _mm256_add_epi32(v, _mm256_mullo_epi32(fg, channelOf(p, 8)));
        v = _mm256_add_epi32(v, _mm256_mullo_epi32(fb, channelOf(p, 0)));
        v = _mm256_min_epi32(_mm256_srai_epi32(_mm256_add_epi32(v, rounding), 16), top);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), packBytes(v));
    }
    return i;
}

// The sums over each chroma sample's four pixels (two in row a, two in row b; a0 and b0 hold the
// first eight pixels, a1 and b1 the next eight) of the channel at `shift`, as floats.
REELCORE_AVX2_HELPER __m256 channelSums(__m256i a0, __m256i a1, __m256i b0, __m256i b1, int shift) {
    const __m256i first = _mm256_add_epi32(channelOf(a0, shift), channelOf(b0, shift));
    const __m256i second = _mm256_add_epi32(channelOf(a1, shift), channelOf(b1, shift));
    // The pairwise sums come out as samples 0 1 4 5 | 2 3 6 7.
    const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    return _mm256_cvtepi32_ps(_mm256_permutevar8x32_epi32(_mm256_hadd_epi32(first, second), order));
}

// Eight chroma values blended as clampByte(v (1 − a) + 128 a + kr red + kg green + kb blue) gives them.
REELCORE_AVX2_HELPER __m128i blendChroma8(const uint8_t* at, __m256 a, __m256 red, __m256 green, __m256 blue, float kr,
                                          float kg, float kb) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
    const __m256 value = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes));
    __m256 v = _mm256_mul_ps(value, _mm256_sub_ps(_mm256_set1_ps(1.f), a));
    v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_set1_ps(128.f), a));
    v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_set1_ps(kr), red));
    v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_set1_ps(kg), green));
    v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_set1_ps(kb), blue));
    const __m256i n = _mm256_cvttps_epi32(_mm256_add_ps(v, _mm256_set1_ps(0.5f)));
    return packBytes(_mm256_min_epi32(_mm256_max_epi32(n, _mm256_setzero_si256()), _mm256_set1_epi32(255)));
}

// The chroma of fully covered samples `from` to `to`, eight at a time as far as whole groups go;
// returns the first sample not done. `top` and `bottom` are the layer's rows over the samples'
// two rows, its pixel 0 at picture column `x`. Each value is the one the sample-by-sample loop
// gives: the same float operations in the same order (nothing fused), a transparent sample
// keeping its value.
__attribute__((target("avx2"))) int blendChromaAvx2(uint8_t* cb, uint8_t* cr, const uint32_t* top,
                                                    const uint32_t* bottom, int x, int from, int to) {
    const __m256 quarter = _mm256_set1_ps(0.25f), full = _mm256_set1_ps(255.f);
    int c = from;
    for (; c + 8 <= to; c += 8) {
        const int px = 2 * c - x;
        const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + px));
        const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + px + 8));
        const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + px));
        const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + px + 8));
        const __m256 a = _mm256_div_ps(_mm256_mul_ps(channelSums(a0, a1, b0, b1, 24), quarter), full);
        const __m256 red = _mm256_mul_ps(channelSums(a0, a1, b0, b1, 16), quarter);
        const __m256 green = _mm256_mul_ps(channelSums(a0, a1, b0, b1, 8), quarter);
        const __m256 blue = _mm256_mul_ps(channelSums(a0, a1, b0, b1, 0), quarter);
        const __m128i newCb = blendChroma8(cb + c, a, red, green, blue, cbR, cbG, cbB);
        const __m128i newCr = blendChroma8(cr + c, a, red, green, blue, crR, crG, crB);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + c), newCb);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cr + c), newCr);
    }
    return c;
}
#endif

}  // namespace

void blendOver(const YuvPlanes& picture, const RgbaImage& layer, int x, int y) {
    const RectI r = RectI{x, y, layer.width(), layer.height()}.intersected(RectI{0, 0, picture.width, picture.height});
    if (r.empty()) return;
    // Luma, pixel by pixel: Y′ (1 − a) + 16 a + the layer's premultiplied colour through the
    // matrix, in 16-bit fixed point.
    static const auto tables = [] {
        struct {
            std::array<int32_t, 256> keep, black;
        } t{};
        for (int a = 0; a < 256; ++a) {
            t.keep[size_t(a)] = int32_t(std::lround((255 - a) * 65536.0 / 255));
            t.black[size_t(a)] = int32_t(std::lround(16 * a * 65536.0 / 255));
        }
        return t;
    }();
    for (int row = r.y; row < r.maxY(); ++row) {
        const uint32_t* src = layer.row(row - y) + (r.x - x);
        uint8_t* dst = picture.data[0] + ptrdiff_t(row) * picture.linesize[0] + r.x;
        int i = 0;
#ifdef REELCORE_AVX2
        if (hasAvx2()) i = blendLumaAvx2(dst, src, r.width, tables.keep.data(), tables.black.data());
#endif
        for (; i < r.width; ++i) {
            const uint32_t p = src[i];
            if (!p) continue;
            dst[i] = blendLuma(dst[i], p, tables.keep[pixel::alpha(p)], tables.black[pixel::alpha(p)]);
        }
    }
    // Chroma, sample by sample, from the mean over the sample's pixels in the picture (the layer
    // counts as transparent where it does not reach).
    const int cx = r.x / 2, cy = r.y / 2, cxEnd = (r.maxX() + 1) / 2, cyEnd = (r.maxY() + 1) / 2;
    for (int crow = cy; crow < cyEnd; ++crow) {
        uint8_t* cb = picture.data[1] + ptrdiff_t(crow) * picture.linesize[1];
        uint8_t* cr = picture.data[2] + ptrdiff_t(crow) * picture.linesize[2];
        // The layer's rows over this sample's pair of rows, where it reaches them.
        const uint32_t* rows[2] = {};
        for (int k = 0; k < 2; ++k) {
            const int py = 2 * crow + k;
            if (py >= r.y && py < r.maxY()) rows[k] = layer.row(py - y);
        }
        const int rowsInPicture = std::min(2 * crow + 2, picture.height) - 2 * crow;
        // Where the layer covers both pixels of both rows the four are read straight.
        const bool both = rows[0] && rows[1] && rowsInPicture == 2;
        const int fullFrom = both ? (r.x + 1) / 2 : cxEnd, fullTo = both ? std::max(r.maxX() / 2, fullFrom) : cxEnd;
        for (int c = cx; c < cxEnd; ++c) {
#ifdef REELCORE_AVX2
            if (c == fullFrom && fullTo - fullFrom >= 8 && hasAvx2()) {
                c = blendChromaAvx2(cb, cr, rows[0], rows[1], x, fullFrom, fullTo);
                if (c >= cxEnd) break;
            }
#endif
            int sa = 0, sr = 0, sg = 0, sb = 0;
            auto add = [&](uint32_t p) {
                sa += pixel::alpha(p);
                sr += pixel::red(p);
                sg += pixel::green(p);
                sb += pixel::blue(p);
            };
            if (c >= fullFrom && c < fullTo) {
                const int px = 2 * c - x;
                add(rows[0][px]);
                add(rows[0][px + 1]);
                add(rows[1][px]);
                add(rows[1][px + 1]);
            } else {
                for (const uint32_t* line : rows) {
                    if (!line) continue;
                    for (int px = std::max(2 * c, r.x); px < std::min(2 * c + 2, r.maxX()); ++px) add(line[px - x]);
                }
            }
            if ((sa | sr | sg | sb) == 0) continue;
            const float inverse = 1.f / float(rowsInPicture * (std::min(2 * c + 2, picture.width) - 2 * c));
            const float a = float(sa) * inverse / 255.f, red = float(sr) * inverse, green = float(sg) * inverse,
                        blue = float(sb) * inverse;
            cb[c] = clampByte(float(cb[c]) * (1 - a) + 128 * a + cbR * red + cbG * green + cbB * blue);
            cr[c] = clampByte(float(cr[c]) * (1 - a) + 128 * a + crR * red + crG * green + crB * blue);
        }
    }
}

namespace {

// Chroma weights over 8 pixels: [1 2 1] across the columns around the sample's own, on both of its
// rows; in 1/8 of the 16-bit fixed point.
constexpr int32_t fromBr = fixed(cbR / 8), fromBg = fixed(cbG / 8), fromBb = fixed(cbB / 8);
constexpr int32_t fromRr = fixed(crR / 8), fromRg = fixed(crG / 8), fromRb = fixed(crB / 8);

// Chroma samples `from` (at least 1: sample 0 has no left neighbour) onwards of one row pair (`a`
// over `b`, `w` pixels wide), written eight at a time while all of their pixels and both
// neighbours lie inside the row; returns the first sample not written.
using ChromaRun = int (*)(const uint32_t* a, const uint32_t* b, int w, uint8_t* cb, uint8_t* cr, int from);

#ifdef REELCORE_AVX2
// The filtered channel sums of eight chroma samples, from the pixels just left of (q), on (p) and
// just right of (n) their sixteen columns, in both rows; the pairs of vectors hold eight pixels each.
REELCORE_AVX2_HELPER __m256i filteredSums(const __m256i (&q)[4], const __m256i (&p)[4], const __m256i (&n)[4],
                                          int shift) {
    __m256i half[2];
    for (int k = 0; k < 2; ++k) {
        // Rows a and b are in [k] and [k + 2]; the column sums, then [1 2 1] across them.
        const __m256i left = _mm256_add_epi32(channelOf(q[k], shift), channelOf(q[k + 2], shift));
        const __m256i own = _mm256_add_epi32(channelOf(p[k], shift), channelOf(p[k + 2], shift));
        const __m256i right = _mm256_add_epi32(channelOf(n[k], shift), channelOf(n[k + 2], shift));
        const __m256i all = _mm256_add_epi32(_mm256_add_epi32(left, right), _mm256_add_epi32(own, own));
        // The even columns (the samples' own) into the lower half.
        half[k] = _mm256_permutevar8x32_epi32(all, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
    }
    return _mm256_permute2x128_si256(half[0], half[1], 0x20);
}

// kr sr + kg sg + kb sb, rounded from 16-bit fixed point around 128 and clamped, as eight bytes.
REELCORE_AVX2_HELPER __m128i weighted(__m256i sr, __m256i sg, __m256i sb, int32_t kr, int32_t kg, int32_t kb) {
    __m256i v = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_set1_epi32(kr), sr),
                                 _mm256_mullo_epi32(_mm256_set1_epi32(kg), sg));
    v = _mm256_add_epi32(v, _mm256_mullo_epi32(_mm256_set1_epi32(kb), sb));
    v = _mm256_srai_epi32(_mm256_add_epi32(v, _mm256_set1_epi32((128 << 16) + 32768)), 16);
    return packBytes(_mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), _mm256_set1_epi32(255)));
}

__attribute__((target("avx2"))) int fromImageChromaAvx2(const uint32_t* a, const uint32_t* b, int w, uint8_t* cb,
                                                        uint8_t* cr, int from) {
    int j = from;
    for (; 2 * j + 16 <= w - 1; j += 8) {
        const int c = 2 * j;
        __m256i q[4], p[4], n[4];
        for (int k = 0; k < 2; ++k)
            for (int row = 0; row < 2; ++row) {
                const uint32_t* line = (row ? b : a) + c + 8 * k;
                q[k + 2 * row] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line - 1));
                p[k + 2 * row] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line));
                n[k + 2 * row] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + 1));
            }
        const __m256i sr = filteredSums(q, p, n, 16), sg = filteredSums(q, p, n, 8), sb = filteredSums(q, p, n, 0);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + j), weighted(sr, sg, sb, fromBr, fromBg, fromBb));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cr + j), weighted(sr, sg, sb, fromRr, fromRg, fromRb));
    }
    return j;
}
#endif

// The body of fromImage (see the AVX2 note at convertToRgb below).
inline __attribute__((always_inline)) void convertFromImage(const RgbaImage& image, const YuvPlanes& into, int x,
                                                            int y, const RectI& r, ChromaRun run) {
    constexpr int32_t fr = fixed(yR), fg = fixed(yG), fb = fixed(yB);
    const int w = r.width;
    for (int row = r.y; row < r.maxY(); ++row) {
        const uint32_t* src = image.row(row - y) + (r.x - x);
        uint8_t* dst = into.data[0] + ptrdiff_t(row) * into.linesize[0] + r.x;
        for (int i = 0; i < w; ++i) {
            const uint32_t p = src[i];
            const int32_t v = fr * int32_t(pixel::red(p)) + fg * int32_t(pixel::green(p)) +
                              fb * int32_t(pixel::blue(p)) + (16 << 16) + 32768;
            dst[i] = uint8_t(v >> 16);
        }
    }
    const int cw = (w + 1) / 2;
    for (int crow = r.y / 2; crow < (r.maxY() + 1) / 2; ++crow) {
        // The sample's two rows, the second repeating the first at the picture's last odd row.
        const int top = 2 * crow - y, bottom = std::min(2 * crow + 1, r.maxY() - 1) - y;
        const uint32_t* a = image.row(top) + (r.x - x);
        const uint32_t* b = image.row(bottom) + (r.x - x);
        uint8_t* cb = into.data[1] + ptrdiff_t(crow) * into.linesize[1] + r.x / 2;
        uint8_t* cr = into.data[2] + ptrdiff_t(crow) * into.linesize[2] + r.x / 2;
        for (int j = 0; j < cw; ++j) {
            if (j == 1 && run) {
                j = run(a, b, w, cb, cr, j);
                if (j >= cw) break;
            }
            const int c = 2 * j, left = std::max(c - 1, 0), right = std::min(c + 1, w - 1);
            const auto sum = [&](auto channel) {
                return int32_t(channel(a[left]) + 2 * channel(a[c]) + channel(a[right]) + channel(b[left]) +
                               2 * channel(b[c]) + channel(b[right]));
            };
            const int32_t sr = sum(pixel::red), sg = sum(pixel::green), sb = sum(pixel::blue);
            cb[j] = uint8_t(std::clamp((fromBr * sr + fromBg * sg + fromBb * sb + (128 << 16) + 32768) >> 16, 0, 255));
            cr[j] = uint8_t(std::clamp((fromRr * sr + fromRg * sg + fromRb * sb + (128 << 16) + 32768) >> 16, 0, 255));
        }
    }
}

// Where each channel goes in a 32-bit pixel, and its alpha.
struct Packing {
    int r, g, b;
    uint32_t alpha;
};

// Straight RGBA bytes in memory order, and RgbaImage's BGRA words.
constexpr bool little = std::endian::native == std::endian::little;
constexpr Packing rgbaBytes = little ? Packing{0, 8, 16, 0xFF000000u} : Packing{24, 16, 8, 0xFFu};
constexpr Packing bgraWords{16, 8, 0, 0xFF000000u};

// The body of the conversions to RGB, inlined into a baseline and an AVX2 version: AVX2 has the
// 32-bit multiplies, minimum and maximum that the vectorised loops need.
// `scratch` holds 8 × the chroma width + 2 values.
// Rows `from` to `to` (exclusive) of the picture go to their places in `rgba`.
inline __attribute__((always_inline)) void convertToRgb(const YuvPlanes& picture, uint8_t* rgba, ptrdiff_t stride,
                                                        Packing packing, int32_t* scratch, int from, int to) {
    const int w = picture.width, cw = (w + 1) / 2, ch = (picture.height + 1) / 2;
    // Chroma comes at eight times its value: a quarter and three quarters of the two nearest rows
    // (a chroma row lies halfway between its two luma rows), then the column's own sample for an
    // even pixel and the mean of its two neighbours for an odd one.
    constexpr float ck = 255.f / 224.f / 8;
    constexpr int32_t yMul = fixed(255.f / 219.f);
    constexpr int32_t rCr = fixed(2 * (1 - kr) * ck), bCb = fixed(2 * (1 - kb) * ck);
    constexpr int32_t gCb = fixed(2 * kb * (1 - kb) / kg * ck), gCr = fixed(2 * kr * (1 - kr) / kg * ck);
    constexpr int32_t half = 1 << 15;
    const int rShift = packing.r, gShift = packing.g, bShift = packing.b;
    const uint32_t opaque = packing.alpha;
    const auto byte = [](int32_t v) { return uint32_t(std::clamp(v >> 16, 0, 255)); };
    // One row's vertically interpolated chroma, and each pixel's chroma terms (rounding included).
    int32_t* const cb = scratch;
    int32_t* const cr = cb + cw + 1;
    int32_t* const rTerm = cr + cw + 1;
    int32_t* const gTerm = rTerm + 2 * cw;
    int32_t* const bTerm = gTerm + 2 * cw;
    for (int y = from; y < to; ++y) {
        const int k = y / 2, other = y % 2 ? std::min(k + 1, ch - 1) : std::max(k - 1, 0);
        const uint8_t* cbNear = picture.data[1] + ptrdiff_t(k) * picture.linesize[1];
        const uint8_t* cbFar = picture.data[1] + ptrdiff_t(other) * picture.linesize[1];
        const uint8_t* crNear = picture.data[2] + ptrdiff_t(k) * picture.linesize[2];
        const uint8_t* crFar = picture.data[2] + ptrdiff_t(other) * picture.linesize[2];
        for (int j = 0; j < cw; ++j) {
            cb[j] = 3 * cbNear[j] + cbFar[j];
            cr[j] = 3 * crNear[j] + crFar[j];
        }
        cb[cw] = cb[cw - 1];
        cr[cw] = cr[cw - 1];
        for (int j = 0; j < cw; ++j) {
            const int32_t b0 = 2 * cb[j] - 1024, b1 = cb[j] + cb[j + 1] - 1024;
            const int32_t r0 = 2 * cr[j] - 1024, r1 = cr[j] + cr[j + 1] - 1024;
            rTerm[2 * j] = rCr * r0 + half;
            rTerm[2 * j + 1] = rCr * r1 + half;
            gTerm[2 * j] = half - gCb * b0 - gCr * r0;
            gTerm[2 * j + 1] = half - gCb * b1 - gCr * r1;
            bTerm[2 * j] = bCb * b0 + half;
            bTerm[2 * j + 1] = bCb * b1 + half;
        }
        const uint8_t* luma = picture.data[0] + ptrdiff_t(y) * picture.linesize[0];
        // Whole pixels written as words into the byte rows.
        using Word = uint32_t __attribute__((may_alias));
        Word* out = reinterpret_cast<Word*>(rgba + ptrdiff_t(y) * stride);
        for (int x = 0; x < w; ++x) {
            const int32_t l = (int32_t(luma[x]) - 16) * yMul;
            out[x] = byte(l + rTerm[x]) << rShift | byte(l + gTerm[x]) << gShift | byte(l + bTerm[x]) << bShift | opaque;
        }
    }
}

#ifdef REELCORE_AVX2
__attribute__((target("avx2"))) void convertToRgbAvx2(const YuvPlanes& picture, uint8_t* rgba, ptrdiff_t stride,
                                                      Packing packing, int32_t* scratch, int from, int to) {
    convertToRgb(picture, rgba, stride, packing, scratch, from, to);
}
#endif

#ifdef REELCORE_AVX2
__attribute__((target("avx2"))) void convertFromImageAvx2(const RgbaImage& image, const YuvPlanes& into, int x, int y,
                                                          const RectI& r) {
    convertFromImage(image, into, x, y, r, fromImageChromaAvx2);
}
#endif

void convertToRgbOnThisCpu(const YuvPlanes& picture, uint8_t* out, ptrdiff_t stride, Packing packing, int from,
                           int to) {
    // Kept per thread: the export converts a bar or a band every frame.
    thread_local std::vector<int32_t> scratch;
    const size_t cw = size_t(picture.width + 1) / 2;
    scratch.resize(8 * cw + 2);
#ifdef REELCORE_AVX2
    if (hasAvx2()) return convertToRgbAvx2(picture, out, stride, packing, scratch.data(), from, to);
#endif
    convertToRgb(picture, out, stride, packing, scratch.data(), from, to);
}

// Every row is converted on its own, so bands of rows can go to separate threads.
void convertInBands(const YuvPlanes& picture, uint8_t* out, ptrdiff_t stride, const Packing& packing, int threads) {
    const int bands = std::clamp(threads, 1, std::max(1, picture.height / 64));
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(bands - 1));
    const auto band = [&](int i) { return int(int64_t(picture.height) * i / bands); };
    int started = 1;
    try {
        for (; started < bands; ++started)
            helpers.emplace_back(
                [&, i = started] { convertToRgbOnThisCpu(picture, out, stride, packing, band(i), band(i + 1)); });
    } catch (const std::system_error&) {
        // No thread to be had: this one converts the bands left over.
    }
    convertToRgbOnThisCpu(picture, out, stride, packing, 0, band(1));
    if (started < bands) convertToRgbOnThisCpu(picture, out, stride, packing, band(started), picture.height);
    for (std::thread& t : helpers) t.join();
}

}  // namespace

void toRgba(const YuvPlanes& picture, uint8_t* rgba, ptrdiff_t stride, int threads) {
    if (!picture.usable() || !rgba) return;
    convertInBands(picture, rgba, stride, rgbaBytes, threads);
}

void fromImage(const RgbaImage& image, const YuvPlanes& into, int x, int y) {
    const RectI r = RectI{x, y, image.width(), image.height()}.intersected(RectI{0, 0, into.width, into.height});
    if (r.empty() || !into.usable()) return;
#ifdef REELCORE_AVX2
    if (hasAvx2()) return convertFromImageAvx2(image, into, x, y, r);
#endif
    convertFromImage(image, into, x, y, r, nullptr);
}

void toBgra(const YuvPlanes& picture, uint8_t* bgra, ptrdiff_t stride, int threads) {
    if (!picture.usable() || !bgra) return;
    convertInBands(picture, bgra, stride, bgraWords, threads);
}

void toImage(const YuvPlanes& picture, RgbaImage& into) {
    if (!picture.usable()) return;
    into.reset(picture.width, picture.height);
    toBgra(picture, into.data(), into.stride());
}

}  // namespace reelcore::platform
