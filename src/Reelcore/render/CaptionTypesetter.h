#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Reelcore/model/Overlays.h"
#include "Reelcore/platform/Geometry.h"
#include "Reelcore/platform/Image.h"
#include "Reelcore/platform/Text.h"
#include "Reelcore/render/FrameGeometry.h"

namespace reelcore {

// The measured card of one caption in one frame geometry.
struct CaptionLayout {
    SizeD cardSize;       // output pixels, without the shadow margin
    int lineCount = 0;    // lines at the chosen size
    double fontSize = 0;  // pixels
    bool shrunk = false;     // set below the base size to fit
    bool overflows = false;  // still more than `CaptionTypesetter::maxLines` lines at the smallest size

    friend bool operator==(const CaptionLayout&, const CaptionLayout&) = default;
};

// Lays out caption texts as cards: the size follows the frame's short side, long texts shrink in
// fixed steps until they fit three lines, and line breaks are balanced so lines are of similar
// length. The export draws exactly what the caption check measures.
class CaptionTypesetter {
public:
    static constexpr int maxLines = 3;
    // Factors of the base font size, tried in order.
    static constexpr std::array<double, 4> sizeSteps{1.0, 0.92, 0.85, 0.78};

    // Sizes derived from the output frame's short side c, rounded half away from zero.
    struct Metrics {
        double fontSize = 0;      // 0.056 c (App Store), 0.064 c (social)
        double maxWidth = 0;      // widest card: min(1.3 c, 0.86 × output width)
        double paddingX = 0;      // 0.042 c
        double paddingY = 0;      // 0.03 c
        double cornerRadius = 0;  // 0.036 c, at most half the card's height
        double shadowRadius = 0;  // 0.03 c, the blur of the card's shadow

        explicit Metrics(const FrameGeometry& geometry);
        friend bool operator==(const Metrics&, const Metrics&) = default;
    };

    // One layout pass.
    struct Typeset {
        std::shared_ptr<const platform::TextLayout> text;  // the lines, wrapped in the final text width
        platform::Color color;                             // the text's colour
        SizeD textSize;                          // the text block as shown on the card
        CaptionLayout layout;
    };

    // A card drawn into a bitmap; the card lies `inset` pixels inside every edge, the margin
    // holding its shadow.
    struct Card {
        platform::RgbaImage image;
        CaptionLayout layout;
        int inset = 0;
    };

    // Lays out a caption text (as shown: translated and trimmed) in the frame geometry. A text so
    // long that its card would be taller than the frame keeps all its lines in `lineCount` and
    // `overflows`, but its card is cut at the frame's height, so it can still be drawn. A text
    // longer than `longestLaidOutText` is judged from its length: only its start is laid out, at
    // the smallest size and the full width, and its line count is that start's scaled by the
    // whole text's length.
    //
    // The layouts of the last `layoutCacheCapacity` texts, languages and frame sizes are kept for
    // the whole process and shared by every thread, so a text is laid out once however often it is
    // checked and drawn.
    static Typeset typeset(std::string_view text, const std::optional<std::string>& language,
                           const FrameGeometry& geometry, const platform::Color& color = platform::Color{0, 0, 0, 1});
    static CaptionLayout layout(std::string_view text, const std::optional<std::string>& language,
                                const FrameGeometry& geometry);
    // The narrowest text width, between 0.3 × maxWidth and maxWidth, that still sets the text in
    // `lines` lines (a bisection of 12 layouts).
    static double balancedWidth(std::string_view text, const platform::TextStyle& style, int lines, double maxWidth);
    // The card of a caption in the style's colours, with its shadow; nothing when it cannot be drawn.
    static std::optional<Card> image(std::string_view text, const std::optional<std::string>& language,
                                     const FrameGeometry& geometry, CaptionStyle style);

    // The caption face at a size: bold interface face for the language, centred lines at 1.04 times
    // the line height, letters tightened by 1.2 % of the size.
    static platform::TextStyle textStyle(double size, const std::optional<std::string>& language);

    // Bytes of text beyond which a caption is judged from its length. Far more than fills any
    // frame at the smallest size (a 2048-pixel-wide frame shows a few thousand characters), so
    // the part laid out still fills the card as high as it can be drawn.
    static constexpr size_t longestLaidOutText = 16 * 1024;

    static constexpr size_t layoutCacheCapacity = 512;
    // How many layouts are kept now.
    static size_t cachedLayouts();

private:
    // The layout itself, made anew (the colour is the caller's).
    static Typeset laidOut(std::string_view text, const std::optional<std::string>& language,
                           const FrameGeometry& geometry);
};

}  // namespace reelcore
