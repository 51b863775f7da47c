#pragma once

#include <QColor>
#include <QWidget>

#include "Reelsmith/theme/Fonts.h"

namespace reelsmith {

// A text of a panel in one of the theme's fonts and colours, always plain text (never rich text,
// whatever it holds). Either on one line, cut with "…" where it does not fit (at its end, or in its
// middle for file names), or wrapped onto as many lines as the width needs; a wrapped text asks its
// layout for the height that fits a width. On one line, digits can keep their widths (clocks and
// time spans that change while the user drags).
class PanelText : public QWidget {
    Q_OBJECT
public:
    enum class Lines { one, wrapped };

    PanelText(const Font& font, const QColor& color, Lines lines, const QString& text = {},
              QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    const QColor& color() const { return color_; }
    void setColor(const QColor& color);
    const Font& font() const { return font_; }
    // One line only: where a text that is too long loses its characters.
    void setElideMode(Qt::TextElideMode mode);
    // One line only: digits in cells of one width.
    void setTabularDigits(bool tabular);
    // What is drawn: the text, cut to the width on one line.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return lines_ == Lines::wrapped; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal advance() const;

    Font font_;
    QColor color_;
    Lines lines_;
    QString text_;
    Qt::TextElideMode elide_ = Qt::ElideRight;
    bool tabular_ = false;
};

}  // namespace reelsmith
