#pragma once

#include <cstdint>
#include <vector>

#include "Reelcore/platform/Image.h"

namespace reelcore::platform {

// Lanczos-3 resampling of a premultiplied picture to the size `into` already has, in fixed point,
// the edge pixels extended without end. Reductions widen the kernel, so fine detail averages out
// instead of aliasing. The weights are kept while the sizes stay the same, and the scratch rows
// between calls, so rescaling frame after frame allocates nothing.
class Resampler {
public:
    void scale(const RgbaImage& source, RgbaImage& into);
    // Only the part `window` of the source scaled to width × height, into `into` (resized to the
    // window): a picture much larger than what shows of it costs only what shows.
    void scale(const RgbaImage& source, int width, int height, const RectI& window, RgbaImage& into);

    static constexpr int one = 1 << 14;  // a weight of 1

    struct Axis {
        int inSize = -1;
        int outSize = -1;
        int from = 0;                // the first output index held
        int size = -1;               // how many are held
        std::vector<int> first;      // first source index of every output index held
        std::vector<int> offset;     // where its weights start in `weights`
        std::vector<int> count;      // how many
        std::vector<int16_t> weights;  // summing to `one` for each output index
        std::vector<int32_t> pairs;    // the weights two by two, as the passes take them
        std::vector<int> quadOffset;   // where each output index's taps start in `quads`
        std::vector<int16_t> quads;    // the weights four by four, laid out for 32-byte lanes
    };

private:
    Axis across_;
    Axis down_;
    std::vector<int16_t> row_;  // one source-wide row after the vertical pass, four lanes per pixel
};

}  // namespace reelcore::platform
