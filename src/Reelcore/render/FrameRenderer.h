#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "Reelcore/model/ExportOptions.h"
#include "Reelcore/platform/Geometry.h"
#include "Reelcore/platform/Image.h"
#include "Reelcore/platform/ImageFilters.h"
#include "Reelcore/platform/Resampler.h"
#include "Reelcore/platform/Scaler.h"
#include "Reelcore/platform/VideoDecoder.h"
#include "Reelcore/platform/YuvImage.h"
#include "Reelcore/render/FrameGeometry.h"
#include "Reelcore/render/OverlayRenderer.h"
#include "Reelcore/render/StatusBar.h"

namespace reelcore {

// One output frame as 8-bit straight RGBA (sRGB), rows packed (width × 4 bytes).
struct StillImage {
    int width = 0;
    int height = 0;
    platform::PixelBytes rgba;
};

// Where FrameRenderer::draw puts a frame.
class FrameTarget {
public:
    // The encoder's picture: 8-bit Y′CbCr 4:2:0 (BT.709, limited range) at the output size.
    static FrameTarget encoder(const platform::YuvPlanes& picture) { return FrameTarget(&picture, nullptr, {}, false); }
    // Straight RGBA at `size`: the output size for a still, another (the frame scaled) for a
    // player's view. `image` is resized to it.
    static FrameTarget image(StillImage& image, PixelSize size) { return FrameTarget(nullptr, &image, size, false); }
    // As `image`, but the bytes in the form a window paints without converting them: premultiplied
    // BGRA (each pixel blue, green, red, alpha). For a player's frames, drawn many times a second.
    static FrameTarget view(StillImage& image, PixelSize size) { return FrameTarget(nullptr, &image, size, true); }

    const platform::YuvPlanes* encoderPicture() const { return picture_; }
    StillImage* image() const { return image_; }
    PixelSize size() const { return size_; }
    bool premultipliedBgra() const { return bgra_; }

private:
    FrameTarget(const platform::YuvPlanes* picture, StillImage* image, PixelSize size, bool bgra)
        : picture_(picture), image_(image), size_(size), bgra_(bgra) {}
    const platform::YuvPlanes* picture_;
    StillImage* image_;
    PixelSize size_;
    bool bgra_;
};

// A decoded frame laid out in the encoder's form: scaled to the picture's size (its status bar
// cleaned), and in the social layout the blurred backdrop made from it.
struct LaidOutPicture {
    platform::YuvImage picture;
    platform::RgbaImage backdrop;
};

class FrameRenderer;

// Pictures laid out once for several renderers that lay them out alike (the same geometry,
// orientation and status bar), such as the languages of one size in a batch: the first renderer
// to draw a decoded frame scales it, the others take that picture and draw only their overlays.
// The frames must come from one decoder (their serials tell them apart). Keeps the pictures of
// the last few frames; one asked for again after it was let go is laid out anew, the same.
// Safe to use from the threads of several renderers.
class SharedPictures {
public:
    explicit SharedPictures(size_t keep = 8) : keep_(std::max<size_t>(keep, 1)) {}
    SharedPictures(const SharedPictures&) = delete;
    SharedPictures& operator=(const SharedPictures&) = delete;

    // Whether `renderer` lays out pictures as the renderers that share these already do (any
    // renderer when none does yet).
    bool fits(const FrameRenderer& renderer) const;
    // Pictures laid out (scaled) so far; the renderers took the others from here.
    int64_t laidOut() const;

private:
    friend class FrameRenderer;
    struct Entry {
        int64_t serial = -1;
        bool ready = false;
        std::shared_ptr<LaidOutPicture> picture;
    };
    struct Layout {
        FrameGeometry geometry;
        ImageOrientation orientation;
        bool cleans;
    };
    static Layout layoutOf(const FrameRenderer& renderer);
    static bool same(const Layout& a, const Layout& b);

    // Takes `renderer` in; throws std::invalid_argument when it does not fit.
    void join(const FrameRenderer& renderer);
    // The picture of the decoded frame `serial`, made by `layOut` unless another renderer made or is
    // making it.
    std::shared_ptr<const LaidOutPicture> picture(int64_t serial, const std::function<void(LaidOutPicture&)>& layOut);

