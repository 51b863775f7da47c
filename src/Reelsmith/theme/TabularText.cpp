/*
 * Measures and draws text with equal cells for digits. Both width() and draw() go through walk(),
 * so the measured width and the drawn positions cannot drift apart.
 */
#include "Reelsmith/theme/TabularText.h"

#include <algorithm>

#include <QPainter>

namespace reelsmith {
namespace {

// Only ASCII digits get cells; digits of other scripts stay in the runs.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

TabularText::TabularText(const Font& font) : font_(font), plain_(font.withTracking(0)) {
    // Measured without tracking, because walk() adds the tracking to each cell; measuring with it
    // would count it twice.
    for (char c = '0'; c <= '9'; ++c) digit_ = std::max(digit_, plain_.advance(QString(QChar(c))));
}

// Calls visit(x, part, isDigit) for the text split into single digits and runs of other
// characters (which keep their kerning), x being where each starts; returns the whole width.
template <class Visit>
qreal TabularText::walk(const QString& text, Visit&& visit) const {
    qreal x = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        if (isDigit(text[i])) {
            visit(x, text.mid(i, 1), true);
            // With a cell of 8 and tracking of 0.5, the colon in "1:" starts at 8.5 however narrow
            // the 1 is.
            x += digit_ + font_.tracking();
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && !isDigit(text[end])) ++end;
        const QString run = text.mid(i, end - i);
        visit(x, run, false);
        x += font_.advance(run);
        i = end;
    }
    return x;
}

qreal TabularText::width(const QString& text) const {
    return walk(text, [](qreal, const QString&, bool) {});
}

void TabularText::draw(QPainter& painter, QPointF origin, const QString& text) const {
    // A digit is centred by half the spare room: one 5 wide in a cell of 8 moves right by 1.5.
    walk(text, [&](qreal x, const QString& part, bool digit) {
        if (digit)
            plain_.draw(painter, QPointF(origin.x() + x + (digit_ - plain_.advance(part)) / 2, origin.y()), part);
        else
            font_.draw(painter, QPointF(origin.x() + x, origin.y()), part);
    });
}

void TabularText::draw(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text) const {
    // Aligned by the width with cells, not the font's own advance, so centred or right-aligned
    // digits hold still too.
    draw(painter, font_.origin(rect, alignment, width(text)), text);
}

}  // namespace reelsmith
