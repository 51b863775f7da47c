/*
 * Checks how the keyboard travels through a window of themed controls: the order of Tab stops, the
 * focus ring, and the keys a focused control answers. Each test fills a Window with controls
 * through place, activates it, then sends key and mouse events with QTest and reads back
 * QApplication::focusWidget, signal counts or rendered pixels. Window hands its Tab handling to
 * KeyboardFocus::moveFocus, so a simulated Tab takes that path instead of Qt's own focus chain.
 * Activation has to come before the events, because focusWidget reports only what the active
 * window holds.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

#include "Reelsmith/theme/KeyboardFocus.h"
#include "Reelsmith/theme/PillSwitch.h"
#include "Reelsmith/theme/PrimaryButton.h"
#include "Reelsmith/theme/QuietButton.h"
#include "Reelsmith/theme/SegmentedTabs.h"
#include "Reelsmith/theme/Theme.h"
#include "support/RenderWidget.h"

namespace reelsmith {
namespace {

using test::colorNear;
using test::pixelAt;

// A window whose Tab goes through KeyboardFocus, as the application's windows' does.
class Window : public QWidget {
public:
    Window() {
        resize(400, 300);
        KeyboardFocus::keepUntilTab(*this);
    }
    // ASSERT_TRUE needs a function that returns void; when it fails it ends this function, and the
    // calling test carries on.
    void activate() {
        show();
        QApplication::setActiveWindow(this);
        ASSERT_TRUE(QTest::qWaitForWindowActive(this));
    }

protected:
    bool focusNextPrevChild(bool next) override { return KeyboardFocus::moveFocus(*this, next); }
};

// The parent is set before the move because setParent puts a widget back at (0, 0) of its new
// parent. It also passes ownership to the parent, so tests delete nothing, and returning W* keeps
// the concrete type for calls such as setSelection.
template <class W>
W* place(W* widget, QWidget* parent, QPoint at) {
    widget->setParent(parent);
    widget->move(at);
    widget->resize(widget->sizeHint());
    return widget;
}

QWidget* box(QWidget* parent, QRect geometry) {
    auto* made = new QWidget(parent);
    made->setGeometry(geometry);
    return made;
}

TEST(KeyboardFocus, TabGoesInReadingOrderAroundTheWindowAndNoControlHasItFirst) {
    Window window;
    // Made in another order than they read: the right column first, the footer's right button
    // before its left one.
    QWidget* right = box(&window, {200, 0, 200, 200});
    auto* b1 = place(new QuietButton(QStringLiteral("B1")), right, {10, 10});
    auto* b2 = place(new PillSwitch(Theme::pass()), right, {10, 60});
    QWidget* left = box(&window, {0, 0, 200, 200});
    auto* a2 = place(new SegmentedTabs({{1, QStringLiteral("One")}, {2, QStringLiteral("Two")}}, true), left, {10, 60});
    auto* a1 = place(new PrimaryButton(QStringLiteral("A1"), {}), left, {10, 10});
    QWidget* footer = box(&window, {0, 250, 400, 50});
    auto* f1 = place(new QuietButton(QStringLiteral("F1")), footer, {300, 10});
    // Two points lower than F1 yet expected before it: a small difference in height still counts
    // as one row, read from the left. Likewise A2, at y 60 in the left column, comes before B1, at
    // y 10 in the right one.
    auto* f0 = place(new QuietButton(QStringLiteral("F0")), footer, {10, 12});
    // Neither a hidden nor a disabled control is a stop.
    place(new QuietButton(QStringLiteral("Hidden")), footer, {100, 10})->hide();
    place(new QuietButton(QStringLiteral("Disabled")), footer, {200, 10})->setEnabled(false);

    window.activate();
    EXPECT_EQ(QApplication::focusWidget(), &window) << "activated, the window keeps the keyboard itself";
    const QList<QWidget*> reading = {a1, a2, b1, b2, f0, f1};
    EXPECT_EQ(KeyboardFocus::chain(window), reading);

    // The first key goes to the window itself, which holds the focus; each later one goes to the
    // control reached by the previous step.
    for (QWidget* expected : reading) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected) << expected->accessibleName().toStdString();
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), a1) << "after the last, the first";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), f1) << "before the first, the last";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), f0);

    // A control that goes hands the keyboard back to the window, not to another control.
    b1->setFocus(Qt::TabFocusReason);
    b1->hide();
    EXPECT_EQ(QApplication::focusWidget(), &window);
    b2->setFocus(Qt::TabFocusReason);
    b2->setEnabled(false);
    EXPECT_EQ(QApplication::focusWidget(), &window);
    // From the window, Shift+Tab starts at the end.
    QTest::keyClick(&window, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), f1);
}

// Holds a factory instead of a widget, so that each control is created for its own window and dies
// with it.
struct ControlCase {
    const char* name;
    std::function<QWidget*()> make;
};

TEST(KeyboardFocus, EverySharedControlShowsTheRingWhileItHasTheKeyboardAndAClickGivesItNone) {
    const ControlCase cases[] = {
        {"quiet button", [] { return new QuietButton(QStringLiteral("Open"), {QStringLiteral("⌘"), QStringLiteral("O")}); }},
        {"primary button", [] { return new PrimaryButton(QStringLiteral("Export"), {QStringLiteral("⌘"), QStringLiteral("E")}); }},
        {"tab strip", [] { return new SegmentedTabs({{1, QStringLiteral("Top")}, {2, QStringLiteral("Bottom")}}, true); }},
        {"switch", [] { return new PillSwitch(Theme::pass()); }},
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.name);
        Window window;
        QWidget* control = place(c.make(), &window, {20, 20});
        window.activate();
        const QSizeF size = control->sizeHint();
        // Inside the left edge, half-way down: the ring's band.
        const QPointF onRing(1, size.height() / 2);

        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(int(size.width() / 2), int(size.height() / 2)));
        EXPECT_FALSE(control->hasFocus()) << "a click leaves the keyboard where it was";
        // Taken before Tab, this shows that the control's own painting doesn't have the accent at
        // that point, so the later match can only come from focus.
        EXPECT_FALSE(colorNear(pixelAt(test::renderWidget(*control, size), onRing), Theme::idle(), 12));

        // The window still has the keyboard after the click, and the control is its only stop, so
        // one Tab reaches it.
        QTest::keyClick(&window, Qt::Key_Tab);
        ASSERT_TRUE(control->hasFocus());
        EXPECT_TRUE(colorNear(pixelAt(test::renderWidget(*control, size), onRing), Theme::idle(), 12))
            << "the ring, in the accent";
    }
}

TEST(KeyboardFocus, TheControlWithTheKeyboardAnswersItsKeys) {
    Window window;
    auto* button = place(new QuietButton(QStringLiteral("Open")), &window, {10, 10});
    auto* pill = place(new PillSwitch(Theme::pass()), &window, {10, 60});
    auto* tabs = place(new SegmentedTabs({{1, QStringLiteral("Fill")}, {2, QStringLiteral("Fit")}, {3, QStringLiteral("Pad")}},
                                         true),
                       &window, {10, 110});
    tabs->setSelection(1);
    // A window shortcut on the arrows (the clip tools' frame steps) waits while the strip has them.
    int steps = 0;
    // A QShortcut covers its whole window by default, so it would also fire while a child has the
    // focus unless that child claims the key first.
    QObject::connect(new QShortcut(QKeySequence(Qt::Key_Right), &window), &QShortcut::activated, [&] { ++steps; });
    window.activate();

    QSignalSpy clicks(button, &QAbstractButton::clicked);
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 1) << "Space presses the button";

    pill->setFocus(Qt::TabFocusReason);
    QTest::keyClick(pill, Qt::Key_Space);
    EXPECT_TRUE(pill->isOn()) << "Space toggles the switch";

    QSignalSpy chosen(tabs, &SegmentedTabs::activated);
    tabs->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tabs, Qt::Key_Right);
    QTest::keyClick(tabs, Qt::Key_Right);
    // The selection is the item's own value, not its position: from 1, two presses go to 2 and
    // then 3.
    EXPECT_EQ(tabs->selection(), QVariant(3));
    QTest::keyClick(tabs, Qt::Key_Right);
    EXPECT_EQ(tabs->selection(), QVariant(3)) << "the last stays the last";
    QTest::keyClick(tabs, Qt::Key_Left);
    EXPECT_EQ(tabs->selection(), QVariant(2));
    // Four presses but three signals, carrying 2, 3 and 2: the Right at the last item changes
    // nothing and emits nothing. The assertion also guards the index 2 read next.
    ASSERT_EQ(chosen.count(), 3);
    EXPECT_EQ(chosen[2][0], QVariant(2)) << "as a click on the item";
    EXPECT_EQ(steps, 0);

    // The same key now reaches the shortcut, which proves that the zero above came from the
    // strip's focus and not from a shortcut that never works.
    KeyboardFocus::giveToWindow(window);
    QTest::keyClick(&window, Qt::Key_Right);
    EXPECT_EQ(steps, 1) << "without the keyboard the strip leaves the arrows to the window";
}

}  // namespace
}  // namespace reelsmith
