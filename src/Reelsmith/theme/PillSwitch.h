#pragma once

#include <QAbstractButton>

#include "Reelsmith/theme/Accessibility.h"

class QVariantAnimation;

namespace reelsmith {

// An on/off switch: a 32 × 19 capsule, `tint` at 0.85 when on and the active fill when off, with a
// white 14-point knob at the trailing end when on and the leading end when off. A click toggles it
// and slides the knob and the fill together on the switch spring; a value set from outside
// (setOn) shows at once. clicked(bool) reports the user's toggles; toggled(bool) every change,
// those from setOn included. Tab reaches it and Space then toggles it, with the focus ring around
// the capsule. Read out as a button with the value "On" or "Off".
class PillSwitch : public QAbstractButton, public AccessibleValue {
    Q_OBJECT
public:
    explicit PillSwitch(const QColor& tint, QWidget* parent = nullptr);

    bool isOn() const { return isChecked(); }
    void setOn(bool on) { setChecked(on); }
    const QColor& tint() const { return tint_; }
    void setTint(const QColor& tint);

    // Where the knob's centre is drawn now, in points from the left edge (animated).
    qreal knobCentre() const;
    bool isAnimating() const;

    QSize sizeHint() const override { return {int(kWidth), int(kHeight)}; }
    QString accessibleValue() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }

    static constexpr qreal kWidth = 32;
    static constexpr qreal kHeight = 19;
    static constexpr qreal kInset = 2.5;
    static constexpr qreal kKnob = kHeight - 2 * kInset;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;
    void checkStateSet() override;
    bool hitButton(const QPoint& pos) const override;

private:
    QColor tint_;
    qreal position_ = 0;  // 0 off … 1 on, overshooting a little while the spring plays
    QVariantAnimation* animation_;
};

}  // namespace reelsmith
