#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "Reelcore/platform/Image.h"

struct _PangoLayout;

namespace reelcore::platform {

class Painter;

enum class FontWeight { regular, semibold, bold };

// How a text is set: the interface sans-serif face at an absolute pixel size, in a weight, with the
// fonts chosen for a language.
struct TextStyle {
    double size = 17;  // pixels (the em size), never points
    FontWeight weight = FontWeight::bold;
    std::optional<std::string> language;  // BCP 47 tag; absent: the system's default language
    double lineHeightMultiple = 1.0;      // distance between baselines as a multiple of the font's line height
    double letterSpacing = 0;             // pixels added between characters (negative tightens)
    bool centered = true;                 // lines centred in the wrapping width, else aligned to the start

    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// The language asked of fontconfig and the shaper for a BCP 47 tag: lower case with hyphens, and
// Chinese by script (zh-Hans → zh-cn, zh-Hant → zh-tw), since fontconfig knows regions, not
// scripts. Only languages fontconfig knows are asked: a tag it does not know stands for its primary
// language (pt-BR → pt, de-CH → de), or for none when fontconfig knows that neither (bare "zh"
// stays). So however many tags come in, the fonts and shapers made for languages stay few.
std::optional<std::string> fontLanguage(std::string_view tag);

struct FontMetrics {
    double ascent = 0;     // pixels above the baseline
    double descent = 0;    // pixels below the baseline
    double capHeight = 0;  // height of the capitals
};

// The metrics of the face a style selects for Latin text.
FontMetrics fontMetrics(const TextStyle& style);

// One text laid out in one style (Pango underneath), immutable once made. Without a width the text
// is one line per paragraph; with a width it wraps at word boundaries, and a word longer than the
// line breaks between characters.
class TextLayout {
public:
    TextLayout(std::string_view text, const TextStyle& style, std::optional<double> width = {});
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    int lineCount() const { return lineCount_; }
    // Logical size: the widest line's advance width and the height of all lines, in pixels.
    double width() const { return width_; }
    double height() const { return height_; }
    // Distance from the layout's top to the first line's baseline.
    double baseline() const { return baseline_; }
    std::optional<double> wrapWidth() const { return wrapWidth_; }

    // Draws the text with the layout's top-left corner at (x, y) (with a wrapping width, the left
    // edge of the box the lines are centred in).
    void draw(RgbaImage& target, double x, double y, const Color& color) const;
    // The same into a painter, in its current colour and transformation.
    void draw(Painter& painter, double x, double y) const;

private:
    _PangoLayout* layout_ = nullptr;
    int lineCount_ = 0;
    double width_ = 0;
    double height_ = 0;
    double baseline_ = 0;
    std::optional<double> wrapWidth_;
};

// Layouts kept by text, style and width, so that measuring the same caption again (the check, the
// export, the preview) lays it out once. Safe to share between threads.
class TextLayoutCache {
public:
    explicit TextLayoutCache(size_t capacity = 512) : capacity_(capacity) {}

    std::shared_ptr<const TextLayout> layout(std::string_view text, const TextStyle& style,
                                             std::optional<double> width = {});
    size_t size() const;

private:
    using Key = std::tuple<std::string, std::optional<std::string>, double, std::optional<double>, int, double, double,
                           bool>;
    size_t capacity_;
    mutable std::mutex mutex_;
    std::map<Key, std::shared_ptr<const TextLayout>> layouts_;
};

}  // namespace reelcore::platform