    size_t keep_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Layout> layout_;
    std::vector<Entry> entries_;
    int64_t laidOut_ = 0;
};

// Composes output frames of one preview from decoded recording frames: turns the frame upright,
// cleans its status bar, scales it (Lanczos) into the geometry's video rectangle and fills the rest
// of the frame — black in the App Store layout; in the social layout a blurred, saturated and
// darkened backdrop of the same frame under a rounded, bordered card with a drop shadow — and
// draws the overlays. The export, the still and the live preview all draw through draw(), so each
// shows what the others show.
//
// Everything that does not depend on the frame (placement, card mask, shadow and border, the
// status bar's masks, the part of the backdrop the frame shows) is made once, here; drawing reuses the renderer's scratch buffers and
// allocates nothing once they have grown. So a renderer serves one thread at a time.
//
// Drawing either draws every pixel of the target or throws: a target is never left holding an
// earlier frame as if it were the new one.
//
// The pixel values are those of the decoded frame (BT.709 in the export); the writer tags the
// encoded frames BT.709.
class FrameRenderer {
public:
    // `overlays` may be null (nothing drawn over the picture); `statusBar`: present when the plan
    // cleans the status bar and the recording qualifies. `threads`: how many threads one frame's
    // scaling and conversion share; 0: as many as suit the machine.
    FrameRenderer(FrameGeometry geometry, ImageOrientation orientation, std::shared_ptr<const OverlayRenderer> overlays,
                  std::optional<StatusBarCleaner> statusBar, int threads = 1);
    FrameRenderer(FrameRenderer&&) noexcept;
    FrameRenderer& operator=(FrameRenderer&&) noexcept;
    ~FrameRenderer();

    const FrameGeometry& geometry() const { return geometry_; }
    ImageOrientation orientation() const { return orientation_; }
    const std::shared_ptr<const OverlayRenderer>& overlays() const { return overlays_; }
    const std::optional<StatusBarCleaner>& statusBar() const { return statusBar_; }
    // (0, 0, output width, output height).
    RectI canvas() const { return canvas_; }
    // Where the scaled picture lies in the output, in whole pixels (it may reach beyond `canvas`).
    RectI pictureRect() const { return picture_; }
    // Draws other overlays from now on (null: none), keeping the picture laid out.
    void setOverlays(std::shared_ptr<const OverlayRenderer> overlays);
    // Whether the overlays have anything to draw (a caption card, a tap or a watermark).
    bool hasOverlays() const { return overlays_ && !overlays_->isEmpty(); }
    // Takes the pictures it lays out in the encoder's form from `pictures` from now on, shared with
    // the renderers that lay them out alike (null: lays out its own). Throws std::invalid_argument
    // for pictures that other renderers lay out differently.
    void sharePictures(std::shared_ptr<SharedPictures> pictures);

    // The output frame of a decoded frame, with the overlays at a recording time, into a target.
    //
    // The route is the renderer's choice: a frame that needs no turning, in the encoder's form at
    // the recording's size, is drawn in Y′CbCr — scaled without leaving it, only the overlays'
    // pixels blended, the status bar cleaned in a copy of its rows, in the social layout only what
    // lies around the card's middle drawn in RGB — and an RGBA target gets it converted. Any other
    // frame is drawn in RGB, converted straight to the size it is shown at when it needs neither
    // turning nor cleaning, and an encoder's target gets it converted.
    //
    // The picture laid out for a frame is kept: the same frame again (the same serial of the same
    // decoder) only has its overlays drawn anew. Throws ExportError readerFailed for a frame
    // that cannot be converted, writerFailed for one that cannot be drawn or scaled, and
    // std::invalid_argument for an encoder's picture that is not the output's size.
    void draw(const platform::VideoFrame& frame, double time, const FrameTarget& target);

    // How many decoded frames have been laid out: the others were drawn from the one before.
    int64_t picturesLaidOut() const { return laidOut_; }

private:
    // Tests reach the routes one by one through it.
    friend struct FrameRendererRoutes;

    // The RGB route. The base picture (everything but the overlays) of a decoded frame, as stored
    // (before turning upright), into `into`, which is resized to the canvas. The frame is scratch:
    // the status bar is cleaned in it when the frame needs no turning.
    void renderBase(platform::RgbaImage& frame, platform::RgbaImage& into);
    // When the frame needs neither turning nor cleaning, the size to convert it to (the picture's
    // size in the output), which renderBaseScaled then takes. Nothing when the full-size frame is
    // needed (also when the picture would be more than twice the frame's area).
    std::optional<PixelSize> directSize() const;
    // The base picture from a frame already converted to `directSize()`. Throws
    // std::invalid_argument for a picture of another size or a renderer without a direct size.
    // `opaque`: every pixel of the picture has alpha 255, so it is copied rather than blended.
    void renderBaseScaled(const platform::RgbaImage& picture, platform::RgbaImage& into, bool opaque = false);
    // The overlays at a recording time over a base picture (one renderBase filled) into `into`,
    // resized to the canvas; `into` may be `base` itself.
    void renderOverlays(const platform::RgbaImage& base, platform::RgbaImage& into, double time);
    // Lays out a decoded frame in RGB into `base_`.
    void layOut(const platform::VideoFrame& frame);

