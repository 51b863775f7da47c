#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include "Reelsmith/theme/Fonts.h"

class QPainter;

namespace reelsmith {

// The label of a themed button: a row, vertically centred, of an optional leading mark (a symbol
// or a small dot), the title and key caps, `spacing` points apart. Elements that are absent take
// no space.
struct ButtonLabel {
    QString title;
    QStringList keys;         // key caps after the title
    QString symbol;           // a symbol before the title (Symbols' names)
    qreal symbolSize = 11;    // its font size in points
    QColor symbolColor;       // invalid: the title's colour
    QColor dot;               // valid: a 7-point dot of this colour before the title
    qreal spacing = 8;

    friend bool operator==(const ButtonLabel&, const ButtonLabel&) = default;

    static constexpr qreal kDot = 7;

    // The row's size in points, with `font` for the title.
    QSizeF measure(const Font& font) const;
    // Paints the row with its left end at `left` and its middle at `centreY`.
    void paint(QPainter& painter, qreal left, qreal centreY, const Font& font, const QColor& color,
               bool darkCaps) const;
};

}  // namespace reelsmith
