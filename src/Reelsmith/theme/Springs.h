#pragma once

#include <QEasingCurve>

// The two springs of the controls as easing curves: the damped step response of a spring with a
// response (its undamped period, in seconds) and a damping fraction, played until its envelope has
// fallen under 0.1 % and ending exactly at 1. QEasingCurve takes a plain function pointer for a
// custom curve, so each spring has its own function. A spring interrupted by a new target starts
// again from where it stands, at rest.
namespace reelsmith::Springs {

struct Spring {
    qreal response;  // seconds
    qreal damping;   // fraction of critical damping, below 1
};

inline constexpr Spring kTabs{0.28, 0.86};    // the sliding highlight of the tab strips
inline constexpr Spring kSwitch{0.25, 0.80};  // the knob of the switch

// The step response at `seconds` after the start: 0 at the start, settling on 1.
qreal position(Spring spring, qreal seconds);
// How long the spring plays: until its envelope is under 0.1 % of the step.
qreal settleSeconds(Spring spring);
int durationMs(Spring spring);

// The curves for a QVariantAnimation of durationMs(spring).
QEasingCurve tabsCurve();
QEasingCurve switchCurve();

}  // namespace reelsmith::Springs
