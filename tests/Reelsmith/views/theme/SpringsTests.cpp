#include <gtest/gtest.h>

#include <algorithm>

#include "Reelsmith/theme/Springs.h"

namespace reelsmith {
namespace {

TEST(Springs, PlayUntilSettledAndEndAtTheTarget) {
    struct Case {
        const char* name;
        Springs::Spring spring;
        QEasingCurve curve;
        qreal settle;     // seconds until the envelope is under 0.1 %
        qreal overshoot;  // the damping fraction's overshoot: e^(−πζ/√(1−ζ²))
    };
    for (const Case& c : {Case{"tabs", Springs::kTabs, Springs::tabsCurve(), 0.358, 0.0051},
                          Case{"switch", Springs::kSwitch, Springs::switchCurve(), 0.344, 0.0152}}) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(Springs::settleSeconds(c.spring), c.settle, 0.001);
        EXPECT_EQ(Springs::durationMs(c.spring), int(std::lround(Springs::settleSeconds(c.spring) * 1000)));
        EXPECT_EQ(c.curve.valueForProgress(0), 0);
        EXPECT_EQ(c.curve.valueForProgress(1), 1);
        qreal highest = 0;
        for (int i = 0; i <= 1000; ++i) highest = std::max(highest, c.curve.valueForProgress(i / 1000.0));
        EXPECT_NEAR(highest - 1, c.overshoot, 0.0005);
        // By the end the swing is within its envelope of 0.1 % (the swing itself reaches the envelope
        // times 1/√(1−ζ²)), so the last step to 1 cannot be seen. The settling time and the
        // overshoot together pin both the response and the damping.
        EXPECT_NEAR(c.curve.valueForProgress(0.99), 1, 0.0025);
    }
}

}  // namespace
}  // namespace reelsmith
