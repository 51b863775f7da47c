/*
 * Collects paths until a model exists, then hands it the last one: filesIn picks them from
 * arguments, add queues them, and setModel or openPending empties the queue.
 */
#include "Reelsmith/shell/LaunchFiles.h"

#include <QFileInfo>

#include "Reelsmith/model/AppModel.h"

namespace reelsmith {

QStringList LaunchFiles::filesIn(const QStringList& arguments, const QDir& base) {
    QStringList files;
    for (const QString& argument : arguments) {
        if (argument.isEmpty() || argument.startsWith(u'-')) continue;
        const QFileInfo info(base, argument);
        if (info.exists()) files << info.absoluteFilePath();
    }
    return files;
}

void LaunchFiles::add(const QStringList& paths) {
    for (const QString& path : paths)
        if (QDir::isAbsolutePath(path)) pending_ << path;
}

void LaunchFiles::setModel(AppModel* model) {
    const bool first = !model_ && model;
    model_ = model;
    openPending();
    if (first) model_->checkForUpdates(false);
}

void LaunchFiles::openPending() {
    if (!model_ || pending_.isEmpty()) return;
    const QString last = pending_.back();
    // The list is emptied before open, so a call back into openPending from there finds nothing to
    // open twice.
    pending_.clear();
    model_->open(std::filesystem::path(last.toStdString()));
}

}  // namespace reelsmith
