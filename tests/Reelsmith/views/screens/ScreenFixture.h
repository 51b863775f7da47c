#pragma once

// The screens' tests: a model on fakes (loading answered by the test, as in the model's tests) and
// real key presses into an active window, where shortcuts only fire.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "model/LoadFixture.h"
#include "support/RenderWidget.h"

namespace reelsmith::testing {

class ScreenTest : public LoadTest {
protected:
    // Shows `window` (a top-level widget) at `size` points and makes it the active window, so that
    // its shortcuts can fire.
    static void activate(QWidget& window, QSize size = {1000, 660}) {
        window.resize(size);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window)) << "the window never became active";
    }

    // Presses `key` with `modifiers` in the active window, as the keyboard would.
    static void press(QWidget& window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(target, Qt::Key(key), modifiers);
        settle();
    }
};

}  // namespace reelsmith::testing
