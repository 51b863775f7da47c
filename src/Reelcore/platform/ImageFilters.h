#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Reelcore/platform/Geometry.h"
#include "Reelcore/platform/Image.h"

// The blur and the colour operations on images: what the social backdrop, the caption cards' and
// the tap markers' shadows and the status-bar cleaner are made with.
namespace reelcore::platform {

enum class BlurEdge {
    transparent,  // outside the image is transparent: content fades out at the borders
    clamp,        // the edge pixels extend without end
};

// Separable Gaussian blur of standard deviation `sigma` (pixels), in place. Large sigmas blur a
// copy shrunk by a whole factor and enlarge it again. Keeps its scratch buffers between calls.
class GaussianBlur {
public:
    void apply(RgbaImage& image, double sigma, BlurEdge edge);

    // The part of a width × height image that, blurred on its own, holds within `wanted` exactly
    // the pixels the whole image blurred holds there (either edge): `wanted` grown by how far the
    // blur reaches, its corner put on the grid the blur works in, clipped to the image. So a blur
    // of what shows costs what shows, however large the image it belongs to.
    static RectI partFor(const RectI& wanted, int width, int height, double sigma);

private:
    void blurDirect(RgbaImage& image, double sigma, BlurEdge edge);
    std::vector<float> scratch_;  // the horizontal pass, four lanes per pixel
    RgbaImage small_;
    std::vector<float> weights_;
    std::vector<float> accumulator_;  // four lanes per pixel
    std::vector<uint32_t> sums_;
    std::vector<float> line_;
};

// A 4×4 colour matrix with a bias, applied to straight (unpremultiplied) components:
// out.r = rows[0]·(r, g, b, a) + bias[0], and so on for g, b, a.
struct ColorMatrix {
    std::array<std::array<float, 4>, 4> rows{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    std::array<float, 4> bias{};

    // Mixes every colour with its luminance: 1 leaves it, 0 gives grey, above 1 strengthens it.
    static ColorMatrix saturation(float amount);
    // This matrix followed by `next`.
    ColorMatrix then(const ColorMatrix& next) const;
};

// A drop shadow: the shape moved by `offset`, in `color` (times the opacity of the shape's own
// fill), blurred with standard deviation `sigma`.
struct Shadow {
    PointD offset;
    double sigma = 0;
    Color color;
};

// Fills an anti-aliased rounded rectangle (radius clamped to half the shorter side) over its drop shadow.
void fillRoundedRect(RgbaImage& image, const RectD& rect, double radius, const Color& color, const Shadow& shadow);

enum class ColorSpace { srgb, linear };

// Applies the matrix to every pixel; with `linear` the colour components are converted to linear
// light before and back to sRGB after. Results are clamped to 0…1. Float work per pixel: where the
// look allows, apply it to a reduced copy (the blurred backdrop) rather than to a whole frame, and
// join successive matrices with `then` into one pass.
void applyColorMatrix(RgbaImage& image, const ColorMatrix& matrix, ColorSpace space);

// Mean of `rect` (clipped to the image) in linear light, premultiplied; transparent when empty.
LinearColor areaAverage(const RgbaImage& image, const RectI& rect);
// BT.709 luma weights of linear light.
inline float luma(const LinearColor& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

// Every colour component becomes 1 where it is above `threshold` and 0 elsewhere (straight
// components in the given space); alpha stays.
void threshold(RgbaImage& image, float threshold, ColorSpace space);
// Colour components become 1 − component (straight); alpha stays.
void invert(RgbaImage& image);

}  // namespace reelcore::platform
