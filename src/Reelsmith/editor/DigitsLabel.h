#pragma once

#include <QColor>
#include <QWidget>

#include "Reelsmith/theme/TabularText.h"

namespace reelsmith {

// One line of text whose digits keep their width (TabularText), for times and sizes that change
// while the user watches: a running playhead does not make its neighbours shift. Plain text, cut
// with "…" when it is wider than the label; its accessible name is the text.
class DigitsLabel : public QWidget {
    Q_OBJECT
public:
    DigitsLabel(const Font& font, const QColor& color, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    // Repaints only when the text changed.
    void setText(const QString& text);
    const QColor& color() const { return color_; }
    void setColor(const QColor& color);
    void setAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TabularText tabular_;
    QColor color_;
    QString text_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};

}  // namespace reelsmith
