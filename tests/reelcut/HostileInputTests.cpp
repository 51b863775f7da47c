// reelcut given hostile paths and outputs: no input is ever replaced by an output, a link at an
// output is replaced rather than followed, a full disk keeps the earlier file, output that cannot
// be written is a failure, and names are printed without obeying the control characters in them.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include "Reelcore/platform/Files.h"
#include "reelcut/RunReelcut.h"
#include "support/MovieFixtures.h"
#include "support/SocketFile.h"
#include "support/TestFiles.h"

using namespace reelcore;
using namespace reelcore::testing;
namespace fs = std::filesystem;

namespace {

fs::path folderForTest() {
    return testsupport::folderForTest("hostile-inputs");
}

// A 1 s take, a song and three projects over them in `folder`.
void fillFolder(const fs::path& folder) {
    MovieSpec spec = smallSpec("hostile-take.mp4");
    spec.width = 180;
    spec.height = 320;
    fs::copy_file(movie(spec), folder / "take.mp4");
    MovieSpec song = smallSpec("hostile-song.mp4");
    song.hasVideo = false;
    fs::copy_file(movie(song), folder / "song.mp4");
    std::ofstream(folder / "plain.json") << R"({"source": "take.mp4", "pad": true, "targets": ["iphone-4.7"]})";
    std::ofstream(folder / "strings.json") << R"({"fr": {"plan": "Planifiez"}})";
    std::ofstream(folder / "translated.json")
        << R"({"source": "take.mp4", "pad": true, "targets": ["iphone-4.7"], "strings": "strings.json",)"
        << R"( "captions": [{"key": "plan", "text": "Plan", "start": 0, "end": 2}]})";
    // Its one output, ./take-iphone-4.7.mp4, is the song it reads.
    fs::copy_file(folder / "song.mp4", folder / "take-iphone-4.7.mp4");
    std::ofstream(folder / "own-song.json") << R"({"source": "take.mp4", "pad": true, "targets": ["iphone-4.7"],)"
                                            << R"( "output": ".", "music": {"file": "take-iphone-4.7.mp4"}})";
    // The song where the render's one output goes, in the output folder of its own.
    fs::create_directories(folder / "app-previews");
    fs::copy_file(folder / "song.mp4", folder / "app-previews" / "take-iphone-4.7.mp4");
    std::ofstream(folder / "song-in-output.json") << R"({"source": "take.mp4", "pad": true, "targets": ["iphone-4.7"],)"
                                                  << R"( "music": {"file": "app-previews/take-iphone-4.7.mp4"}})";
    // Translations in language folders, two files in one of them.
    for (const char* file : {"tr/de.lproj/Localizable.strings", "tr/de.lproj/InfoPlist.strings", "tr/fr.lproj/Localizable.strings"}) {
        fs::create_directories((folder / file).parent_path());
        std::ofstream(folder / file) << R"("plan" = "Plan";)";
    }
    std::ofstream(folder / "lproj.json") << R"({"source": "take.mp4", "pad": true, "targets": ["iphone-4.7"], "strings": "tr",)"
                                         << R"( "locales": ["de"], "captions": [{"key": "plan", "text": "Plan", "start": 0, "end": 2}]})";
}

std::vector<std::string> hiddenFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".")) names.push_back(entry.path().string());
    return names;
}

}  // namespace

