/*
 * Breaks a plain text into lines for a given width, measures them and paints them. wrap() makes
 * the lines for sizing and painting alike, so the height reported for a width fits the lines drawn
 * at that width. No layout is kept between calls: each size query and each paint breaks the text
 * again from the current fields. The setters therefore store their value and announce the change,
 * with updateGeometry() where the size may differ and update() for the picture.
 */
#include "Reelsmith/theme/TextLabel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QPainter>
#include <QTextLayout>

#include "Reelsmith/theme/TabularText.h"

namespace reelsmith {

TextLabel::TextLabel(const QString& text, const Font& font, const QColor& color, QWidget* parent)
    : QWidget(parent), text_(text), font_(font), color_(color) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text_);
}

void TextLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

void TextLabel::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void TextLabel::setAlignment(Qt::Alignment alignment) {
    if (alignment == alignment_) return;
    alignment_ = alignment;
    update();
}

void TextLabel::setMaximumLines(int lines) {
    if (lines == maximumLines_) return;
    // A negative limit is stored as 0, which wrap() takes as no limit.
    maximumLines_ = std::max(lines, 0);
    // One line never needs more height than its own: the label keeps it in a taller row.
    QSizePolicy policy = sizePolicy();
    // The policy is read back and altered, so the height-for-width flag set in the constructor
    // stays.
    policy.setVerticalPolicy(maximumLines_ == 1 ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

void TextLabel::setElideMode(Qt::TextElideMode mode) {
    if (mode == elideMode_) return;
    // The mode changes which characters are lost, not where lines break or how many there are, so
    // a repaint is enough.
    elideMode_ = mode;
    update();
}

void TextLabel::setTabularDigits(bool tabular) {
    if (tabular == tabularDigits_) return;
    tabularDigits_ = tabular;
    // Cells of one width change what advance() returns, and with it the widest line in measure().
    updateGeometry();
    update();
}

qreal TextLabel::advance(const QString& line) const {
    return tabularDigits_ ? TabularText(font_).width(line) : font_.advance(line);
}

QStringList TextLabel::lines(qreal width) const {
    bool cut = false;
    return lines(width, cut);
}

QStringList TextLabel::lines(qreal width, bool& cut) const {
    return wrap(text_, font_, width, maximumLines_, elideMode_, &cut);
}

QStringList TextLabel::wrap(const QString& original, const Font& font, qreal width, int maximumLines,
                            Qt::TextElideMode elide, bool* cut) {
    if (cut) *cut = false;
    QStringList result;
    if (original.isEmpty()) return result;
    QString text = original;
    // QTextLayout breaks at a line separator but not at '\n'. One character replaces one, so
    // positions in the text stay the same.
    text.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(text, font.engineFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // The layout works in the engine font's pixels.
    const qreal engineWidth = std::max<qreal>(width, 1) / font.engineScale();
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(engineWidth);
        // With a limit of 2, this is true once one line is stored. Whether text remains can be
        // told only after setLineWidth(), which decides how many characters the line takes.
        const bool last = maximumLines > 0 && result.size() + 1 == maximumLines;
        if (last && line.textStart() + line.textLength() < text.size()) {
            // The limit stops the text: what is left, on one line, cut with "…".
            QString rest = text.mid(line.textStart());
            // The rest may hold further breaks; as spaces they let it stay one line, which is then
            // shortened to the width in points, not in engine pixels.
            rest.replace(QChar::LineSeparator, u' ');
            result << font.elided(rest.trimmed(), width, elide);
            if (cut) *cut = true;
            break;
        }
        // Only the end loses its spaces and separator, so an indent at the start of a line stays.
        QString piece = text.mid(line.textStart(), line.textLength());
        while (!piece.isEmpty() && (piece.back().isSpace() || piece.back() == QChar::LineSeparator)) piece.chop(1);
        result << piece;
    }
    layout.endLayout();
    return result;
}

QSizeF TextLabel::measure(qreal width) const {
    const QStringList shown = lines(width);
    qreal widest = 0;
    for (const QString& line : shown) widest = std::max(widest, advance(line));
    return {widest, font_.lineHeight() * qreal(shown.size())};
}

QSize TextLabel::sizeHint() const {
    // The width is in effect unlimited, so only the text's own breaks make lines. The quarter
    // leaves room for wrap() to divide by a scale below 1.
    const QSizeF size = measure(std::numeric_limits<qreal>::max() / 4);
    return {int(std::ceil(size.width())), int(std::ceil(std::max(size.height(), font_.lineHeight())))};
}

QSize TextLabel::minimumSizeHint() const { return {0, int(std::ceil(font_.lineHeight()))}; }

int TextLabel::heightForWidth(int width) const {
    // An empty text has no lines, yet still takes the height of one.
    return int(std::ceil(std::max(measure(width).height(), font_.lineHeight())));
}

void TextLabel::paint(QPainter& painter, const QRectF& rect, const QStringList& lines, const Font& font,
                      const QColor& color, Qt::Alignment alignment, qsizetype tabularLines) {
    const qreal lineHeight = font.lineHeight();
    const qreal height = lineHeight * qreal(lines.size());
    // Without a top or bottom flag the block is centred: two lines of 20 in a height of 50 start 5
    // below the top. A block taller than the rectangle starts above it.
    qreal top = rect.top() + (rect.height() - height) / 2;
    if (alignment & Qt::AlignTop)
        top = rect.top();
    else if (alignment & Qt::AlignBottom)
        top = rect.bottom() - height;
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color);
    const TabularText tabular(font);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRectF box(rect.left(), top, rect.width(), lineHeight);
        if (i < tabularLines)
            tabular.draw(painter, box, horizontal | Qt::AlignTop, lines[i]);
        else
            font.draw(painter, box, horizontal | Qt::AlignTop, lines[i]);
        top += lineHeight;
    }
    painter.restore();
}

void TextLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    bool cut = false;
    const QStringList shown = lines(width(), cut);
    // A cut line is the last one and is drawn plainly: of three lines with the last cut, the first
    // two keep their digit cells.
    const qsizetype tabular = tabularDigits_ ? shown.size() - (cut ? 1 : 0) : 0;
    paint(painter, QRectF(rect()), shown, font_, color_, alignment_, tabular);
}

}  // namespace reelsmith
