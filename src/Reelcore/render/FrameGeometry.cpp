/*
 * Works out once, at construction, the scale and place of the recording's picture in the output
 * frame, then maps points between picture fractions and output pixels through that one rectangle.
 */
#include "Reelcore/render/FrameGeometry.h"

#include <algorithm>
#include <cmath>

namespace reelcore {

FrameGeometry::FrameGeometry(PixelSize source, PixelSize output, FitMode fit, OutputLayout outputLayout)
    : sourceSize(source), outputSize(output), layout(std::move(outputLayout)) {
    // At least 1, so an empty source can't divide by zero below.
    const double sw = double(std::max<int64_t>(source.width, 1));
    const double sh = double(std::max<int64_t>(source.height, 1));
    const double ow = double(output.width), oh = double(output.height);
    // std::round rounds half away from zero.
    if (const LayoutMeasures& m = layout.measures(); m.card) {
        scale = std::min(m.cardWidth * ow / sw, m.cardHeight * oh / sh);
        const double vw = sw * scale, vh = sh * scale;
        // Only the corner is rounded; the size stays fractional, so right and bottom edges may
        // fall between pixels.
        videoRect = {std::round((ow - vw) / 2), std::round(m.cardCentreY * oh - vh / 2), vw, vh};
        cornerRadius = std::round(m.cardCorner * std::min(vw, vh));
    } else {
        const double rw = ow / sw, rh = oh / sh;
        // For 1000×2000 into 1080×1920 the ratios are 1.08 and 0.96: fit gives 960×1920, fill
        // 1080×2160 with 120 rows cut off at top and bottom.
        scale = fit == FitMode::fit ? std::min(rw, rh) : std::max(rw, rh);
        const double vw = sw * scale, vh = sh * scale;
        // The rounded half of the spare height lies below the picture; the top margin takes the rest.
        videoRect = {std::round((ow - vw) / 2), oh - vh - std::round((oh - vh) / 2), vw, vh};
        cornerRadius = 0;
    }
}

PointD FrameGeometry::outputPoint(double x, double y) const {
    return {videoRect.minX() + x * videoRect.width, videoRect.minY() + y * videoRect.height};
}

std::optional<PointD> FrameGeometry::sourcePoint(PointD p) const {
    const RectD frame{0, 0, double(outputSize.width), double(outputSize.height)};
    // Both tests matter: fit leaves frame outside the picture, fill leaves picture outside the
    // frame.
    if (!frame.contains(p) || !videoRect.contains(p)) return std::nullopt;
    return PointD{(p.x - videoRect.minX()) / videoRect.width, (p.y - videoRect.minY()) / videoRect.height};
}

}  // namespace reelcore
