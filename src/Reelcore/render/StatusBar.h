#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "Reelcore/model/PreviewSpec.h"
#include "Reelcore/platform/Geometry.h"
#include "Reelcore/platform/Image.h"

namespace reelcore {

namespace platform {
class Painter;
}

// Repaints the status bar of a portrait phone recording: the clock area and the symbols area are
// wiped with a one-pixel column of the bar's own background, and clean glyphs (9:41, full signal,
// full Wi-Fi, full battery) are drawn over them in black or white, whichever suits the bar. The
// part between the two areas stays as recorded. Built once per export, still or live preview; only
// read afterwards, so one cleaner may serve several threads.
//
// Rectangles are in pixels of the upright frame, top-left origin: the status bar is rows 0 to t.
struct StatusBarCleaner {
    // Layout constants in points of the reference screen; horizontal positions scale with the
    // recording's width (factor k), vertical sizes with the phone's point scale.
    struct Layout {
        double referenceWidth;  // divides the recording's width to give k
        double barHeight;
        double clockAreaWidth;
        double symbolsStart;
        double glyphCenterY;  // from the top
        double clockCenterX, clockSize;
        double signalCenterX, signalWidth, signalHeight;
        double wifiCenterX, wifiSize;
        double batteryCenterX, batteryWidth, batteryHeight;
        double screenCornerRadius;
    };
    // Phones with a Dynamic Island (440 points wide) and all others (390 points wide).
    static const Layout islandLayout;
    static const Layout otherLayout;
    // Recording widths that mean a phone with a Dynamic Island.
    static constexpr std::array<int64_t, 5> islandWidths{1179, 1206, 1260, 1290, 1320};

    PixelSize size;     // the recording's display size the cleaner was made for
    RectI strip;        // the whole status bar
    RectI leftZone;     // the clock area
    RectI rightZone;    // the symbols area
    RectI leftSample;   // the one-pixel column just right of the clock area
    RectI rightSample;  // the one-pixel column just left of the symbols area
    platform::AlphaMask mask;    // the clean glyphs' coverage over `strip`
    platform::AlphaMask screen;  // the screen's rounded corners over `strip` (opaque inside the screen)

    // A cleaner for recordings of this size; nothing when the recording does not qualify (widths
    // 640 to 1600 and taller than twice the width) or the glyphs cannot be drawn.
    static std::optional<StatusBarCleaner> make(PixelSize sourceSize);

    static bool isIsland(int64_t width);
    // 2 for a recording 828 pixels wide, 2.88 for 1080, 3 for every other width.
    static double pointScale(int64_t width);

    // Cleans the status bar of an upright frame in place. A frame of another size is left as it is.
    void apply(platform::RgbaImage& frame) const;
    // The same on the bar alone: the top rows of an upright frame, as wide as the recording and at
    // least as tall as `strip`. Anything else is left as it is.
    void applyToBar(platform::RgbaImage& bar) const;
    // The glyph colour for a frame: black on a bar whose left sample column is brighter than 0.45
    // in linear BT.709 luma, white on a darker one.
    platform::Color glyphColor(const platform::RgbaImage& frame) const;

    // The glyph drawers, in black (only the coverage counts: the colour is chosen per frame),
    // top-left origin with y down. "9:41" with its capitals centred on centerY.
    static void drawTime(platform::Painter& painter, double centerX, double centerY, double size);
    // Four bars of rising height.
    static void drawSignal(platform::Painter& painter, PointD center, double width, double height);
    // A full Wi-Fi fan of the given height.
    static void drawWifi(platform::Painter& painter, PointD center, double size);
    // A full battery: outline and terminal at 40 %, the charge opaque.
    static void drawBattery(platform::Painter& painter, PointD center, double width, double height);
};

}  // namespace reelcore
