#include "Reelcore/render/CaptionTypesetter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "Reelcore/platform/ImageFilters.h"
#include "Reelcore/platform/Drawing.h"

namespace reelcore {

namespace {

struct CardColors {
    platform::Color card;
    platform::Color text;
    platform::Color shadow;
};

CardColors colorsFor(CaptionStyle style) {
    switch (style) {
        case CaptionStyle::light:
            return {platform::Color{1, 1, 1, 0.97}, platform::Color{0.06, 0.06, 0.08, 1.0},
                    platform::Color::gray(0, 0.28)};
        case CaptionStyle::dark:
            return {platform::Color{0.07, 0.07, 0.08, 0.88}, platform::Color{1, 1, 1, 0.97},
                    platform::Color::gray(0, 0.35)};
    }
    return colorsFor(CaptionStyle::light);
}

// What a caption's layout depends on: its text and language, and of the frame only the output size
// and the layout's kind (they give the metrics and the height limit).
struct LayoutKey {
    std::string text;
    std::optional<std::string> language;
    PixelSize output;
    bool social = false;

    friend bool operator==(const LayoutKey&, const LayoutKey&) = default;
};

struct LayoutKeyHash {
    size_t operator()(const LayoutKey& k) const noexcept {
        size_t h = std::hash<std::string>()(k.text);
        detail::hashCombine(h, std::hash<std::optional<std::string>>()(k.language));
        detail::hashCombine(h, std::hash<PixelSize>()(k.output));
        detail::hashCombine(h, std::hash<bool>()(k.social));
        return h;
    }
};

// The layouts made last, so that checking every caption in every language again after one of them
// changed (the editor does it on every key stroke), and drawing what was checked, lays out only
// what is new. Once full, the layout used longest ago goes. Shared by every thread: layouts are
// immutable and drawn under the text lock.
class LayoutCache {
public:
    std::optional<CaptionTypesetter::Typeset> find(const LayoutKey& key) {
        std::lock_guard lock(mutex_);
        const auto it = index_.find(key);
        if (it == index_.end()) return std::nullopt;
        order_.splice(order_.begin(), order_, it->second);
        return it->second->second;
    }

    void insert(LayoutKey key, const CaptionTypesetter::Typeset& set) {
        std::lock_guard lock(mutex_);
        if (index_.count(key)) return;  // laid out by another thread meanwhile
        order_.emplace_front(std::move(key), set);
        index_.emplace(order_.front().first, order_.begin());
        if (order_.size() > CaptionTypesetter::layoutCacheCapacity) {
            index_.erase(order_.back().first);
            order_.pop_back();
        }
    }

    size_t size() {
        std::lock_guard lock(mutex_);
        return order_.size();
    }

private:
    using Entries = std::list<std::pair<LayoutKey, CaptionTypesetter::Typeset>>;
    std::mutex mutex_;
    Entries order_;
    std::unordered_map<LayoutKey, Entries::iterator, LayoutKeyHash> index_;
};

// Never destroyed: its layouts would outlive the text engine at the program's exit.
LayoutCache& layoutCache() {
    static LayoutCache* cache = new LayoutCache;
    return *cache;
}

// The card and its shadow without the text, by everything they depend on: blurring the shadow is
// most of the work of drawing a card, and cards of one size (the lines of a long list of
// captions) have the very same one. The last few are kept, shared by every thread.
class CardBackgrounds {
public:
    struct Key {
        int width = 0;
        int height = 0;
        RectD card;
        double radius = 0;
        double shadowRadius = 0;
        CaptionStyle style = CaptionStyle::light;

        friend bool operator==(const Key&, const Key&) = default;
    };

    static constexpr size_t capacity = 8;

