#pragma once

#include <QColor>
#include <QWidget>

#include "Reelsmith/theme/Fonts.h"

namespace reelsmith {

// One line of text in a theme font and colour, as wide as the text and as high as the font's
// line; narrower, the text is cut with "…". Text from outside (device and runtime names) is shown
// as it is, never as rich text. Its accessible name is the text.
class TextLine : public QWidget {
    Q_OBJECT
public:
    TextLine(const QString& text, const Font& font, const QColor& color, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    const QColor& color() const { return color_; }
    void setColor(const QColor& color);
    const Font& font() const { return font_; }

    QSize sizeHint() const override;
    // Any width: the text is cut to fit.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    Font font_;
    QColor color_;
};

}  // namespace reelsmith
