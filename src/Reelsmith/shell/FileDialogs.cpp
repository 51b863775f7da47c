/*
 * Turns the model's open and save requests into configured QFileDialogs, and their answers into
 * paths. chooseToOpen and chooseToSave build a dialog with the matching make function and hand it
 * to run, which blocks until it closes and returns what chosen reads from it, or nothing on
 * cancel. The kinds in a request decide the name filter and, if folder is among those to open, the
 * dialog's class. That class keeps a picked folder aside in accept, where chosen looks first.
 */
#include "Reelsmith/shell/FileDialogs.h"

#include <QFileInfo>

#include <algorithm>

namespace reelsmith {

namespace fs = std::filesystem;

namespace {

// The extensions a dialog offers for each kind of file.
QStringList extensions(FileKind kind) {
    switch (kind) {
        case FileKind::movie: return {"mov", "mp4", "m4v"};
        case FileKind::project: return {"json"};
        case FileKind::strings: return {"xcstrings", "json", "strings"};
        // The containers songs are read from.
        case FileKind::audio:
            return {"m4a", "mp3", "wav", "aif", "aiff", "aifc", "flac", "ogg", "oga", "opus", "caf", "aac",
                    "mp4", "mov", "3gp", "3g2"};
        // A folder has no pattern: it adds its name to the filter's title and nothing to the list
        // in brackets.
        case FileKind::folder: return {};
    }
    return {};
}

QString description(FileKind kind) {
    switch (kind) {
        case FileKind::movie: return QStringLiteral("movies");
        case FileKind::project: return QStringLiteral("projects");
        case FileKind::strings: return QStringLiteral("translations");
        case FileKind::audio: return QStringLiteral("songs");
        case FileKind::folder: return QStringLiteral("folders");
    }
    return {};
}

// One filter for every kind the dialog offers; for opening, each extension also in capitals, as
// matching is case-sensitive here and phones write .MOV.
QString nameFilter(const std::vector<FileKind>& kinds, bool capitals) {
    // Movie and project with capitals give "Movies, projects (*.mov *.MOV *.mp4 *.MP4 *.m4v *.M4V
    // *.json *.JSON)".
    QStringList names;
    QStringList patterns;
    for (FileKind kind : kinds) {
        names << description(kind);
        for (const QString& extension : extensions(kind))
            for (const QString& pattern : {"*." + extension, "*." + extension.toUpper()}) {
                // Kinds share extensions, such as json in projects and translations, so a pattern
                // already listed is skipped.
                if (!patterns.contains(pattern)) patterns << pattern;
                // The lower-case pattern comes first, so leaving here drops just the capitals.
                if (!capitals) break;
            }
    }
    QString title = names.join(QStringLiteral(", "));
    if (!title.isEmpty()) title[0] = title[0].toUpper();
    return title + QStringLiteral(" (") + patterns.join(' ') + ')';
}

QString text(const fs::path& path) { return QString::fromStdString(path.string()); }

std::optional<fs::path> run(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return FileDialogs::chosen(dialog);
}

}  // namespace

FileOrFolderDialog::FileOrFolderDialog(QWidget* parent) : QFileDialog(parent) {
    // Only Qt's own dialog can be taught to take a folder.
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFile);
}

// Calls QDialog::accept directly for a single selected folder, which just closes the dialog as
// accepted. Anything else takes QFileDialog's normal route with its checks on the file.
void FileOrFolderDialog::accept() {
    const QStringList files = selectedFiles();
    if (files.size() == 1 && QFileInfo(files.front()).isDir()) {
        chosenFolder_ = files.front();
        QDialog::accept();
        return;
    }
    // Cleared first, so that a folder from an earlier use of the same dialog cannot be read as
    // this answer.
    chosenFolder_.reset();
    QFileDialog::accept();
}

std::unique_ptr<QFileDialog> FileDialogs::makeOpenDialog(const OpenDialog& dialog, QWidget* parent) {
    const bool folders = std::find(dialog.kinds.begin(), dialog.kinds.end(), FileKind::folder) != dialog.kinds.end();
    std::unique_ptr<QFileDialog> made =
        folders ? std::make_unique<FileOrFolderDialog>(parent) : std::make_unique<QFileDialog>(parent);
    made->setWindowTitle(dialog.message);
    made->setAcceptMode(QFileDialog::AcceptOpen);
    made->setFileMode(QFileDialog::ExistingFile);
    made->setNameFilter(nameFilter(dialog.kinds, true));
    return made;
}

std::unique_ptr<QFileDialog> FileDialogs::makeSaveDialog(const SaveDialog& dialog, QWidget* parent) {
    auto made = std::make_unique<QFileDialog>(parent);
    made->setWindowTitle(dialog.message);
    made->setAcceptMode(QFileDialog::AcceptSave);
    made->setFileMode(QFileDialog::AnyFile);
    made->setNameFilter(nameFilter(dialog.kinds, false));
    // Added by Qt when the user types a name without an extension.
    made->setDefaultSuffix(QStringLiteral("json"));
    if (!dialog.folder.empty()) made->setDirectory(text(dialog.folder));
    made->selectFile(dialog.suggestedName);
    return made;
}

std::optional<fs::path> FileDialogs::chosen(const QFileDialog& dialog) {
    // The kept folder wins over selectedFiles(); it is set only by the folder branch of accept().
    if (auto* either = qobject_cast<const FileOrFolderDialog*>(&dialog); either && either->chosenFolder())
        return fs::path(either->chosenFolder()->toStdString());
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.front().isEmpty()) return std::nullopt;
    return fs::path(files.front().toStdString());
}

std::optional<fs::path> FileDialogs::chooseToOpen(const OpenDialog& dialog) {
    // The temporary unique_ptr lives to the end of this expression, so the dialog is still there
    // when run reads its choice after exec().
    return run(*makeOpenDialog(dialog, window_));
}

std::optional<fs::path> FileDialogs::chooseToSave(const SaveDialog& dialog) {
    return run(*makeSaveDialog(dialog, window_));
}

}  // namespace reelsmith
