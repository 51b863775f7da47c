#pragma once

// Points and rectangles in pixels, top-left origin, y downwards.
namespace reelcore {

struct PointD {
    double x = 0;
    double y = 0;
    friend bool operator==(const PointD&, const PointD&) = default;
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

}  // namespace reelcore
