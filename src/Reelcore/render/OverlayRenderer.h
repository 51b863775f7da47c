#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Reelcore/model/Overlays.h"
#include "Reelcore/platform/Geometry.h"
#include "Reelcore/platform/Image.h"
#include "Reelcore/platform/YuvImage.h"
#include "Reelcore/render/FrameGeometry.h"
#include "Reelcore/render/IntervalIndex.h"

namespace reelcore {

// Draws what lies on top of the picture: caption cards, tap markers and the social watermark.
// The tap images and the watermark pill are drawn when the renderer is made. A caption's card is
// drawn when a frame first shows it, kept while it is on screen and let go once its time has
// passed, so the work and memory follow what is shown, not the length of the project; the cards
// and taps of a frame are found by its time, never by going through them all. One renderer
// serves several threads at once.
// Positions are in output pixels, top-left origin, y downwards.
class OverlayRenderer {
public:
    struct Card {
        std::shared_ptr<const platform::RgbaImage> image;  // the caption card with its shadow margin
        PointD origin;      // where the bitmap's top-left corner lies once the card is in place
        double start = 0;   // recording seconds
        double end = 0;
        double slide = 0;   // vertical offset the card starts from while it fades in (top: negative, from above)
    };

    // The captions that have a card, in caption order; a card is drawn when it is looked at.
    class CardList {
    public:
        size_t size() const;
        bool empty() const { return size() == 0; }
        // A card that cannot be drawn has no image.
        Card operator[](size_t index) const;

    private:
        friend class OverlayRenderer;
        explicit CardList(const OverlayRenderer& owner) : owner_(owner) {}
        const OverlayRenderer& owner_;
    };

    struct Tap {
        PointD center;  // in the output frame
        double time = 0;
    };

    // A bitmap and where its top-left corner lies in the output frame.
    struct PlacedImage {
        platform::RgbaImage image;
        int x = 0;
        int y = 0;
    };

    // Captions that are blank or that do not last are left out; so is, at its frames, a card
    // that cannot be drawn.
    OverlayRenderer(const Overlays& overlays, const FrameGeometry& geometry,
                    const std::optional<std::string>& watermark);
    ~OverlayRenderer();

    // Draws every overlay visible at the recording time over `frame`, an image of the output
    // size (what falls outside it is cut off).
    void composite(platform::RgbaImage& frame, double time) const;
    // Bitmaps placed on layers of their own for composite(platform::YuvPlanes…), kept from frame to frame by
    // the caller: a card that stays put (whole size, fully opaque) is placed once, not again for
    // every frame; everything that moves or fades is placed anew in one scratch layer.
    class Layers {
    private:
        friend class OverlayRenderer;
        struct Placed {
            const platform::RgbaImage* image = nullptr;  // none: nothing kept
            std::shared_ptr<const void> keep;            // holds a card's bitmap while it is placed here
            double x = 0, y = 0;
            platform::RgbaImage layer;
            int left = 0, top = 0;
        };
        Placed steady;
        Placed moving;
    };
    // The same over an output frame in the encoder's form: each bitmap is placed on a layer of its
    // own and blended over the frame's Y′CbCr, so the pixels no overlay covers keep their values.
    void composite(const platform::YuvPlanes& frame, double time, Layers& layers) const;
    // Nothing while an overlay moves or fades at that time; otherwise the ascending indices into
    // `cards()` of the captions fully shown (possibly none). Equal keys mean identical overlays.
    std::optional<std::vector<int>> steadyKey(double time) const;

    // True when there is no card, no tap and no watermark: composing changes nothing.
    bool isEmpty() const { return captions_.empty() && taps_.empty() && !watermark_; }

    CardList cards() const { return CardList(*this); }
    // How many drawn cards are kept now.
    size_t keptCards() const;
    const std::vector<Tap>& taps() const { return taps_; }
    const platform::RgbaImage& disc() const { return disc_; }
    double discSize() const { return discSize_; }
    const platform::RgbaImage& ring() const { return ring_; }
    double ringSize() const { return ringSize_; }
    const std::optional<PlacedImage>& watermark() const { return watermark_; }
    RectI canvas() const { return canvas_; }

    // The tap disc for a diameter d: a translucent grey disc of 0.8 d with a white rim, a thin dark
    // outline and a soft shadow, in a square of ceil(1.3 d).
    static platform::RgbaImage discImage(double diameter);
    // The ripple ring: a white circle with a dark edge, in a square of ceil(6 + diameter).
    static platform::RgbaImage ringImage(double diameter);
    // The pill with the watermark text, centred near the frame's bottom; nothing when it cannot be drawn.
    static std::optional<PlacedImage> watermarkImage(std::string_view text, const FrameGeometry& geometry);

private:
    // A caption that has a card.
    struct CardSpec {
        std::string text;  // as shown: trimmed
        bool top = false;
        double start = 0;
        double end = 0;
        double slide = 0;
    };
    class CardCache;

    // The card of caption `index` at its place, drawn or taken from the cards kept; no image when
    // it cannot be drawn.
    Card card(size_t index) const;
    // Calls draw(image, x, y, scale, opacity, keep) for every bitmap at the recording time, in
    // drawing order; the watermark (whole pixels, as it is) comes last. `keep` owns a card's image.
    template <typename Draw>
    void eachDrawing(double time, Draw&& draw) const;
    // Draws one of those bitmaps over `target`.
    void place(platform::RgbaImage& target, const platform::RgbaImage& image, double x, double y, double scale,
               double opacity) const;

    FrameGeometry geometry_;
    std::optional<std::string> language_;
    CaptionStyle style_ = CaptionStyle::light;
    std::vector<CardSpec> captions_;
    IntervalIndex captionTimes_;  // when each card may show
    std::vector<Tap> taps_;
    IntervalIndex tapTimes_;      // when each tap shows
    std::unique_ptr<CardCache> cache_;
    platform::RgbaImage disc_;
    double discSize_ = 0;
    platform::RgbaImage ring_;
    double ringSize_ = 0;
    std::optional<PlacedImage> watermark_;
    RectI canvas_;
};

}  // namespace reelcore