TEST(HostileInputs, AnOutputThatIsAnInputIsRefusedBeforeAnythingIsWritten) {
    const fs::path folder = folderForTest();
    fillFolder(folder);
    const auto in = [&](const std::string& name) { return (folder / name).string(); };
    const std::string refused = "error: Couldn't write the preview: the output is the ";
    struct Case {
        std::vector<std::string> args;
        std::string file;  // the input named as the output
        std::string what;
        std::string shownAs = {};  // how the message names an output nobody named: a render's
    };
    const Case cases[] = {
        {{"frame", in("plain.json"), "--at", "0.5", "-o", in("take.mp4")}, "take.mp4", "recording"},
        {{"frame", in("plain.json"), "--at", "0.5", "-o", in("plain.json")}, "plain.json", "project file"},
        {{"frame", in("translated.json"), "--at", "0.5", "-o", in("strings.json")}, "strings.json", "translations file"},
        // Every file read from a folder of languages: the one of the language drawn, another
        // language's, and a second file of one language.
        {{"frame", in("lproj.json"), "--at", "0.5", "-o", in("tr/de.lproj/Localizable.strings")},
         "tr/de.lproj/Localizable.strings", "translations file"},
        {{"frame", in("lproj.json"), "--at", "0.5", "-o", in("tr/fr.lproj/Localizable.strings")},
         "tr/fr.lproj/Localizable.strings", "translations file"},
        {{"frame", in("lproj.json"), "--at", "0.5", "-o", in("tr/de.lproj/InfoPlist.strings")},
         "tr/de.lproj/InfoPlist.strings", "translations file"},
        {{"export", in("take.mp4"), "--pad", "--target", "iphone-4.7", "-o", in("take.mp4")}, "take.mp4", "recording"},
        {{"export", in("take.mp4"), "--pad", "--target", "iphone-4.7", "--music", in("song.mp4"), "-o", in("song.mp4")},
         "song.mp4", "song"},
        {{"render", in("own-song.json")}, "take-iphone-4.7.mp4", "song", "take-iphone-4.7.mp4"},
        {{"render", in("song-in-output.json")}, "app-previews/take-iphone-4.7.mp4", "song",
         "app-previews/take-iphone-4.7.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const std::string before = platform::files::readAll(folder / c.file);
        const auto r = runReelcut(c.args);
        EXPECT_EQ(r.exitCode, 2) << r.out;
        if (c.shownAs.empty())
            EXPECT_EQ(r.err, refused + c.what + " itself; choose another file\n");
        else
            EXPECT_EQ(r.err, "error: Couldn't write the preview: " + c.shownAs + " is the " + c.what +
                                 " itself; choose another output folder\n");
        EXPECT_EQ(platform::files::readAll(folder / c.file), before);
        EXPECT_TRUE(hiddenFiles(folder).empty());
    }
}

// A frame writes its picture and nothing else: that the song sits where a render of the project
// would write a movie is no reason to refuse it.
TEST(HostileInputs, FrameMindsOnlyItsOwnPicture) {
    const fs::path folder = folderForTest();
    fillFolder(folder);
    for (const std::string project : {"own-song.json", "song-in-output.json"}) {
        SCOPED_TRACE(project);
        const fs::path picture = folder / (project + ".png");
        const auto r = runReelcut({"frame", (folder / project).string(), "--at", "0.5", "-o", picture.string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(platform::files::readAll(picture).substr(1, 3), "PNG");
    }
    EXPECT_EQ(platform::files::readAll(folder / "take-iphone-4.7.mp4"), platform::files::readAll(folder / "song.mp4"));
    EXPECT_EQ(platform::files::readAll(folder / "app-previews" / "take-iphone-4.7.mp4"),
              platform::files::readAll(folder / "song.mp4"));
}

// A link at the output is replaced by the picture; what it pointed to stays. A full disk keeps the
// earlier picture and leaves no temporary file.
TEST(HostileInputs, FrameWritesItsPictureAtomically) {
    const fs::path folder = folderForTest();
    fillFolder(folder);
    std::ofstream(folder / "precious.txt") << "precious";
    fs::create_symlink("precious.txt", folder / "link.png");
    auto r = runReelcut({"frame", (folder / "plain.json").string(), "--at", "0.5", "-o", (folder / "link.png").string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(platform::files::readAll(folder / "precious.txt"), "precious");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "link.png")));
    EXPECT_EQ(platform::files::readAll(folder / "link.png").substr(1, 3), "PNG");

    std::ofstream(folder / "earlier.png") << "an earlier picture";
    r = reelcore::platform::Process::run({"env", "--ignore-signal=XFSZ", "prlimit", "--fsize=4096", REELCUT_BINARY,
                                          "frame", (folder / "plain.json").string(), "--at", "0.5", "-o",
                                          (folder / "earlier.png").string()});
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_EQ(r.err, "error: can't write " + (folder / "earlier.png").string() + ": file too large\n");
    EXPECT_EQ(platform::files::readAll(folder / "earlier.png"), "an earlier picture");
    EXPECT_TRUE(hiddenFiles(folder).empty());
}

// Only a regular file (or a link, replaced) gives way to an output: a pipe, a socket or a device
// node at the path is refused and stays as it was.
TEST(HostileInputs, OutputsThatAreNotRegularFilesAreRefused) {
    const fs::path folder = folderForTest();
    fillFolder(folder);
    ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((folder / "pipe.mp4").c_str(), 0600), 0);
    const int fd = testsupport::socketFileAt(folder / "socket.png");
    ASSERT_GE(fd, 0);
    std::vector<std::string> nodes{"pipe.png", "socket.png"};
    // A node like the system's /dev/null, in the test's own folder (only root may make one).
    if (::mknod((folder / "null.png").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) nodes.push_back("null.png");

    for (const std::string& node : nodes) {
        SCOPED_TRACE(node);
        const fs::file_type type = fs::symlink_status(folder / node).type();
        const auto r = runReelcut({"frame", (folder / "plain.json").string(), "--at", "0.5", "-o", (folder / node).string()});
        EXPECT_EQ(r.exitCode, 2) << r.out;
        EXPECT_EQ(r.err, "error: can't write " + (folder / node).string() + ": is not a regular file\n");
        EXPECT_EQ(fs::symlink_status(folder / node).type(), type);
    }
    const auto r = runReelcut({"export", (folder / "take.mp4").string(), "--pad", "--target", "iphone-4.7", "-o",
                               (folder / "pipe.mp4").string()});
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_EQ(r.err, "error: Couldn't write the preview: pipe.mp4 is not a regular file\n");
    EXPECT_EQ(fs::symlink_status(folder / "pipe.mp4").type(), fs::file_type::fifo);
    ::close(fd);
    EXPECT_TRUE(hiddenFiles(folder).empty());
}

// Project and translations files far beyond any real size (sparse, so they cost no disk) are
// refused by name and size, never read into memory.
TEST(HostileInputs, FilesFarTooLargeAreRefusedByNameAndSize) {
    const fs::path folder = folderForTest();
    fillFolder(folder);
    const auto huge = [&](const char* name) {
        std::ofstream(folder / name).close();
        EXPECT_EQ(::truncate((folder / name).c_str(), off_t(32) << 30), 0);
    };
    huge("huge.json");
    huge("huge.xcstrings");
    std::ofstream(folder / "huge-strings.json") << R"({"source": "take.mp4", "pad": true, "strings": "huge.xcstrings"})";
    const std::string tooLarge = ": it is 34.4 GB, more than the 64 MB such a file may hold.\n";
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"render", (folder / "huge.json").string()}, "error: Couldn't read huge.json" + tooLarge},
        {{"frame", (folder / "huge.json").string(), "--at", "1"}, "error: Couldn't read huge.json" + tooLarge},
        {{"render", (folder / "huge-strings.json").string()}, "error: Couldn't read huge.xcstrings" + tooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto r = runReelcut(c.args);
        EXPECT_EQ(r.exitCode, 2) << r.out;
        EXPECT_EQ(r.err, c.error);
    }
}

