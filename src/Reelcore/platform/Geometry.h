#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Sizes, points and rectangles in pixels, top-left origin, y downwards, and how a stored picture
// is turned to be shown.
//
// Everything else under platform/ is named in reelcore::platform, an area of free functions in a
// namespace of its own below it (platform::files, platform::text, …). These plain values and Uuid
// are named in reelcore itself: the records of every layer are made of them.
namespace reelcore {

enum class Orientation { portrait, landscape };

// A width and a height in whole pixels.
struct PixelSize {
    int64_t width = 0;
    int64_t height = 0;

    constexpr PixelSize() = default;
    constexpr PixelSize(int64_t w, int64_t h) : width(w), height(h) {}

    // A square counts as landscape.
    Orientation orientation() const { return width >= height ? Orientation::landscape : Orientation::portrait; }
    bool isPortrait() const { return width < height; }
    double aspect() const { return height == 0 ? 0.0 : double(width) / double(height); }
    PixelSize rotated() const { return {height, width}; }
    // "886×1920"
    std::string description() const;

    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

struct PointD {
    double x = 0;
    double y = 0;
    friend bool operator==(const PointD&, const PointD&) = default;
};

// A size of doubles.
struct SizeD {
    double width = 0;
    double height = 0;
    friend bool operator==(const SizeD&, const SizeD&) = default;
};

// A rectangle of doubles.
struct RectD {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    // Half-open: the left and top edges are inside, the right and bottom edges outside.
    bool contains(PointD p) const { return p.x >= x && p.x < maxX() && p.y >= y && p.y < maxY(); }
    friend bool operator==(const RectD&, const RectD&) = default;
};

// A rectangle of whole pixels.
struct RectI {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int maxX() const { return x + width; }
    int maxY() const { return y + height; }
    bool empty() const { return width <= 0 || height <= 0; }
    // The common part; empty (zero size) when they do not overlap.
    RectI intersected(const RectI& o) const;

    friend bool operator==(const RectI&, const RectI&) = default;
};

inline RectI RectI::intersected(const RectI& o) const {
    int x0 = x > o.x ? x : o.x, y0 = y > o.y ? y : o.y;
    int x1 = maxX() < o.maxX() ? maxX() : o.maxX(), y1 = maxY() < o.maxY() ? maxY() : o.maxY();
    if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

// The orientation that shows a stored picture upright, numbered as in image metadata (EXIF).
enum class ImageOrientation {
    up = 1,
    upMirrored = 2,
    down = 3,
    downMirrored = 4,
    leftMirrored = 5,
    right = 6,
    rightMirrored = 7,
    left = 8,
};

// Whether a picture stored this way lies on its side: shown upright, its width and height swap.
constexpr bool liesOnItsSide(ImageOrientation orientation) { return int(orientation) >= 5; }

// A track's transform: x′ = a·x + c·y + tx, y′ = b·x + d·y + ty.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static constexpr AffineTransform identity() { return {}; }

    friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

// The orientation of a track's transform: its coefficients rounded to whole numbers, the
// translation ignored; anything but the five known rotations and flips is up.
ImageOrientation imageOrientation(const AffineTransform& transform);

// The size of the stored picture `natural` shown through `transform`: the transformed
// rectangle's width and height, rounded half away from zero. A side that is not a number or
// does not fit 64 bits (a hostile transform) is 0.
PixelSize displaySize(PixelSize natural, const AffineTransform& transform);

}  // namespace reelcore

template <>
struct std::hash<reelcore::PixelSize> {
    size_t operator()(const reelcore::PixelSize& s) const noexcept {
        return std::hash<int64_t>()(s.width) * 31 ^ std::hash<int64_t>()(s.height);
    }
};
