// Files that are missing or cannot be read, as each command meets them: one line in the tool's
// own words that names the file, with the system's reason in lower case, and exit code 2.

#include <gtest/gtest.h>

#include <fstream>

#include "reelcut/RunReelcut.h"
#include "support/MovieFixtures.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;
namespace fx = reelcore::testing;

// Runs check, export, init, render and frame on paths that fail in different ways and compares the
// whole of standard error. check words the failure differently from the others: "Can't read"
// without a full stop, against "Couldn't read" with one.
TEST(FileMessages, MissingAndUnreadablePathsAreNamedInTheToolsWords) {
    const fs::path folder = testsupport::freshFolder("file-messages", "paths");
    fx::MovieSpec spec = fx::smallSpec("file-messages-take.mp4");
    spec.width = 180;
    spec.height = 320;
    const fs::path take = folder / "take.mp4";
    fs::copy_file(fx::movie(spec), take);
    fs::create_directory(folder / "folder.mp4");
    // The project itself is readable and the recording it names is not there, so the message must
    // name gone.mp4, not the project.
    std::ofstream(folder / "lost-source.json") << R"({"source": "gone.mp4"})";
    std::ofstream(folder / "song-missing.json") << R"({"source": "take.mp4", "pad": true, "music": {"file": "gone.mp3"}})";

    // Gives full paths, so the cases also show that the messages shorten the unreadable file to
    // its name.
    const auto in = [&](const std::string& name) { return (folder / name).string(); };
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // In "take.mp4/inner.mp4" an ordinary file stands where a folder should be, which the system
    // reports as "not a directory" rather than as a missing file. For init the folder is what's
    // missing, so it is given with its full path.
    const Case cases[] = {
        {{"check", in("missing.mp4")}, "error: Can't read missing.mp4: no such file or directory\n"},
        {{"check", in("folder.mp4")}, "error: Can't read folder.mp4: is a directory\n"},
        {{"check", in("take.mp4/inner.mp4")}, "error: Can't read inner.mp4: not a directory\n"},
        {{"export", in("missing.mp4")}, "error: Couldn't read missing.mp4: no such file or directory.\n"},
        {{"export", in("folder.mp4")}, "error: Couldn't read folder.mp4: is a directory.\n"},
        {{"export", take.string(), "--pad", "--music", in("gone.mp3")},
         "error: Couldn't read gone.mp3: no such file or directory.\n"},
        {{"init", in("missing.mp4")}, "error: Couldn't read missing.mp4: no such file or directory.\n"},
        {{"init", take.string(), "-o", in("sub/dir/p.json")},
         "error: Couldn't write p.json: the folder " + in("sub/dir") + " does not exist.\n"},
        {{"render", in("missing.json")}, "error: Couldn't read missing.json: no such file or directory.\n"},
        {{"render", in("lost-source.json")}, "error: Couldn't read gone.mp4: no such file or directory.\n"},
        {{"frame", in("lost-source.json"), "--at", "1"}, "error: Couldn't read gone.mp4: no such file or directory.\n"},
        {{"render", in("song-missing.json")}, "error: Couldn't read gone.mp3: no such file or directory.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // Runs inside the test's folder, so output with a relative default path lands where the
        // checks below look.
        const auto r = runReelcut(c.args, {"--chdir=" + folder.string()});
        EXPECT_EQ(r.exitCode, 2) << r.out;
        EXPECT_EQ(r.err, c.err);
    }
    // The missing folder of the init case must be reported, not created.
    EXPECT_FALSE(fs::exists(folder / "sub"));
    // A failing render may leave folders under app-previews, but no file in them.
    if (fs::exists(folder / "app-previews")) {
        for (const auto& entry : fs::recursive_directory_iterator(folder / "app-previews"))
            EXPECT_TRUE(entry.is_directory()) << entry.path();
    }
}
