#pragma once

#include <string_view>

#include "Reelcore/model/ExportOptions.h"
#include "Reelcore/model/Overlays.h"
#include "Reelcore/model/PreviewSpec.h"
#include "Reelcore/render/BatchRenderer.h"

namespace reelcore::bench {

// A realistic overlay load for a 30 s preview: three captions, each a Japanese line over its English
// one, and five taps.
inline Overlays overlays() {
    Overlays overlays;
    overlays.language = "ja";
    const struct {
        const char* text;
        double start, end;
        CaptionPosition position;
    } captions[] = {
        {"写真をすばやく整理\nSort your photos in seconds", 0.5, 9.5, CaptionPosition::top},
        {"ワンタップで共有\nShare with one tap", 10.0, 19.5, CaptionPosition::bottom},
        {"オフラインでも使える\nWorks offline, too", 20.0, 29.5, CaptionPosition::top},
    };
    for (const auto& c : captions) {
        Caption caption;
        caption.text = c.text;
        caption.start = c.start;
        caption.end = c.end;
        caption.position = c.position;
        overlays.captions.push_back(caption);
    }
    const double taps[][3] = {{3, 0.3, 0.6}, {8, 0.7, 0.4}, {13.5, 0.5, 0.8}, {18, 0.2, 0.3}, {25, 0.8, 0.7}};
    for (const auto& t : taps) {
        TapMarker tap;
        tap.time = t[0];
        tap.x = t[1];
        tap.y = t[2];
        overlays.taps.push_back(tap);
    }
    return overlays;
}

// The export options both bench programs take: --target <id>, --overlays, --clean-status-bar,
// --social. Reads argv[i] (and its value, moving i on); false when the word is none of them or a
// target is unknown.
inline bool readExportOption(int argc, char** argv, int& i, ExportOptions& options) {
    const std::string_view arg = argv[i];
    if (arg == "--target" && i + 1 < argc) {
        options.target = PreviewTarget::named(argv[++i]);
        return options.target.has_value();
    }
    if (arg == "--overlays") {
        options.overlays = overlays();
    } else if (arg == "--clean-status-bar") {
        options.cleanStatusBar = true;
    } else if (arg == "--social") {
        options.layout = OutputLayout::social(BatchRenderer::watermark);
    } else {
        return false;
    }
    return true;
}

}  // namespace reelcore::bench
