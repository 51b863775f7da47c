#pragma once

#include <QDBusConnection>
#include <QUrl>

#include <filesystem>
#include <functional>

#include "Reelsmith/model/Services.h"

namespace reelsmith {

// Shows a file or folder in the desktop's file manager: selected in its folder through the
// file-manager D-Bus interface (org.freedesktop.FileManager1.ShowItems); where no file manager
// answers, the folder is opened as a URL instead.
class FileManagerReveal : public FileManager {
public:
    using OpenUrl = std::function<bool(const QUrl&)>;

    // The session bus and the desktop's URL handler, unless a test gives others.
    explicit FileManagerReveal(QDBusConnection bus = QDBusConnection::sessionBus(), OpenUrl openUrl = {});

    // Returns at once; the file manager answers later.
    void reveal(const std::filesystem::path& path) override;

private:
    QDBusConnection bus_;
    OpenUrl openUrl_;
};

}  // namespace reelsmith