    // The background of `key` drawn into `bitmap` (a new, transparent one of its size), from a kept
    // copy when there is one; `draw` draws it otherwise.
    template <typename Draw>
    void paint(const Key& key, platform::RgbaImage& bitmap, Draw&& draw) {
        std::shared_ptr<const platform::RgbaImage> kept;
        {
            std::lock_guard lock(mutex_);
            const auto it = std::find_if(kept_.begin(), kept_.end(), [&](const auto& k) { return k.first == key; });
            if (it != kept_.end()) {
                kept = it->second;
                std::rotate(kept_.begin(), it, it + 1);  // the most recent first
            }
        }
        if (kept) {
            copyPixels(*kept, bitmap);
            return;
        }
        draw(bitmap);
        auto copy = std::make_shared<const platform::RgbaImage>(bitmap.clone());
        std::lock_guard lock(mutex_);
        if (std::any_of(kept_.begin(), kept_.end(), [&](const auto& k) { return k.first == key; })) return;
        kept_.insert(kept_.begin(), {key, std::move(copy)});
        if (kept_.size() > capacity) kept_.pop_back();
    }

private:
    static void copyPixels(const platform::RgbaImage& from, platform::RgbaImage& to) {
        const size_t row = size_t(to.width()) * sizeof(uint32_t);
        for (int y = 0; y < to.height(); ++y) std::memcpy(to.row(y), from.row(y), row);
    }