    // The Y′CbCr route, taken when the frame needs no turning and the picture is at most twice the
    // frame's area.
    bool drawsYuv() const;
    // Readies the picture of a decoded frame (in the encoder's form, at the recording's size) for
    // composeYuv: cleaned and scaled to the picture's size. Kept until the next call. Throws
    // std::invalid_argument when !drawsYuv() or the frame has another size, ExportError
    // writerFailed when it cannot be scaled.
    void prepareYuv(const platform::YuvPlanes& frame, platform::Scaler& scaler);
    // The same into `into`.
    void prepareYuv(const platform::YuvPlanes& frame, platform::Scaler& scaler, LaidOutPicture& into);
    // The output frame into `into` (the canvas's size): the readied picture, black bars, and the
    // overlays at a recording time.
    void composeYuv(const platform::YuvPlanes& into, double time);

    // Hands a finished RGB frame to a target.
    void deliver(const platform::RgbaImage& frame, const FrameTarget& target);
    // The finished frame at the image target's size into its image, in the target's form.
    static void store(const platform::RgbaImage& frame, const FrameTarget& target);

    // The base picture from the scaled picture (or the part of it that shows) at (x, y).
    void compose(const platform::RgbaImage& picture, int x, int y, platform::RgbaImage& into, bool opaque);
    void drawBackdrop(const platform::RgbaImage& picture, platform::RgbaImage& into);
    // Blurs and colours the backdrop's small picture (or the part of it that is made), scaled
    // into `backdrop`.
    void finishBackdrop(platform::RgbaImage& backdrop);
    // Where the whole backdrop's top-left corner lands when it is enlarged over the frame, and
    // where the part of it that is made lands.
    std::pair<double, double> wholeBackdropOrigin() const;
    std::pair<double, double> backdropOrigin() const;
    void composeSocialBands(const platform::YuvPlanes& into);
    // Whether the picture is small enough to be scaled whole (at most twice the frame's area);
    // one that overflows the frame by far is scaled only where it shows, from the full-size frame.
    bool scalesWhole() const;

    FrameGeometry geometry_;
    ImageOrientation orientation_;
    std::shared_ptr<const OverlayRenderer> overlays_;
    std::optional<StatusBarCleaner> statusBar_;
    RectI canvas_;
    RectI picture_;
    RectI shown_;  // the part of `picture_` inside the canvas

    // Social layout, made once: the backdrop's small size, the card's mask over `picture_`, and the
    // shadow with the border, in pieces around the card's opaque middle (which covers them).
    struct Piece {
        RectI rect;
        platform::RgbaImage image;
    };
    int backdropWidth_ = 0;   // the whole backdrop's size
    int backdropHeight_ = 0;
    RectI backdropPart_;      // the part of it that is made: what the frame shows and the blur needs
    double backdropEnlargement_ = 1;
    double backdropBlur_ = 0;
    platform::ColorMatrix backdropColor_;
    platform::AlphaMask card_;
    std::vector<Piece> decor_;
    // The rectangles (even edges) that tile the frame around the card's opaque middle; the whole
    // frame when the card has none.
    std::vector<RectI> bands_;

    int threads_;
    int64_t laidOut_ = 0;
    int64_t laidOutSerial_ = -1;  // the decoded frame laid out last (of the decoder `laidOutOrigin_`); -1 for none
    uint64_t laidOutOrigin_ = 0;
    bool laidOutYuv_ = false;     // by the Y′CbCr route

    // Scratch, reused frame after frame.
    std::unique_ptr<platform::Scaler> scaler_;
    platform::RgbaImage converted_;  // the decoded frame in RGB
    platform::RgbaImage base_;
    platform::RgbaImage withOverlays_;
    platform::YuvImage composed_;  // an RGBA target's frame in Y′CbCr
    platform::RgbaImage sized_;    // an RGBA target's frame at its size
    platform::Resampler pictureScale_;
    platform::Resampler backdropScale_;
    platform::GaussianBlur blur_;
    platform::RgbaImage upright_;
    platform::RgbaImage scaled_;
    platform::RgbaImage backdrop_;      // the part of the backdrop that is made
    platform::RgbaImage pictureRgba_;   // the readied Y′CbCr picture in RGB, when only a part shows
    // The Y′CbCr route's: the frame's cleaned top rows, its bar in RGB, an area of it on the way
    // back, the readied picture, and the overlays' layers.
    platform::YuvImage cleanedTop_;
    platform::RgbaImage barRgba_;
    platform::RgbaImage zoneRgba_;
    platform::YuvImage zoneYuv_;
    std::shared_ptr<LaidOutPicture> ownPicture_;
    std::shared_ptr<const LaidOutPicture> yuvPicture_;  // the readied picture; null before one is
    std::shared_ptr<SharedPictures> shared_;
    platform::RgbaImage band_;
    platform::RgbaImage cardPart_;
    OverlayRenderer::Layers layers_;
};

}  // namespace reelcore
