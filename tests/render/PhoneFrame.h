#pragma once

#include <cmath>
#include <cstdint>

#include "Reelcore/platform/Drawing.h"
#include "Reelcore/platform/Image.h"
#include "Reelcore/platform/Text.h"

namespace reelcore::testing {

// A synthetic frame of a phone recording (3 pixels per point, island layout heights): a status bar
// of colour `bar` with a real-looking clock "12:07", weak signal and a low battery in `glyphs`,
// something else in the screen's outer corners, and below it app content over a pattern that
// makes every pixel distinct enough for any change to show.
inline platform::RgbaImage phoneFrame(int w, int h, const platform::Color& bar, const platform::Color& glyphs) {
    platform::RgbaImage frame(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            frame.row(y)[x] =
                platform::pixel::make(uint8_t(40 + x % 97), uint8_t(60 + y % 89), uint8_t(120 + (x + y) % 71), 255);
    const int t = int(std::lround(3 * 46.0));
    fill(frame, RectI{0, 0, w, t}, bar);
    fill(frame, RectI{0, 0, 24, 24}, platform::Color{0.5, 0, 0, 1});
    fill(frame, RectI{w - 24, 0, 24, 24}, platform::Color{0.5, 0, 0, 1});

    platform::Painter p(frame);
    p.setColor(glyphs);
    platform::TextStyle style;
    style.size = 52;
    platform::TextLayout clock("12:07", style);
    clock.draw(p, 0.13 * w, 40);
    for (int i = 0; i < 4; ++i) p.rect(RectD{0.71 * w + i * 16, 100.0 - i * 8, 10, 12.0 + i * 8});
    p.fill();
    p.setLineWidth(3);
    p.roundedRect(RectD{0.86 * w, 80, 80, 38}, 10);
    p.stroke();
    p.rect(RectD{0.86 * w + 6, 86, 20, 26});
    p.fill();

    // App content: a title and coloured cards.
    p.setColor(platform::Color{1, 1, 1, 1});
    p.rect(RectD{0, double(t), double(w), 0.12 * h});
    p.fill();
    platform::TextStyle title;
    title.size = 0.05 * w;
    p.setColor(platform::Color{0.1, 0.1, 0.15, 1});
    platform::TextLayout heading("Today", title);
    heading.draw(p, 0.06 * w, t + 0.03 * h);
    const platform::Color cards[] = {
        {0.95, 0.35, 0.3, 1}, {0.25, 0.6, 0.95, 1}, {0.3, 0.8, 0.45, 1}, {0.98, 0.75, 0.2, 1}};
    for (int i = 0; i < 4; ++i) {
        p.setColor(cards[i]);
        p.roundedRect(RectD{0.06 * w, (0.2 + 0.19 * i) * h, 0.88 * w, 0.16 * h}, 0.05 * w);
        p.fill();
    }
    return frame;
}

}  // namespace reelcore::testing
