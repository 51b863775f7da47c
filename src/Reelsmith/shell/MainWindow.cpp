/*
 * Ties the root view, the menus and the settings window together and decides when the window may
 * close. Each time the program shows it, it hands its model to LaunchFiles, which opens what
 * waits. A close with unsaved changes is refused and becomes a QuitQuestion, whose answer may
 * lead, after a successful save or at once, to closeAfterAnswer and a second close. closeAnswered_
 * carries the consent from the first close to the second, and an accepted close quits the
 * application.
 */
#include "Reelsmith/shell/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QShowEvent>

#include "Reelsmith/shell/LaunchFiles.h"
#include "Reelsmith/shell/MenuCommands.h"
#include "Reelsmith/shell/QuitQuestion.h"
#include "Reelsmith/shell/SettingsWindow.h"
#include "Reelsmith/shell/WindowPlacement.h"
#include "Reelsmith/theme/KeyboardFocus.h"
#include "Reelsmith/theme/ToolTip.h"

namespace reelsmith {

MainWindow::MainWindow(AppModel& model, LaunchFiles& launchFiles, RootView::Screens screens,
                       std::shared_ptr<UrlOpener> urls, QWidget* parent)
    : QMainWindow(parent),
      model_(model),
      launchFiles_(launchFiles),
      root_(new RootView(model, std::move(screens), std::move(urls), this)) {
    ToolTip::install();
    setWindowTitle(QStringLiteral("Reelsmith"));
    setCentralWidget(root_);
    menus_ = new MenuCommands(*menuBar(), model_, [this] { showSettings(); }, this);
    // The root view opens at 1000 × 660 and keeps at least 940 × 640; a menu bar in the window
    // (where no global menu takes it) lies above it and adds its height to the window's.
    resize(sizeHint());
    KeyboardFocus::keepUntilTab(*this);
}

bool MainWindow::focusNextPrevChild(bool next) { return KeyboardFocus::moveFocus(*this, next); }

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window is restored, and
    // does not count as a new appearance.
    if (!event->spontaneous()) launchFiles_.setModel(&model_);
}

QAction* MainWindow::quitAction() const { return menus_->action(MenuCommands::Command::quit); }

SettingsWindow* MainWindow::settingsWindow() const { return settings_; }

void MainWindow::showSettings() {
    if (!settings_) {
        const ModelServices& services = model_.services();
        settings_ = new SettingsWindow(services.settings, services.places->moviesFolder(), this);
    }
    // It opens over this window; once open, it stays where the user puts it.
    if (!settings_->isVisible()) centreOver(*settings_, *this);
    settings_->show();
    settings_->raise();
    settings_->activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!closeAnswered_ && model_.hasUnsavedChanges()) {
        event->ignore();
        askToSave();
        return;
    }
    QMainWindow::closeEvent(event);
    // Queued, so the quit starts only after this close event has been handled.
    if (event->isAccepted()) QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void MainWindow::askToSave() {
    // A further close while the question is open brings that one forward instead of stacking a
    // second.
    if (question_) {
        question_->raise();
        question_->activateWindow();
        return;
    }
    bringToFront();
    question_ = new QuitQuestion(this);
    question_->setAttribute(Qt::WA_DeleteOnClose);
    connect(question_, &QuitQuestion::answered, this, [this](QuitQuestion::Answer answer) {
        switch (answer) {
            case QuitQuestion::Answer::save:
                // The save dialog and the write come first; a cancelled or failed save keeps the window.
                model_.saveProject([window = QPointer<MainWindow>(this)](bool saved) {
                    // The guarded pointer covers an answer that arrives after the window is gone.
                    if (saved && window) window->closeAfterAnswer();
                });
                break;
            case QuitQuestion::Answer::dontSave: closeAfterAnswer(); break;
            case QuitQuestion::Answer::cancel: break;
        }
    });
    question_->open();
}

void MainWindow::closeAfterAnswer() {
    // Set before closing, because after "don't save" the changes are still there and closeEvent
    // would ask again. The queued call lets the question's signal return before its parent window
    // closes.
    closeAnswered_ = true;
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

void MainWindow::bringToFront() {
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

}  // namespace reelsmith
