#pragma once

#include <QColor>
#include <QWidget>

namespace reelsmith {

// A coloured square behind a symbol: corner radius 0.3 × size, a vertical gradient of `color` from
// opacity 0.95 at the top to 0.7 at the bottom under a white 0.18 border, and the symbol in black
// at 0.72, 0.46 × size, centred.
class IconTile : public QWidget {
    Q_OBJECT
public:
    IconTile(const QString& symbol, const QColor& color, qreal size, QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);
    const QColor& color() const { return color_; }
    void setColor(const QColor& color);
    qreal side() const { return size_; }

    QSize sizeHint() const override;

    static qreal cornerRadius(qreal size) { return size * 0.3; }
    static qreal symbolSize(qreal size) { return size * 0.46; }
    // Paints a tile filling the square `rect`.
    static void paint(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    QColor color_;
    qreal size_;
};

}  // namespace reelsmith
