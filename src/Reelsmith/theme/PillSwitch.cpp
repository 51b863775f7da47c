/*
 * Draws a checkable button by hand from one number, position_, which sets both the knob's place
 * and the mix of the fill. A click goes through nextCheckState, which animates position_ to the
 * new state; setChecked from outside goes through checkStateSet, which stops the animation and
 * jumps there. Each animation tick stores its value and asks for a repaint.
 */
#include "Reelsmith/theme/PillSwitch.h"

#include <QPainter>
#include <QVariantAnimation>

#include "Reelsmith/theme/Painting.h"
#include "Reelsmith/theme/Springs.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {

PillSwitch::PillSwitch(const QColor& tint, QWidget* parent)
    : QAbstractButton(parent), tint_(tint), animation_(new QVariantAnimation(this)) {
    installAccessibility();
    setCheckable(true);
    // Tab alone gives the focus, so a click with the mouse does not bring up the ring.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(int(kWidth), int(kHeight));
    animation_->setDuration(Springs::durationMs(Springs::kSwitch));
    animation_->setEasingCurve(Springs::switchCurve());
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        position_ = value.toReal();
        update();
    });
}

void PillSwitch::setTint(const QColor& tint) {
    if (tint == tint_) return;
    tint_ = tint;
    update();
}

// The knob's 14 points and the two insets leave 32 − 14 − 5 = 13 points of travel: the centre is
// at 9.5 when off and 22.5 when on.
qreal PillSwitch::knobCentre() const { return kInset + kKnob / 2 + (kWidth - kKnob - 2 * kInset) * position_; }

bool PillSwitch::isAnimating() const { return animation_->state() == QAbstractAnimation::Running; }

QString PillSwitch::accessibleValue() const { return isOn() ? QStringLiteral("On") : QStringLiteral("Off"); }

void PillSwitch::nextCheckState() {
    // Qt does not call checkStateSet for a change made in here, so position_ still holds the
    // knob's old place below.
    QAbstractButton::nextCheckState();
    // A click: the spring starts again from wherever the knob stands, towards the new state.
    animation_->stop();
    // A second click with the knob at 0.6 runs from 0.6 back to 0, over the full duration.
    animation_->setStartValue(position_);
    animation_->setEndValue(isOn() ? 1.0 : 0.0);
    animation_->start();
}

void PillSwitch::checkStateSet() {
    // Stopped first, or the next tick would overwrite the position set here.
    animation_->stop();
    position_ = isOn() ? 1 : 0;
    update();
}

bool PillSwitch::hitButton(const QPoint& pos) const {
    // Tests the pixel's centre against the drawn capsule, so the corners outside it do not take
    // clicks: pixel (0, 0) misses.
    return Painting::continuousRect(QRectF(0, 0, kWidth, kHeight), kHeight / 2).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void PillSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule(0, 0, kWidth, kHeight);
    const QColor fill = Theme::mix(Theme::fillActive(), Theme::withOpacity(tint_, 0.85), position_);
    // The fill differs from frame to frame while the knob slides, so cached images would hardly be
    // used again; the two resting looks are worth keeping.
    if (isAnimating())
        Painting::fillAndStroke(painter, capsule, kHeight / 2, fill, Theme::hairline());
    else
        Painting::fillAndStrokeCached(painter, capsule, kHeight / 2, fill, Theme::hairline());
    const QRectF knob(knobCentre() - kKnob / 2, kInset, kKnob, kKnob);
    Painting::paintShadow(painter, knob, kKnob / 2, QColor::fromRgbF(0, 0, 0, 0.3f), 1.5, {0, 1});
    Painting::fillContinuous(painter, knob, kKnob / 2, Qt::white);
    if (hasFocus()) Painting::paintFocusRing(painter, capsule, kHeight / 2);
}

}  // namespace reelsmith
