#pragma once

#include <QWidget>

class QVariantAnimation;

namespace reelsmith {

// A thin capsule bar for a fraction done: a track over the whole width and, from its leading
// edge, a blue fill with a soft glow, never narrower than a 6-point stub. The widget reaches
// kGlowMargin beyond the bar on every side, for the glow; the bar takes the rest of its width.
// A new fraction eases the fill there linearly over 0.15 s, from wherever it stands; the first
// fraction, before the bar was ever painted, is drawn at once.
class ProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget* parent = nullptr);

    // The fraction asked for, clamped to 0…1 (anything else, NaN included, counts as 0 or 1).
    double fraction() const { return fraction_; }
    void setFraction(double fraction);
    // The bar within the widget, and the fill's width as drawn now (moving while it eases).
    QRectF barRect() const;
    qreal fillWidth() const;
    bool isAnimating() const;

    // The widget for a bar `barWidth` points wide.
    static QSize sizeFor(qreal barWidth);
    QSize sizeHint() const override { return sizeFor(140); }

    static constexpr qreal kHeight = 5;
    static constexpr qreal kMinimumFill = 6;
    static constexpr qreal kGlowMargin = 12;
    static constexpr int kEaseMs = 150;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_ = 0;
    double shown_ = 0;   // the fraction drawn now
    bool painted_ = false;
    QVariantAnimation* animation_;
};

}  // namespace reelsmith
