#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "Reelcore/platform/Image.h"
#include "Reelcore/platform/YuvImage.h"

namespace reelcore::platform {

enum class ScaleFilter { lanczos, bilinear };

class VideoFrame;

// The planes of a decoded frame that is already in the encoder's form — 8-bit Y′CbCr 4:2:0, limited
// range, BT.709 or untagged, chroma sited as H.264 sites it (or untagged), no alpha — so it can
// be scaled without leaving Y′CbCr; nothing for
// any other frame. The view is valid while the frame is.
std::optional<YuvPlanes> encoderPlanes(const VideoFrame& frame);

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
    bool toRgba(const YuvPlanes& source, RgbaImage& into, ScaleFilter filter = ScaleFilter::lanczos);
    // YUV 4:2:0 scaled (Lanczos) to the size `into` has, for a picture that will lie at an odd
    // column (`oddX`) or row (`oddY`) of the output frame: its chroma is then sampled one pixel
    // left of or above its own grid, where the output frame's chroma samples fall, so that it
    // can be copied into the frame at the even point before its position.
    bool scale(const YuvPlanes& source, const YuvPlanes& into, bool oddX, bool oddY);
    // The same for a source whose first rows are replaced by `top`: as wide as the source, an even
    // number of rows, no more than it has. The result is the one the edited whole picture gives,
    // without a copy of that picture: the output rows the top reaches are scaled a second time.
    bool scale(const YuvPlanes& source, const YuvPlanes& top, const YuvPlanes& into, bool oddX, bool oddY);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace reelcore::platform
