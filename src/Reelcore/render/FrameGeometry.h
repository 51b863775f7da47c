#pragma once

#include <optional>

#include "Reelcore/model/ExportOptions.h"
#include "Reelcore/model/PreviewSpec.h"
#include "Reelcore/platform/Geometry.h"

namespace reelcore {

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
