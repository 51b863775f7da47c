// The file dialogs the model asks for: what each offers, and the translations dialog that takes a
// folder as its answer.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QFile>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

#include "Reelsmith/shell/FileDialogs.h"

namespace reelsmith {
namespace {

namespace fs = std::filesystem;

// Each row pairs the kinds of file with the one filter they should produce. The filter joins the
// kinds' names with commas and lists an extension in lower and upper case. A folder has no
// extension, so in the translations row it adds the word "folders" and no pattern.
TEST(FileDialogs, OfferWhatEachDialogIsFor) {
    struct Case {
        const char* name;
        OpenDialog dialog;
        QString filter;
    };
    // The kinds' order matters: project before movie gives "Projects, movies", and a kind that
    // isn't first is written in lower case.
    const Case cases[] = {
        {"make mode", {"Choose a recording", {FileKind::project, FileKind::movie}},
         "Projects, movies (*.json *.JSON *.mov *.MOV *.mp4 *.MP4 *.m4v *.M4V)"},
        {"check mode", {"Choose a preview to check", {FileKind::movie}}, "Movies (*.mov *.MOV *.mp4 *.MP4 *.m4v *.M4V)"},
        {"translations", {"Choose translations", {FileKind::strings, FileKind::folder}},
         "Translations, folders (*.xcstrings *.XCSTRINGS *.json *.JSON *.strings *.STRINGS)"},
    };
    for (const auto& c : cases) {
        const auto dialog = FileDialogs::makeOpenDialog(c.dialog);
        EXPECT_EQ(dialog->windowTitle(), c.dialog.message) << c.name;
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen) << c.name;
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile) << c.name;
        // Comparing with a list of one entry also fails if the dialog offers a second filter
        // beside the expected one.
        EXPECT_EQ(dialog->nameFilters(), QStringList{c.filter}) << c.name;
    }

    // Samples of the audio patterns, mixed in case so that both spellings are covered. A movie
    // counts as a song source too, hence *.mov.
    const auto song = FileDialogs::makeOpenDialog({"Choose a song", {FileKind::audio}});
    for (const char* pattern : {"*.m4a", "*.MP3", "*.wav", "*.aiff", "*.flac", "*.ogg", "*.caf", "*.aac", "*.mov"})
        EXPECT_TRUE(song->nameFilters().front().contains(pattern)) << pattern;
    EXPECT_FALSE(qobject_cast<FileOrFolderDialog*>(song.get())) << "only the translations may be a folder";
}

// The four fields of the request end up in four places: window title, suggested name, folder and
// filter. The suffix completes a name typed without one.
TEST(FileDialogs, SaveSuggestsTheNameInItsFolderAndAsksBeforeReplacing) {
    QTemporaryDir folder;
    const auto dialog = FileDialogs::makeSaveDialog(
        {"Render it again any time with: reelcut render <file>", "ScreenRecording 1.preview.json",
         fs::path(folder.path().toStdString()), {FileKind::project}});
    EXPECT_EQ(dialog->windowTitle(), "Render it again any time with: reelcut render <file>");
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->nameFilters(), QStringList{"Projects (*.json)"});
    EXPECT_EQ(dialog->defaultSuffix(), "json");
    // With this option off, Qt itself asks before an existing file is replaced.
    EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    // Canonical paths resolve symbolic links, so the check holds where the temporary folder is
    // reached through one.
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(folder.path()).canonicalPath());
    // Stops the test here when the list is empty, since front() needs an element.
    ASSERT_EQ(dialog->selectedFiles().size(), 1);
    EXPECT_EQ(QFileInfo(dialog->selectedFiles().front()).fileName(), "ScreenRecording 1.preview.json");
}

// A folder with one subfolder and one file that passes the translations filter, and a dialog
// opened on it. The tests choose one or the other.
class TranslationsDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir(root.path()).mkdir("Localizations"));
        // The name ends in .json so that the dialog's filter lets it through. The file is closed
        // when SetUp returns.
        QFile table(root.filePath("captions.json"));
        ASSERT_TRUE(table.open(QIODevice::WriteOnly));
        table.write("{}");
        dialog = FileDialogs::makeOpenDialog({"Choose translations", {FileKind::strings, FileKind::folder}});
        dialog->setDirectory(root.path());
    }

    // Presses Open, as the user does, once the button allows it.
    static void pressOpen(QFileDialog& dialog) {
        // "buttonBox" is the object name inside Qt's own widget dialog, so this works with that
        // dialog and not with a native one.
        auto* open = dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Open);
        // The folder's contents are read in the background, so the button may become enabled late.
        // A failed ASSERT leaves just this helper; the caller goes on and fails at its check of
        // the result.
        ASSERT_TRUE(QTest::qWaitFor([&] { return open->isEnabled(); }));
        open->click();
    }

    // Declared before the dialog and so destroyed after it: the folder is still there while the
    // dialog goes.
    QTemporaryDir root;
    std::unique_ptr<QFileDialog> dialog;
};

TEST_F(TranslationsDialog, OpenTakesASelectedFolderOrFile) {
    dialog->selectFile(root.filePath("Localizations"));
    pressOpen(*dialog);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(FileDialogs::chosen(*dialog), fs::path(root.filePath("Localizations").toStdString()));

    // A new dialog for the file, because the first one is already accepted and would report that
    // result whatever happened next.
    const auto again = FileDialogs::makeOpenDialog({"Choose translations", {FileKind::strings, FileKind::folder}});
    again->setDirectory(root.path());
    again->selectFile(root.filePath("captions.json"));
    pressOpen(*again);
    EXPECT_EQ(again->result(), QDialog::Accepted);
    EXPECT_EQ(FileDialogs::chosen(*again), fs::path(root.filePath("captions.json").toStdString()));
}

TEST_F(TranslationsDialog, DoubleClickingAFolderEntersIt) {
    dialog->show();
    auto* list = dialog->findChild<QListView*>("listView");
    ASSERT_TRUE(list);
    QModelIndex folder;
    // The rows arrive while events run, so the search is repeated until the folder's row exists.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
            const QModelIndex index = list->model()->index(row, 0, list->rootIndex());
            if (index.data().toString() == "Localizations") folder = index;
        }
        return folder.isValid();
    }));
    const QPoint point = list->visualRect(folder).center();
    // The first click makes the folder the selected entry, the double click then activates it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, point);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->directory().dirName() == "Localizations"; }));
    // Result 0 also stands for a rejected dialog, so visibility is what tells an open dialog from
    // a closed one.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), 0) << "still open";
}

}  // namespace
}  // namespace reelsmith
