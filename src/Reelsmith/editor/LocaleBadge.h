#pragma once

#include <QColor>
#include <QWidget>

namespace reelsmith {

// The badge of a language code: a 24-point square (corner 7, continuous) of `color` in a vertical
// gradient from 0.95 to 0.7, under a white 0.18 border, with the code's first letters centred in
// black at 0.72: the first "-" piece's first two characters in capitals (pt-BR PT, Base BA).
class LocaleBadge : public QWidget {
    Q_OBJECT
public:
    LocaleBadge(const QString& code, const QColor& color, QWidget* parent = nullptr);

    const QString& code() const { return code_; }
    const QColor& color() const { return color_; }
    void setCode(const QString& code);
    void setColor(const QColor& color);

    QSize sizeHint() const override { return {int(kSide), int(kSide)}; }

    // What the badge shows for `code`; empty for a code without a piece ("", "-").
    static QString text(const QString& code);
    // Paints a badge into the square `rect`.
    static void paint(QPainter& painter, const QRectF& rect, const QString& code, const QColor& color);

    static constexpr qreal kSide = 24;
    static constexpr qreal kRadius = 7;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString code_;
    QColor color_;
};

}  // namespace reelsmith
