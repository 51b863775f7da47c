#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

#include "Reelsmith/theme/Fonts.h"

namespace reelsmith {

// A text drawn in one of the theme's fonts and colours, always as plain text (a file name or an
// error that holds "<b>" shows it as typed). It wraps at its width into lines aligned left, right
// or centred; with a line limit the last line is cut with "…" when the text goes on (at its end, or
// in its middle for file names). Digits can keep their widths, for clocks and time spans that
// change while the user drags. Its accessible name is the text.
class TextLabel : public QWidget {
    Q_OBJECT
public:
    TextLabel(const QString& text, const Font& font, const QColor& color, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    const Font& font() const { return font_; }
    const QColor& color() const { return color_; }
    void setColor(const QColor& color);
    Qt::Alignment alignment() const { return alignment_; }
    // The lines' horizontal alignment, and where the block sits when the label is taller.
    void setAlignment(Qt::Alignment alignment);
    int maximumLines() const { return maximumLines_; }
    // At most `lines` lines (0: as many as the text needs).
    void setMaximumLines(int lines);
    Qt::TextElideMode elideMode() const { return elideMode_; }
    // Where the last line loses characters when the limit stops the text.
    void setElideMode(Qt::TextElideMode mode);
    bool tabularDigits() const { return tabularDigits_; }
    // Digits in cells of one width (TabularText). A line cut with "…" has lost its digits' places
    // anyway and is drawn plainly.
    void setTabularDigits(bool tabular);

    // The lines the text breaks into at `width` points, the last one cut with "…" when the limit
    // stops the text.
    QStringList lines(qreal width) const;
    QStringList shownLines() const { return lines(width()); }
    // The size the text takes when it may be `width` points wide: the widest line and the height
    // of all lines.
    QSizeF measure(qreal width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // The lines `text` breaks into at `width` points in `font`: at spaces (a word longer than a
    // line anywhere), at most `maximumLines` of them (0: no limit), the last cut with "…" by `elide`
    // when the limit stops the text. `cut`, when given, tells whether it was.
    static QStringList wrap(const QString& text, const Font& font, qreal width, int maximumLines,
                            Qt::TextElideMode elide, bool* cut = nullptr);
    // Paints the text as this label would in `rect`; the first `tabularLines` lines keep their
    // digits' widths.
    static void paint(QPainter& painter, const QRectF& rect, const QStringList& lines, const Font& font,
                      const QColor& color, Qt::Alignment alignment, qsizetype tabularLines = 0);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The lines at `width`; `cut` tells whether the last one was cut with "…".
    QStringList lines(qreal width, bool& cut) const;
    qreal advance(const QString& line) const;

    QString text_;
    Font font_;
    QColor color_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    int maximumLines_ = 0;
    Qt::TextElideMode elideMode_ = Qt::ElideRight;
    bool tabularDigits_ = false;
};


}  // namespace reelsmith
