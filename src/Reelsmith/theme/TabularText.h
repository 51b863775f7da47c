#pragma once

#include <QRectF>
#include <QString>

#include "Reelsmith/theme/Fonts.h"

class QPainter;

namespace reelsmith {

// Text whose digits keep their width: each digit 0–9 sits centred in a cell as wide as the widest
// digit of the font, so a running clock or a changing counter does not shift (Qt 6.4 cannot turn
// on the font's tabular figures). Other characters keep their own advances. The font's tracking is
// added after every character, digits included.
class TabularText {
public:
    explicit TabularText(const Font& font);

    const Font& font() const { return font_; }
    qreal digitWidth() const { return digit_; }
    qreal width(const QString& text) const;

    // Draws `text` with its baseline's start at `origin`, in the painter's pen.
    void draw(QPainter& painter, QPointF origin, const QString& text) const;
    // Draws `text` aligned in `rect`, as Font::draw does.
    void draw(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text) const;

private:
    template <class Visit>
    qreal walk(const QString& text, Visit&& visit) const;

    Font font_;    // for runs of other characters: with the tracking
    Font plain_;   // for single digits: without it, the tracking is added to the cell
    qreal digit_ = 0;
};

}  // namespace reelsmith
