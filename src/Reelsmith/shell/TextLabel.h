#pragma once

#include <QColor>
#include <QWidget>

#include "Reelsmith/theme/Fonts.h"

namespace reelsmith {

// Text in a theme font and colour, left-aligned. On one line (the default) it is as wide as the
// text and as high as the font's line; narrower, the text is cut with "…". Wrapped, it breaks
// between words to the width it is given and grows as many lines high as that takes. Text from
// outside (device and runtime names) is shown as it is, never as rich text. Its accessible name
// is the text.
class TextLabel : public QWidget {
    Q_OBJECT
public:
    TextLabel(const QString& text, const Font& font, const QColor& color, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    const QColor& color() const { return color_; }
    void setColor(const QColor& color);
    const Font& font() const { return font_; }
    bool wraps() const { return wraps_; }
    void setWrapping(bool wraps);

    // Where each line of the text starts and ends in `width` points: one line unless wrapping.
    QStringList lines(qreal width) const;

    QSize sizeHint() const override;
    // Any width: the text is cut or wrapped to fit.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }
    bool hasHeightForWidth() const override { return wraps_; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    Font font_;
    QColor color_;
    bool wraps_ = false;
};

}  // namespace reelsmith
