#pragma once

#include <QFileDialog>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <optional>

#include "Reelsmith/model/Services.h"

namespace reelsmith {

// The model's file dialogs as Qt's file dialogs, modal over the main window. The dialog's message
// is its window title.
class FileDialogs : public Dialogs {
public:
    explicit FileDialogs(QWidget* window = nullptr) : window_(window) {}

    std::optional<std::filesystem::path> chooseToOpen(const OpenDialog& dialog) override;
    std::optional<std::filesystem::path> chooseToSave(const SaveDialog& dialog) override;

    // The dialogs as they are shown, for chooseTo… and the tests.
    static std::unique_ptr<QFileDialog> makeOpenDialog(const OpenDialog& dialog, QWidget* parent = nullptr);
    static std::unique_ptr<QFileDialog> makeSaveDialog(const SaveDialog& dialog, QWidget* parent = nullptr);
    // What an accepted dialog chose.
    static std::optional<std::filesystem::path> chosen(const QFileDialog& dialog);

private:
    QPointer<QWidget> window_;
};

// An open dialog that answers with a file, or with the folder selected when the user presses
// Open (QFileDialog would enter it). Double-clicking a folder still enters it.
class FileOrFolderDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit FileOrFolderDialog(QWidget* parent = nullptr);

    // The folder taken as the answer; nothing when a file was chosen.
    const std::optional<QString>& chosenFolder() const { return chosenFolder_; }

public slots:
    void accept() override;

private:
    std::optional<QString> chosenFolder_;
};

}  // namespace reelsmith
