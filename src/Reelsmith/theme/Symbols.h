#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringView>

class QPainter;

// The symbols the screens name (by the names used throughout the screens' descriptions, such as
// "film.stack" or "xmark"), drawn from the Material Icons font.
namespace reelsmith::Symbols {

struct Symbol {
    const char* name;       // the name the screens use
    const char* material;   // the Material Icons name of the glyph, for reading the table
    char32_t codePoint;     // the glyph in the Material Icons font
};

// Every symbol, in the table's order.
const QList<Symbol>& all();
// The glyph of `name` as a one-character string; empty for an unknown name.
QString glyph(QStringView name);

// Draws the symbol `name` at `size` points (the font size, as for text), centred on `centre`, in
// `color`. An unknown name draws nothing.
void paint(QPainter& painter, QPointF centre, QStringView name, qreal size, const QColor& color);

}  // namespace reelsmith::Symbols
