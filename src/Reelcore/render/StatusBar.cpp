#include "Reelcore/render/StatusBar.h"

#include <algorithm>
#include <cmath>

#include "Reelcore/platform/ImageFilters.h"
#include "Reelcore/platform/Drawing.h"
#include "Reelcore/platform/Text.h"

namespace reelcore {

const StatusBarCleaner::Layout StatusBarCleaner::islandLayout{
    .referenceWidth = 440,
    .barHeight = 46,
    .clockAreaWidth = 122,
    .symbolsStart = 294,
    .glyphCenterY = 32.2,
    .clockCenterX = 90.5,
    .clockSize = 20,
    .signalCenterX = 313,
    .signalWidth = 21,
    .signalHeight = 14,
    .wifiCenterX = 342.5,
    .wifiSize = 14,
    .batteryCenterX = 377.8,
    .batteryWidth = 30,
    .batteryHeight = 14.5,
    .screenCornerRadius = 62,
};

const StatusBarCleaner::Layout StatusBarCleaner::otherLayout{
    .referenceWidth = 390,
    .barHeight = 40,
    .clockAreaWidth = 106,
    .symbolsStart = 279,
    .glyphCenterY = 25.3,
    .clockCenterX = 65.8,
    .clockSize = 17,
    .signalCenterX = 294.8,
    .signalWidth = 18,
    .signalHeight = 12,
    .wifiCenterX = 319.8,
    .wifiSize = 12.5,
    .batteryCenterX = 349.5,
    .batteryWidth = 26.5,
    .batteryHeight = 12.5,
    .screenCornerRadius = 50,
};

namespace {

constexpr platform::Color ink{0, 0, 0, 1};
constexpr platform::Color faintInk{0, 0, 0, 0.4};

// Half away from zero, as whole pixels.
int whole(double v) { return int(std::lround(v)); }

}  // namespace

bool StatusBarCleaner::isIsland(int64_t width) {
    return std::find(islandWidths.begin(), islandWidths.end(), width) != islandWidths.end();
}

double StatusBarCleaner::pointScale(int64_t width) {
    if (width == 828) return 2;
    if (width == 1080) return 2.88;
    return 3;
}

std::optional<StatusBarCleaner> StatusBarCleaner::make(PixelSize sourceSize) {
    const int64_t w = sourceSize.width, h = sourceSize.height;
    // Portrait phones only: taller than twice the width (exactly twice does not count).
    if (w < 640 || w > 1600 || h <= 2 * w) return std::nullopt;
    const Layout& l = isIsland(w) ? islandLayout : otherLayout;
    const double k = double(w) / l.referenceWidth, p = pointScale(w);
    const int width = int(w), t = whole(p * l.barHeight);
    const int zw = whole(k * l.clockAreaWidth), rx = whole(k * l.symbolsStart);

    StatusBarCleaner c;
    c.size = sourceSize;
    c.strip = {0, 0, width, t};
    c.leftZone = {0, 0, zw, t};
    c.rightZone = {rx, 0, width - rx, t};
    c.leftSample = {zw + 1, 0, 1, t};
    c.rightSample = {rx - 2, 0, 1, t};

    platform::RgbaImage glyphs(width, t);
    {
        platform::Painter painter(glyphs);
        if (!painter.ok()) return std::nullopt;
        const double cy = p * l.glyphCenterY;
        drawTime(painter, k * l.clockCenterX, cy, p * l.clockSize);
        drawSignal(painter, {k * l.signalCenterX, cy}, p * l.signalWidth, p * l.signalHeight);
        drawWifi(painter, {k * l.wifiCenterX, cy}, p * l.wifiSize);
        drawBattery(painter, {k * l.batteryCenterX, cy}, p * l.batteryWidth, p * l.batteryHeight);
    }
    c.mask = platform::AlphaMask::fromAlpha(glyphs);
    // Only the bar's rows of the screen's outline are ever needed.
    c.screen = platform::AlphaMask::roundedRect(width, t, RectD{0, 0, double(w), double(h)}, p * l.screenCornerRadius);
    return c;
}

platform::Color StatusBarCleaner::glyphColor(const platform::RgbaImage& frame) const {
    platform::LinearColor average = areaAverage(frame, leftSample);
    // BT.709 luma of the straight colour, thresholded in linear light.
    float y = average.a > 0 ? luma(average) / average.a : 0.f;
    return y > 0.45f ? platform::Color{0, 0, 0, 1} : platform::Color{1, 1, 1, 1};
}

void StatusBarCleaner::apply(platform::RgbaImage& frame) const {
    if (frame.width() != size.width || frame.height() != size.height) return;
    applyToBar(frame);
}

void StatusBarCleaner::applyToBar(platform::RgbaImage& frame) const {
    if (frame.width() != size.width || frame.height() < strip.maxY()) return;
    // Decided before the wipe, though the sample column itself is never wiped.
    const platform::Color color = glyphColor(frame);
    // The two areas do not overlap and neither holds the other's sample column, so the order of
    // the wipes does not matter. The screen's mask keeps the pixels outside its rounded corners.
    spreadColumn(frame, leftSample.x, leftZone, &screen);
    spreadColumn(frame, rightSample.x, rightZone, &screen);
    fillMasked(frame, mask, strip.x, strip.y, color);
}

void StatusBarCleaner::drawTime(platform::Painter& painter, double centerX, double centerY, double size) {
    // The interface face, regular with a heavier stroke: the semibold weight.
    platform::TextStyle style;
    style.size = size;
    style.weight = platform::FontWeight::semibold;
    const platform::TextLayout text("9:41", style);
    const double capHeight = fontMetrics(style).capHeight;
    // Baseline at centerY + capHeight / 2, so the capitals are centred on centerY.
    const double baseline = centerY + capHeight / 2;
    painter.setColor(ink);
    text.draw(painter, centerX - text.width() / 2, baseline - text.baseline());
}

void StatusBarCleaner::drawSignal(platform::Painter& painter, PointD center, double width, double height) {
    const double gap = 0.1 * width, bar = (width - 3 * gap) / 4;
    const double x0 = center.x - width / 2, bottom = center.y + height / 2;
    constexpr double heights[4] = {0.4, 0.6, 0.8, 1.0};
    painter.setColor(ink);
    for (int i = 0; i < 4; ++i) {
        double bh = heights[i] * height;
        painter.roundedRect(RectD{x0 + i * (bar + gap), bottom - bh, bar, bh}, 0.32 * bar);
    }
    painter.fill();
}

void StatusBarCleaner::drawWifi(platform::Painter& painter, PointD center, double size) {
    // Angles in the drawing space, where −90° points up: the fan spans −135° to −45°.
    const double ax = center.x, ay = center.y + size / 2;
    const double from = -0.75 * M_PI, to = -0.25 * M_PI;
    painter.setColor(ink);
    painter.setLineCap(platform::LineCap::round);

    painter.moveTo(ax, ay);
    painter.arc(ax, ay, 0.34 * size, from, to);
    painter.closePath();
    painter.fillPreserve();
    painter.setLineWidth(0.08 * size);
    painter.stroke();

    // The arcs are shortened by their half line width at both ends, so the round caps end on the
    // fan's edges.
    const double g = 0.19 * size, e = g / 2;
    painter.setLineWidth(g);
    for (double outer : {0.68 * size, size}) {
        double r = outer - e;
        painter.arc(ax, ay, r, from + e / r, to - e / r);
        painter.stroke();
    }
}

void StatusBarCleaner::drawBattery(platform::Painter& painter, PointD center, double width, double height) {
    const double x0 = center.x - width / 2, y0 = center.y - height / 2;
    const RectD body{x0, y0, width - 0.19 * height, height};
    const double lw = std::max(0.08 * height, 1.0), rc = 0.3 * height;
    auto inset = [](const RectD& r, double d) { return RectD{r.x + d, r.y + d, r.width - 2 * d, r.height - 2 * d}; };

    painter.setColor(faintInk);
    painter.setLineWidth(lw);
    painter.roundedRect(inset(body, lw / 2), rc);
    painter.stroke();

    painter.setColor(ink);
    painter.roundedRect(inset(body, 2.2 * lw), std::max(rc - 0.8 * 2.2 * lw, 0.0));
    painter.fill();

    const double tw = 0.11 * height;
    painter.setColor(faintInk);
    painter.roundedRect(RectD{body.maxX() + 0.08 * height, center.y - 0.17 * height, tw, 0.34 * height}, tw / 2);
    painter.fill();
}

}  // namespace reelcore
