/*
 * Drives a two-state switch through its setter, mouse clicks and the press action of its
 * accessibility interface, then compares its pixels, knob position, signals and spoken value. A
 * value set by code moves the knob at once, while a click changes the state at once and lets the
 * knob slide after it. A test that clicks therefore has to wait for the slide to end before it
 * reads a resting position.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include "Reelsmith/theme/PillSwitch.h"
#include "Reelsmith/theme/Theme.h"
#include "support/RenderWidget.h"

namespace reelsmith {
namespace {

using test::colorNear;
using test::over;
using test::pixelAt;

// Without an accessibility interface this gives an empty string, so the comparison with "On" or
// "Off" fails instead of the test crashing.
QString spokenValue(PillSwitch& toggle) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&toggle);
    return accessible ? accessible->text(QAccessible::Value) : QString();
}

// qWaitFor keeps the event loop running, which the animation needs to advance. The result is false
// if the knob is still moving after 2 seconds, so callers assert on it.
bool waitUntilSwitchSettles(PillSwitch& toggle) {
    return QTest::qWaitFor([&] { return !toggle.isAnimating(); }, 2000);
}

TEST(PillSwitch, DrawsTheKnobAtTheEndOfItsState) {
    struct Case {
        bool on;
        qreal knob;
        QColor track;
    };
    for (const Case& c : {Case{true, 22.5, Theme::withOpacity(Theme::pass(), 0.85)}, Case{false, 9.5, Theme::fillActive()}}) {
        SCOPED_TRACE(c.on ? "on" : "off");
        PillSwitch toggle(Theme::pass());
        toggle.setOn(c.on);
        const QImage image = test::renderWidget(toggle);
        // The image has two pixels to a point: 32 × 19 points give 64 × 38. Positions passed to
        // pixelAt are in points, so 9.5 is the middle of the height.
        EXPECT_EQ(image.size(), QSize(64, 38));
        EXPECT_FALSE(toggle.isAnimating());
        EXPECT_DOUBLE_EQ(toggle.knobCentre(), c.knob);
        EXPECT_TRUE(colorNear(pixelAt(image, {c.knob, 9.5}), Qt::white));
        // The knob is 14 across: white to 6.5 points from its centre, the track beyond 7.5.
        EXPECT_TRUE(colorNear(pixelAt(image, {c.knob + 6.2, 9.5}), Qt::white, 12));
        const qreal other = c.on ? 9.5 : 22.5;  // where the knob is not
        EXPECT_TRUE(colorNear(pixelAt(image, {other, 9.5}), c.track));
        // A quarter point down is the middle of the topmost pixel row, where the hairline lies
        // blended over the track.
        EXPECT_TRUE(colorNear(pixelAt(image, {16, 0.25}), over(Theme::hairline(), c.track)));
        EXPECT_EQ(pixelAt(image, {0.2, 0.2}).alpha(), 0);
        EXPECT_EQ(spokenValue(toggle), c.on ? QStringLiteral("On") : QStringLiteral("Off"));
    }
}

TEST(PillSwitch, AClickSlidesTheKnobAndTwoEndWhereTheyBegan) {
    PillSwitch toggle(Theme::pass());
    test::renderWidget(toggle);
    QSignalSpy toggled(&toggle, &QAbstractButton::toggled);
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(16, 9));
    EXPECT_TRUE(toggle.isOn());
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(toggled.at(0).at(0).toBool());
    EXPECT_TRUE(toggle.isAnimating());
    EXPECT_EQ(spokenValue(toggle), QStringLiteral("On"));
    // Long enough for the knob to leave its start, yet short enough that it has not arrived; both
    // bounds are checked below.
    QTest::qWait(50);
    const qreal moving = toggle.knobCentre();
    EXPECT_GT(moving, 9.5);
    EXPECT_LT(moving, 22.5);

    // The second click turns it back from where the knob is.
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(16, 9));
    EXPECT_FALSE(toggle.isOn());
    EXPECT_EQ(toggled.count(), 2);
    // The knob may travel a little between the two readings, so 3 points of its 13-point way are
    // allowed.
    EXPECT_NEAR(toggle.knobCentre(), moving, 3);
    ASSERT_TRUE(waitUntilSwitchSettles(toggle));
    EXPECT_DOUBLE_EQ(toggle.knobCentre(), 9.5);
    EXPECT_EQ(spokenValue(toggle), QStringLiteral("Off"));

    // A value from outside lands at once, without a signal from the click path.
    toggle.setOn(true);
    EXPECT_FALSE(toggle.isAnimating());
    EXPECT_DOUBLE_EQ(toggle.knobCentre(), 22.5);
}

TEST(PillSwitch, ReadsOutAsAButtonThatCanBePressed) {
    PillSwitch toggle(Theme::pass());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&toggle);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // Pressing through the interface has to change the switch itself, and the same interface must
    // then report the new value.
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(toggle.isOn());
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("On"));
}

}  // namespace
}  // namespace reelsmith
