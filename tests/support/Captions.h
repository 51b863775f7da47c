#pragma once

#include <string>
#include <utility>

#include "Reelcore/model/Overlays.h"

// Captions for tests, in recording seconds.
namespace testsupport {

inline reelcore::Caption caption(std::string text, double start, double end,
                                 reelcore::CaptionPosition position = reelcore::CaptionPosition::top) {
    reelcore::Caption c;
    c.text = std::move(text);
    c.start = start;
    c.end = end;
    c.position = position;
    return c;
}

// A caption looked up in the translations by `key`.
inline reelcore::Caption keyedCaption(std::string key, std::string text, double start, double end,
                                      reelcore::CaptionPosition position = reelcore::CaptionPosition::top) {
    reelcore::Caption c = caption(std::move(text), start, end, position);
    c.key = std::move(key);
    return c;
}

}  // namespace testsupport
