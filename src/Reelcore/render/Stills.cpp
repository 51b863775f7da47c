/*
 * Turns a recording time into one finished output picture, and turns such pictures into PNG data.
 * Both public render calls differ only in the target they hand to draw(), which opens the
 * recording if needed, decodes the frame, gets a renderer from rendererFor() and draws. The open
 * decoder, the kept renderer and the last frame time are shared state under one mutex. keepWarm()
 * and handOver() work on the decoder the last still left behind. The PNG functions stand apart and
 * take a still alone.
 */
#include "Reelcore/render/Stills.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Reelcore/model/SourceInfo.h"
#include "Reelcore/platform/Drawing.h"
#include "Reelcore/render/LivePreview.h"
#include "Reelcore/render/OverlayRenderer.h"

namespace reelcore {

// The opened recording.
struct StillRenderer::Source {
    ImageOrientation orientation;
    platform::VideoDecoder decoder;
};

// The frame renderer of one plan and set of options, with what it was made from. It keeps the
// picture it laid out last: a new still of the same frame (the captions being edited) only
// redraws the overlays.
struct StillRenderer::Renderer {
    Renderer(FrameGeometry geometry, Overlays overlays, std::optional<std::string> watermark, bool cleansStatusBar,
             ImageOrientation orientation, FrameRenderer renderer)
        : geometry(std::move(geometry)),
          overlays(std::move(overlays)),
          watermark(std::move(watermark)),
          cleansStatusBar(cleansStatusBar),
          orientation(orientation),
          renderer(std::move(renderer)) {}

