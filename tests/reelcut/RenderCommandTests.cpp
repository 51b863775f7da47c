/*
 * Checks what the render command prints and writes, in two ways. The formatting functions
 * resultLines, renderHeader and resultsJSON get hand-made results from SampleRender, so every
 * mark, count and plural can be compared exactly without encoding anything. The end-to-end tests
 * run the binary on a small project that writeProject puts into a folder, and read back its text,
 * its JSON and its files. The first group picks sample results by position, so their order in
 * SampleRender is part of the expectations.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "Reelcore/model/Preflight.h"
#include "Reelcore/render/BatchRenderer.h"
#include "reelcut/RenderCommand.h"
#include "reelcut/RunReelcut.h"
#include "support/MovieFixtures.h"
#include "support/SampleReports.h"
#include "support/TestFiles.h"

using namespace reelcore;
using namespace reelcore::testing;
using testsupport::lines;
namespace fs = std::filesystem;
using Status = CheckResult::Status;

namespace {

// Used only as text, to build output paths and to shorten them again for printing; it doesn't have
// to exist.
const fs::path projectFolder = "/work/demo";

// Key and text are what the output uses to name a caption: the key when there is one, otherwise
// the text. The id stays as Caption sets it, and issues point to their caption through it.
Caption twoSecondCaption(std::optional<std::string> key, std::string text) {
    Caption c;
    c.key = std::move(key);
    c.text = std::move(text);
    c.start = 0;
    c.end = 2;
    return c;
}

// Joining with / keeps an absolute output as it is: "/elsewhere/take-ipad-13.mp4" does not end up
// under the project folder, and so gives a result outside it. A missing locale stands for the
// original captions.
RenderJob job(std::optional<std::string> locale, std::optional<std::string> storeLocale, const PreviewTarget& target,
              std::string output) {
    return RenderJob{std::move(locale), std::move(storeLocale), target, ExportOptions(), projectFolder / output, {}};
}

// The movie report is the same for all samples; only the list of checks differs, and it decides
// whether a file passes.
PreflightReport report(std::vector<CheckResult> results) { return {uploadReadyReport(), std::move(results), {}}; }

const CheckResult passing{"duration", "Duration", Status::pass, "15.00 s", "15–30 s", {}, {}, {}};
const CheckResult tooLong{"duration", "Duration", Status::fail, "31.00 s", "15–30 s", {}, {}, {}};
const CheckResult tooFast{"fps", "Frame rate", Status::fail, "60 fps", "up to 30 fps", {}, {}, {}};
// A warning, not a failure: the file that carries it still counts as passed, and the text output
// has no line for it.
const CheckResult lowBitRate{"bitrate", "Video bit rate", Status::warn, "2 Mbps", "10–12 Mbps", {}, {}, {}};

// The kind is the same for every issue, even for the one that says "Cut off.", so the printed text
// can only come from the message. Only the caption's id is stored, not the caption.
CaptionIssue issue(const Caption& about, std::optional<std::string> locale, Status status, std::string message) {
    return CaptionIssue{about.id, std::move(locale), CaptionIssue::Kind::tooFast, status, std::move(message)};
}

// A render of two captions: German passes with a caption warning, French fails twice, a social
// version without a report, and a locale App Store Connect doesn't know.
struct SampleRender {
    // The captions are declared ahead of the results because members are initialised in order and
    // the issues read the captions' ids.
    Caption keyed = twoSecondCaption("plan", "Plan your week");
    Caption plain = twoSecondCaption(std::nullopt, "Done");
    Caption unknown = twoSecondCaption(std::nullopt, "not in the project");
    // Tests use these positions: 0 has caption issues only, 1 fails, 2 has no report, 3 has a
    // locale without a store locale, and 4 has no locale and lies outside the project folder.
    std::vector<RenderResult> results{
        {job("de", "de-DE", PreviewTarget::iPhone, "app-previews/de-DE/take-iphone.mp4"), {},
         report({passing, lowBitRate}),
         {issue(keyed, "de", Status::warn, "Too fast."), issue(plain, "de", Status::note, "Only a note.")}},
        {job("fr", "fr-FR", PreviewTarget::iPhone, "app-previews/fr-FR/take-iphone.mp4"), {},
         report({tooLong, tooFast}), {issue(plain, "fr", Status::warn, "Too fast.")}},
        {job("fr", "fr-FR", PreviewTarget::social, "app-previews/fr-FR/take-social.mp4"), {}, std::nullopt,
         {issue(unknown, "fr", Status::warn, "Cut off.")}},
        {job("tlh", std::nullopt, PreviewTarget::iPhone, "app-previews/tlh/take-iphone.mp4"), {}, report({passing}),
         {}},
        {job(std::nullopt, std::nullopt, PreviewTarget::iPad13, "/elsewhere/take-ipad-13.mp4"), {}, report({passing}),
         {}},
    };
    // The third caption is left out, so the issue that refers to it finds no match and is printed
    // under the plain word "caption".
    std::vector<Caption> captions{keyed, plain};
};

// The recording and project of a real render: a 1.5 s take padded to 15 s, German and Japanese
// captions from a JSON table (Japanese lacks the second), the smallest App Store size.
fs::path writeProject(const fs::path& folder, const std::string& extra = "") {
    // The extra text goes into the JSON as it is, between two other keys, so it must be whole
    // members ending in a comma, or empty. The folder has to exist already.
    MovieSpec spec = smallSpec("render-take.mp4");
    spec.width = 180;
    spec.height = 320;
    spec.duration = 1.5;
    const fs::path recording = folder / "take.mp4";
    // The project gets its own copy of the fixture. copy_file throws when the target exists, so
    // this can run only once for each folder.
    fs::copy_file(movie(spec), recording);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before anything reads it. The missing Japanese "done" is what produces the untranslated
    // warning later.
    std::ofstream(folder / "strings.json")
        << R"({"de": {"plan": "Plane deine Woche", "done": "Fertig"}, "ja": {"plan": "一週間を計画しよう"}})";
    const fs::path project = folder / "take.preview.json";
    std::ofstream(project) << R"({"source": "take.mp4", "pad": true, "targets": ["iphone-4.7"], )"
                           << R"("strings": "strings.json", )" << extra
                           << R"("captions": [{"key": "plan", "text": "Plan your week", "start": 0, "end": 3},)"
                           << R"( {"key": "done", "text": "Done", "start": 3, "end": 15}]})";
    return project;
}

fs::path renderFolder() {
    return testsupport::folderForTest("render-command");
}

}  // namespace

TEST(RenderCommand, PrintsEveryFileWithItsProblemsAndTheTotals) {
    const SampleRender sample;
    const auto printed = reelcut::resultLines(sample.results, sample.captions, projectFolder, 12.4, false);
    // Of the four caption issues the note is neither printed nor counted, which leaves 3 warnings.
    // The French file fails two checks but counts once as rejected. Only a locale without a store
    // locale gets the App Store language line, not a result without any locale.
    EXPECT_EQ(printed,
              (std::vector<std::string>{
                  "  ✓ app-previews/de-DE/take-iphone.mp4",
                  "      ! \"plan\": Too fast.",
                  "  ✗ app-previews/fr-FR/take-iphone.mp4",
                  "      Duration: 31.00 s — expected 15–30 s",
                  "      Frame rate: 60 fps — expected up to 30 fps",
                  "      ! \"Done\": Too fast.",
                  "  · app-previews/fr-FR/take-social.mp4",
                  "      ! caption: Cut off.",
                  "  ✓ app-previews/tlh/take-iphone.mp4",
                  "      tlh isn't an App Store language; App Store Connect has nowhere to put this file",
                  "  ✓ /elsewhere/take-ipad-13.mp4",
                  "",
                  "Rendered 5 files in 12 s · 3 caption warnings",
                  "1 file App Store Connect will reject",
              }));

    // Colour changes no line's position, so the indexes match the list above. Only the marks, the
    // warnings part of the total and the rejection line are wrapped in escape codes, each with its
    // own reset.
    const auto coloured = reelcut::resultLines(sample.results, sample.captions, projectFolder, 12.4, true);
    EXPECT_EQ(coloured[0], "  \x1b[32m✓\x1b[0m app-previews/de-DE/take-iphone.mp4");
    EXPECT_EQ(coloured[2], "  \x1b[31m✗\x1b[0m app-previews/fr-FR/take-iphone.mp4");
    EXPECT_EQ(coloured[6], "  \x1b[36m·\x1b[0m app-previews/fr-FR/take-social.mp4");
    EXPECT_EQ(coloured[12], "Rendered 5 files in 12 s\x1b[33m · 3 caption warnings\x1b[0m");
    EXPECT_EQ(coloured[13], "\x1b[31;1m1 file App Store Connect will reject\x1b[0m");

    // One passing file: singular words, no warnings part, no reject line.
    const auto one = reelcut::resultLines({sample.results[3]}, {}, projectFolder, 0.4, false);
    // The file's own lines come first, including the one about its language, so the totals are
    // taken from the end. 0.4 s is shown as 0 s.
    EXPECT_EQ(std::vector<std::string>(one.end() - 2, one.end()),
              (std::vector<std::string>{"", "Rendered 1 file in 0 s"}));

    std::vector<RenderJob> jobs;
    for (const auto& result : sample.results) jobs.push_back(result.job);
    // The counts are of distinct values, not a product: 5 files come from de, fr, tlh and the
    // original, which makes 4 languages, and from iPhone, social and iPad, which makes 3 sizes.
    EXPECT_EQ(reelcut::renderHeader("take.preview.json", jobs, false),
              "take.preview.json: 5 files · 4 languages × 3 sizes");
    // A job without a locale still counts as one language.
    EXPECT_EQ(reelcut::renderHeader("p.json", {jobs[4]}, true), "\x1b[1mp.json\x1b[0m: 1 file · 1 language × 1 size");
}

TEST(RenderCommand, JsonRowsReadBack) {
    const SampleRender sample;
    const std::string text = reelcut::resultsJSON(sample.results);
    // Searched in the raw text, because a parser turns an escaped slash back into a plain one and
    // the difference would be lost in the rows below.
    EXPECT_NE(text.find("/work/demo/app-previews/de-DE/take-iphone.mp4\""), std::string::npos) << "slashes stay as they are";
    const auto rows = nlohmann::json::parse(text);
    ASSERT_TRUE(rows.is_array());
    ASSERT_EQ(rows.size(), sample.results.size());

    const auto& german = rows[0];
    // The parser keeps an object's keys sorted, so this list is alphabetical whatever order they
    // were written in. Comparing the whole list also catches a key too many.
    std::vector<std::string> keys;
    for (const auto& [key, value] : german.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"captionIssues", "file", "locale", "passed", "problems", "storeLocale",
                                              "target"}));
    EXPECT_EQ(german["file"], "/work/demo/app-previews/de-DE/take-iphone.mp4");
    EXPECT_EQ(german["locale"], "de");
    EXPECT_EQ(german["storeLocale"], "de-DE");
    EXPECT_EQ(german["target"], "iphone");
    EXPECT_EQ(german["passed"], true);
    EXPECT_EQ(german["problems"], nlohmann::json::array());
    // Read back into the model's own type and compared as a whole. Both issues are there,
    // including the note that the text output leaves out.
    EXPECT_EQ(german["captionIssues"].get<std::vector<CaptionIssue>>(), sample.results[0].issues);

    EXPECT_EQ(rows[1]["passed"], false);
    // Each problem has the value found but not the expected range that the text output adds.
    EXPECT_EQ(rows[1]["problems"], (nlohmann::json{"Duration: 31.00 s", "Frame rate: 60 fps"}));
    EXPECT_EQ(rows[2]["passed"], true) << "a social version is not checked";
    EXPECT_EQ(rows[2]["target"], "social");
    EXPECT_EQ(rows[2]["problems"], nlohmann::json::array());
    // A missing value means a missing key, not null, so readers have to test for the key's
    // presence.
    EXPECT_FALSE(rows[3].contains("storeLocale"));
    EXPECT_FALSE(rows[4].contains("locale"));
    EXPECT_EQ(reelcut::resultsJSON({}), "[]");
}

// Three real encodes through the binary: two languages in text mode with --fastlane, then one
// language as JSON.
TEST(RenderCommand, EndToEndRendersEveryLanguageAndChecksEachFile) {
    const fs::path folder = renderFolder();
    // The space in the output folder's name tests the quoting in the upload command printed at the
    // end.
    const fs::path project = writeProject(folder, R"("output": "my previews", )");

    const auto text = runReelcut({"render", project.filename().string(), "--fastlane"}, {"-C", folder.string()});
    ASSERT_EQ(text.exitCode, 0) << text.out << text.err;
    auto printed = lines(text.out);
    // Every line is indexed below, so a different count must stop the test here.
    ASSERT_EQ(printed.size(), 8u) << text.out;
    EXPECT_EQ(printed[0], "take.preview.json: 2 files · 2 languages × 1 size");
    // With --fastlane the size appears as IPHONE_47 in the file name; without it the same target
    // gives take-iphone-4.7.mp4, as the JSON run below shows.
    EXPECT_EQ(printed[1], "  ✓ my previews/de-DE/take-IPHONE_47.mp4");
    EXPECT_EQ(printed[2], "  ✓ my previews/ja/take-IPHONE_47.mp4");
    EXPECT_EQ(printed[3], "      ! \"done\": No ja translation; shows the original text.");
    EXPECT_EQ(printed[4], "");
    // The time an encode takes varies, so only the text on either side of the number is compared.
    EXPECT_TRUE(printed[5].starts_with("Rendered 2 files in ")) << printed[5];
    EXPECT_TRUE(printed[5].ends_with(" s · 1 caption warning")) << printed[5];
    EXPECT_EQ(printed[6], "Upload with:");
    EXPECT_EQ(printed[7], "  fastlane deliver --skip_metadata --skip_screenshots --skip_binary_upload "
                          "--app_previews_path 'my previews'");
    // The check command opens the written files afresh, so the pass marks printed above are
    // confirmed by a second run over the real files.
    for (const char* file : {"de-DE/take-IPHONE_47.mp4", "ja/take-IPHONE_47.mp4"}) {
        const auto check = runReelcut({"check", (folder / "my previews" / file).string()});
        EXPECT_EQ(check.exitCode, 0) << file << "\n" << check.out;
    }
    EXPECT_TRUE(fs::is_regular_file(project)) << "the project file is left as it was";

    // Paths in the rows are absolute and free of "..".
    const fs::path roundabout = folder / "my previews" / ".." / project.filename();
    // This time there is no -C, and the output still lands next to the project file: a relative
    // output folder is taken from the project's place, not from the current one.
    const auto json = runReelcut({"render", roundabout.string(), "--locale", "ja", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.out << json.err;
    const auto rows = nlohmann::json::parse(json.out);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["file"], (folder / "my previews" / "ja" / "take-iphone-4.7.mp4").string());
    EXPECT_EQ(rows[0]["locale"], "ja");
    EXPECT_EQ(rows[0]["storeLocale"], "ja");
    EXPECT_EQ(rows[0]["target"], "iphone-4.7");
    EXPECT_EQ(rows[0]["passed"], true);
    EXPECT_EQ(rows[0]["problems"], nlohmann::json::array());
    // Only the second caption lacks a Japanese text, so there is exactly one issue, the same that
    // the text run printed as a warning. It does not keep the file from passing.
    const auto issues = rows[0]["captionIssues"].get<std::vector<CaptionIssue>>();
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].kind, CaptionIssue::Kind::untranslated);
}

TEST(RenderCommand, ErrorsEndWithTheirMessageBeforeAnythingIsWritten) {
    const fs::path folder = renderFolder();
    const fs::path project = writeProject(folder);
    // The first target is a valid one, so the error must come before rendering starts and not when
    // the unknown target's turn arrives.
    std::ofstream(folder / "watch.json") << R"({"source": "take.mp4", "targets": ["iphone", "watch"]})";
    std::ofstream(folder / "lost.json") << R"({"source": "lost.mov"})";
    // The recording is there and padded, so the missing song is the only thing that can stop this
    // project.
    std::ofstream(folder / "song.json") << R"({"source": "take.mp4", "pad": true, "music": {"file": "nosuch.m4a"}})";
    // An empty message means that the wording is not compared; the exit code and the empty
    // standard output still are.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"render"}, "needs a project file (reelcut init <recording> makes one)"},
        {{"render", project.string(), "--locale", "xx"}, "\"xx\" isn't in the strings file. It has: de, ja."},
        {{"render", (folder / "watch.json").string()}, "Unknown target \"watch\". Run `reelcut targets`."},
        {{"render", (folder / "lost.json").string(), "--json"}, ""},
        // Read before the header is printed.
        {{"render", (folder / "song.json").string()}, "Couldn't read nosuch.m4a: no such file or directory."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const auto result = runReelcut(c.args);
        EXPECT_EQ(result.exitCode, 2);
        // Nothing goes to standard output, not even the header or, with --json, an empty list, so
        // a script reading it never gets half a result.
        EXPECT_EQ(result.out, "");
        if (!c.message.empty()) {
            EXPECT_EQ(result.err, "error: " + c.message + "\n");
        }
    }
    // Checked once for all the cases, since they share the folder and none of their projects names
    // an output folder of its own.
    EXPECT_FALSE(fs::exists(folder / "app-previews"));
}
