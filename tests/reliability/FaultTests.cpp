// What happens when the world misbehaves: the disk fills up while a project is saved, a
// translations folder holds entries that cannot be read, and the commands get files that are
// empty, cut short or no movie at all. Each case ends in a clear error or a clear result, and
// no file is lost or left half-written.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "Reelcore/model/Project.h"
#include "Reelcore/model/Translations.h"
#include "Reelcore/platform/Files.h"
#include "reelcut/RunReelcut.h"
#include "support/FileSizeLimit.h"
#include "support/MovieFixtures.h"
#include "support/TestFiles.h"

using namespace reelcore;
namespace fs = std::filesystem;
namespace fx = reelcore::testing;
using ::testing::HasSubstr;

namespace {


// The entry names of a folder, sorted, so that a test sees every file that appeared.
// A project whose text runs to well over a kilobyte.
PreviewProject largeProject() {
    PreviewProject project("take.mov");
    project.targets = std::vector<std::string>{"iphone"};
    project.captions = std::vector<Caption>();
    for (int i = 0; i < 10; ++i)
        project.captions->push_back(
            Caption{.key = "preview.caption." + std::to_string(i), .text = "Caption", .start = double(i), .end = i + 0.5});
    return project;
}

// The beginning of an AppleDouble file, the "._" companion macOS writes beside each copied file.
const std::string appleDouble = std::string("\x00\x05\x16\x07\x00\x02\x00\x00", 8) + "Mac OS X        ";

}  // namespace

// ---------------------------------------------------------------------------------------------
// A full disk

TEST(DiskFull, SavingOverAProjectKeepsTheOldOneWhole) {
    const auto folder = testsupport::freshFolder("reliability", "saveOver");
    const auto path = folder / "take.preview.json";
    PreviewProject("old.mov").write(path);
    const std::string old = platform::files::readAll(path);

    const PreviewProject project = largeProject();
    ASSERT_GT(project.encoded().size(), 1024u);
    std::string error;
    {
        const testsupport::FileSizeLimit full(256);
        error = testsupport::messageOf<platform::files::WriteError>([&] { project.write(path); });
    }
    EXPECT_EQ(error, "Couldn't write take.preview.json: file too large.");
    EXPECT_EQ(platform::files::readAll(path), old);
    EXPECT_EQ(PreviewProject::load(path), PreviewProject("old.mov"));
    EXPECT_EQ(testsupport::entryNames(folder), std::vector<std::string>{"take.preview.json"});

    // A new project that does not fit leaves nothing at all.
    {
        const testsupport::FileSizeLimit full(256);
        error =
            testsupport::messageOf<platform::files::WriteError>([&] { project.writeNew(folder / "new.preview.json"); });
    }
    EXPECT_EQ(error, "Couldn't write new.preview.json: file too large.");
    EXPECT_EQ(testsupport::entryNames(folder), std::vector<std::string>{"take.preview.json"});
}

TEST(DiskFull, InitWritesNoHalfProject) {
    const auto folder = testsupport::freshFolder("reliability", "init");
    fs::copy_file(fx::movie(fx::smallSpec("fault-take.mp4")), folder / "take.mp4");

    reelcore::platform::ProcessResult result;
    {
        // The project of a small recording is a few hundred bytes; 64 of them fit.
        const testsupport::FileSizeLimit full(64);
        result = runReelcut({"init", (folder / "take.mp4").string()});
    }
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "error: Couldn't write take.preview.json: file too large.\n");
    EXPECT_EQ(testsupport::entryNames(folder), std::vector<std::string>{"take.mp4"});
}

// ---------------------------------------------------------------------------------------------
// Translations folders with entries that are not what they seem

// AppleDouble entries are macOS metadata and are skipped, at the top and inside a .lproj folder.
TEST(DamagedTranslations, AppleDoubleEntriesAreSkipped) {
    const auto folder = testsupport::freshFolder("reliability", "appleDouble") / "Strings";
    testsupport::writeFile(folder / "de.lproj/Localizable.strings", "\"Save\" = \"Sichern\";");
    testsupport::writeFile(folder / "de.lproj/._Localizable.strings", appleDouble);
    testsupport::writeFile(folder / "._de.lproj", appleDouble);
    testsupport::writeFile(folder / "._fr.lproj", appleDouble);  // the companion of a folder that is gone
    const auto loaded = CaptionStrings::load(folder);
    EXPECT_EQ(loaded.table, (CaptionStrings::Table{{"de", {{"Save", "Sichern"}}}}));

    // A folder that holds AppleDouble entries alone holds no translations.
    const auto onlyMetadata = testsupport::freshFolder("reliability", "appleDoubleOnly");
    testsupport::writeFile(onlyMetadata / "._de.lproj", appleDouble);
    try {
        (void)CaptionStrings::load(onlyMetadata);
        ADD_FAILURE() << "loaded";
    } catch (const StringsError& error) {
        EXPECT_EQ(error, StringsError::unreadable("appleDoubleOnly", StringsError::noLprojFolders));
    }
}

