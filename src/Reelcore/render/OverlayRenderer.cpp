#include "Reelcore/render/OverlayRenderer.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <mutex>
#include <unordered_map>

#include "Reelcore/platform/ImageFilters.h"
#include "Reelcore/platform/TextUtil.h"
#include "Reelcore/platform/Drawing.h"
#include "Reelcore/platform/Text.h"
#include "Reelcore/render/CaptionTypesetter.h"

namespace reelcore {

namespace {

// A tap shows from 0.09 s before its time (the disc drops in) to 0.62 s after (it fades out).
constexpr double tapLead = 0.09;
constexpr double tapTail = 0.62;
constexpr double rippleLength = 0.5;
constexpr double discHold = 0.24;
// A card slides and fades in over 0.28 s and fades out over its last 0.22 s.
constexpr double fadeInLength = 0.28;
constexpr double fadeOutLength = 0.22;

bool tapShowing(double sinceTap) { return -tapLead < sinceTap && sinceTap < tapTail; }

struct CardState {
    double fadeIn = 0;
    double fadeOut = 0;
    double eased = 0;  // fade-in with a cubic ease-out
    double opacity = 0;

    bool visible() const { return opacity > 0.001; }
    bool steady() const { return fadeIn == 1 && fadeOut == 1; }
};

CardState cardState(double start, double end, double t) {
    CardState s;
    s.fadeIn = std::clamp((t - start) / fadeInLength, 0.0, 1.0);
    s.fadeOut = std::clamp((end - t) / fadeOutLength, 0.0, 1.0);
    s.eased = 1 - std::pow(1 - s.fadeIn, 3);
    s.opacity = std::min(s.fadeOut, s.eased);
    return s;
}

// Opacity is applied only below 0.999; above, the image is drawn as it is.
float applied(double opacity) { return opacity < 0.999 ? float(std::max(opacity, 0.0)) : 1.f; }

RectD inset(const RectD& r, double d) { return {r.x + d, r.y + d, r.width - 2 * d, r.height - 2 * d}; }

}  // namespace

// The cards drawn and not yet let go, by text (captions of one text share one bitmap). A card
// is drawn by the first frame that needs it, outside the lock; a frame that needs it meanwhile
// waits for that drawing rather than drawing it again. A card goes once the frames have moved a
// second past its end, or far before its start (a jump back), and none is kept beyond a byte
// budget: past it, a card is drawn for the frame that shows it and then let go.
class OverlayRenderer::CardCache {
public:
    struct Drawn {
        std::shared_ptr<const platform::RgbaImage> image;  // none: it could not be drawn
        SizeD cardSize;
        int inset = 0;
    };

    static constexpr double keptBehind = 1.0;  // seconds past a card's end, for frames drawn out of turn
    static constexpr double keptAhead = 5.0;
    static constexpr size_t byteBudget = size_t(64) << 20;

    template <typename DrawCard>
    Drawn get(const std::string& text, double start, double end, DrawCard&& draw) {
        std::optional<std::promise<Drawn>> promise;  // made only by the frame that draws the card
        std::shared_future<Drawn> drawing;
        uint64_t mine = 0;
        {
            std::lock_guard lock(mutex_);
            auto [it, made] = entries_.try_emplace(text);
            Entry& entry = it->second;
            if (made) {
                entry.drawn = promise.emplace().get_future().share();
                entry.serial = mine = ++serial_;
                entry.from = start;
                entry.until = end;
            } else {
                entry.from = std::min(entry.from, start);
                entry.until = std::max(entry.until, end);
            }
            drawing = entry.drawn;
        }
        if (!mine) return drawing.get();

        Drawn drawn;
        try {
            drawn = draw();
        } catch (...) {
            drawn = Drawn{};  // passed over, as a card that cannot be drawn
        }
        promise->set_value(drawn);
        std::lock_guard lock(mutex_);
        auto it = entries_.find(text);
        if (it != entries_.end() && it->second.serial == mine) {
            const size_t bytes = drawn.image ? size_t(drawn.image->stride()) * size_t(drawn.image->height()) : 0;
            if (bytes == 0 || bytes_ + bytes > byteBudget) {
                entries_.erase(it);
            } else {
                it->second.bytes = bytes;
                bytes_ += bytes;
            }
        }
        return drawn;
    }

    size_t size() {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }

    // Lets go of the cards a frame at recording time `now` no longer needs.
    void letGo(double now) {
        std::lock_guard lock(mutex_);
        if (std::isnan(now)) return;
        for (auto it = entries_.begin(); it != entries_.end();) {
            const Entry& e = it->second;
            if (e.bytes > 0 && (e.until < now - keptBehind || e.from > now + keptAhead)) {
                bytes_ -= e.bytes;
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    struct Entry {
        std::shared_future<Drawn> drawn;
        double from = 0;
        double until = 0;
        size_t bytes = 0;  // 0 while being drawn
        uint64_t serial = 0;  // tells a later entry of the same text from this one
    };

    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
    uint64_t serial_ = 0;
    size_t bytes_ = 0;
};

OverlayRenderer::OverlayRenderer(const Overlays& overlays, const FrameGeometry& geometry,
                                 const std::optional<std::string>& watermark)
    : geometry_(geometry), language_(overlays.language), style_(overlays.style), cache_(std::make_unique<CardCache>()) {
    const double W = double(geometry.outputSize.width), H = double(geometry.outputSize.height);
    const double m = std::min(W, H);
    canvas_ = {0, 0, int(geometry.outputSize.width), int(geometry.outputSize.height)};

    std::vector<IntervalIndex::Interval> shown;
    for (const Caption& caption : overlays.captions) {
        std::string_view text = platform::text::trimmed(caption.text);
        if (text.empty() || !(caption.end > caption.start)) continue;
        const bool top = caption.position == CaptionPosition::top;
        const double slide = (top ? -0.016 : 0.016) * m;  // a top card comes down, a bottom one rises
        captions_.push_back(CardSpec{std::string(text), top, caption.start, caption.end, slide});
        shown.push_back({caption.start, caption.end});
    }
    captionTimes_ = IntervalIndex(shown);

    std::vector<IntervalIndex::Interval> tapping;
    for (const TapMarker& tap : overlays.taps) {
        taps_.push_back(Tap{geometry.outputPoint(tap.x, tap.y), tap.time});
        // A little wider than the tap shows; each frame then asks the tap itself.
        const double slack = 1e-6 * std::max(1.0, std::abs(tap.time));
        tapping.push_back({tap.time - tapLead - slack, tap.time + tapTail + slack});
    }
    tapTimes_ = IntervalIndex(tapping);

    discSize_ = std::round(0.095 * m);
    ringSize_ = std::round(2.3 * discSize_);
    disc_ = discImage(1.25 * discSize_);
    ring_ = ringImage(ringSize_);
    if (watermark) watermark_ = watermarkImage(*watermark, geometry);
}

OverlayRenderer::~OverlayRenderer() = default;

size_t OverlayRenderer::CardList::size() const { return owner_.captions_.size(); }

OverlayRenderer::Card OverlayRenderer::CardList::operator[](size_t index) const {
    return owner_.card(index);
}

size_t OverlayRenderer::keptCards() const { return cache_->size(); }

OverlayRenderer::Card OverlayRenderer::card(size_t index) const {
    const CardSpec& spec = captions_[index];
    const CardCache::Drawn drawn = cache_->get(spec.text, spec.start, spec.end, [&] {
        CardCache::Drawn made;
        if (auto card = CaptionTypesetter::image(spec.text, language_, geometry_, style_)) {
            made.cardSize = card->layout.cardSize;
            made.inset = card->inset;
            made.image = std::make_shared<const platform::RgbaImage>(std::move(card->image));
        }
        return made;
    });
    Card card{drawn.image, {}, spec.start, spec.end, spec.slide};
    if (!drawn.image) return card;

    const double W = double(geometry_.outputSize.width), H = double(geometry_.outputSize.height);
    const double cw = drawn.cardSize.width, ch = drawn.cardSize.height;
    // The card's top edge from the top of the frame.
    const LayoutMeasures& layout = geometry_.layout.measures();
    double cardTop;
    if (!layout.card) {
        cardTop = spec.top ? layout.topCaption * H : layout.bottomCaptionEdge * H - ch;
    } else if (spec.top) {
        cardTop = std::max(layout.topCaption * H, (geometry_.videoRect.minY() - ch) / 2);
    } else {
        const double margin = geometry_.layout.watermark() ? layout.bottomCaptionMarginOverWatermark
                                                           : layout.bottomCaptionMargin;
        cardTop = H - margin * H - ch;
    }
    // Whole pixels, half away from zero, for the card itself; the bitmap's margin (its inset
    // from the card's left and bottom edges) lies around it, any fraction going to the top.
    const double x = std::round((W - cw) / 2) - drawn.inset;
    const double cardBottom = std::round(cardTop) + ch;
    const double y = cardBottom + drawn.inset - drawn.image->height();
    card.origin = {x, y};
    return card;
}

template <typename Draw>
void OverlayRenderer::eachDrawing(double t, Draw&& draw) const {
    // Draws `image` scaled by `scale` about its own top-left corner, its scaled extent centred on `center`.
    auto centered = [&](const platform::RgbaImage& image, PointD center, double scale, double opacity) {
        draw(image, center.x - image.width() * scale / 2, center.y - image.height() * scale / 2, scale, opacity,
             nullptr);
    };
    cache_->letGo(t);
    for (size_t index : tapTimes_.at(t)) {
        const Tap& tap = taps_[index];
        const double d = t - tap.time;
        if (!tapShowing(d)) continue;
        if (d >= 0 && d < rippleLength) {
            // The ring grows from the disc's size to its own while it fades.
            const double p = d / rippleLength;
            const double ease = 1 - std::pow(1 - p, 3);
            centered(ring_, tap.center, (1 + 1.3 * ease) * discSize_ / ringSize_, 0.75 * (1 - p));
        }
        double opacity = 1, scale = 1;
        if (d < 0) {  // drops in, shrinking to its size
            const double g = (d + tapLead) / tapLead;
            opacity = g;
            scale = 1.22 - 0.22 * g;
        } else if (d > discHold) {  // swells a little while it fades out
            const double g = (d - discHold) / (tapTail - discHold);
            opacity = 1 - g;
            scale = 1 + 0.14 * g;
        }
        centered(disc_, tap.center, scale, opacity);
    }

    for (size_t index : captionTimes_.at(t)) {
        const CardSpec& spec = captions_[index];
        const CardState s = cardState(spec.start, spec.end, t);
        if (!s.visible()) continue;
        const Card card = this->card(index);
        if (!card.image) continue;
        draw(*card.image, card.origin.x, card.origin.y + (1 - s.eased) * card.slide, 1.0, s.opacity, card.image);
    }

    if (watermark_) draw(watermark_->image, double(watermark_->x), double(watermark_->y), 1.0, 1.0, nullptr);
}

void OverlayRenderer::place(platform::RgbaImage& target, const platform::RgbaImage& image, double x, double y,
                            double scale, double opacity) const {
    if (watermark_ && &image == &watermark_->image)
        compositeOver(target, image, int(x), int(y));  // whole pixels, as it is
    else
        compositeScaled(target, image, x, y, scale, applied(opacity));
}

void OverlayRenderer::composite(platform::RgbaImage& frame, double t) const {
    eachDrawing(t, [&](const platform::RgbaImage& image, double x, double y, double scale, double opacity,
                       const std::shared_ptr<const void>&) { place(frame, image, x, y, scale, opacity); });
}

void OverlayRenderer::composite(const platform::YuvPlanes& frame, double t, Layers& layers) const {
    eachDrawing(t, [&](const platform::RgbaImage& image, double x, double y, double scale, double opacity,
                       const std::shared_ptr<const void>& keep) {
        const bool steady = scale == 1 && applied(opacity) == 1.f;
        Layers::Placed& placed = steady ? layers.steady : layers.moving;
        if (!steady || placed.image != &image || placed.x != x || placed.y != y) {
            placed.image = nullptr;
            placed.keep.reset();
            // The bitmap's reach, one pixel more for the bilinear fringe, from an even point so
            // the layer's chroma pairs are the frame's.
            // Held within the canvas before they become whole numbers: a tap at x = 1e300 has no
            // int of its own.
            const auto within = [](double v, int size) { return v > 0 ? int(std::min(v, double(size))) : 0; };
            const int left = within(std::floor(x), canvas_.width) & ~1;
            const int top = within(std::floor(y), canvas_.height) & ~1;
            const int right = within(std::ceil(x + image.width() * scale) + 1, canvas_.width);
            const int bottom = within(std::ceil(y + image.height() * scale) + 1, canvas_.height);
            if (right <= left || bottom <= top) return;
            placed.layer.reset(right - left, bottom - top);
            fill(placed.layer, platform::Color{0, 0, 0, 0});
            place(placed.layer, image, x - left, y - top, scale, opacity);
            placed.left = left;
            placed.top = top;
            if (steady) {
                placed.image = &image;
                placed.keep = keep;
                placed.x = x;
                placed.y = y;
            }
        }
        blendOver(frame, placed.layer, placed.left, placed.top);
    });
}

std::optional<std::vector<int>> OverlayRenderer::steadyKey(double t) const {
    for (size_t index : tapTimes_.at(t))
        if (tapShowing(t - taps_[index].time)) return std::nullopt;
    std::vector<int> key;
    for (size_t index : captionTimes_.at(t)) {
        const CardState s = cardState(captions_[index].start, captions_[index].end, t);
        if (!s.visible()) continue;
        if (!s.steady()) return std::nullopt;
        key.push_back(int(index));
    }
    return key;
}

platform::RgbaImage OverlayRenderer::discImage(double d) {
    const int side = std::max(1, int(std::ceil(1.3 * d)));
    platform::RgbaImage image(side, side);
    const double diameter = 0.8 * d, corner = (side - diameter) / 2;
    const RectD disc{corner, corner, diameter, diameter};
    // A translucent grey disc over a soft shadow (a blur radius is two standard deviations).
    fillRoundedRect(image, disc, diameter / 2, platform::Color{0.45, 0.45, 0.47, 0.55},
                    platform::Shadow{{0, 0.02 * d}, 0.06 * d, platform::Color::gray(0, 0.4)});
    const double w = 0.05 * d;
    {
        platform::Painter painter(image);
        painter.ellipse(inset(disc, -0.3 * w));  // a thin dark outline
        painter.setColor(platform::Color::gray(0, 0.3));
        painter.setLineWidth(0.6 * w);
        painter.stroke();
        painter.ellipse(inset(disc, w / 2));  // the white rim
        painter.setColor(platform::Color::gray(1, 0.95));
        painter.setLineWidth(w);
        painter.stroke();
    }
    return image;
}

platform::RgbaImage OverlayRenderer::ringImage(double x) {
    const int side = std::max(1, int(std::ceil(6 + x)));
    platform::RgbaImage image(side, side);
    const double f = 0.022 * x;
    const RectD circle = inset(RectD{3, 3, x, x}, f);
    {
        platform::Painter painter(image);
        painter.ellipse(circle);
        painter.setColor(platform::Color::gray(0, 0.28));
        painter.setLineWidth(2 * f);
        painter.stroke();
        painter.ellipse(circle);
        painter.setColor(platform::Color::gray(1, 1));
        painter.setLineWidth(f);
        painter.stroke();
    }
    return image;
}

std::optional<OverlayRenderer::PlacedImage> OverlayRenderer::watermarkImage(std::string_view text,
                                                                            const FrameGeometry& geometry) {
    const double W = double(geometry.outputSize.width), H = double(geometry.outputSize.height);
    const LayoutMeasures& m = geometry.layout.measures();
    const double s = std::round(m.watermarkFont * std::min(W, H));
    platform::TextStyle style;
    style.size = s;
    style.weight = platform::FontWeight::regular;
    style.lineHeightMultiple = 1.04;
    const platform::TextLayout line(text, style);

    const int width = std::max(1, int(std::ceil(2 * 0.9 * s + line.width())));
    const int height = std::max(1, int(std::round(2 * s)));
    platform::RgbaImage image(width, height);
    const RectD pill{0, 0, double(width), double(height)};
    fillMasked(image, platform::AlphaMask::roundedRect(width, height, pill, height / 2.0), 0, 0,
               platform::Color::gray(0, 0.38));
    {
        platform::Painter painter(image);
        if (!painter.ok()) return std::nullopt;
        // The baseline lies 0.14 s plus half the room the text leaves above the pill's bottom edge.
        const double baseline = height - (0.14 * s + (height - s) / 2);
        painter.setColor(platform::Color::gray(1, 0.82));
        line.draw(painter, 0.9 * s, baseline - line.baseline());
    }
    // Centred.
    const int x = int(std::round((W - width) / 2));
    const int y = int(H - std::round(m.watermarkBottom * H)) - height;
    return PlacedImage{std::move(image), x, y};
}

}  // namespace reelcore
