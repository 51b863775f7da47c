/*
 * Turns spring parameters into easing curves. A curve stretches progress 0 to 1 over its spring's
 * settling time, so it suits only an animation lasting durationMs() of that same spring.
 */
#include "Reelsmith/theme/Springs.h"

#include <cmath>
#include <numbers>

namespace reelsmith::Springs {
namespace {

// The envelope's share of the step at which the spring counts as settled.
constexpr qreal kSettled = 0.001;

qreal angularFrequency(Spring s) { return 2 * std::numbers::pi / s.response; }

template <const Spring& S>
qreal curve(qreal progress) {
    // The formula only comes near 1, so the end is set exactly.
    if (progress >= 1) return 1;
    return position(S, progress * settleSeconds(S));
}

}  // namespace

qreal position(Spring s, qreal seconds) {
    if (seconds <= 0) return 0;
    const qreal w0 = angularFrequency(s);
    const qreal decay = s.damping * w0;
    // A damping of 1 would make wd zero, and the sine term divides by it.
    const qreal wd = w0 * std::sqrt(1 - s.damping * s.damping);
    return 1 - std::exp(-decay * seconds) * (std::cos(wd * seconds) + decay / wd * std::sin(wd * seconds));
}

// For kTabs this is ln(1000) / 19.3, about 0.358 s, which durationMs() rounds to 358.
qreal settleSeconds(Spring s) { return std::log(1 / kSettled) / (s.damping * angularFrequency(s)); }

int durationMs(Spring s) { return int(std::lround(settleSeconds(s) * 1000)); }

QEasingCurve tabsCurve() {
    QEasingCurve c;
    c.setCustomType(&curve<kTabs>);
    return c;
}

QEasingCurve switchCurve() {
    QEasingCurve c;
    c.setCustomType(&curve<kSwitch>);
    return c;
}

}  // namespace reelsmith::Springs
