/*
 * Draws vector shapes straight into an image's pixels through a Cairo context, and encodes images
 * as PNG. Path calls add to the context's current path until a fill, stroke or clip uses it, with
 * the color, line settings and transform in force at that time. The PNG functions wrap the pixels
 * in the same kind of surface, encode into memory and only then write a file.
 */
#include "Reelcore/platform/Drawing.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

#include "Reelcore/platform/Files.h"

namespace reelcore::platform {

namespace {

// A Cairo surface over the image's own pixels (premultiplied BGRA is Cairo's ARGB32).
cairo_surface_t* surfaceOf(const RgbaImage& image) {
    // The surface borrows the pixels without copying them, so the image must outlive it; the
    // caller destroys the surface. The const is cast away because Cairo takes a mutable pointer.
    return cairo_image_surface_create_for_data(const_cast<uint8_t*>(image.data()), CAIRO_FORMAT_ARGB32, image.width(),
                                               image.height(), int(image.stride()));
}

}  // namespace

Painter::Painter(RgbaImage& target) {
    cairo_surface_t* surface = surfaceOf(target);
    cr_ = cairo_create(surface);
    cairo_surface_destroy(surface);  // the context holds its own reference
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_GRAY);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}

Painter::~Painter() {
    // Completes any pending drawing, so the image holds the final pixels once the painter is gone.
    cairo_surface_flush(cairo_get_target(cr_));
    cairo_destroy(cr_);
}

bool Painter::ok() const { return cairo_status(cr_) == CAIRO_STATUS_SUCCESS; }

void Painter::save() { cairo_save(cr_); }
void Painter::restore() { cairo_restore(cr_); }
void Painter::translate(double x, double y) { cairo_translate(cr_, x, y); }

void Painter::setColor(const Color& c) { cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a); }
void Painter::setLineWidth(double width) { cairo_set_line_width(cr_, width); }

void Painter::setLineCap(LineCap cap) {
    bool round = cap == LineCap::round;
    cairo_set_line_cap(cr_, round ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, round ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
}

void Painter::moveTo(double x, double y) { cairo_move_to(cr_, x, y); }
void Painter::lineTo(double x, double y) { cairo_line_to(cr_, x, y); }
void Painter::arc(double cx, double cy, double radius, double a0, double a1) { cairo_arc(cr_, cx, cy, radius, a0, a1); }
void Painter::closePath() { cairo_close_path(cr_); }
void Painter::rect(const RectD& r) { cairo_rectangle(cr_, r.x, r.y, r.width, r.height); }

void Painter::roundedRect(const RectD& r, double radius) {
    // A 100 by 20 rectangle with radius 30 gets 10. The inner max keeps the upper bound from
    // falling below zero for a negative size, which std::clamp does not allow.
    double rad = std::clamp(radius, 0.0, std::max(0.0, std::min(r.width, r.height) / 2));
    if (rad <= 0) {
        rect(r);
        return;
    }
    const double x0 = r.x, y0 = r.y, x1 = r.maxX(), y1 = r.maxY();
    // Without a new sub-path, the first arc would be joined by a line to the current point. The
    // four arcs then run clockwise from the top right, and Cairo adds the straight sides between
    // them.
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, x1 - rad, y0 + rad, rad, -M_PI / 2, 0);
    cairo_arc(cr_, x1 - rad, y1 - rad, rad, 0, M_PI / 2);
    cairo_arc(cr_, x0 + rad, y1 - rad, rad, M_PI / 2, M_PI);
    cairo_arc(cr_, x0 + rad, y0 + rad, rad, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr_);
}

void Painter::ellipse(const RectD& r) {
    // Written as negations so that NaN is refused too. A zero scale would put the context into a
    // lasting error state.
    if (!(r.width > 0) || !(r.height > 0)) return;
    cairo_save(cr_);
    cairo_translate(cr_, r.x + r.width / 2, r.y + r.height / 2);
    cairo_scale(cr_, r.width / 2, r.height / 2);
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr_);
    // Restoring brings back the transform but keeps the path, so a later stroke has an even width
    // instead of one stretched with the ellipse.
    cairo_restore(cr_);
}

void Painter::fill() { cairo_fill(cr_); }
void Painter::fillPreserve() { cairo_fill_preserve(cr_); }
void Painter::stroke() { cairo_stroke(cr_); }
void Painter::clip() { cairo_clip(cr_); }

std::string pngBytes(const RgbaImage& image) {
    if (image.empty()) return {};
    std::string bytes;
    cairo_surface_t* surface = surfaceOf(image);
    const auto append = [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    };
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
                    cairo_surface_write_to_png_stream(surface, append, &bytes) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok ? bytes : std::string();
}

bool writePng(const RgbaImage& image, const std::string& path) {
    const std::string bytes = pngBytes(image);
    // Encoding comes first, so a failure here leaves a file already at the path untouched.
    if (bytes.empty()) return false;
    try {
        files::writeAtomically(path, bytes);
    } catch (const files::WriteError&) {
        return false;
    }
    return true;
}

}  // namespace reelcore::platform
