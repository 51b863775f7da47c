/*
 * Shows a text either on one line, shortened to fit, or wrapped over as many lines as the width
 * needs. Measuring and painting share the same helpers, so the height reported to the layout
 * matches what is drawn. Wrapped text is laid out in the font's engine pixels and scaled back to
 * points.
 */
#include "Reelsmith/editor/PanelText.h"

#include <cmath>

#include <QPainter>
#include <QTextLayout>

#include "Reelsmith/theme/TabularText.h"

namespace reelsmith {
namespace {

// Lays `text` out in `font`'s engine pixels at `width` points; returns the height in points.
qreal wrap(QTextLayout& layout, const Font& font, qreal width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFont(font.engineFont());
    // At an engine scale of 0.5, a width of 100 points becomes 200 pixels, and 40 pixels of lines
    // return as 20 points. The minimum of 1 keeps a zero width from reaching the layout.
    const qreal lineWidth = std::max<qreal>(width, 1) / font.engineScale();
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(lineWidth);
        line.setPosition({0, y});
        y += line.height();
    }
    layout.endLayout();
    return y * font.engineScale();
}

}  // namespace

PanelText::PanelText(const Font& font, const QColor& color, Lines lines, const QString& text, QWidget* parent)
    : QWidget(parent), font_(font), color_(color), lines_(lines), text_(text) {
    QSizePolicy policy(QSizePolicy::Preferred, lines_ == Lines::one ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    // Only a wrapped text's height depends on its width.
    policy.setHeightForWidth(lines_ == Lines::wrapped);
    setSizePolicy(policy);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(text_);
}

void PanelText::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

void PanelText::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    // A colour leaves the size alone, so unlike setText() this needs a repaint but no new layout.
    update();
}

void PanelText::setElideMode(Qt::TextElideMode mode) {
    elide_ = mode;
    update();
}

void PanelText::setTabularDigits(bool tabular) {
    tabular_ = tabular;
    updateGeometry();
    update();
}

qreal PanelText::advance() const { return tabular_ ? TabularText(font_).width(text_) : font_.advance(text_); }

QString PanelText::shownText() const {
    // The small tolerance keeps rounding from cutting a text that fits exactly.
    if (lines_ == Lines::wrapped || advance() <= width() + 1e-6) return text_;
    return font_.elided(text_, width(), elide_);
}

QSize PanelText::sizeHint() const {
    // Rounded up, so a label given its hint has room for the whole text.
    const int w = int(std::ceil(advance()));
    if (lines_ == Lines::one) return {w, int(std::ceil(font_.lineHeight()))};
    return {w, heightForWidth(w)};
}

// Either form gives up width (one line cuts, a wrapped text grows taller), never its first line.
QSize PanelText::minimumSizeHint() const { return {0, int(std::ceil(font_.lineHeight()))}; }

int PanelText::heightForWidth(int width) const {
    if (lines_ == Lines::one) return int(std::ceil(font_.lineHeight()));
    QTextLayout layout(text_);
    return int(std::ceil(wrap(layout, font_, width)));
}

void PanelText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setPen(color_);
    const QRectF box(rect());
    if (lines_ == Lines::one) {
        const QString shown = shownText();
        // A shortened text has lost its digits' places anyway: drawn plainly.
        if (tabular_ && shown == text_)
            TabularText(font_).draw(painter, box, Qt::AlignLeft | Qt::AlignVCenter, shown);
        else
            font_.draw(painter, box, Qt::AlignLeft | Qt::AlignVCenter, shown);
        return;
    }
    QTextLayout layout(text_);
    wrap(layout, font_, width());
    // The wrapped lines are placed in engine pixels, so the painter is scaled to match; the
    // one-line branch draws in points and returns before this.
    painter.scale(font_.engineScale(), font_.engineScale());
    layout.draw(&painter, {0, 0});
}

}  // namespace reelsmith
