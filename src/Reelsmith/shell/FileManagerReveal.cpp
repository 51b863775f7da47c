#include "Reelsmith/shell/FileManagerReveal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>

namespace reelsmith {

namespace fs = std::filesystem;

namespace {

// How long the file manager may take to answer before the folder is opened instead.
constexpr int answerTimeoutMs = 5000;

// The folder to open without a file manager: the path itself when it is one, else its folder.
QUrl folderOf(const fs::path& path) {
    const QFileInfo info(QString::fromStdString(path.string()));
    return QUrl::fromLocalFile(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
}

}  // namespace

FileManagerReveal::FileManagerReveal(QDBusConnection bus, OpenUrl openUrl)
    : bus_(std::move(bus)), openUrl_(openUrl ? std::move(openUrl) : OpenUrl(&QDesktopServices::openUrl)) {}

void FileManagerReveal::reveal(const fs::path& path) {
    const QUrl folder = folderOf(path);
    if (!bus_.isConnected()) {
        openUrl_(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(QString::fromStdString(path.string())).toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, answerTimeoutMs));
    // Holds nothing of this object, which may be gone when the answer comes.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, folder, openUrl = openUrl_] {
        if (watcher->isError()) openUrl(folder);
        watcher->deleteLater();
    });
}

}  // namespace reelsmith