// Entries that cannot be read name themselves and the reason; none of them blocks (a pipe with
// no writer would block a plain read for ever).
TEST(DamagedTranslations, UnreadableEntriesNameTheEntryAndTheReason) {
    struct Case {
        std::string name;
        std::function<void(const fs::path& folder)> make;
        std::string message;
    };
    const Case cases[] = {
        {"danglingLink",
         [](const fs::path& f) { fs::create_symlink(f / "gone.strings", f / "de.lproj/Localizable.strings"); },
         "Couldn't read de.lproj/Localizable.strings: no such file or directory."},
        {"pipe", [](const fs::path& f) { ASSERT_EQ(::mkfifo((f / "de.lproj/Localizable.strings").c_str(), 0644), 0); },
         "Couldn't read de.lproj/Localizable.strings: not a regular file."},
        {"folder", [](const fs::path& f) { fs::create_directory(f / "de.lproj/Localizable.strings"); },
         "Couldn't read de.lproj/Localizable.strings: is a directory."},
        {"lprojFile", [](const fs::path& f) { testsupport::writeFile(f / "fr.lproj", "\"Save\" = \"Enregistrer\";"); },
         "Couldn't read fr.lproj: not a directory."},
        {"lprojDanglingLink", [](const fs::path& f) { fs::create_symlink(f / "gone", f / "fr.lproj"); },
         "Couldn't read fr.lproj: no such file or directory."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = testsupport::freshFolder("reliability", "unreadable-" + c.name);
        testsupport::writeFile(folder / "de.lproj/A.strings", "\"Save\" = \"Sichern\";");
        c.make(folder);
        EXPECT_EQ(testsupport::messageOf<platform::files::ReadError>([&] { (void)CaptionStrings::load(folder); }),
                  c.message);
    }

    // The same entries given on their own.
    const auto single = testsupport::freshFolder("reliability", "unreadable-single");
    ASSERT_EQ(::mkfifo((single / "table.json").c_str(), 0644), 0);
    fs::create_symlink(single / "gone", single / "Previews.xcstrings");
    EXPECT_EQ(
        testsupport::messageOf<platform::files::ReadError>([&] { (void)CaptionStrings::load(single / "table.json"); }),
        "Couldn't read table.json: not a regular file.");
    EXPECT_EQ(testsupport::messageOf<StringsError>([&] { (void)CaptionStrings::load(single / "Previews.xcstrings"); }),
              "Couldn't read Previews.xcstrings: file not found.");
}

// ---------------------------------------------------------------------------------------------
// Movies that are empty, cut short or none at all

TEST(DamagedMovies, CheckAndInitRefuseThemWithExitCode2AndWriteNothing) {
    const auto folder = testsupport::freshFolder("reliability", "movies");
    fx::MovieSpec faststart = fx::smallSpec("fault-faststart.mp4");
    faststart.extraOutputArgs = {"-movflags", "+faststart"};
    const fs::path whole = fx::movie(faststart);
    const fs::path indexLast = fx::movie(fx::smallSpec("fault-index-last.mp4"));
    const fs::path picture = fx::makeOnce("fault-picture.png", {"-f", "lavfi", "-i", "color=red:size=16x16", "-frames:v", "1"});

    const auto copyCut = [&](const fs::path& from, const std::string& name) {
        fs::copy_file(from, folder / name);
        fs::resize_file(folder / name, fs::file_size(from) / 2);
    };
    testsupport::writeFile(folder / "empty.mp4", "");
    copyCut(whole, "cut.mp4");             // the index is whole, half the samples are missing
    copyCut(indexLast, "cut-index.mp4");   // the index itself is missing
    fs::copy_file(picture, folder / "picture.mov");
    testsupport::writeFile(folder / "random.mov", std::string(4096, '\x5A'));
    const auto inputs = testsupport::entryNames(folder);

    const std::pair<std::string, std::string> cases[] = {
        {"empty.mp4", "not a playable movie"},
        {"cut.mp4", "the file is cut short"},
        {"cut-index.mp4", "not a playable movie"},
        {"picture.mov", "not a playable movie"},
        {"random.mov", "not a playable movie"},
    };
    for (const auto& [name, reason] : cases) {
        SCOPED_TRACE(name);
        const std::string path = (folder / name).string();
        for (const auto& args : {std::vector<std::string>{"check", path}, std::vector<std::string>{"check", path, "--json"}}) {
            const auto result = runReelcut(args);
            EXPECT_EQ(result.exitCode, 2);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, "error: Can't read " + name + ": " + reason + "\n");
        }
        const auto init = runReelcut({"init", path});
        EXPECT_EQ(init.exitCode, 2);
        EXPECT_EQ(init.out, "");
        EXPECT_EQ(init.err, "error: Couldn't read the recording: " + reason + "\n");
        EXPECT_THAT(init.err, ::testing::Not(HasSubstr("preview.json")));
    }
    EXPECT_EQ(testsupport::entryNames(folder), inputs);

    // The whole movie, for comparison, is read.
    EXPECT_NE(runReelcut({"check", whole.string()}).exitCode, 2);
}
