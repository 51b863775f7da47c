/*
 * Draws a fraction done as a capsule whose fill eases toward the newest value. setFraction()
 * stores the target, then either moves the drawn fraction there directly or starts the animation,
 * whose ticks move the drawn fraction and ask for a repaint. paintEvent() sizes fill and glow by
 * the drawn fraction, not by the target.
 */
#include "Reelsmith/shell/ProgressBar.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QVariantAnimation>

#include "Reelsmith/theme/Painting.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {

ProgressBar::ProgressBar(QWidget* parent) : QWidget(parent), animation_(new QVariantAnimation(this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    animation_->setDuration(kEaseMs);
    animation_->setEasingCurve(QEasingCurve::Linear);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shown_ = value.toDouble();
        update();
    });
}

void ProgressBar::setFraction(double fraction) {
    // NaN fails both comparisons and becomes 0, so the equality test below works for it too.
    fraction = fraction >= 1 ? 1.0 : (fraction > 0 ? fraction : 0.0);
    if (fraction == fraction_) return;
    fraction_ = fraction;
    // A change during an ease continues from the drawn value: at 0.3 on the way to 0.5, a new 0.8
    // eases from 0.3 to 0.8.
    animation_->stop();
    if (!painted_ || !isVisible()) {
        shown_ = fraction_;
        update();
        return;
    }
    animation_->setStartValue(shown_);
    animation_->setEndValue(fraction_);
    animation_->start();
}

QRectF ProgressBar::barRect() const {
    const qreal width = std::max<qreal>(qreal(this->width()) - 2 * kGlowMargin, 0);
    return {kGlowMargin, (qreal(height()) - kHeight) / 2, width, kHeight};
}

qreal ProgressBar::fillWidth() const {
    const QRectF bar = barRect();
    // With a bar of 140, a fraction of 0.02 gives 2.8 and is raised to 6, while 0.5 gives 70. A
    // bar narrower than the stub still gets the whole stub.
    return std::min(std::max(shown_ * bar.width(), kMinimumFill), std::max(bar.width(), kMinimumFill));
}

bool ProgressBar::isAnimating() const { return animation_->state() == QAbstractAnimation::Running; }

QSize ProgressBar::sizeFor(qreal barWidth) {
    return {int(std::ceil(barWidth + 2 * kGlowMargin)), int(std::ceil(kHeight + 2 * kGlowMargin))};
}

void ProgressBar::paintEvent(QPaintEvent*) {
    painted_ = true;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = barRect();
    const qreal radius = kHeight / 2;
    Painting::fillContinuous(painter, bar, radius, Theme::fillActive());
    const QRectF fill(bar.left(), bar.top(), fillWidth(), kHeight);
    // The glow's blur is made once per width and kept: whole points, so that an export's hundred
    // steps and their easing make at most one blur per point of the bar.
    const QRectF glow(fill.left(), fill.top(), std::round(fill.width()), kHeight);
    Painting::paintShadow(painter, glow, radius, Theme::withOpacity(Theme::note(), 0.6), 4, {0, 0});
    Painting::fillContinuous(painter, fill, radius, Theme::note());
}

}  // namespace reelsmith
