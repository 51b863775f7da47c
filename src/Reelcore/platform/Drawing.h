#pragma once

#include <string>

#include "Reelcore/platform/Image.h"

struct _cairo;

namespace reelcore::platform {

enum class LineCap { butt, round };

// A thin vector painter over an RgbaImage (Cairo underneath): paths in pixel coordinates, top-left
// origin, y down, anti-aliased, source-over. The image must outlive the painter.
class Painter {
public:
    explicit Painter(RgbaImage& target);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    // False when Cairo cannot draw into the image (a side beyond 32,767 pixels); drawing is then
    // a no-op.
    bool ok() const;

    void save();
    void restore();
    void translate(double x, double y);

    void setColor(const Color& color);
    void setLineWidth(double width);
    void setLineCap(LineCap cap);  // joins follow: round with round caps, miter otherwise

    void moveTo(double x, double y);
    void lineTo(double x, double y);
    // Arc about (cx, cy) from angle a0 to a1 (radians, clockwise on screen as angles grow).
    void arc(double cx, double cy, double radius, double a0, double a1);
    void closePath();
    void rect(const RectD& r);
    // Radius clamped to half the shorter side.
    void roundedRect(const RectD& r, double radius);
    void ellipse(const RectD& r);

    // Fill (non-zero winding) or stroke the current path and start a new one; the *Preserve forms
    // keep the path.
    void fill();
    void fillPreserve();
    void stroke();
    // Restricts drawing to the current path (within any clip set before) and starts a new path;
    // `restore` lifts it again.
    void clip();

    _cairo* native() const { return cr_; }

private:
    _cairo* cr_ = nullptr;
};

// Writes the image as an 8-bit RGBA PNG. Returns false when the file cannot be written.
// The image as a PNG file's bytes; empty when it cannot be encoded.
std::string pngBytes(const RgbaImage& image);
bool writePng(const RgbaImage& image, const std::string& path);

}  // namespace reelcore::platform
