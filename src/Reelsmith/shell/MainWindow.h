#pragma once

#include <QMainWindow>

#include <QPointer>

#include <memory>

#include "Reelsmith/shell/QuitQuestion.h"
#include "Reelsmith/shell/RootView.h"

class QAction;

namespace reelsmith {

class AppModel;
class LaunchFiles;
class MenuCommands;
class SettingsWindow;
class UrlOpener;

// The application's one window: "Reelsmith", with the window manager's title bar and a menu bar
// of its own (the model's commands) over the root view of the model, which opens at 1000 × 660
// points and can be made no smaller than 940 × 640.
// Each time it is shown it hands the model to the launch files (which open what waits and, the
// first time, check for updates). Closing it (by its title bar or Quit) quits, also while the
// settings window is open: nothing could show this window again. When the document has changed
// since it was last loaded, saved or exported, closing first asks whether to save it; Cancel, or a
// save that does not happen, keeps the window open.
// No control has the keyboard until Tab gives it one (KeyboardFocus), so Space and the window's
// other keys answer from the start.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(AppModel& model, LaunchFiles& launchFiles, RootView::Screens screens = {},
               std::shared_ptr<UrlOpener> urls = {}, QWidget* parent = nullptr);

    RootView* rootView() const { return root_; }
    MenuCommands* menus() const { return menus_; }
    QAction* quitAction() const;
    // The settings window, made the first time it is shown.
    SettingsWindow* settingsWindow() const;
    void showSettings();

    // Shows the window in front of the others, out of a minimised state.
    void bringToFront();

    // The question about unsaved changes while it is open.
    QuitQuestion* quitQuestion() const { return question_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Tab and Shift+Tab go from control to control in reading order (KeyboardFocus).
    bool focusNextPrevChild(bool next) override;

private:
    AppModel& model_;
    LaunchFiles& launchFiles_;
    RootView* root_;
    MenuCommands* menus_;
    void askToSave();
    void closeAfterAnswer();

    QPointer<SettingsWindow> settings_;
    QPointer<QuitQuestion> question_;
    // The question was answered with Don't Save, or the document was saved: closing goes ahead.
    bool closeAnswered_ = false;
};

}  // namespace reelsmith
