// The social frame for a recording of any shape: any width and height (zero, negative, one pixel
// by thousands, far beyond any decoder) with every output size a target has. The backdrop behind
// the card must cost about what the frame costs — libFuzzer's time and memory limits catch one
// that grows with the source's shape — and still cover the whole frame. One small decoded frame
// stands for every recording; it is scaled to the picture the geometry asks for.

#include <optional>
#include <vector>

#include "FuzzInput.h"
#include "Reelcore/model/PreviewSpec.h"
#include "Reelcore/platform/Process.h"
#include "Reelcore/platform/VideoDecoder.h"
#include "Reelcore/render/FrameRenderer.h"

using namespace reelcore;

namespace {

std::optional<platform::VideoFrame> frame;
std::vector<PixelSize> outputs;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const auto path = fuzz::scratchFolder() / "frame.mp4";
    const auto made = platform::Process::run({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                              "testsrc2=size=32x48:rate=30:duration=0.1", "-c:v", "libx264",
                                              "-pix_fmt", "yuv420p", path.string()});
    fuzz::require(made.succeeded(), "ffmpeg makes the fuzz recording");
    auto decoder = platform::VideoDecoder::open(path);
    frame = decoder.next();
    fuzz::require(frame.has_value(), "the fuzz recording has a frame");
    for (const PreviewTarget& target : PreviewTarget::all())
        for (const PixelSize& size : target.acceptedSizes()) outputs.push_back(size);
    outputs.push_back(PreviewTarget::social.acceptedSizes().front());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const PixelSize source(fuzz::anyInteger<int64_t>(in), fuzz::anyInteger<int64_t>(in));
    const PixelSize output = outputs[in.ConsumeIntegralInRange<size_t>(0, outputs.size() - 1)];

    const FrameGeometry geometry(source, output, FitMode::fit, OutputLayout::social());
    FrameRenderer renderer(geometry, ImageOrientation::up, nullptr, std::nullopt);
    StillImage still;
    renderer.draw(*frame, 0, FrameTarget::image(still, output));
    fuzz::require(still.width == int(output.width) && still.height == int(output.height), "the frame has its size");
    for (size_t i = 3; i < still.rgba.size(); i += 4)
        fuzz::require(still.rgba[i] == 255, "the backdrop covers the whole frame");
    return 0;
}
