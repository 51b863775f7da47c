#include "Reelsmith/shell/MenuCommands.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/shell/AboutBox.h"

namespace reelsmith {

MenuCommands::MenuCommands(QMenuBar& bar, AppModel& model, std::function<void()> showSettings, QWidget* window)
    : QObject(&bar), model_(model), window_(window), showSettings_(std::move(showSettings)) {
    auto add = [this](QMenu* menu, Command command, const QString& title, const QKeySequence& keys,
                      std::function<void()> run) {
        QAction* action = menu->addAction(title);
        action->setShortcut(keys);
        // Every command is named by its title; Qt must not turn an item into an About or
        // Preferences item of a platform menu.
        action->setMenuRole(QAction::NoRole);
        connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
        actions_[int(command)] = action;
    };

    QMenu* app = bar.addMenu(QStringLiteral("Reelsmith"));
    add(app, Command::about, QStringLiteral("About Reelsmith"), {}, [this] { showAbout(); });
    add(app, Command::checkForUpdates, QStringLiteral("Check for Updates…"), {}, [this] { model_.checkForUpdates(true); });
    app->addSeparator();
    add(app, Command::settings, QStringLiteral("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] {
        if (showSettings_) showSettings_();
    });
    app->addSeparator();
    // Closes the window, which asks about unsaved changes and quits, once the menu's own event is
    // done; without a window it quits.
    add(app, Command::quit, QStringLiteral("Quit Reelsmith"), QKeySequence(Qt::CTRL | Qt::Key_Q), [this] {
        if (window_)
            QMetaObject::invokeMethod(window_, [window = window_] { window->close(); }, Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    // Settings and Quit answer their keys in the settings window too, as a menu bar shared by all
    // windows would.
    for (Command command : {Command::settings, Command::quit})
        action(command)->setShortcutContext(Qt::ApplicationShortcut);

    QMenu* captions = bar.addMenu(QStringLiteral("Captions"));
    add(captions, Command::addCaption, QStringLiteral("Add Caption at Playhead"), QKeySequence(Qt::CTRL | Qt::Key_T),
        [this] { model_.addCaption(); });
    add(captions, Command::removeSelectedTap, QStringLiteral("Remove Selected Tap"),
        QKeySequence(Qt::CTRL | Qt::Key_Backspace), [this] { model_.deleteSelection(); });
    add(captions, Command::clearAllTaps, QStringLiteral("Clear All Taps"), {}, [this] {
        // One assignment, so the model reacts once.
        reelcore::Overlays overlays = model_.overlays();
        overlays.taps.clear();
        model_.setOverlays(std::move(overlays));
    });
    captions->addSeparator();
    add(captions, Command::chooseStrings, QStringLiteral("Choose Strings File…"), QKeySequence(Qt::CTRL | Qt::Key_L),
        [this] { model_.showStringsPanel(); });
    add(captions, Command::removeTranslations, QStringLiteral("Remove Translations"), {},
        [this] { model_.setStrings(std::nullopt); });

    QMenu* music = bar.addMenu(QStringLiteral("Music"));
    add(music, Command::chooseSong, QStringLiteral("Choose Song…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M),
        [this] { model_.showMusicPanel(); });
    add(music, Command::removeSong, QStringLiteral("Remove Song"), {}, [this] {
        model_.setMusic(std::optional<reelcore::MusicTrack>());
        model_.setWaveform(std::nullopt);
    });

    QMenu* help = bar.addMenu(QStringLiteral("Help"));
    add(help, Command::welcome, QStringLiteral("Welcome to Reelsmith"), {}, [this] {
        model_.refreshSetup();
        model_.setShowIntro(true);
    });

    for (auto changed : {&AppModel::sourceURLChanged, &AppModel::selectionChanged, &AppModel::overlaysChanged,
                         &AppModel::stringsChanged, &AppModel::musicChanged})
        connect(&model_, changed, this, &MenuCommands::refreshEnabled);
    refreshEnabled();
    qApp->installEventFilter(this);
}

namespace {

// Whether `widget` is a field the user can type into.
bool takesTyping(const QObject* widget) {
    if (auto* line = qobject_cast<const QLineEdit*>(widget)) return !line->isReadOnly();
    if (auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return !plain->isReadOnly();
    if (auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) return !spin->isReadOnly();
    return false;
}

}  // namespace

bool MenuCommands::eventFilter(QObject* watched, QEvent* event) {
    // Before a shortcut fires, its key is offered to the focused widget; a text field takes
    // Ctrl+Backspace as its own (delete the word before the cursor). Ctrl+E it would take too (to
    // move the cursor to the end), but that is the window's export key: a caption just typed is
    // exported with it, as the footer's key cap says.
    if (event->type() == QEvent::ShortcutOverride && takesTyping(watched)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence keys(key->keyCombination());
        if (keys == action(Command::removeSelectedTap)->shortcut()) {
            event->accept();
            return true;
        }
        if (keys == QKeySequence(Qt::CTRL | Qt::Key_E)) {
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

QAction* MenuCommands::action(Command command) const { return actions_[int(command)]; }

void MenuCommands::refreshEnabled() {
    const bool loaded = model_.sourceURL().has_value();
    const auto& selection = model_.selection();
    action(Command::addCaption)->setEnabled(loaded);
    action(Command::removeSelectedTap)->setEnabled(selection && selection->kind == AppModel::Selection::Kind::tap);
    action(Command::clearAllTaps)->setEnabled(!model_.overlays().taps.empty());
    action(Command::chooseStrings)->setEnabled(loaded);
    action(Command::removeTranslations)->setEnabled(model_.strings().has_value());
    action(Command::chooseSong)->setEnabled(loaded);
    action(Command::removeSong)->setEnabled(model_.music().has_value());
}

void MenuCommands::showAbout() {
    if (about_) {
        about_->raise();
        about_->activateWindow();
        return;
    }
    about_ = new AboutBox(model_.currentVersion(), model_.services().build.build, window_);
    about_->setAttribute(Qt::WA_DeleteOnClose);
    about_->open();
}

}  // namespace reelsmith