    std::mutex mutex_;
    std::vector<std::pair<Key, std::shared_ptr<const platform::RgbaImage>>> kept_;
};

CardBackgrounds& cardBackgrounds() {
    static CardBackgrounds* backgrounds = new CardBackgrounds;
    return *backgrounds;
}

}  // namespace

size_t CaptionTypesetter::cachedLayouts() { return layoutCache().size(); }

CaptionTypesetter::Metrics::Metrics(const FrameGeometry& geometry) {
    const double w = double(geometry.outputSize.width), h = double(geometry.outputSize.height);
    const double c = std::min(w, h);
    // std::round rounds half away from zero.
    fontSize = std::round(geometry.layout.measures().captionFont * c);
    maxWidth = std::round(std::min(1.3 * c, 0.86 * w));
    paddingX = std::round(0.042 * c);
    paddingY = std::round(0.03 * c);
    cornerRadius = std::round(0.036 * c);
    shadowRadius = std::round(0.03 * c);
}

platform::TextStyle CaptionTypesetter::textStyle(double size, const std::optional<std::string>& language) {
    platform::TextStyle style;
    style.size = size;
    style.weight = platform::FontWeight::bold;
    style.language = language;
    style.lineHeightMultiple = 1.04;
    style.letterSpacing = -0.012 * size;
    style.centered = true;
    return style;
}

double CaptionTypesetter::balancedWidth(std::string_view text, const platform::TextStyle& style, int lines,
                                        double maxWidth) {
    double lo = 0.3 * maxWidth, hi = maxWidth;
    for (int probe = 0; probe < 12; ++probe) {
        const double mid = (lo + hi) / 2;
        if (platform::TextLayout(text, style, mid).lineCount() <= lines)
            hi = mid;  // still as few lines: try narrower
        else
            lo = mid;
    }
    return std::min(hi + 1, maxWidth);
}

CaptionTypesetter::Typeset CaptionTypesetter::typeset(std::string_view text, const std::optional<std::string>& language,
                                                      const FrameGeometry& geometry, const platform::Color& color) {
    LayoutKey key{std::string(text), language, geometry.outputSize, geometry.layout.isSocial()};
    std::optional<Typeset> set = layoutCache().find(key);
    if (!set) {
        set = laidOut(text, language, geometry);
        layoutCache().insert(std::move(key), *set);
    }
    set->color = color;
    return std::move(*set);
}

CaptionTypesetter::Typeset CaptionTypesetter::laidOut(std::string_view text, const std::optional<std::string>& language,
                                                      const FrameGeometry& geometry) {
    const Metrics m(geometry);
    const double limit = m.maxWidth - 2 * m.paddingX;

    double step = sizeSteps.front(), size = 0;
    platform::TextStyle style;
    std::shared_ptr<const platform::TextLayout> lines;
    int n = 0;
    if (text.size() > longestLaidOutText) {
        // Laying out all of it would take seconds and gigabytes for nothing: the card shows its
        // first lines only. Its start is laid out at the smallest size and the full width (a
        // balanced width is the full width at such a line count), and counted for the whole.
        size_t cut = longestLaidOutText;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // a whole scalar
        const std::string_view start = text.substr(0, cut);
        step = sizeSteps.back();
        size = std::round(m.fontSize * step);
        style = textStyle(size, language);
        lines = std::make_shared<const platform::TextLayout>(start, style, limit);
        const double scaled = std::ceil(double(lines->lineCount()) * double(text.size()) / double(cut));
        n = int(std::clamp(scaled, double(maxLines + 1), double(std::numeric_limits<int>::max())));
    } else {
        for (size_t i = 0; i < sizeSteps.size(); ++i) {
            step = sizeSteps[i];
            size = std::round(m.fontSize * step);
            style = textStyle(size, language);
            lines = std::make_shared<const platform::TextLayout>(text, style, limit);
            if (lines->lineCount() <= maxLines) break;
        }
        n = lines->lineCount();
        // Two or more lines are balanced: the same line count in the narrowest width.
        if (n >= 2)
            lines = std::make_shared<const platform::TextLayout>(text, style, balancedWidth(text, style, n, limit));
    }

    // The card never grows taller than the frame: an endless text is cut off at the frame's
    // bottom rather than becoming a bitmap too large to draw.
    const double textWidth = std::ceil(lines->width()) + 2;
    const double fullHeight = std::ceil(lines->height());
    const double textHeight = std::min(fullHeight, std::max(double(geometry.outputSize.height) - 2 * m.paddingY, 0.0));
    const double cardHeight = 2 * m.paddingY + textHeight;
    const double cardWidth = std::max(2 * m.paddingX + textWidth, 1.4 * cardHeight);

    Typeset result;
    result.text = std::move(lines);
    result.textSize = {textWidth, textHeight};
    result.layout = CaptionLayout{{cardWidth, cardHeight}, n, size, step < 1.0, n > maxLines};
    return result;
}

CaptionLayout CaptionTypesetter::layout(std::string_view text, const std::optional<std::string>& language,
                                        const FrameGeometry& geometry) {
    return typeset(text, language, geometry).layout;
}

std::optional<CaptionTypesetter::Card> CaptionTypesetter::image(std::string_view text,
                                                                const std::optional<std::string>& language,
                                                                const FrameGeometry& geometry, CaptionStyle style) {
    const Metrics m(geometry);
    const CardColors colors = colorsFor(style);
    const Typeset set = typeset(text, language, geometry, colors.text);
    const double cw = set.layout.cardSize.width, ch = set.layout.cardSize.height;

    const int inset = int(std::ceil(2 * m.shadowRadius));
    const int width = std::max(1, int(std::ceil(cw + 2 * inset)));
    const int height = std::max(1, int(std::ceil(ch + 2 * inset)));
    platform::RgbaImage bitmap(width, height);
    if (bitmap.empty()) return std::nullopt;

    // The card lies `inset` from the left and bottom edges (any fraction of a pixel left over goes
    // to the top and right margins).
    const RectD card{double(inset), height - inset - ch, cw, ch};
    const double radius = std::min(ch / 2, m.cornerRadius);

    cardBackgrounds().paint({width, height, card, radius, m.shadowRadius, style}, bitmap, [&](platform::RgbaImage& into) {
        // The shadow falls 0.35 of its radius downwards; a blur radius is two standard deviations.
        fillRoundedRect(into, card, radius, colors.card,
                        platform::Shadow{{0, 0.35 * m.shadowRadius}, m.shadowRadius / 2, colors.shadow});
    });

    {
        platform::Painter painter(bitmap);
        if (!painter.ok()) return std::nullopt;
        painter.rect(card);
        painter.clip();  // a text cut at the frame's height stays inside its card
        painter.setColor(set.color);
        // The lines are centred in their wrapping width, which is centred on the card; the text's
        // top lies paddingY below the card's top.
        const double wrap = set.text->wrapWidth().value_or(set.text->width());
        set.text->draw(painter, card.midX() - wrap / 2, card.y + m.paddingY);
    }
    return Card{std::move(bitmap), set.layout, inset};
}

}  // namespace reelcore
