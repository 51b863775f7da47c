#include "Reelcore/render/Stills.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Reelcore/model/SourceInfo.h"
#include "Reelcore/platform/Drawing.h"
#include "Reelcore/platform/PictureConverter.h"
#include "Reelcore/platform/Scaler.h"
#include "Reelcore/platform/YuvImage.h"
#include "Reelcore/platform/Concurrency.h"
#include "Reelcore/render/OverlayRenderer.h"

namespace reelcore {

namespace {

// Threads for a still's conversion to RGBA: a few share its rows; more would cost more in starting
// than they save.
int conversionThreads() { return int(std::min(4u, platform::usableCores())); }

}  // namespace

// The opened recording.
struct StillRenderer::Source {
    ImageOrientation orientation;
    platform::VideoDecoder decoder;
    platform::RgbaImage frame;  // the decoded frame as BGRA, reused from call to call
};

// The frame renderer of one plan and set of options, with what it was made from, and the base
// picture it made last: a new still of the same frame (the captions being edited) only redraws
// the overlays.
struct StillRenderer::Renderer {
    Renderer(FrameGeometry geometry, Overlays overlays, std::optional<std::string> watermark, bool cleansStatusBar,
             ImageOrientation orientation, FrameRenderer renderer)
        : geometry(std::move(geometry)),
          overlays(std::move(overlays)),
          watermark(std::move(watermark)),
          cleansStatusBar(cleansStatusBar),
          orientation(orientation),
          renderer(std::move(renderer)) {}

