/*
 * Measures and paints a button's row from one list of parts, so that the size reported and the row
 * drawn agree on what is present. parts() builds the list anew for each call from the label's
 * fields and the font. measure() adds up its widths and takes the greatest height, while paint()
 * walks the same list and moves a left edge along it.
 */
#include "Reelsmith/theme/ButtonLabel.h"

#include <algorithm>

#include <QPainter>

#include "Reelsmith/theme/Keycap.h"
#include "Reelsmith/theme/Symbols.h"

namespace reelsmith {
namespace {

// The parts of a label in order: each with its width and how to paint it.
struct Part {
    enum Kind { dot, symbol, title, keys } kind;
    qreal width;
    qreal height;
};

QList<Part> parts(const ButtonLabel& l, const Font& font) {
    QList<Part> list;
    // A valid dot wins: with a symbol set as well, the symbol is neither measured nor painted.
    if (l.dot.isValid()) list.append({Part::dot, ButtonLabel::kDot, ButtonLabel::kDot});
    else if (!l.symbol.isEmpty()) list.append({Part::symbol, l.symbolSize, l.symbolSize});
    if (!l.title.isEmpty()) list.append({Part::title, font.advance(l.title), font.lineHeight()});
    if (!l.keys.isEmpty()) {
        const QSizeF caps = Keycap::measure(l.keys);
        list.append({Part::keys, caps.width(), caps.height()});
    }
    return list;
}

}  // namespace

QSizeF ButtonLabel::measure(const Font& font) const {
    qreal width = 0, height = 0;
    const QList<Part> list = parts(*this, font);
    for (const Part& part : list) {
        width += part.width;
        height = std::max(height, part.height);
    }
    // Gaps lie only between parts: widths 7, 40 and 30 with a spacing of 8 give 77 + 16 = 93.
    // Without the test an empty label would be -8 wide.
    if (!list.isEmpty()) width += spacing * qreal(list.size() - 1);
    return {width, height};
}

void ButtonLabel::paint(QPainter& painter, qreal left, qreal centreY, const Font& font, const QColor& color,
                        bool darkCaps) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    qreal x = left;
    for (const Part& part : parts(*this, font)) {
        switch (part.kind) {
        case Part::dot:
            painter.setPen(Qt::NoPen);
            painter.setBrush(dot);
            painter.drawEllipse(QRectF(x, centreY - kDot / 2, kDot, kDot));
            break;
        case Part::symbol:
            Symbols::paint(painter, {x + part.width / 2, centreY}, symbol, symbolSize,
                           symbolColor.isValid() ? symbolColor : color);
            break;
        case Part::title:
            painter.setPen(color);
            // The line box centred, as a text's frame is.
            font.draw(painter, QPointF(x, centreY - font.lineHeight() / 2 + font.ascent()), title);
            break;
        case Part::keys:
            Keycap::paint(painter, {x, centreY - part.height / 2}, keys, darkCaps);
            break;
        }
        // The same advance as in measure(); the gap added after the last part goes unused.
        x += part.width + spacing;
    }
    painter.restore();
}

}  // namespace reelsmith
