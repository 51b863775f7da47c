#include "Reelcore/platform/ImageFilters.h"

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

// How a blur of `sigma` is made: directly (factor 1), or on a copy shrunk by a whole factor,
// blurred by what remains of sigma at that scale and enlarged again.
struct BlurSteps {
    int factor = 1;
    double sigma = 0;  // of the direct blur, in the pixels it runs on
};

BlurSteps blurSteps(double sigma) {
    const int factor = int(sigma / 2.5);
    if (factor < 2) return {1, sigma};
    // The box reduction and the bilinear enlargement each blur a little (variance about f²/12 and
    // f²/6); the blur on the small copy makes up the rest.
    return {factor, std::sqrt(std::max(sigma * sigma - factor * factor / 4.0, 0.25)) / factor};
}

// How many pixels either side the direct blur sums.
int directRadius(double sigma) { return std::max(1, int(std::ceil(3 * sigma))); }

}  // namespace

void GaussianBlur::apply(RgbaImage& image, double sigma, BlurEdge edge) {
    if (image.empty() || !std::isfinite(sigma) || sigma < 0.2) return;
    const BlurSteps steps = blurSteps(sigma);
    if (steps.factor == 1) {
        blurDirect(image, sigma, edge);
        return;
    }
    // With a transparent surround the small copy gets a transparent margin for the blur to spread
    // into, which the enlargement then reads at the picture's borders.
    int margin = edge == BlurEdge::transparent ? int(std::ceil(3 * steps.sigma)) + 1 : 0;
    shrink(image, steps.factor, margin, edge, small_, sums_);
    blurDirect(small_, steps.sigma, edge);
    enlarge(small_, steps.factor, margin, image);
}

RectI GaussianBlur::partFor(const RectI& wanted, int width, int height, double sigma) {
    const RectI inside = wanted.intersected({0, 0, std::max(width, 0), std::max(height, 0)});
    if (inside.empty() || !std::isfinite(sigma) || sigma < 0.2) return inside;
    const BlurSteps steps = blurSteps(sigma);
    // Shrunk, a pixel's value comes from the two small pixels around it, each blurred from its
    // neighbours within the radius, each the mean of a block of factor × factor pixels: blocks
    // the part holds whole, as long as its corner lies on the blocks' grid. Two blocks more cover
    // the half block either way and a block the part's far edge may cut.
    const int f = steps.factor;
    const int reach = f == 1 ? directRadius(sigma) : (directRadius(steps.sigma) + 2) * f;
    auto span = [&](int from, int to, int size) {
        const int first = std::max(from - reach, 0) / f * f;
        const int end = int(std::min<int64_t>(int64_t(to) + reach, size));
        return std::pair{first, end - first};
    };
    const auto [x, w] = span(inside.x, inside.maxX(), width);
    const auto [y, h] = span(inside.y, inside.maxY(), height);
    return {x, y, w, h};
}

void GaussianBlur::blurDirect(RgbaImage& image, double sigma, BlurEdge edge) {
    const int w = image.width(), h = image.height();
    const int radius = directRadius(sigma);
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

}  // namespace reelcore::platform
