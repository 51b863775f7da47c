/*
 * Defines the shared colours and fonts, two helpers that derive new colours, and the palette for
 * natively drawn widgets. The translucent whites are meant to be painted over something, whereas
 * the palette needs opaque colours, so darkPalette() first blends them with the grey they lie on.
 * A change to one of the shared colours it uses therefore reaches the palette too, but only when
 * the palette is built again.
 */
#include "Reelsmith/theme/Theme.h"

#include <algorithm>


namespace reelsmith::Theme {
namespace {

QColor white(qreal opacity) { return QColor::fromRgbF(1, 1, 1, float(opacity)); }
QColor rgb(qreal r, qreal g, qreal b) { return QColor::fromRgbF(float(r), float(g), float(b)); }
QColor grey(qreal level) { return rgb(level, level, level); }

// What a translucent white looks like over the window's grey, for the palette's opaque colours.
QColor over(const QColor& top, const QColor& ground) {
    // Each channel is weighted by the top colour's alpha: white at 0.30 over grey 0.13 gives 0.30
    // + 0.13 * 0.70 = 0.391. The ground's own alpha is ignored and the result is opaque.
    const qreal a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + ground.redF() * (1 - a)),
                            float(top.greenF() * a + ground.greenF() * (1 - a)),
                            float(top.blueF() * a + ground.blueF() * (1 - a)));
}

}  // namespace

const QColor& text() { static const QColor c = white(0.94); return c; }
const QColor& secondary() { static const QColor c = white(0.55); return c; }
const QColor& tertiary() { static const QColor c = white(0.30); return c; }
const QColor& hairline() { static const QColor c = white(0.09); return c; }
const QColor& fill() { static const QColor c = white(0.05); return c; }
const QColor& fillHover() { static const QColor c = white(0.08); return c; }
const QColor& fillActive() { static const QColor c = white(0.11); return c; }

const QColor& pass() { static const QColor c = rgb(0.29, 0.86, 0.52); return c; }
const QColor& note() { static const QColor c = rgb(0.42, 0.68, 1.00); return c; }
const QColor& warn() { static const QColor c = rgb(1.00, 0.73, 0.24); return c; }
const QColor& fail() { static const QColor c = rgb(1.00, 0.38, 0.36); return c; }
const QColor& record() { static const QColor c = rgb(1.00, 0.27, 0.30); return c; }
const QColor& idle() { static const QColor c = rgb(0.50, 0.56, 1.00); return c; }

// The fonts are made by the first call, not while the program loads, so Fonts::interfaceFont()
// does not run during static initialisation.
const Font& hero() { static const Font f = Fonts::interfaceFont(30, QFont::Bold); return f; }
const Font& label() { static const Font f = Fonts::interfaceFont(13, QFont::Medium); return f; }
const Font& caption() { static const Font f = Fonts::interfaceFont(11.5, QFont::Medium); return f; }

QColor withOpacity(const QColor& color, qreal opacity) {
    QColor c = color;
    // The product is kept within 0 and 1: 0.11 at opacity 0.5 gives 0.055, while 0.55 at opacity 2
    // stops at 1.
    c.setAlphaF(float(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return c;
}

QColor mix(const QColor& a, const QColor& b, qreal t) {
    t = std::clamp(t, 0.0, 1.0);
    // Colour channels are mixed without regard to alpha, so a fully transparent end still pulls
    // the hue towards its own. Halfway from a red of 0.29 to one of 1.00 is 0.645.
    auto lerp = [t](float x, float y) { return float(x + (y - x) * t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                            lerp(a.alphaF(), b.alphaF()));
}

QPalette darkPalette() {
    const QColor window = grey(0.13);
    const QColor base = grey(0.09);
    const QColor raised = grey(0.17);
    QPalette p;
    // setColor() with a group changes that group alone, so all three are filled. Disabled differs
    // only in its ink and its highlight.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        // Blended once over the window grey and used on base and button as well: about 0.948
        // normally and 0.391 when disabled.
        const QColor ink = over(disabled ? tertiary() : text(), window);
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, ink);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, over(fill(), base));
        p.setColor(group, QPalette::Text, ink);
        // Blended over the base, because the placeholder stands in an input field and not on the
        // window.
        p.setColor(group, QPalette::PlaceholderText, over(tertiary(), base));
        p.setColor(group, QPalette::Button, raised);
        p.setColor(group, QPalette::ButtonText, ink);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::ToolTipBase, raised);
        p.setColor(group, QPalette::ToolTipText, over(text(), raised));
        // darker(170) divides the brightness by 1.7, so the light HighlightedText stands on a
        // deeper blue than the one used for links.
        p.setColor(group, QPalette::Highlight, disabled ? raised : note().darker(170));
        p.setColor(group, QPalette::HighlightedText, ink);
        p.setColor(group, QPalette::Link, note());
        p.setColor(group, QPalette::LinkVisited, idle());
        p.setColor(group, QPalette::Light, grey(0.24));
        p.setColor(group, QPalette::Midlight, grey(0.20));
        p.setColor(group, QPalette::Mid, grey(0.15));
        p.setColor(group, QPalette::Dark, grey(0.06));
        p.setColor(group, QPalette::Shadow, Qt::black);
    }
    return p;
}

}  // namespace reelsmith::Theme
