/*
 * Lays out, measures and draws text with Pango on cairo. Layouts and font metrics share one Pango
 * context and choose their face the same way, so their measurements agree. Public functions that
 * use the context take the Pango lock, and the helpers rely on their caller holding it. A
 * TextLayout is measured once in its constructor and can then be drawn repeatedly in different
 * colours. The cache hands out shared layouts and guards its map with a mutex of its own.
 */
#include "Reelcore/platform/Text.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <set>
#include <pango/pangocairo.h>

#include "Reelcore/platform/TextUtil.h"
#include "Reelcore/platform/Drawing.h"

namespace reelcore::platform {

namespace {

// Pango and fontconfig are not safe to use from several threads at once; text work is brief (a
// caption card is laid out and drawn once, when a frame first shows it), so one lock serves all of it.
std::mutex& pangoMutex() {
    static std::mutex m;
    return m;
}

// One font map and one context for the whole program: fractional glyph positions, no hinting, so
// measurements are the same at every position and on every screen.
PangoContext* sharedContext() {
    // Built on first use and kept for the whole run, so callers must not release it.
    static PangoContext* context = [] {
        PangoFontMap* map = pango_cairo_font_map_new();
        PangoContext* c = pango_font_map_create_context(map);
        g_object_unref(map);  // the context keeps it
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(c, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(c, FALSE);
        return c;
    }();
    return context;
}

PangoWeight pangoWeight(FontWeight w) {
    switch (w) {
        case FontWeight::regular: return PANGO_WEIGHT_NORMAL;
        case FontWeight::semibold: return PANGO_WEIGHT_SEMIBOLD;
        case FontWeight::bold: return PANGO_WEIGHT_BOLD;
    }
    return PANGO_WEIGHT_BOLD;
}

struct DescriptionDeleter {
    void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
using Description = std::unique_ptr<PangoFontDescription, DescriptionDeleter>;

Description makeDescription(const char* family, PangoWeight weight, double size) {
    Description d(pango_font_description_new());
    pango_font_description_set_family(d.get(), family);
    pango_font_description_set_weight(d.get(), weight);
    // An absolute size is in device units, not points, so the result doesn't depend on a screen
    // resolution. The floor keeps the size above zero.
    pango_font_description_set_absolute_size(d.get(), std::max(size, 0.01) * PANGO_SCALE);
    return d;
}

// The interface face (the generic sans-serif family) in the style's weight; when fontconfig has
// nothing for it, "Helvetica-Bold", which fontconfig maps to an installed bold sans.
Description faceFor(const TextStyle& style) {
    Description d = makeDescription("sans-serif", pangoWeight(style.weight), style.size);
    // Loaded only to learn whether the face exists, and released at once; the caller gets the
    // description, not the font.
    PangoFont* font = pango_context_load_font(sharedContext(), d.get());
    if (font) {
        g_object_unref(font);
        return d;
    }
    return makeDescription("Helvetica", PANGO_WEIGHT_BOLD, style.size);
}

double fromPango(int v) { return double(v) / PANGO_SCALE; }

}  // namespace

// Reduces a language tag to one that fontconfig knows, or to nothing. Chinese script tags become
// regional ones: zh_Hans_CN is lowered to zh-hans-cn and gives zh-cn. Other tags are tried whole,
// then by the part before the first hyphen, so en-US can end as en. It takes no lock, and must not
// take the Pango one, because its callers here already hold that mutex and it is not recursive.
std::optional<std::string> fontLanguage(std::string_view tag) {
    std::string t = text::asciiLower(tag);
    std::replace(t.begin(), t.end(), '_', '-');
    auto script = [&](std::string_view prefix) {
        // The prefix must end at a hyphen or at the end of the tag, so zh-hansx does not match.
        return t.size() >= prefix.size() && t.compare(0, prefix.size(), prefix) == 0 &&
               (t.size() == prefix.size() || t[prefix.size()] == '-');
    };
    if (script("zh-hans")) return "zh-cn";
    if (script("zh-hant")) return "zh-tw";
    // Each language asked gets font sets and shaping plans of its own, kept for the whole run and
    // searched one by one: thousands of made-up tags would make every layout slower than the last.
    static const std::set<std::string, std::less<>> known = [] {
        std::set<std::string, std::less<>> names;
        FcStrSet* langs = FcGetLangs();
        FcStrList* list = FcStrListCreate(langs);
        while (const FcChar8* name = FcStrListNext(list)) names.emplace(reinterpret_cast<const char*>(name));
        FcStrListDone(list);
        FcStrSetDestroy(langs);
        return names;
    }();
    if (known.count(t)) return t;
    const std::string primary = t.substr(0, t.find('-'));
    if (known.count(primary) || primary == "zh") return primary;
    return std::nullopt;
}

FontMetrics fontMetrics(const TextStyle& style) {
    std::lock_guard lock(pangoMutex());
    Description d = faceFor(style);
    PangoFont* font = pango_context_load_font(sharedContext(), d.get());
    if (!font) return {};
    const std::optional<std::string> asked = style.language ? fontLanguage(*style.language) : std::nullopt;
    PangoLanguage* language = asked ? pango_language_from_string(asked->c_str()) : pango_language_get_default();
    PangoFontMetrics* metrics = pango_font_get_metrics(font, language);
    FontMetrics out;
    out.ascent = fromPango(pango_font_metrics_get_ascent(metrics));
    out.descent = fromPango(pango_font_metrics_get_descent(metrics));
    pango_font_metrics_unref(metrics);
    hb_font_t* hb = pango_font_get_hb_font(font);
    hb_position_t cap = 0;
    int xScale = 0, yScale = 0;
    if (hb) hb_font_get_scale(hb, &xScale, &yScale);
    // HarfBuzz gives the cap height in its own scale, so dividing by yScale leaves a fraction of
    // the font size: 700 of 1000 at size 20 is 14. Without a value in the font, capHeight keeps
    // its default.
    if (hb && yScale != 0 && hb_ot_metrics_get_position(hb, HB_OT_METRICS_TAG_CAP_HEIGHT, &cap))
        out.capHeight = double(cap) / yScale * style.size;
    // The HarfBuzz font belongs to the Pango font, so this release has to follow its last use.
    g_object_unref(font);
    return out;
}

TextLayout::TextLayout(std::string_view text, const TextStyle& style, std::optional<double> width) {
    std::lock_guard lock(pangoMutex());
    layout_ = pango_layout_new(sharedContext());
    pango_layout_set_text(layout_, text.data(), int(text.size()));
    Description d = faceFor(style);
    pango_layout_set_font_description(layout_, d.get());
    pango_layout_set_alignment(layout_, style.centered ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
    // Left unset at 1.0, so that lines keep the font's own spacing.
    if (style.lineHeightMultiple != 1.0) pango_layout_set_line_spacing(layout_, float(style.lineHeightMultiple));

    PangoAttrList* attrs = pango_attr_list_new();
    if (style.letterSpacing != 0)
        pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(int(std::lround(style.letterSpacing * PANGO_SCALE))));
    if (const auto lang = style.language ? fontLanguage(*style.language) : std::nullopt)
        pango_attr_list_insert(attrs, pango_attr_language_new(pango_language_from_string(lang->c_str())));
    pango_layout_set_attributes(layout_, attrs);
    // The layout holds its own reference to the list.
    pango_attr_list_unref(attrs);

    if (width && std::isfinite(*width)) {
        wrapWidth_ = std::max(*width, 0.0);
        // Pango counts in units of 1/PANGO_SCALE and reads -1 as no wrapping. The minimum of 1
        // keeps a tiny or negative width wrapping as narrowly as possible.
        pango_layout_set_width(layout_, std::max(1, int(std::lround(*wrapWidth_ * PANGO_SCALE))));
        // Lines break between words, and inside a word only when it doesn't fit on a line by
        // itself.
        pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
    }

    // Pango counts one line even for empty text, so that case is set to 0 here. The height below
    // still comes from Pango.
    lineCount_ = text.empty() ? 0 : pango_layout_get_line_count(layout_);
    PangoRectangle logical;
    pango_layout_get_extents(layout_, nullptr, &logical);
    width_ = fromPango(logical.width);
    height_ = fromPango(logical.height);
    baseline_ = fromPango(pango_layout_get_baseline(layout_));
}

TextLayout::~TextLayout() {
    // Freeing a layout also touches Pango state shared with other layouts, so it needs the lock
    // too.
    std::lock_guard lock(pangoMutex());
    g_object_unref(layout_);
}

// Doesn't lock here, since the overload it calls takes the same mutex and a second lock on this
// thread would deadlock.
void TextLayout::draw(RgbaImage& target, double x, double y, const Color& color) const {
    if (target.empty()) return;
    Painter painter(target);
    painter.setColor(color);
    draw(painter, x, y);
}

// Draws in the painter's current colour, with the layout's top left corner at x, y.
void TextLayout::draw(Painter& painter, double x, double y) const {
    std::lock_guard lock(pangoMutex());
    cairo_t* cr = painter.native();
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout_);
    // Clears the current point set above, so that the next shape drawn doesn't start from it.
    cairo_new_path(cr);
}

std::shared_ptr<const TextLayout> TextLayoutCache::layout(std::string_view text, const TextStyle& style,
                                                          std::optional<double> width) {
    // Must hold everything that affects the layout, or two different styles would share one entry.
    // Colour is left out because it is given at drawing time.
    Key key{std::string(text), style.language,           style.size,          width, int(style.weight),
            style.lineHeightMultiple, style.letterSpacing, style.centered};
    {
        std::lock_guard lock(mutex_);
        if (auto it = layouts_.find(key); it != layouts_.end()) return it->second;
    }
    // Made without holding mutex_, so that other threads can still get cached layouts meanwhile.
    // Two threads may build the same one; emplace keeps the first and both get that.
    auto made = std::make_shared<const TextLayout>(text, style, width);
    std::lock_guard lock(mutex_);
    // A full cache is emptied as a whole. Layouts already handed out live on through their shared
    // pointers, while the others are destroyed here and take the Pango lock under mutex_. Code
    // that holds the Pango lock must therefore not call the cache.
    if (layouts_.size() >= capacity_) layouts_.clear();
    return layouts_.emplace(std::move(key), std::move(made)).first->second;
}

size_t TextLayoutCache::size() const {
    std::lock_guard lock(mutex_);
    return layouts_.size();
}

}  // namespace reelcore::platform
