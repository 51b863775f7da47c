/*
 * Runs reelcut's init command on small generated movies and checks the exit code, both output
 * streams and the project file it leaves. A test gets a movie from stillMovie, copies it with
 * placed under the file name it needs, runs the command, then parses the written project with
 * readJson. The copy's name and folder matter: init writes beside the recording unless -o says
 * otherwise, and the name helps decide what the project holds. A refused run is expected to exit
 * with 2, print only to standard error and leave existing files as they were.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "Reelcore/platform/Files.h"
#include "Reelcore/platform/Uuid.h"
#include "reelcut/RunReelcut.h"
#include "support/MovieFixtures.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using reelcore::testing::MovieSpec;
using nlohmann::json;

// A one-frame still screen: the cheapest movie of a given shape.
fs::path stillMovie(int width, int height, double seconds = 1, double fps = 1) {
    MovieSpec spec;
    // Size and whole seconds make the name: 128, 96 and 12.0 give init-128x96-12s.mov. The frame
    // rate is not part of it, so calls that differ only in fps or in a fraction of a second ask
    // for the same name.
    spec.name = "init-" + std::to_string(width) + "x" + std::to_string(height) + "-" + std::to_string(int(seconds)) +
                "s.mov";
    spec.width = width;
    spec.height = height;
    spec.fps = fps;
    spec.duration = seconds;
    spec.videoSource = "color=black";
    spec.audio = reelcore::testing::FixtureAudio::none;
    return reelcore::testing::movie(spec);
}

// The fixture copied into `folder` under `name`, so that init writes beside it and the file
// name is the one under test.
fs::path placed(const fs::path& movie, const fs::path& folder, const std::string& name) {
    fs::create_directories(folder);
    const fs::path path = folder / name;
    // Without overwrite_existing, copy_file fails when the name is already taken in the folder.
    fs::copy_file(movie, path, fs::copy_options::overwrite_existing);
    return path;
}

// Runs reelcut inside `folder` (through env's --chdir), as a user would in a terminal there.
reelcore::platform::ProcessResult runIn(const fs::path& folder, std::vector<std::string> args) {
    return runReelcut(std::move(args), {"-C", folder.string()});
}

// Parsing throws on malformed text, so a project that is not valid JSON fails the test here,
// before its values are looked at.
json readJson(const fs::path& path) { return json::parse(reelcore::platform::files::readAll(path)); }

// Comparing the whole set of names catches an unexpected extra key as well as a missing one, which
// looking keys up one by one would not.
std::set<std::string> keysOf(const json& object) {
    std::set<std::string> keys;
    for (const auto& item : object.items()) keys.insert(item.key());
    return keys;
}

}  // namespace

TEST(InitCommand, WritesTheStarterProjectOfAPhoneScreenRecordingAndSaysWhatToDoNext) {
    const fs::path folder = testsupport::freshFolder("init", "phone");
    placed(stillMovie(886, 1920), folder, "ScreenRecording_01.mov");

    const auto result = runIn(folder, {"init", "ScreenRecording_01.mov"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // The whole text is compared, so any change to the wording or spacing init prints has to be
    // made here too. This project name appears bare in the commands; a name the shell would
    // interpret is quoted.
    EXPECT_EQ(result.out,
              "Wrote ScreenRecording_01.preview.json\n"
              "  ScreenRecording_01.mov \u00B7 886\u00D71920 \u2192 iPhone\n"
              "  Edit the captions (times are seconds into the recording), then:\n"
              "    reelcut frame ScreenRecording_01.preview.json --at 2 -o frame.png   # look at one frame\n"
              "    reelcut render ScreenRecording_01.preview.json\n"
              "  For other languages add \"strings\": \"Previews.xcstrings\" (keys as in \"key\").\n"
              "  Every key and translation file: \"The project file\" in Reelsmith's README.md.\n");

    const json project = readJson(folder / "ScreenRecording_01.preview.json");
    EXPECT_EQ(keysOf(project), (std::set<std::string>{"captionStyle", "captions", "cleanStatusBar", "duration", "pad",
                                                       "social", "source", "start", "taps", "targets"}));
    EXPECT_EQ(project["source"], "ScreenRecording_01.mov");
    EXPECT_EQ(project["targets"], json::array({"iphone"}));
    EXPECT_EQ(project["start"], 0);
    // The recording lasts only 1 s, so the project asks for 15 s and sets "pad" to make up the
    // difference.
    EXPECT_EQ(project["duration"], 15);
    EXPECT_EQ(project["pad"], true);
    EXPECT_EQ(project["captionStyle"], "light");
    EXPECT_EQ(project["social"], false);
    EXPECT_EQ(project["cleanStatusBar"], true);

    // Ids are new random ones, so they are checked for form and difference only.
    std::set<std::string> ids;
    // Removes each id after checking it, so that what remains can be compared with fixed JSON. The
    // ASSERT leaves only this lambda: an item without a string id is reported and the test carries
    // on.
    const auto takeId = [&](json& item) {
        ASSERT_TRUE(item["id"].is_string());
        EXPECT_TRUE(reelcore::Uuid::parse(item["id"].get<std::string>())) << item["id"];
        ids.insert(item["id"].get<std::string>());
        item.erase("id");
    };
    // These are copies because takeId erases from the items it is given, while project is const.
    json captions = project["captions"];
    json taps = project["taps"];
    ASSERT_EQ(captions.size(), 2u);
    ASSERT_EQ(taps.size(), 1u);
    for (auto& caption : captions) takeId(caption);
    takeId(taps[0]);
    // A set drops duplicates, so two captions and one tap give 3 only if no id is repeated, even
    // between a caption and a tap.
    EXPECT_EQ(ids.size(), 3u);
    // JSON objects compare equal whatever the order of their keys, and numbers compare by value,
    // so an end written as 4.0 still matches 4.
    EXPECT_EQ(captions, json::parse(R"([
        {"key": "preview.caption.1", "text": "Say what the app does here", "start": 0.5, "end": 4, "position": "top"},
        {"key": "preview.caption.2", "text": "One idea per caption", "start": 5, "end": 9, "position": "top"}])"));
    EXPECT_EQ(taps[0], json::parse(R"({"time": 2, "x": 0.5, "y": 0.5})"));
}

TEST(InitCommand, LengthIsTheRecordingsClampedToAStoreLength) {
    struct Case {
        double seconds;
        double duration;
        bool pad;
    };
    // Lengths are held between 15 and 30 s: 12 s is raised to 15 and needs padding, 45 s is cut to
    // 30, and 20 s stays as it is. Only the raised one sets "pad".
    for (const Case& c : {Case{12, 15, true}, Case{45, 30, false}, Case{20, 20, false}}) {
        SCOPED_TRACE(c.seconds);
        const fs::path folder = testsupport::freshFolder("init", "length-" + std::to_string(int(c.seconds)));
        // Low resolution and frame rate: only the length matters here.
        const fs::path recording = placed(stillMovie(128, 96, c.seconds, 2), folder, "take1.mp4");

        const auto result = runReelcut({"init", recording.string()});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const json project = readJson(folder / "take1.preview.json");
        EXPECT_EQ(project["source"], "take1.mp4");
        // The shape chooses the target: 128×96 is 4:3 and gets the iPad one, where 886×1920 gets
        // "iphone".
        EXPECT_EQ(project["targets"], json::array({"ipad-13"}));
        EXPECT_EQ(project["duration"], c.duration);
        EXPECT_EQ(project["pad"], c.pad);
        EXPECT_FALSE(project.contains("cleanStatusBar"));
    }
}

TEST(InitCommand, CleansTheStatusBarOnlyOfPhoneScreenRecordingsInPortrait) {
    struct Case {
        std::string name;
        int width;
        int height;
        bool cleans;
    };
    // The cases can share one folder because each recording has its own name and so its own
    // project; init would refuse a project path already in use.
    const fs::path folder = testsupport::freshFolder("init", "status-bar");
    // Name and shape must both fit: the same kind of name fails at 1920×886, take1.mov fails in
    // portrait, and the lower-case screenrecording_03.mov shows that the case of the letters
    // counts.
    for (const Case& c : {Case{"ScreenRecording_01.mov", 886, 1920, true}, Case{"RPReplay_Final1.mov", 886, 1920, true},
                          Case{"ScreenRecording_02.mov", 1920, 886, false}, Case{"take1.mov", 886, 1920, false},
                          Case{"screenrecording_03.mov", 886, 1920, false}}) {
        SCOPED_TRACE(c.name);
        const fs::path recording = placed(stillMovie(c.width, c.height), folder, c.name);
        const auto result = runReelcut({"init", recording.string()});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // replace_extension changes the path it is called on, hence the copy: take1.mov becomes
        // take1.preview.json.
        const json project = readJson(fs::path(recording).replace_extension(".preview.json"));
        // When the status bar is not to be cleaned, the key is left out rather than written as
        // false.
        EXPECT_EQ(project.contains("cleanStatusBar"), c.cleans);
        if (c.cleans) {
            EXPECT_EQ(project["cleanStatusBar"], true);
        }
    }
}

TEST(InitCommand, NeverOverwritesAProject) {
    const fs::path folder = testsupport::freshFolder("init", "twice");
    const fs::path recording = placed(stillMovie(886, 1920), folder, "take1.mov");
    const fs::path projectFile = folder / "take1.preview.json";

    ASSERT_EQ(runReelcut({"init", recording.string()}).exitCode, 0);
    const std::string first = reelcore::platform::files::readAll(projectFile);
    const auto second = runReelcut({"init", recording.string()});
    EXPECT_EQ(second.exitCode, 2);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err, "error: take1.preview.json already exists\n");
    EXPECT_EQ(reelcore::platform::files::readAll(projectFile), first);

    // Whatever is at the path is kept: a folder, or a link to a file elsewhere.
    fs::create_directory(folder / "folder.json");
    // The link's target does not exist, so a check that follows links would find the path free.
    // Writing through it would create nowhere.json, which the last line of this test rules out.
    fs::create_symlink(folder / "nowhere.json", folder / "link.json");
    for (const std::string name : {"folder.json", "link.json"}) {
        const auto result = runReelcut({"init", recording.string(), "-o", (folder / name).string()});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err, "error: " + name + " already exists\n");
    }
    EXPECT_TRUE(fs::is_directory(folder / "folder.json"));
    EXPECT_FALSE(fs::exists(folder / "nowhere.json"));
}

TEST(InitCommand, OutputElsewhereKeepsTheSourceFindable) {
    const fs::path folder = testsupport::freshFolder("init", "output");
    const fs::path recording = placed(stillMovie(886, 1920), folder / "takes", "take1.mov");
    struct Case {
        std::string output;  // relative to `folder`
        std::string source;
    };
    // The source is relative when the recording lies in or below the project's folder, and
    // absolute when it lies outside, as for projects/take.json. In the third case the ".." is
    // resolved first: the project lands in takes, beside the recording, so the bare file name is
    // enough.
    for (const Case& c : {Case{"take.json", "takes/take1.mov"}, Case{"projects/take.json", recording.string()},
                          Case{"takes/deeper/../take.json", "take1.mov"}}) {
        SCOPED_TRACE(c.output);
        // This also makes takes/deeper, which must exist for the system to follow
        // "takes/deeper/../take.json" when the project is read back.
        fs::create_directories((folder / c.output).parent_path());
        const auto result = runIn(folder, {"init", "takes/take1.mov", "-o", c.output});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(readJson(folder / c.output)["source"], c.source);
        EXPECT_TRUE(result.out.starts_with("Wrote take.json\n  " + c.source + " \u00B7 ")) << result.out;
        fs::remove(folder / c.output);
    }
}

TEST(InitCommand, CommandsToCopyQuoteTheProjectName) {
    const fs::path folder = testsupport::freshFolder("init", "quoting");
    placed(stillMovie(886, 1920), folder, "take1.mov");

    const auto result = runIn(folder, {"init", "take1.mov", "-o", "it's $(mine).json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(fs::exists(folder / "it's $(mine).json"));
    EXPECT_NE(result.out.find("Wrote it's $(mine).json\n"), std::string::npos) << result.out;
    // Inside single quotes the shell leaves $(mine) alone, but a single quote cannot appear there.
    // It is written as '\'' instead: close the quotes, add an escaped quote, open them again. The
    // "Wrote" line is not a command, so it shows the name unquoted.
    EXPECT_NE(result.out.find("    reelcut frame 'it'\\''s $(mine).json' --at 2 -o frame.png   # look at one frame\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("    reelcut render 'it'\\''s $(mine).json'\n"), std::string::npos) << result.out;
}

TEST(InitCommand, FailsWithoutWritingWhenTheRecordingIsNoMovie) {
    const fs::path folder = testsupport::freshFolder("init", "errors");
    const fs::path text = folder / "notes.mov";
    {
        std::ofstream(text) << "not a movie\n";
    }
    const std::string unreadable = "error: Couldn't read the recording: ";
    struct Case {
        std::vector<std::string> args;
        std::string error;  // the start of what is written on standard error
    };
    // The second case shows that the value of -o is not taken for the recording. In the last one
    // the recording is the test's own folder, called "errors", which is the name the message
    // shows.
    for (const Case& c : {Case{{"init"}, "error: init needs a recording\n"},
                          Case{{"init", "-o", (folder / "p.json").string()}, "error: init needs a recording\n"},
                          Case{{"init", (folder / "missing.mov").string()},
                               "error: Couldn't read missing.mov: no such file or directory.\n"},
                          Case{{"init", text.string()}, unreadable + "not a playable movie\n"},
                          Case{{"init", folder.string()}, "error: Couldn't read errors: is a directory.\n"}}) {
        SCOPED_TRACE(c.args.back());
        const auto result = runReelcut(c.args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(result.err.starts_with(c.error)) << result.err;
        EXPECT_TRUE(result.err.ends_with("\n")) << result.err;
    }
    // Only notes.mov, put there by the test, may remain: no p.json and no project beside it.
    EXPECT_EQ(reelcore::platform::files::listFolder(folder), std::vector<fs::path>{text});
}
