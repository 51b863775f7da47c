/*
 * Looks up a symbol's name in a fixed table and draws the matching character of the icon font as
 * text. paint() gets its character from glyph(), and an empty result is how an unknown name
 * travels from the lookup to the drawing.
 */
#include "Reelsmith/theme/Symbols.h"

#include <QPainter>

#include "Reelsmith/theme/Fonts.h"

namespace reelsmith::Symbols {

// The table is built on the first call and the same list is returned from then on. Two names may
// share one glyph, as the two seal entries do, but a repeated name would never get past its first
// entry.
const QList<Symbol>& all() {
    // Code points from the Material Icons code-point table (scss/_variables.scss of the font's
    // package). Where the font has no picture of the same thing, the nearest in meaning.
    static const QList<Symbol> table = {
        {"aspectratio", "aspect_ratio", 0xe85b},
        {"arrow.down.circle.fill", "arrow_circle_down", 0xf181},
        {"arrow.down.right", "south_east", 0xf1e4},
        {"arrow.left.to.line", "first_page", 0xe5dc},
        {"arrow.right.to.line", "last_page", 0xe5dd},
        {"arrow.up.right", "north_east", 0xf1e1},
        {"battery.100percent", "battery_full", 0xe1a4},
        {"checkmark", "check", 0xe5ca},
        {"checkmark.seal", "verified", 0xef76},
        {"checkmark.seal.fill", "verified", 0xef76},
        {"exclamationmark", "priority_high", 0xe645},
        {"eye.fill", "visibility", 0xe8f4},
        {"film.stack", "video_library", 0xe04a},
        {"folder.fill", "folder", 0xe2c7},
        {"globe", "language", 0xe894},
        {"hammer.fill", "construction", 0xea3c},
        {"info", "info_outline", 0xe88f},
        {"iphone", "smartphone", 0xe32c},
        {"megaphone.fill", "campaign", 0xef49},
        {"mic.fill", "mic", 0xe029},
        {"minus", "remove", 0xe15b},
        {"music.note", "music_note", 0xe405},
        {"pause.fill", "pause", 0xe034},
        {"pause.rectangle", "pause_presentation", 0xe0ea},
        {"play.fill", "play_arrow", 0xe037},
        {"plus", "add", 0xe145},
        {"record.circle", "radio_button_checked", 0xe837},
        {"scissors", "content_cut", 0xe14e},
        {"shippingbox.fill", "inventory_2", 0xe1a1},
        {"speaker.wave.2.fill", "volume_up", 0xe050},
        {"speedometer", "speed", 0xe9e4},
        {"text.bubble.fill", "chat", 0xe0b7},
        {"timer", "timer", 0xe425},
        {"xmark", "close", 0xe5cd},
    };
    return table;
}

// Scans from the top for an exact, case-sensitive match, so the order of the table does not affect
// which glyph a distinct name finds.
QString glyph(QStringView name) {
    for (const Symbol& symbol : all())
        if (name == QLatin1String(symbol.name)) {
            // fromUcs4() takes a pointer and a count, so the code point needs a variable of its
            // own.
            const char32_t c = symbol.codePoint;
            return QString::fromUcs4(&c, 1);
        }
    return {};
}

void paint(QPainter& painter, QPointF centre, QStringView name, qreal size, const QColor& color) {
    const QString g = glyph(name);
    // Leaves before the painter is touched, also for a zero or negative size.
    if (g.isEmpty() || size <= 0) return;
    painter.save();
    painter.setPen(color);
    // The font's em square is the icon's frame: centring it centres the picture as designed.
    const QRectF frame(centre.x() - size / 2, centre.y() - size / 2, size, size);
    // The glyph takes its colour from the pen set above. For a centre of (50, 20) and size 16 the
    // frame runs from (42, 12) to (58, 28).
    Fonts::symbolFont(size).draw(painter, frame, Qt::AlignCenter, g);
    painter.restore();
}

}  // namespace reelsmith::Symbols
