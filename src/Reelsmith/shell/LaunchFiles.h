#pragma once

#include <QDir>
#include <QPointer>
#include <QStringList>

namespace reelsmith {

class AppModel;

// The files the user named when starting the program, or sent by a second start, waiting for the
// window. Only the last one is ever opened: the model shows one document.
class LaunchFiles {
public:
    explicit LaunchFiles(QStringList pending = {}) : pending_(std::move(pending)) {}

    // The files among launch arguments (the program's own path left out): an argument that
    // begins with "-" is an option, never a file; an argument that names an existing file (a
    // relative one taken from `base`) is kept, made absolute, in order; the rest are skipped.
    static QStringList filesIn(const QStringList& arguments, const QDir& base = QDir::current());

    const QStringList& pending() const { return pending_; }
    // Adds files (absolute paths) after those waiting; a path that is not absolute is dropped.
    void add(const QStringList& paths);

    // The window has appeared with its model: opens what waits and, the first time a model is
    // set, starts the automatic update check. Called on every appearance of the window.
    void setModel(AppModel* model);
    AppModel* model() const { return model_; }
    // Opens the last waiting file in the model and forgets them all; nothing without a model.
    void openPending();

private:
    QStringList pending_;
    QPointer<AppModel> model_;
};

}  // namespace reelsmith