    FrameGeometry geometry;
    Overlays overlays;
    std::optional<std::string> watermark;
    bool cleansStatusBar;
    ImageOrientation orientation;
    FrameRenderer renderer;
    int64_t baseSerial = 0;  // the decoded frame the base shows; 0 for none
    // Frames the export draws in Y′CbCr are drawn the same way here, so that a still shows the
    // picture the encoder is handed: `renderer` keeps the readied picture, and each still is
    // composed in `frame`. Other frames are drawn in RGB into `base`, and `output` gets the
    // overlays over it.
    bool drawnYuv = false;
    platform::RgbaImage base;
    platform::YuvImage frame;
    platform::Scaler scaler{0};
    platform::RgbaImage output;
};

StillRenderer::StillRenderer(std::filesystem::path source) : source_(std::move(source)) {}

StillRenderer::~StillRenderer() = default;

StillRenderer::Renderer& StillRenderer::rendererFor(const ExportPlan& plan, const ExportOptions& options) {
    FrameGeometry geometry(plan.sourceSize, plan.outputSize, plan.fit, options.layout);
    const auto& watermark = options.layout.watermark();
    const ImageOrientation orientation = open_->orientation;
    Renderer* r = renderer_.get();
    const bool sameBase =
        r && r->geometry == geometry && r->cleansStatusBar == plan.cleansStatusBar && r->orientation == orientation;
    if (sameBase) {
        if (r->overlays != options.overlays || r->watermark != watermark) {
            r->renderer.setOverlays(std::make_shared<const OverlayRenderer>(options.overlays, geometry, watermark));
            r->overlays = options.overlays;
            r->watermark = watermark;
        }
        return *r;
    }
    renderer_.reset();
    std::optional<StatusBarCleaner> cleaner;
    if (plan.cleansStatusBar) cleaner = StatusBarCleaner::make(geometry.sourceSize);
    auto overlay = std::make_shared<const OverlayRenderer>(options.overlays, geometry, watermark);
    renderer_ = std::make_unique<Renderer>(geometry, options.overlays, watermark, plan.cleansStatusBar, orientation,
                                           FrameRenderer(geometry, orientation, std::move(overlay), std::move(cleaner)));
    return *renderer_;
}

void StillRenderer::renderBase(Renderer& r, const platform::VideoFrame& frame, const ExportPlan& plan) {
    const std::optional<platform::YuvPlanes> planes = r.renderer.drawsYuv() ? encoderPlanes(frame) : std::nullopt;
    r.drawnYuv = planes && int64_t(planes->width) == plan.sourceSize.width &&
                 int64_t(planes->height) == plan.sourceSize.height;
    if (r.drawnYuv) {
        r.renderer.prepareYuv(*planes, r.scaler);
        return;
    }
    platform::RgbaImage& picture = open_->frame;
    constexpr auto filter = platform::VideoFrame::Filter::lanczos;
    if (auto direct = r.renderer.directSize()) {
        // Upright and not cleaned: converted and scaled into the output's picture in one pass.
        picture.reset(int(direct->width), int(direct->height));
        frame.convertTo(picture.data(), int(picture.stride()), picture.width(), picture.height(), filter);
        r.renderer.renderBaseScaled(picture, r.base, !platform::hasAlpha(frame.avFrame()));
        return;
    }
    // The frame at the recording's display size: as wide as the plan's source once upright.
    int width = frame.width(), height = frame.height();
    const bool swaps = int(open_->orientation) >= 5;
    const int uprightWidth = swaps ? height : width, uprightHeight = swaps ? width : height;
    const int64_t wanted = plan.sourceSize.width;
    if (uprightWidth > 0 && wanted > 0 && uprightWidth != wanted) {
        const int scaled = std::max(1, int(std::lround(double(uprightHeight) * double(wanted) / uprightWidth)));
        width = swaps ? scaled : int(wanted);
        height = swaps ? int(wanted) : scaled;
    }
    picture.reset(width, height);
    frame.convertTo(picture.data(), int(picture.stride()), width, height, filter);
    r.renderer.renderBase(picture, r.base);
}

StillImage StillRenderer::render(double time, const ExportPlan& plan, const ExportOptions& options) {
    std::lock_guard lock(mutex_);
    if (!open_) {
        const SourceInfo info = SourceInfo::load(source_);
        open_ = std::make_unique<Source>(Source{info.orientation, platform::VideoDecoder::open(source_), {}});
    }
    // Past the end the last frame stays; the overlays still follow the time asked for.
    const double frameTime = std::min(time, std::max(plan.sourceDuration - 0.001, 0.0));
    auto frame = open_->decoder.frameAt(frameTime);
    if (!frame) throw platform::VideoDecodeError("the recording has no frame to show");

    Renderer& r = rendererFor(plan, options);
    try {
        if (r.baseSerial != frame->serial()) {
            r.baseSerial = 0;
            renderBase(r, *frame, plan);
            r.baseSerial = frame->serial();
        }
        if (r.drawnYuv) {
            const RectI canvas = r.renderer.canvas();
            r.frame.reset(canvas.width, canvas.height);
            r.renderer.composeYuv(r.frame.planes(), time);
            StillImage still{canvas.width, canvas.height, {}};
            still.rgba.resize(size_t(canvas.width) * size_t(canvas.height) * 4);
            toRgba(r.frame.planes(), still.rgba.data(), ptrdiff_t(canvas.width) * 4, conversionThreads());
            return still;
        }
        const platform::RgbaImage* image = &r.base;
        if (r.renderer.hasOverlays()) {
            r.renderer.renderOverlays(r.base, r.output, time);
            image = &r.output;
        }
        StillImage still{image->width(), image->height(), {}};
        toStraightRgba(*image, still.rgba);
        return still;
    } catch (const ExportError&) {
        throw ExportError::readerFailed("couldn't draw the preview frame");
    }
}

bool writePng(const StillImage& still, const std::filesystem::path& path) {
    if (still.width <= 0 || still.height <= 0 || still.rgba.size() < size_t(still.width) * size_t(still.height) * 4)
        return false;
    platform::RgbaImage image(still.width, still.height);
    const uint8_t* in = still.rgba.data();
    for (int y = 0; y < still.height; ++y) {
        uint32_t* row = image.row(y);
        for (int x = 0; x < still.width; ++x, in += 4) {
            const unsigned a = in[3];
            const auto premultiplied = [a](uint8_t c) { return uint8_t((c * a + 127) / 255); };
            row[x] =
                platform::pixel::make(premultiplied(in[0]), premultiplied(in[1]), premultiplied(in[2]), uint8_t(a));
        }
    }
    return writePng(image, path.string());
}

}  // namespace reelcore
