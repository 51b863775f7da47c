#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "Reelcore/model/ExportOptions.h"
#include "Reelcore/model/Planner.h"
#include "Reelcore/platform/Concurrency.h"
#include "Reelcore/platform/VideoDecoder.h"
#include "Reelcore/render/FrameRenderer.h"
#include "Reelcore/render/LivePreview.h"

namespace reelcore {

// Renders single output frames of a recording's previews as images: the stage of the windowed
// application while the user edits, and `reelcut frame`. One renderer per opened recording.
//
// The file is opened on the first render and stays open with its decoder: a still decodes from
// the key frame before it only what its picture needs, and stills moving forward one after
// another read on from the previous one. The frame renderer of the last plan and
// options is kept too, with the last base picture, so a still of the same frame with other
// overlays only draws the overlays anew. Calls may come from several threads; they run one at a
// time.
class StillRenderer {
public:
    // Does not read the file yet.
    explicit StillRenderer(std::filesystem::path source);
    ~StillRenderer();
    StillRenderer(const StillRenderer&) = delete;
    StillRenderer& operator=(const StillRenderer&) = delete;

    const std::filesystem::path& source() const { return source_; }

    // The whole output frame of `plan` at a recording time, with the overlays of `options` at that
    // time (drawn as given: pass them localised). The picture is the recording's frame shown at
    // that time, upright; past the end of the recording, its last frame. Throws what reading the
    // recording throws (ExportError readerFailed or noVideoTrack, platform::MediaOpenError,
    // platform::VideoDecodeError), and ExportError readerFailed "couldn't draw the preview frame"
    // when the frame cannot be drawn; std::invalid_argument for a time that is not a number.
    // Once `cancel` is cancelled it stops within a decoded frame's work (the frame drawn is one)
    // with ExportError cancelled.
    StillImage render(double time, const ExportPlan& plan, const ExportOptions& options,
                      const platform::CancelToken& cancel = platform::CancelToken());
    // The same frame for a view that shows it in `room` pixels: drawn once at the largest size of
    // the output's shape that fits (LivePreviewPlayback::fittedSize; the output size when `room`
    // is empty), in the form a window paints without converting it (FrameTarget::view:
    // premultiplied BGRA), as the live preview draws its frames. Throws as render().
    StillImage renderForView(double time, const ExportPlan& plan, const ExportOptions& options, PixelSize room,
                             const platform::CancelToken& cancel = platform::CancelToken());

    // Playing from the last still. A still on its own ends its decoder's stream right after its
    // picture, which comes out sooner so, but leaves a decoder that must go back to the key frame
    // to read on. keepWarm() decodes up to the last still's frame again with the stream kept open,
    // when it was ended (stopping early, silently, once `cancel` is cancelled, or on a failure:
    // the next still starts afresh); handOver() then gives that decoder to a playback, standing at
    // the frame (VideoDecoder::standsAt), ready to read on. It gives nothing when the decoder
    // stands elsewhere or a still is under way (it never waits); once given, the next still opens
    // a decoder of its own.
    void keepWarm(const platform::CancelToken& cancel);
    std::optional<LivePreviewItem::OpenedDecoder> handOver(double time);

private:
    struct Renderer;
    struct Source;

    Renderer& rendererFor(const ExportPlan& plan, const ExportOptions& options);
    StillImage draw(double time, const ExportPlan& plan, const ExportOptions& options, const platform::CancelToken& cancel,
                    const std::function<FrameTarget(StillImage&)>& target);

    std::filesystem::path source_;
    std::mutex mutex_;
    std::unique_ptr<Source> open_;
    std::unique_ptr<Renderer> renderer_;
    double lastFrame_ = 0;  // the recording time of the last still's frame
};

// A still as the bytes of an 8-bit RGBA PNG file; empty for an empty still.
std::string pngBytes(const StillImage& still);
// Writes a still as an 8-bit RGBA PNG, atomically (a temporary file beside it, renamed over it;
// a link at the path is replaced, not followed). Returns false when the file cannot be written.
bool writePng(const StillImage& still, const std::filesystem::path& path);

}  // namespace reelcore