// Standard output that cannot take what is printed (a full disk) is a failure, not a success.
TEST(HostileInputs, OutputThatCannotBeWrittenIsAFailure) {
    const fs::path folder = folderForTest();
    fillFolder(folder);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"check", "--json", (folder / "take.mp4").string()},
          std::vector<std::string>{"check", (folder / "take.mp4").string()}, std::vector<std::string>{"targets"},
          std::vector<std::string>{"--help"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        std::vector<std::string> argv{"sh", "-c", "exec \"$@\" >/dev/full", "sh", REELCUT_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto r = reelcore::platform::Process::run(argv);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, "error: Couldn't write standard output: no space left on device.\n");
    }
}

// Paths that are not UTF-8 still give JSON: the ill-formed bytes become U+FFFD.
TEST(HostileInputs, JsonOfARenderNeverFailsOnAName) {
    const fs::path folder = folderForTest() / "take-\xff\xfe";
    fs::create_directories(folder);
    fillFolder(folder);
    const auto r = runReelcut({"render", (folder / "plain.json").string(), "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto rows = nlohmann::json::parse(r.out);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0]["file"].get<std::string>().find("take-\uFFFD\uFFFD/app-previews/take-iphone-4.7.mp4"),
              std::string::npos);
}

// A name holding terminal escapes (here: set the window title, clear the screen) is printed with
// its control characters as \xHH, in the lines on standard output and in errors.
TEST(HostileInputs, ControlCharactersInNamesAreShownNotObeyed) {
    const fs::path folder = folderForTest();
    fillFolder(folder);
    const std::string hostile = "take\x1b]0;owned\x07\x1b[2J";
    fs::copy_file(folder / "take.mp4", folder / (hostile + ".mp4"));

    auto r = runReelcut({"init", (folder / (hostile + ".mp4")).string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Wrote take\\x1B]0;owned\\x07\\x1B[2J.preview.json"), std::string::npos) << r.out;

    r = runReelcut({"check", (folder / (hostile + "-missing.mp4")).string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "error: Can't read take\\x1B]0;owned\\x07\\x1B[2J-missing.mp4: no such file or directory\n");
}

// Every control character of a name is shown alike, a line feed as much as an escape: wherever a
// command or the library names a file in an error, the name stays on its one line.
TEST(HostileInputs, EveryControlCharacterInANameIsShownAlikeInErrors) {
    const fs::path folder = folderForTest();
    fillFolder(folder);
    const std::string raw = "x\ny\r\tz\x1b[2J\x7f";
    const std::string shown = "x\\x0Ay\\x0D\\x09z\\x1B[2J\\x7F";
    const auto in = [&](const std::string& name) { return (folder / name).string(); };
    std::ofstream(in(raw + ".mov")) << "not a movie";
    fs::create_directory(in(raw + "-folder.mp4"));
    std::ofstream(in(raw + ".json")) << R"({"pad": true})";
    fs::copy_file(in("plain.json"), in(raw + ".preview.json"));
    std::ofstream(in("song-of-" + raw + ".json"))
        << nlohmann::json{{"source", "take.mp4"}, {"pad", true}, {"music", {{"file", raw + ".m4a"}}}}.dump();

    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"check", in(raw + "-missing.mp4")}, "Can't read " + shown + "-missing.mp4: no such file or directory"},
        {{"check", in(raw + ".mov")}, "Can't read " + shown + ".mov: not a playable movie"},
        {{"export", in(raw + "-missing.mp4")}, "Couldn't read " + shown + "-missing.mp4: no such file or directory."},
        {{"export", in("take.mp4"), "--pad", "-o", in(raw + "-folder.mp4")},
         "Couldn't write the preview: " + shown + "-folder.mp4 is a folder"},
        {{"export", in("take.mp4"), "--pad", "-o", in("take." + raw)},
         "Can't write ." + shown + ". Use .mp4, .mov or .m4v."},
        {{"render", in(raw + ".json")}, shown + ".json isn't a valid project: missing \"source\"."},
        {{"render", in("song-of-" + raw + ".json")}, "Couldn't read " + shown + ".m4a: no such file or directory."},
        {{"init", in("take.mp4"), "-o", in(raw + ".preview.json")}, shown + ".preview.json already exists"},
        {{"frame", in("plain.json"), "--at", "0.5", "-o", in(raw + "/frame.png")},
         "can't write " + in(shown + "/frame.png") + ": the folder " + in(shown) + " does not exist"},
        {{raw + ".mov"}, "Unknown command \"" + shown + ".mov\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto r = runReelcut(c.args);
        EXPECT_EQ(r.exitCode, 2) << r.out;
        EXPECT_EQ(testsupport::lines(r.err).front(), "error: " + c.err);
        // One line; only an unknown command has the usage after it.
        if (c.args.size() > 1) {
            EXPECT_EQ(r.err, "error: " + c.err + "\n");
        }
    }
}
