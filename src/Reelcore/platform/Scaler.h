#pragma once

#include <cstdint>
#include <memory>

#include "Reelcore/platform/Image.h"

namespace reelcore {

enum class ScaleFilter { lanczos, bilinear };

// A view of an 8-bit YUV 4:2:0 planar picture: Y at full size, Cb and Cr at half width and half
// height (rounded up). The planes belong to the caller.
struct YuvPlanes {
    uint8_t* data[3] = {};
    int linesize[3] = {};
    int width = 0;
    int height = 0;
};

// Scaling and colour conversion through libswscale. Every conversion between RGB and Y′CbCr uses
// the BT.709 matrix and limited range on the Y′CbCr side. Contexts are kept and reused as long as
// sizes, formats and filter stay the same; one Scaler serves one thread at a time.
class Scaler {
public:
    // `threads` slices each conversion over that many threads (0: as many as the machine has).
    explicit Scaler(int threads = 1);
    ~Scaler();
    Scaler(const Scaler&) = delete;
    Scaler& operator=(const Scaler&) = delete;

    // Scales `source` to the size `into` already has.
    bool scale(const RgbaImage& source, RgbaImage& into, ScaleFilter filter = ScaleFilter::lanczos);
    // BGRA to YUV 4:2:0, scaled (Lanczos) when the sizes differ.
    bool toYuv(const RgbaImage& source, const YuvPlanes& into);
    // YUV 4:2:0 to BGRA at the size `into` already has (Lanczos when the sizes differ); opaque.
    bool toRgba(const YuvPlanes& source, RgbaImage& into);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace reelcore
