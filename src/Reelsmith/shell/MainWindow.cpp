#include "Reelsmith/shell/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QShowEvent>

#include "Reelsmith/shell/LaunchFiles.h"
#include "Reelsmith/shell/MenuCommands.h"
#include "Reelsmith/shell/SettingsWindow.h"

namespace reelsmith {

MainWindow::MainWindow(AppModel& model, LaunchFiles& launchFiles, RootView::Screens screens,
                       std::shared_ptr<UrlOpener> urls, QWidget* parent)
    : QMainWindow(parent),
      model_(model),
      launchFiles_(launchFiles),
      root_(new RootView(model, std::move(screens), std::move(urls), this)) {
    setWindowTitle(QStringLiteral("Reelsmith"));
    setCentralWidget(root_);
    menus_ = new MenuCommands(*menuBar(), model_, [this] { showSettings(); }, this);
    // The root view opens at 1000 × 660 and keeps at least 940 × 640; a menu bar in the window
    // (where no global menu takes it) lies above it and adds its height to the window's.
    resize(sizeHint());
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) launchFiles_.setModel(&model_);
}

QAction* MainWindow::quitAction() const { return menus_->action(MenuCommands::Command::quit); }

SettingsWindow* MainWindow::settingsWindow() const { return settings_; }

void MainWindow::showSettings() {
    if (!settings_) {
        const ModelServices& services = model_.services();
        settings_ = new SettingsWindow(services.settings, services.places->moviesFolder(), this);
    }
    settings_->show();
    settings_->raise();
    settings_->activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void MainWindow::bringToFront() {
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

}  // namespace reelsmith
