/*
 * Draws a plain string in a theme font, either cut to one line or wrapped between words. lines()
 * is the one place that splits the text for a width: heightForWidth() counts its result and
 * paintEvent() draws it, so the measured height and the painted lines agree. The setters return
 * early on an unchanged value; a new text or wrapping asks for a new layout, a new colour only
 * repaints.
 */
#include "Reelsmith/shell/TextLabel.h"

#include <cmath>

#include <QPainter>
#include <QTextLayout>

namespace reelsmith {

TextLabel::TextLabel(const QString& text, const Font& font, const QColor& color, QWidget* parent)
    : QWidget(parent), text_(text), font_(font), color_(color) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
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

void TextLabel::setWrapping(bool wraps) {
    if (wraps == wraps_) return;
    wraps_ = wraps;
    // Wrapped, its height follows its width: the layout may give it more than one line.
    QSizePolicy policy(QSizePolicy::Preferred, wraps_ ? QSizePolicy::Minimum : QSizePolicy::Fixed);
    policy.setHeightForWidth(wraps_);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

QStringList TextLabel::lines(qreal width) const {
    // Without wrapping the list has one entry, even for empty text.
    if (!wraps_) return {font_.elided(text_, width)};
    // Laid out in the font Qt renders with, whose pixels are font_.engineScale() points.
    QTextLayout layout(text_, font_.engineFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList out;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The layout measures in engine pixels, so points are divided by the scale: at a scale of
        // 0.5, 100 points become 200 pixels.
        line.setLineWidth(width / font_.engineScale());
        // Trimming drops the space at which a line was broken.
        out << text_.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

QSize TextLabel::sizeHint() const {
    return {int(std::ceil(font_.advance(text_))), int(std::ceil(font_.lineHeight()))};
}

int TextLabel::heightForWidth(int width) const {
    if (!wraps_) return sizeHint().height();
    // At least one line's height is kept. Three lines of 16.5 points take 49.5, rounded up to 50
    // so that the last is not clipped.
    return int(std::ceil(font_.lineHeight() * qreal(std::max<qsizetype>(lines(width).size(), 1))));
}

void TextLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color_);
    const qreal lineHeight = font_.lineHeight();
    const QStringList shown = lines(width());
    // A single line sits in the middle of the widget; wrapped lines run from its top.
    qreal top = shown.size() == 1 ? (height() - lineHeight) / 2 : 0;
    for (const QString& line : shown) {
        font_.draw(painter, QRectF(0, top, width(), lineHeight), Qt::AlignLeft | Qt::AlignTop, line);
        top += lineHeight;
    }
}

}  // namespace reelsmith