    // The fields before `renderer` are what rendererFor() compares, so they must change together
    // with it. `cleansStatusBar` holds the plan's wish, not whether a cleaner could be made.
    FrameGeometry geometry;
    Overlays overlays;
    std::optional<std::string> watermark;
    bool cleansStatusBar;
    ImageOrientation orientation;
    FrameRenderer renderer;
};

StillRenderer::StillRenderer(std::filesystem::path source) : source_(std::move(source)) {}

// Defined here because the unique_ptr members need the complete Source and Renderer types to
// delete them.
StillRenderer::~StillRenderer() = default;

StillRenderer::Renderer& StillRenderer::rendererFor(const ExportPlan& plan, const ExportOptions& options) {
    FrameGeometry geometry(plan.sourceSize, plan.outputSize, plan.fit, options.layout);
    const auto& watermark = options.layout.watermark();
    // Reads the open recording, so draw() must have filled `open_` before calling this.
    const ImageOrientation orientation = open_->orientation;
    Renderer* r = renderer_.get();
    const bool sameBase =
        r && r->geometry == geometry && r->cleansStatusBar == plan.cleansStatusBar && r->orientation == orientation;
    if (sameBase) {
        // The stored overlays and watermark are replaced only after the new ones are in place: if
        // building them throws, the next call still sees a difference and tries again.
        if (r->overlays != options.overlays || r->watermark != watermark) {
            r->renderer.setOverlays(std::make_shared<const OverlayRenderer>(options.overlays, geometry, watermark));
            r->overlays = options.overlays;
            r->watermark = watermark;
        }
        return *r;
    }
    renderer_.reset();
    std::optional<StatusBarCleaner> cleaner;
    // A size that does not qualify yields no cleaner, and the frames are then drawn without
    // cleaning.
    if (plan.cleansStatusBar) cleaner = StatusBarCleaner::make(geometry.sourceSize);
    auto overlay = std::make_shared<const OverlayRenderer>(options.overlays, geometry, watermark);
    // A still's conversions share the machine's cores: it is waited for.
    renderer_ = std::make_unique<Renderer>(
        geometry, options.overlays, watermark, plan.cleansStatusBar, orientation,
        FrameRenderer(geometry, orientation, std::move(overlay), std::move(cleaner), 0));
    return *renderer_;
}

StillImage StillRenderer::render(double time, const ExportPlan& plan, const ExportOptions& options,
                                 const platform::CancelToken& cancel) {
    return draw(time, plan, options, cancel,
                [&](StillImage& still) { return FrameTarget::image(still, plan.outputSize); });
}

StillImage StillRenderer::renderForView(double time, const ExportPlan& plan, const ExportOptions& options,
                                        PixelSize room, const platform::CancelToken& cancel) {
    const PixelSize size = LivePreviewPlayback::fittedSize(plan.outputSize, room);
    return draw(time, plan, options, cancel, [&](StillImage& still) { return FrameTarget::view(still, size); });
}

StillImage StillRenderer::draw(double time, const ExportPlan& plan, const ExportOptions& options,
                               const platform::CancelToken& cancel,
                               const std::function<FrameTarget(StillImage&)>& target) {
    std::lock_guard lock(mutex_);
    try {
        cancel.throwIfCancelled();
        // `open_` is set only once both loading and opening succeed, so after a failure the next
        // still tries again from the start.
        if (!open_) {
            const SourceInfo info = SourceInfo::load(source_);
            open_ = std::make_unique<Source>(Source{info.orientation, platform::VideoDecoder::open(source_)});
        }
        // Past the end the last frame stays; the overlays still follow the time asked for.
        const double frameTime = std::min(time, std::max(plan.sourceDuration - 0.001, 0.0));
        // With a 10 second recording and a time of 12, the frame is taken at 9.999 while the
        // overlays are drawn for 12. Kept before decoding, so keepWarm() aims at this frame even
        // when the still fails.
        lastFrame_ = frameTime;
        auto frame = open_->decoder.frameAt(frameTime, platform::VideoDecoder::Accuracy::exact, &cancel);
        if (!frame) throw platform::VideoDecodeError("the recording has no frame to show");
        // The last check: drawing gets no token and runs to its end.
        cancel.throwIfCancelled();

        Renderer& r = rendererFor(plan, options);
        StillImage still;
        try {
            r.renderer.draw(*frame, time, target(still));
        } catch (const ExportError&) {
            throw ExportError::readerFailed("couldn't draw the preview frame");
        }
        return still;
    } catch (const platform::Cancelled&) {
        throw ExportError::cancelled();
    }
}

void StillRenderer::keepWarm(const platform::CancelToken& cancel) {
    std::lock_guard lock(mutex_);
    // Without an open decoder there is nothing to warm. The seek below holds the mutex, so a still
    // arriving meanwhile waits until it finishes or is cancelled.
    if (!open_ || open_->decoder.standsAt(lastFrame_)) return;
    try {
        open_->decoder.seek(lastFrame_, &cancel);
    } catch (const std::exception&) {
        // Cancelled, or the recording could not be read: the next still begins afresh and meets
        // the failure itself.
    }
}

std::optional<LivePreviewItem::OpenedDecoder> StillRenderer::handOver(double time) {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock || !open_ || !open_->decoder.standsAt(time)) return std::nullopt;
    // The decoder is moved out first and its emptied holder dropped next, so no later call can use
    // it; the kept renderer stays.
    LivePreviewItem::OpenedDecoder opened{std::move(open_->decoder), time};
    open_.reset();
    return opened;
}

namespace {

// The still in the drawing layer's premultiplied form; empty for an empty still.
platform::RgbaImage premultiplied(const StillImage& still) {
    // The product is taken in size_t so large dimensions do not overflow int; a buffer too short
    // for them counts as empty too.
    if (still.width <= 0 || still.height <= 0 || still.rgba.size() < size_t(still.width) * size_t(still.height) * 4)
        return {};
    platform::RgbaImage image(still.width, still.height);
    const uint8_t* in = still.rgba.data();
    for (int y = 0; y < still.height; ++y) {
        uint32_t* row = image.row(y);
        for (int x = 0; x < still.width; ++x, in += 4) {
            const unsigned a = in[3];
            // Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25727 / 255 = 100.
            // The result never exceeds the alpha.
            const auto times = [a](uint8_t c) { return uint8_t((c * a + 127) / 255); };
            row[x] = platform::pixel::make(times(in[0]), times(in[1]), times(in[2]), uint8_t(a));
        }
    }
    return image;
}

}  // namespace

// Expects colours not yet multiplied by alpha, in RGBA order, so a still from renderForView() does
// not fit.
std::string pngBytes(const StillImage& still) { return platform::pngBytes(premultiplied(still)); }

bool writePng(const StillImage& still, const std::filesystem::path& path) {
    return platform::writePng(premultiplied(still), path.string());
}

}  // namespace reelcore
