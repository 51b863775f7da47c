/*
 * Exercises the project file from end to end: JSON text is loaded into a PreviewProject, encoded
 * again and written, and the paths inside it are resolved against the folder the file lies in. A
 * fully filled project from one helper feeds the round trip, the refused writes and the overlay
 * checks, while a second helper turns a failed load into its message. Tests that write files each
 * ask for a folder under their own name, so they don't meet each other's files. Much of the weight
 * lies on failures: messages must name the exact value, and a refused write must leave the
 * existing file as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sys/stat.h>
#include <functional>
#include <limits>

#include "Reelcore/model/JsonCoding.h"
#include "Reelcore/model/Project.h"
#include "Reelcore/platform/Files.h"
#include "support/TestFiles.h"

using namespace reelcore;
namespace fs = std::filesystem;

namespace {


// Gives every optional part a value, so a field forgotten in encoding, decoding or comparison
// shows up in the round trip. Add new project fields here and to the sorted key list in
// EveryFieldRoundTrips. Caption and tap ids are random on each call, so a test that compares
// results has to keep the one project it started from.
PreviewProject everyField() {
    PreviewProject p("clips/take 1.mov");
    p.targets = {"iphone", "ipad-13"};
    p.orientation = Orientation::landscape;
    p.start = 1.25;
    p.duration = 20;
    p.clips = {{ClipRange{0.5, 4}, ClipRange{10, 12.75}}};
    p.fit = FitMode::fit;
    p.pad = true;
    p.captionStyle = CaptionStyle::dark;
    // Between them the two captions cover escaped quotes, text outside ASCII, and a key that is
    // set once and absent once.
    p.captions = {{Caption{Uuid::random(), "preview.caption.1", "Say what \"it\" does", 0.5, 4, CaptionPosition::bottom},
                   Caption{Uuid::random(), std::nullopt, "Grüße · 日本", 5, 9, CaptionPosition::top}}};
    p.taps = {{TapMarker{Uuid::random(), 2, 0.5, 0.25}}};
    p.strings = "../shared/Previews.xcstrings";
    p.locales = {"de", "en"};
    p.social = false;
    p.output = "out/app previews";
    p.storeLocales = {{{"de", "de-DE"}, {"en", "en-GB"}}};
    p.fastlane = true;
    p.language = "en";
    p.music = PreviewProject::Music("/songs/theme.m4a", 3, 0.8, 0, 2);
    p.muteRecording = true;
    p.cleanStatusBar = false;
    return p;
}

// Returns the message of a refused load, or "loaded" when nothing was thrown, so an unexpected
// success appears as a plain text mismatch. Just ProjectError is caught; a file that can't be read
// throws another type, which escapes and fails the test.
std::string loadFailure(const fs::path& path) {
    try {
        PreviewProject::load(path);
    } catch (const ProjectError& error) {
        EXPECT_EQ(error.kind(), ProjectError::Case::invalid);
        return error.what();
    }
    return "loaded";
}

}  // namespace

TEST(PreviewProject, OnlySourceStaysOnlySource) {
    const auto folder = testsupport::freshFolder("project", "onlySource");
    testsupport::writeFile(folder / "p.preview.json", R"({"source": "take.mov"})");
    const auto loaded = PreviewProject::load(folder / "p.preview.json");
    EXPECT_EQ(loaded, PreviewProject("take.mov"));
    // Defaults aren't filled in on saving: a project that names just its source is written back
    // with that one key, indented by two spaces and ended by a newline.
    EXPECT_EQ(loaded.encoded(), "{\n  \"source\": \"take.mov\"\n}\n");

    // Null counts as absent for every optional key; unknown keys and other spellings are ignored.
    testsupport::writeFile(folder / "nulls.json", R"({"source": "take.mov", "targets": null, "music": null, "start": null,
        "storeLocales": null, "Targets": ["iphone"], "comment": {"any": [1, 2]}})");
    EXPECT_EQ(PreviewProject::load(folder / "nulls.json"), PreviewProject("take.mov"));
}

TEST(PreviewProject, EveryFieldRoundTrips) {
    const auto folder = testsupport::freshFolder("project", "roundTrip");
    const auto original = everyField();
    original.write(folder / "p.preview.json");
    const auto loaded = PreviewProject::load(folder / "p.preview.json");
    EXPECT_EQ(loaded, original);
    EXPECT_EQ(std::hash<PreviewProject>()(loaded), std::hash<PreviewProject>()(original));

    // Empty lists are kept apart from absent ones.
    auto empty = PreviewProject("a.mov");
    // An engaged optional holding an empty list must come back as such, not as nullopt, or a
    // deliberate "none" would turn into "not specified".
    empty.targets = std::vector<std::string>{};
    empty.clips = std::vector<ClipRange>{};
    empty.write(folder / "empty.json");
    EXPECT_EQ(PreviewProject::load(folder / "empty.json"), empty);

    const std::string text = platform::files::readAll(folder / "p.preview.json");
    // The file holds exactly the bytes of encoded(), so the text checks below apply to both.
    EXPECT_EQ(text, original.encoded());
    EXPECT_NE(text.find("\"strings\": \"../shared/Previews.xcstrings\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"output\": \"out/app previews\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"text\": \"Grüße · 日本\""), std::string::npos) << text;
    // JSON allows a slash to be written with a backslash before it; paths here must stay readable
    // without one.
    EXPECT_EQ(text.find("\\/"), std::string::npos) << text;
    // Absent values are left out rather than written as null. The second caption's missing key
    // tests this, and a random id can't cause a false hit because it holds hexadecimal digits.
    EXPECT_EQ(text.find("null"), std::string::npos) << text;
    // Top-level keys in sorted order.
    size_t last = 0;
    // The order is by byte value, so captionStyle comes before captions: a capital S sorts below a
    // small s.
    for (const char* key : {"captionStyle", "captions", "cleanStatusBar", "clips", "duration", "fastlane", "fit",
                            "language", "locales", "music", "muteRecording", "orientation", "output", "pad",
                            "social", "source", "start", "storeLocales", "strings", "taps", "targets"}) {
        // The line break and exactly two spaces before the quote restrict the search to the top
        // level. Without them "start" would be found inside the first clip, which is indented
        // further.
        const size_t at = text.find(std::string("\n  \"") + key + "\":");
        // Has to stop the test here, since npos is the largest size_t and would pass the
        // greater-than check below. The first key is found at index 1, right after the opening
        // brace, so it already exceeds the initial 0.
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, last) << key;
        last = at;
    }

    // Hashing covers the song's numbers too.
    auto quieter = original;
    quieter.music->volume = 0.7;
    EXPECT_NE(quieter, original);
    // A hash that skipped the volume would still give equal projects equal hashes, so the round
    // trip above couldn't reveal the gap.
    EXPECT_NE(std::hash<PreviewProject>()(quieter), std::hash<PreviewProject>()(original));
}

TEST(PreviewProject, DecodingFailuresNameTheValue) {
    const auto folder = testsupport::freshFolder("project", "failures");
    struct Case {
        // A std::string rather than a C string because two cases contain a NUL byte; they pass
        // their length, 23 and 16, so the text isn't cut off there.
        std::string json;
        const char* reason;
    };
    // Reasons give a dotted path with indices from zero, so locales.1 is the second entry. A
    // missing key is named alone, without its path, while a required key set to null is a type
    // error. Syntax errors count lines and columns from one: in the two-line case the stray brace
    // follows two spaces, "start", a colon and a space, which makes it column 12.
    const Case cases[] = {
        {R"({})", R"(missing "source")"},
        {R"([])", "expected an object, found array"},
        {R"({"source": null})", "source: expected a string, found null"},
        {R"({"source": 5})", "source: expected a string, found number"},
        {R"({"source": "a", "targets": "iphone"})", "targets: expected a list, found string"},
        {R"({"source": "a", "locales": ["de", 7]})", "locales.1: expected a string, found number"},
        {R"({"source": "a", "start": "1"})", "start: expected a number, found string"},
        {R"({"source": "a", "pad": 1})", "pad: expected a boolean, found number"},
        {R"({"source": "a", "fit": "stretch"})", R"(fit: unknown fit "stretch")"},
        {R"({"source": "a", "orientation": "Portrait"})", R"(orientation: unknown orientation "Portrait")"},
        {R"({"source": "a", "captionStyle": "grey"})", R"(captionStyle: unknown captionStyle "grey")"},
        {R"({"source": "a", "clips": [{"start": 1, "end": 2}, {"start": 3}]})", R"(missing "end")"},
        {R"({"source": "a", "clips": [{"start": 1, "end": null}]})", "clips.0.end: expected a number, found null"},
        {R"({"source": "a", "clips": [[1, 2]]})", "clips.0: expected an object, found array"},
        {R"({"source": "a", "captions": [{"start": "0", "end": 1}]})", "captions.0.start: expected a number, found string"},
        {R"({"source": "a", "captions": [{"id": "nope", "start": 0, "end": 1}]})",
         R"(captions.0.id: "nope" is not a valid UUID)"},
        {R"({"source": "a", "captions": [{"start": 0, "end": 1, "position": "middle"}]})",
         R"(captions.0.position: unknown position "middle")"},
        {R"({"source": "a", "taps": [{"time": 1, "x": 0.5, "y": true}]})", "taps.0.y: expected a number, found boolean"},
        {R"({"source": "a", "storeLocales": {"de": "de-DE", "fr": 1}})", "storeLocales.fr: expected a string, found number"},
        {R"({"source": "a", "storeLocales": ["de"]})", "storeLocales: expected an object, found array"},
        {R"({"source": "a", "music": "song.m4a"})", "music: expected an object, found string"},
        {R"({"source": "a", "music": {"start": 2}})", R"(missing "file")"},
        {R"({"source": "a", "music": {"file": "s.m4a", "volume": "loud"}})", "music.volume: expected a number, found string"},
        {"{\"source\": \"a\",\n  \"start\": }", "invalid JSON at line 2, column 12"},
        {R"({"source": "a", "start": 1e400})", "invalid JSON: number overflow parsing '1e400'"},
        {"", "invalid JSON at line 1, column 1"},
        // The whole file is one JSON value: nothing may follow it, not even after a NUL byte.
        {std::string("{\"source\": \"a\"}\0garbage", 23), "invalid JSON at line 1, column 16"},
        {std::string("{\"source\": \"a\0\"}", 16), "invalid JSON at line 1, column 14"},
        {R"({"source": "a"} {"source": "b"})", "invalid JSON at line 1, column 17"},
        // Texts follow one rule: a NUL would cut a caption or a path short.
        {R"({"source": "a", "captions": [{"text": "Plan\u0000 it", "start": 0, "end": 2}]})",
         "captions.0.text: it holds a NUL character"},
        {R"({"source": "a.mp4\u0000.txt"})", "source: it holds a NUL character"},
    };
    for (const auto& c : cases) {
        testsupport::writeFile(folder / "p.preview.json", c.json);
        // The message carries the file's name without its folder, and the closing full stop is
        // added around the reason.
        EXPECT_EQ(loadFailure(folder / "p.preview.json"), std::string("p.preview.json isn't a valid project: ") + c.reason + ".")
            << c.json;
    }
}

TEST(PreviewProject, ReadAndWriteFailuresPassOnTheFileError) {
    const auto folder = testsupport::freshFolder("project", "fileErrors");
    EXPECT_THROW(
        {
            try {
                PreviewProject::load(folder / "absent.preview.json");
            } catch (const platform::files::ReadError& error) {
                EXPECT_STREQ(error.what(), "Couldn't read absent.preview.json: no such file or directory.");
                // The outer macro checks the type, so the exception has to travel on after its
                // text was compared; swallowing it here would read as "nothing thrown".
                throw;
            }
        },
        platform::files::ReadError);
    // Writing doesn't create missing parent folders.
    EXPECT_THROW(PreviewProject("a.mov").write(folder / "missing" / "p.json"), platform::files::WriteError);

    // writeNew keeps what is there.
    PreviewProject("first.mov").writeNew(folder / "p.json");
    try {
        PreviewProject("second.mov").writeNew(folder / "p.json");
        // Reached when writeNew returns normally, which must count as a failure because the catch
        // block would then be skipped.
        ADD_FAILURE() << "replaced an existing project";
    } catch (const platform::files::WriteError& error) {
        EXPECT_EQ(error.code(), std::errc::file_exists);
    }
    EXPECT_EQ(PreviewProject::load(folder / "p.json").source, "first.mov");
}

// A project never takes the place of the recording, the translations or the song it names (the
// window saves wherever the user points), nor of a pipe; the file there stays as it was.
TEST(PreviewProject, WritingNeverReplacesAFileItNames) {
    const auto folder = testsupport::freshFolder("project", "namedFiles");
    // Each file contains its own name, which lets the loop below verify that its content survived.
    for (const char* name : {"take.mov", "captions.json", "song.m4a"}) std::ofstream(folder / name) << name;
    // The names are relative and are resolved against the folder of the file being written, so
    // they meet the full paths passed to write().
    PreviewProject project("take.mov");
    project.strings = "captions.json";
    project.music = PreviewProject::Music("song.m4a", 0.0, 1.0, 0.5, 1.5);
    const auto writeError = testsupport::messageOf<platform::files::WriteError>;
    for (const auto& [name, what] : {std::pair{"take.mov", "recording"}, std::pair{"captions.json", "translations"},
                                     std::pair{"song.m4a", "song"}}) {
        EXPECT_EQ(writeError([&] { project.write(folder / name); }),
                  std::string("Couldn't write ") + name + ": it is the project's " + what + "; choose another file.");
        EXPECT_EQ(platform::files::readAll(folder / name), name);
    }
    // Opening a pipe for writing normally waits for a reader, so a write that got that far could
    // hang; one that swapped in a new file would remove the pipe.
    ASSERT_EQ(::mkfifo((folder / "pipe.json").c_str(), 0600), 0);
    EXPECT_EQ(writeError([&] { project.write(folder / "pipe.json"); }), "Couldn't write pipe.json: is not a regular file.");
    // Looks at the directory entry itself, to show that the pipe wasn't replaced by a regular
    // file.
    EXPECT_EQ(fs::symlink_status(folder / "pipe.json").type(), fs::file_type::fifo);
    // Another name in the same folder works, so the refusals above depend on the file and not on
    // where it lies.
    project.write(folder / "take.preview.json");
    EXPECT_EQ(PreviewProject::load(folder / "take.preview.json"), project);
}

// JSON has no form for NaN or infinity, and the JSON library writes them as null. A null duration
// would load as absent, silently losing the value, so saving must fail and name the field.
TEST(PreviewProject, NonFiniteNumbersAreRefusedByName) {
    const auto folder = testsupport::freshFolder("project", "nonFinite");
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::function<void(PreviewProject&)> spoil;
        const char* field;
    };
    const Case cases[] = {
        {[&](PreviewProject& p) { p.duration = inf; }, "duration"},
        {[&](PreviewProject& p) { (*p.clips)[1].end = nan; }, "clips.1.end"},
        {[&](PreviewProject& p) { (*p.captions)[1].start = -inf; }, "captions.1.start"},
        {[&](PreviewProject& p) { (*p.taps)[0].x = nan; }, "taps.0.x"},
        {[&](PreviewProject& p) { p.music->fadeOut = inf; }, "music.fadeOut"},
    };
    const auto good = everyField();
    // Puts a valid file in place first; every refused write below aims at the same path.
    good.write(folder / "p.json");
    for (const auto& c : cases) {
        // Starts from a fresh project each time, so one case's bad number can't be the one
        // reported for the next.
        auto p = everyField();
        c.spoil(p);
        try {
            p.write(folder / "p.json");
            ADD_FAILURE() << "wrote " << c.field;
        } catch (const JsonCoding::EncodeError& error) {
            EXPECT_EQ(std::string(error.what()), std::string("can't write the non-finite number of \"") + c.field + "\" as JSON");
        }
    }
    // Bytes that are not UTF-8 (a file name in another encoding) cannot be stored either.
    EXPECT_EQ(testsupport::messageOf<JsonCoding::EncodeError>([&] { PreviewProject("take\xE9.mov").write(folder / "p.json"); }),
              "can't write the project as JSON: a text in it isn't valid UTF-8");
    // After all the refusals the file still holds the first project byte for byte, so encoding has
    // to succeed before the target is touched.
    EXPECT_EQ(platform::files::readAll(folder / "p.json"), good.encoded());
}

TEST(PreviewProject, RelativePath) {
    struct Case {
        const char* file;
        const char* folder;
        const char* expected;
    };
    // A file inside the folder becomes relative; one outside keeps its absolute path instead of
    // gaining "..". Whole path components are compared, so /a/bc isn't inside /a/b although the
    // text begins the same. Both sides are tidied first: /a/b/../b/./c.mov and /a/x/../b become
    // /a/b/c.mov and /a/b, leaving c.mov. A path equal to the folder stays absolute, as nothing
    // would remain of it.
    const Case cases[] = {
        {"/a/b/c.mov", "/a/b", "c.mov"},
        {"/a/b/c.mov", "/a/b/", "c.mov"},
        {"/a/b/c.mov", "/a", "b/c.mov"},
        {"/a/b/c.mov", "/x", "/a/b/c.mov"},
        {"/a/bc/d.mov", "/a/b", "/a/bc/d.mov"},
        {"/a/b/../b/./c.mov", "/a/x/../b", "c.mov"},
        {"/a/c.mov", "/a/b", "/a/c.mov"},
        {"/a/b", "/a/b", "/a/b"},
        {"/c.mov", "/", "c.mov"},
    };
    for (const auto& c : cases) EXPECT_EQ(PreviewProject::relativePath(c.file, c.folder), c.expected) << c.file << " from " << c.folder;
    // Relative paths count from the working folder.
    EXPECT_EQ(PreviewProject::relativePath("take.mov", ""), "take.mov");
    // Both arguments are relative here and have to be anchored at the same place before they can
    // be compared.
    EXPECT_EQ(PreviewProject::relativePath("shots/take.mov", "shots"), "take.mov");
    EXPECT_EQ(PreviewProject::relativePath(fs::current_path() / "take.mov", "."), "take.mov");
}

TEST(PreviewProject, PathsResolveAgainstTheProjectFolder) {
    // Fixes HOME so that the results for "~" don't depend on who runs the test.
    testsupport::EnvironmentOverride home("HOME", "/home/tester");
    // sourceURL takes the path of the project file and works from its parent folder, whereas
    // resolve below is given the folder directly.
    const auto sourceOf = [](const char* source) { return PreviewProject(source).sourceURL("/work/proj/p.preview.json"); };
    EXPECT_EQ(sourceOf("take.mov"), "/work/proj/take.mov");
    EXPECT_EQ(sourceOf("./raw/../take.mov"), "/work/proj/take.mov");
    EXPECT_EQ(sourceOf("../take.mov"), "/work/take.mov");
    EXPECT_EQ(sourceOf("~/Movies/take.mov"), "/home/tester/Movies/take.mov");
    EXPECT_EQ(sourceOf("/rec//take.mov"), "/rec/take.mov");
    // Only "~" and "~/…" stand for the home folder.
    EXPECT_EQ(sourceOf("~other/take.mov"), "/work/proj/~other/take.mov");

    // resolve joins the parts without folding "..", unlike sourceURL, which turns ../take.mov into
    // /work/take.mov. Code that compares resolved paths as text has to normalize them first.
    EXPECT_EQ(PreviewProject::resolve("../Previews.xcstrings", "/work/proj"), "/work/proj/../Previews.xcstrings");
    EXPECT_EQ(PreviewProject::resolve("~", "/work/proj"), "/home/tester");
    EXPECT_EQ(PreviewProject::resolve("/abs/out", "/work/proj"), "/abs/out");
}

TEST(PreviewProject, MusicEntries) {
    testsupport::EnvironmentOverride home("HOME", "/home/tester");
    const fs::path project = "/work/proj/p.preview.json";
    struct Case {
        PreviewProject::Music music;
        MusicTrack track;
    };
    // An entry with just a file gets start 0, volume 1 and the fades 0.5 and 1.5. Values out of
    // range are brought back by track() rather than refused: start -3 becomes 0 and volume 2
    // becomes 1. An explicit fade of 0 is kept and not mistaken for a missing one.
    const Case cases[] = {
        {PreviewProject::Music("song.m4a"), MusicTrack("/work/proj/song.m4a", 0, 1, 0.5, 1.5)},
        {PreviewProject::Music("../song.m4a", -3, 2), MusicTrack("/work/song.m4a", 0, 1, 0.5, 1.5)},
        {PreviewProject::Music("~/song.m4a", 4, 0.25, 0, 3), MusicTrack("/home/tester/song.m4a", 4, 0.25, 0, 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.music.track(project), c.track) << c.music.file;

    const MusicTrack inside("/work/proj/audio/song.m4a", 1, 0.5, 0.25, 2);
    // The opposite direction: a track below the project folder is stored relative to it, so
    // project and song can move together, and reading the entry back gives the same track. A song
    // elsewhere keeps its absolute path.
    EXPECT_EQ(PreviewProject::Music(inside, project), PreviewProject::Music("audio/song.m4a", 1, 0.5, 0.25, 2));
    EXPECT_EQ(PreviewProject::Music(inside, project).track(project), inside);
    EXPECT_EQ(PreviewProject::Music(MusicTrack("/songs/a.m4a", 0, 1, 0.5, 1.5), project).file, "/songs/a.m4a");
}

TEST(PreviewProject, OverlaysAndStoreLocales) {
    PreviewProject p("a.mov");
    // Absent captions and taps become empty lists and the style falls back to light, so code that
    // takes overlays needn't test for missing lists; the language alone stays optional.
    EXPECT_EQ(p.overlays(), (Overlays{{}, {}, CaptionStyle::light, std::nullopt}));
    const auto full = everyField();
    EXPECT_EQ(full.overlays(), (Overlays{*full.captions, *full.taps, CaptionStyle::dark, "en"}));

    // The project's own mapping wins and is passed on unchanged, even for a code that isn't a
    // usual store language. Without an entry fr falls back to fr-FR, and Base has no store
    // language at all, so callers must handle an empty result.
    p.storeLocales = {{{"de", "de-CH-custom"}}};
    EXPECT_EQ(p.storeLocale("de"), "de-CH-custom");
    EXPECT_EQ(p.storeLocale("fr"), "fr-FR");
    EXPECT_EQ(p.storeLocale("Base"), std::nullopt);
}

TEST(ProjectError, Messages) {
    EXPECT_STREQ(ProjectError::invalid("p.preview.json", "missing \"source\"").what(),
                 "p.preview.json isn't a valid project: missing \"source\".");
    EXPECT_STREQ(ProjectError::unknownTarget("iphone-7").what(), "Unknown target \"iphone-7\". Run `reelcut targets`.");
    EXPECT_STREQ(ProjectError::unknownLocale("fr", {"de", "en"}).what(), "\"fr\" isn't in the strings file. It has: de, en.");
    EXPECT_STREQ(ProjectError::sameStoreLocale("de-DE", {"de", "de-AT"}).what(),
                 "de and de-AT would both go to App Store language de-DE. Pick one with \"locales\", or map one "
                 "elsewhere with \"storeLocales\".");
    // Equality takes in the details as well as the kind: the same unknown locale with different
    // available lists makes two different errors.
    EXPECT_EQ(ProjectError::unknownTarget("x"), ProjectError::unknownTarget("x"));
    EXPECT_NE(ProjectError::unknownLocale("x", {"a"}), ProjectError::unknownLocale("x", {"b"}));
    EXPECT_NE(ProjectError::unknownTarget("x"), ProjectError::unknownLocale("x", {}));
}
