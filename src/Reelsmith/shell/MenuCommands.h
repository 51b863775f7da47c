#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "Reelsmith/shell/AboutBox.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace reelsmith {

class AppModel;

// The window's menus, filled into its menu bar, every command acting on the one model:
//   Reelsmith: About Reelsmith, Check for Updates…, Settings… (Ctrl+,), Quit Reelsmith (Ctrl+Q)
//   Captions:  Add Caption at Playhead (Ctrl+T), Remove Selected Tap (Ctrl+Backspace), Clear All
//              Taps, Choose Strings File… (Ctrl+L), Remove Translations
//   Music:     Choose Song… (Ctrl+Shift+M), Remove Song
//   Help:      Welcome to Reelsmith
// There is no File menu (Open and Save are the footer's buttons) and no Edit menu (text fields
// keep their own keys: in a field that takes typing, Ctrl+Backspace deletes a word and leaves the
// selected tap alone; only Ctrl+E stays the window's, to export). Items are enabled by the model's state, updated as it changes rather than
// when a menu opens, because shortcuts fire with every menu closed; a disabled item's shortcut
// does nothing.
class MenuCommands : public QObject {
    Q_OBJECT
public:
    enum class Command {
        about,
        checkForUpdates,
        settings,
        quit,
        addCaption,
        removeSelectedTap,
        clearAllTaps,
        chooseStrings,
        removeTranslations,
        chooseSong,
        removeSong,
        welcome,
    };

    // Fills `bar`. `showSettings` opens the settings window; `window` owns the About box, and Quit
    // closes it (so that it can ask about unsaved changes).
    MenuCommands(QMenuBar& bar, AppModel& model, std::function<void()> showSettings, QWidget* window = nullptr);

    QAction* action(Command command) const;
    // The About box while it is open.
    AboutBox* aboutBox() const { return about_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshEnabled();
    void showAbout();

    AppModel& model_;
    QWidget* window_;
    std::function<void()> showSettings_;
    QAction* actions_[12] = {};
    QPointer<AboutBox> about_;
};

}  // namespace reelsmith
