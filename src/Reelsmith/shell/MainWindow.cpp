#include "Reelsmith/shell/MainWindow.h"

#include <QApplication>
#include <QMenuBar>
#include <QShowEvent>

#include "Reelsmith/shell/LaunchFiles.h"

namespace reelsmith {

MainWindow::MainWindow(AppModel& model, LaunchFiles& launchFiles, RootView::Screens screens,
                       std::shared_ptr<UrlOpener> urls, QWidget* parent)
    : QMainWindow(parent),
      model_(model),
      launchFiles_(launchFiles),
      root_(new RootView(model, std::move(screens), std::move(urls), this)) {
    setWindowTitle(QStringLiteral("Reelsmith"));
    setCentralWidget(root_);
    QMenu* application = menuBar()->addMenu(QStringLiteral("Reelsmith"));
    quit_ = application->addAction(QStringLiteral("Quit Reelsmith"));
    quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit_->setMenuRole(QAction::QuitRole);
    connect(quit_, &QAction::triggered, qApp, &QApplication::quit, Qt::QueuedConnection);
    // The root view opens at 1000 × 660 and keeps at least 940 × 640; a menu bar in the window
    // (where no global menu takes it) lies above it and adds its height to the window's.
    resize(sizeHint());
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) launchFiles_.setModel(&model_);
}

void MainWindow::bringToFront() {
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

}  // namespace reelsmith
