#include "Reelcore/platform/Geometry.h"

#include <cmath>

#include <fmt/format.h>

namespace reelcore {

std::string PixelSize::description() const { return fmt::format("{}\u00D7{}", width, height); }

ImageOrientation imageOrientation(const AffineTransform& t) {
    // std::round rounds half away from zero.
    const double a = std::round(t.a), b = std::round(t.b), c = std::round(t.c), d = std::round(t.d);
    struct Row {
        double a, b, c, d;
        ImageOrientation orientation;
    };
    static constexpr Row table[] = {
        {0, 1, -1, 0, ImageOrientation::right},
        {0, -1, 1, 0, ImageOrientation::left},
        {-1, 0, 0, -1, ImageOrientation::down},
        {-1, 0, 0, 1, ImageOrientation::upMirrored},
        {1, 0, 0, -1, ImageOrientation::downMirrored},
    };
    for (const auto& row : table)
        if (row.a == a && row.b == b && row.c == c && row.d == d) return row.orientation;
    return ImageOrientation::up;
}

namespace {
// Rounded half away from zero; 0 for a length that is not a number or does not fit 64 bits.
int64_t roundedLength(double v) {
    const double r = std::round(v);
    return r >= 0 && r < 0x1p63 ? int64_t(r) : 0;
}
}  // namespace

PixelSize displaySize(PixelSize natural, const AffineTransform& t) {
    const double w = double(natural.width), h = double(natural.height);
    // The bounding box of the transformed rectangle; the translation does not change its size.
    const double width = std::fabs(t.a * w) + std::fabs(t.c * h);
    const double height = std::fabs(t.b * w) + std::fabs(t.d * h);
    return PixelSize(roundedLength(width), roundedLength(height));
}

}  // namespace reelcore
