#pragma once

// The shell's views over a model on fake services, each test with its own runtime folder (so no
// running reelsmith ever hears the tests' socket traffic) and a settings store that has seen the
// welcome screen unless the test says otherwise.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeySequence>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>
#include <vector>

#include "Reelsmith/shell/UrlOpener.h"
#include "model/LoadFixture.h"

namespace reelsmith::testing {

// Remembers the addresses it was asked to open.
class RecordingUrlOpener : public UrlOpener {
public:
    void open(const QUrl& url) override { opened.push_back(url); }
    std::vector<QUrl> opened;
};

class ShellTest : public LoadTest {
protected:
    ShellTest() {
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        fakes.settings->values.insert(QStringLiteral("introSeen"), true);
    }

    // Presses a key with its modifiers in `window`, as the keyboard does, so that shortcuts fire.
    // A button's shortcut shows the button pressed for a moment and clicks it when it lets go.
    static void press(QWidget* window, const QKeySequence& keys) {
        const QKeyCombination combination = keys[0];
        QTest::keyClick(window, combination.key(), combination.keyboardModifiers());
        // Waits for the click itself, not a fixed time: under a sanitizer on a busy machine the
        // button's timer fires late.
        const bool released = QTest::qWaitFor(
            [&] {
                for (const QAbstractButton* button : window->findChildren<const QAbstractButton*>())
                    if (button->isDown()) return false;
                return true;
            },
            10000);
        EXPECT_TRUE(released) << "a button stayed pressed";
        QCoreApplication::processEvents();
    }

    // A device as `xcrun simctl` lists a booted one.
    static reelcore::SimulatorDevice device(const std::string& name, const std::string& runtime) {
        return reelcore::SimulatorDevice{"UDID-" + name, name, "Booted", std::nullopt, runtime};
    }

    QTemporaryDir runtime;
    std::shared_ptr<RecordingUrlOpener> urls = std::make_shared<RecordingUrlOpener>();
};

}  // namespace reelsmith::testing
