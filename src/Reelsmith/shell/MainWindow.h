#pragma once

#include <QMainWindow>

#include <memory>

#include "Reelsmith/shell/RootView.h"

class QAction;

namespace reelsmith {

class AppModel;
class LaunchFiles;
class UrlOpener;

// The application's one window: "Reelsmith", with the window manager's title bar and a menu bar
// of its own over the root view of the model, which opens at 1000 × 660 points and can be made
// no smaller than 940 × 640.
// Each time it is shown it hands the model to the launch files (which open what waits and, the
// first time, check for updates).
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(AppModel& model, LaunchFiles& launchFiles, RootView::Screens screens = {},
               std::shared_ptr<UrlOpener> urls = {}, QWidget* parent = nullptr);

    RootView* rootView() const { return root_; }
    QAction* quitAction() const { return quit_; }

    // Shows the window in front of the others, out of a minimised state.
    void bringToFront();

protected:
    void showEvent(QShowEvent* event) override;

private:
    AppModel& model_;
    LaunchFiles& launchFiles_;
    RootView* root_;
    QAction* quit_;
};

}  // namespace reelsmith
