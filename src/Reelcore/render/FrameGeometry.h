#pragma once

#include <optional>

#include "Reelcore/model/ExportOptions.h"
#include "Reelcore/model/PreviewSpec.h"

namespace reelcore {

struct PointD {
    double x = 0;
    double y = 0;
    friend bool operator==(const PointD&, const PointD&) = default;
};

// A rectangle of doubles, top-left origin, y downwards.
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

// Where the recording's picture lies in the output frame of one export (top-left origin).
struct FrameGeometry {
    PixelSize sourceSize;
    PixelSize outputSize;
    OutputLayout layout;
    double scale = 1;
    RectD videoRect;
    double cornerRadius = 0;

    FrameGeometry(PixelSize sourceSize, PixelSize outputSize, FitMode fit, OutputLayout layout);

    // A picture point given as fractions to the output frame; no clamping.
    PointD outputPoint(double x, double y) const;
    // An output point to picture fractions; nothing outside the frame or the picture.
    std::optional<PointD> sourcePoint(PointD p) const;

    friend bool operator==(const FrameGeometry&, const FrameGeometry&) = default;
};

}  // namespace reelcore
