#pragma once

// The shell's views over a model on fake services, each test with its own runtime folder (so no
// running reelsmith ever hears the tests' socket traffic) and a settings store that has seen the
// welcome screen unless the test says otherwise.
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
        QTest::qWait(kShortcutClickMs);
    }
    static constexpr int kShortcutClickMs = 150;

    // A device as `xcrun simctl` lists a booted one.
    static reelcore::SimulatorDevice device(const std::string& name, const std::string& runtime) {
        return reelcore::SimulatorDevice{"UDID-" + name, name, "Booted", std::nullopt, runtime};
    }

    QTemporaryDir runtime;
    std::shared_ptr<RecordingUrlOpener> urls = std::make_shared<RecordingUrlOpener>();
};

}  // namespace reelsmith::testing
