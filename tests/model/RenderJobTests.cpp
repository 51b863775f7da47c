/*
 * Checks how BatchRenderer::jobs turns a project, its file path, a recording summary and optional
 * caption translations into an ordered list of RenderJob values. The tests compare ids, App Store
 * codes, output paths and export options; the recording is described by a summary, so no movie is
 * opened or encoded. Most use the fixed paths and the summary below, and tables of cases that each
 * change a fresh PreviewProject. Later tests cover loading translations from disk, the refusals
 * with their exact messages and error types, and the shell quoting of the fastlane command.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Reelcore/model/Project.h"
#include "Reelcore/model/Translations.h"
#include "Reelcore/platform/Paths.h"
#include "Reelcore/model/RenderJob.h"
#include "support/TestFiles.h"

using namespace reelcore;
namespace fs = std::filesystem;

namespace {

// Relative paths in a project are resolved against this file's folder, /work/demo, not the working
// directory: "../songs/song.m4a" is expected as /work/songs/song.m4a.
const fs::path projectFile = "/work/demo/project.json";
// Where jobs go when the project names no output: app-previews beside the project file. The layout
// lines are relative to this folder, so cases that set another output compare full paths instead.
const fs::path outputFolder = "/work/demo/app-previews";
// An upright picture of 1179 by 2556, 20 seconds long, with sound. Cases that set no targets rely
// on "iphone" being the target suggested for it, so changing the size may change their expected
// jobs.
const SourceSummary phoneRecording{{1179, 2556}, 20, true};

// Makes a caption that lasts two seconds. Without a key its own text is what gets looked up in the
// translations ("Hello" finds "Hallo"); with a key, the key is looked up instead ("k.save" finds
// "Sichern").
Caption captionFrom(std::string text, double start, std::optional<std::string> key = std::nullopt) {
    Caption c;
    c.key = std::move(key);
    c.text = std::move(text);
    c.start = start;
    c.end = start + 2;
    return c;
}

// "<id> <store code or -> <output below the output folder>" per job.
std::vector<std::string> layout(const std::vector<RenderJob>& jobs) {
    std::vector<std::string> lines;
    // The relative path is worked out from the names alone, so neither file nor folder has to
    // exist. For example, /work/demo/app-previews/de-DE/rec-iphone.mp4 becomes
    // de-DE/rec-iphone.mp4.
    for (const auto& job : jobs)
        lines.push_back(job.id() + " " + job.storeLocale.value_or("-") + " " +
                        job.output.lexically_relative(outputFolder).string());
    return lines;
}

CaptionStrings table(std::optional<std::string> source, std::vector<std::string> locales) {
    CaptionStrings strings;
    strings.sourceLanguage = std::move(source);
    // Each locale gets the single string "Hello", enough to make it count as a locale of the
    // table. An empty list leaves a table that is present but has no locales, which is not the
    // same as passing no table.
    for (const auto& locale : locales) strings.table[locale] = {{"Hello", "Hello in " + locale}};
    return strings;
}

}  // namespace

// Compares the complete job list per case, so the order of locales and targets is tested along
// with names and folders.
TEST(BatchRenderer, JobLayout) {
    const auto baseDeFr = table(std::nullopt, {"Base", "de", "fr"});
    // "en" is the source language but not a locale of the table; its job is still expected, and
    // ahead of de and fr.
    const auto enBaseDeFr = table("en", {"Base", "de", "fr"});
    // "Base" has no App Store code. It is dropped when real languages stand beside it and
    // rendered, in a folder named Base, when it is the only locale.
    const auto baseOnly = table(std::nullopt, {"Base"});
    const auto withUnknown = table(std::nullopt, {"de", "fr", "xx"});
    // Both of these lead to de-DE by default, so the project must map one of them elsewhere before
    // the pair can be laid out.
    const auto deAt = table(std::nullopt, {"de", "de-AT"});
    const auto empty = table(std::nullopt, {});
    using Setup = void (*)(PreviewProject&);
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas can't capture the tables above; that is why the
        // translations travel in a field of their own.
        Setup setup;
        // Null means no translations at all: the job ids then start with "-" and, without
        // fastlane, the files sit directly in the output folder.
        const CaptionStrings* strings;
        std::vector<std::string> jobs;
    };
    const Case cases[] = {
        {"only a recording: the suggested target, files directly in the output folder",
         [](PreviewProject&) {}, nullptr, {"-/iphone en-US rec-iphone.mp4"}},
        {"an id and an alias of one size count once; the first mention orders",
         [](PreviewProject& p) { p.targets = {{"ipad-13", "iphone", "iphone-6.9"}}; }, nullptr,
         {"-/ipad-13 en-US rec-ipad-13.mp4", "-/iphone en-US rec-iphone.mp4"}},
        {"an empty target list is the suggested target",
         [](PreviewProject& p) { p.targets = std::vector<std::string>{}; }, nullptr,
         {"-/iphone en-US rec-iphone.mp4"}},
        {"locales without translations are ignored, the language gives the code",
         [](PreviewProject& p) {
             // No translations are given, so this list must not produce a job per locale. The one
             // code in the result, de-DE, comes from the language set below.
             p.locales = {{"de", "fr"}};
             p.language = "de";
             p.social = true;
         },
         nullptr, {"-/iphone de-DE rec-iphone.mp4", "-/social de-DE rec-social.mp4"}},
        {"translations: a folder per App Store language, Base left out",
         [](PreviewProject& p) { p.targets = {{"iphone", "ipad-13"}}; }, &baseDeFr,
         {"de/iphone de-DE de-DE/rec-iphone.mp4", "de/ipad-13 de-DE de-DE/rec-ipad-13.mp4",
          "fr/iphone fr-FR fr-FR/rec-iphone.mp4", "fr/ipad-13 fr-FR fr-FR/rec-ipad-13.mp4"}},
        {"the source language comes first", [](PreviewProject&) {}, &enBaseDeFr,
         {"en/iphone en-US en-US/rec-iphone.mp4", "de/iphone de-DE de-DE/rec-iphone.mp4",
          "fr/iphone fr-FR fr-FR/rec-iphone.mp4"}},
        {"Base alone is rendered", [](PreviewProject&) {}, &baseOnly, {"Base/iphone - Base/rec-iphone.mp4"}},
        {"a table without locales gives no jobs", [](PreviewProject&) {}, &empty, {}},
        {"locales narrow and order", [](PreviewProject& p) { p.locales = {{"fr", "de"}}; }, &baseDeFr,
         {"fr/iphone fr-FR fr-FR/rec-iphone.mp4", "de/iphone de-DE de-DE/rec-iphone.mp4"}},
        {"an empty locale list is every locale", [](PreviewProject& p) { p.locales = std::vector<std::string>{}; },
         &baseDeFr, {"de/iphone de-DE de-DE/rec-iphone.mp4", "fr/iphone fr-FR fr-FR/rec-iphone.mp4"}},
        {"storeLocales overrides; a locale without a code keeps its own name",
         [](PreviewProject& p) { p.storeLocales = {{{"fr", "fr-CA"}}}; }, &withUnknown,
         {"de/iphone de-DE de-DE/rec-iphone.mp4", "fr/iphone fr-CA fr-CA/rec-iphone.mp4",
          "xx/iphone - xx/rec-iphone.mp4"}},
        {"storeLocales settles two locales of one language",
         [](PreviewProject& p) { p.storeLocales = {{{"de-AT", "de-AT-custom"}}}; }, &deAt,
         {"de/iphone de-DE de-DE/rec-iphone.mp4", "de-AT/iphone de-AT-custom de-AT-custom/rec-iphone.mp4"}},
        {"social: per locale its App Store files, then its social version",
         [](PreviewProject& p) {
             p.targets = {{"iphone", "ipad-13"}};
             p.social = true;
         },
         &baseDeFr,
         {"de/iphone de-DE de-DE/rec-iphone.mp4", "de/ipad-13 de-DE de-DE/rec-ipad-13.mp4",
          "de/social de-DE de-DE/rec-social.mp4", "fr/iphone fr-FR fr-FR/rec-iphone.mp4",
          "fr/ipad-13 fr-FR fr-FR/rec-ipad-13.mp4", "fr/social fr-FR fr-FR/rec-social.mp4"}},
        {"fastlane without translations: the language's folder",
         [](PreviewProject& p) {
             // With fastlane the file takes the device-type name (IPHONE_61 for iphone) and sits
             // in a language folder even without translations. The unset language yields en-US.
             // The social version goes to a separate social tree, outside the App Store language
             // folders.
             p.fastlane = true;
             p.social = true;
         },
         nullptr, {"-/iphone en-US en-US/rec-IPHONE_61.mp4", "-/social en-US social/en-US/rec-social.mp4"}},
        {"fastlane with a language without a code: the root, social/default",
         [](PreviewProject& p) {
             p.fastlane = true;
             p.social = true;
             // "xx" leads to no App Store code, so there is no name for a language folder: the App
             // Store file falls back to the root and the social one to social/default.
             p.language = "xx";
         },
         nullptr, {"-/iphone - rec-IPHONE_61.mp4", "-/social - social/default/rec-social.mp4"}},
        {"fastlane device-type names and social folders per language",
         [](PreviewProject& p) {
             p.fastlane = true;
             p.social = true;
             p.targets = {{"iphone", "iphone-5.5", "iphone-4.7", "ipad-13", "ipad-9.7", "mac"}};
             // Leaves fr out although the table has it. Six targets and one social version for
             // each of two locales make 14 jobs; xx, having no code, uses its own name as the
             // folder.
             p.locales = {{"de", "xx"}};
         },
         &withUnknown,
         {"de/iphone de-DE de-DE/rec-IPHONE_61.mp4", "de/iphone-5.5 de-DE de-DE/rec-IPHONE_55.mp4",
          "de/iphone-4.7 de-DE de-DE/rec-IPHONE_47.mp4", "de/ipad-13 de-DE de-DE/rec-IPAD_PRO_3GEN_129.mp4",
          "de/ipad-9.7 de-DE de-DE/rec-IPAD_97.mp4", "de/mac de-DE de-DE/rec-DESKTOP.mp4",
          "de/social de-DE social/de-DE/rec-social.mp4", "xx/iphone - xx/rec-IPHONE_61.mp4",
          "xx/iphone-5.5 - xx/rec-IPHONE_55.mp4", "xx/iphone-4.7 - xx/rec-IPHONE_47.mp4",
          "xx/ipad-13 - xx/rec-IPAD_PRO_3GEN_129.mp4", "xx/ipad-9.7 - xx/rec-IPAD_97.mp4",
          "xx/mac - xx/rec-DESKTOP.mp4", "xx/social - social/xx/rec-social.mp4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the stem "rec" of this path reaches the output names; the recording's folder plays
        // no part in where the files go.
        PreviewProject project("../takes/rec.mov");
        c.setup(project);
        EXPECT_EQ(layout(BatchRenderer::jobs(project, projectFile, phoneRecording, c.strings)), c.jobs);
    }
}

// Sets a wide range of project fields and compares whole ExportOptions values, so a field that is
// dropped or mixed up on the way into a job shows up as a difference.
TEST(BatchRenderer, JobOptionsComeFromTheProject) {
    // Only the last extension is removed, so the dot inside the name survives:
    // rec.take-ipad-13.mp4.
    PreviewProject project("takes/rec.take.mov");
    project.targets = {{"ipad-13"}};
    project.orientation = Orientation::landscape;
    project.start = 1.5;
    project.duration = 20;
    project.clips = {{{2, 10}, {12, 25}}};
    project.fit = FitMode::fit;
    project.pad = true;
    // One caption for each way a lookup can go: "Hello" is found by its text, "Bye" has no
    // translation, and "Save" is found by its key.
    project.captions = {{captionFrom("Hello", 1), captionFrom("Bye", 3), captionFrom("Save", 5, "k.save")}};
    project.taps = {{TapMarker{Uuid::random(), 2, 0.5, 0.5}}};
    project.captionStyle = CaptionStyle::dark;
    project.language = "en";
    project.social = true;
    project.music = PreviewProject::Music("../songs/song.m4a", 2.0, 0.8);
    project.muteRecording = true;
    project.cleanStatusBar = true;
    CaptionStrings strings;
    strings.sourceLanguage = "en";
    // Only de has a table. The en jobs come from the source language alone, which gives two
    // locales with two versions each.
    strings.table = {{"de", {{"Hello", "Hallo"}, {"k.save", "Sichern"}}}};

    const auto jobs = BatchRenderer::jobs(project, projectFile, phoneRecording, &strings);
    // Fatal on a mismatch, because the checks below index into the list: 0 and 1 are the en
    // versions, 2 and 3 the de ones, each App Store file before its social version.
    ASSERT_EQ(layout(jobs), (std::vector<std::string>{"en/ipad-13 en-US en-US/rec.take-ipad-13.mp4",
                                                      "en/social en-US en-US/rec.take-social.mp4",
                                                      "de/ipad-13 de-DE de-DE/rec.take-ipad-13.mp4",
                                                      "de/social de-DE de-DE/rec.take-social.mp4"}));

    ExportOptions expected;
    expected.target = PreviewTarget::iPad13;
    expected.orientation = Orientation::landscape;
    expected.start = 1.5;
    expected.duration = 20;
    expected.clips = *project.clips;
    expected.fit = FitMode::fit;
    expected.padShortClips = true;
    // Built from the project's own overlays rather than by hand, because the tap marker carries a
    // random id that a second, separately made marker would not share.
    expected.overlays = project.overlays().localized(&strings, "de").overlays;
    expected.layout = OutputLayout::appStore();
    // The project's music gives a path, 2.0 and 0.8 but no fades, so the track is expected with
    // the default fades and with the path resolved against the project folder.
    expected.music = MusicTrack("/work/songs/song.m4a", 2.0, 0.8, MusicTrack::defaultFadeIn, MusicTrack::defaultFadeOut);
    expected.muteRecording = true;
    expected.cleanStatusBar = true;
    expected.encoding = EncodingSettings::appStore;

    const RenderJob& store = jobs[2];
    EXPECT_EQ(store.options, expected);
    EXPECT_EQ(store.target, PreviewTarget::iPad13);
    EXPECT_FALSE(store.isSocial());
    EXPECT_EQ(store.options.overlays.language, "de");
    ASSERT_EQ(store.options.overlays.captions.size(), 3u);
    EXPECT_EQ(store.options.overlays.captions[0].text, "Hallo");
    EXPECT_EQ(store.options.overlays.captions[2].text, "Sichern");
    // An untranslated caption is reported here but not dropped: all three captions are still in
    // the overlays, and only "Bye" is listed as missing.
    ASSERT_EQ(store.missing.size(), 1u);
    EXPECT_EQ(store.missing[0].text, "Bye");

    // The social version: no target, the social layout with the watermark, the same captions.
    const RenderJob& social = jobs[3];
    // The expected value is reused with two fields changed, which also proves that everything else
    // matches the App Store job. The options have no target here, while the job itself still
    // reports PreviewTarget::social.
    expected.target = std::nullopt;
    expected.layout = OutputLayout::social("Made with Reelsmith");
    EXPECT_EQ(social.options, expected);
    EXPECT_EQ(social.target, PreviewTarget::social);
    EXPECT_TRUE(social.isSocial());
    EXPECT_EQ(social.missing, store.missing);
    EXPECT_EQ(social.id(), "de/social");

    // The source language needs no translation and misses nothing.
    EXPECT_TRUE(jobs[0].missing.empty());
    EXPECT_EQ(jobs[0].options.overlays.captions[0].text, "Hello");
}

TEST(BatchRenderer, WithoutTranslationsOverlaysStayAsTheyAre) {
    PreviewProject project("rec.mov");
    project.captions = {{captionFrom("Hello", 1)}};
    project.language = "ja";
    project.targets = {{"ipad-13"}};
    const auto jobs = BatchRenderer::jobs(project, projectFile, phoneRecording);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].id(), "-/ipad-13");
    EXPECT_EQ(jobs[0].locale, std::nullopt);
    // The language still decides the App Store code, although no locale is set and the overlays
    // are passed on without being localized.
    EXPECT_EQ(jobs[0].storeLocale, "ja");
    EXPECT_EQ(jobs[0].options.overlays, project.overlays());
    EXPECT_TRUE(jobs[0].missing.empty());
    EXPECT_EQ(jobs[0].output, outputFolder / "rec-ipad-13.mp4");
}

TEST(BatchRenderer, OutputFolderIsResolvedAgainstTheProjectFolder) {
    // Fixes what "~" expands to, so that "~/Videos" gives the same path whoever runs the test.
    testsupport::EnvironmentOverride home("HOME", "/home/tester");
    // An absent output means the default folder, a relative one starts at the project folder, an
    // absolute one is taken as it is, and "~" leads to the home folder.
    const std::pair<std::optional<std::string>, fs::path> cases[] = {
        {std::nullopt, "/work/demo/app-previews/rec-iphone.mp4"},
        {"out/previews", "/work/demo/out/previews/rec-iphone.mp4"},
        {"/srv/previews", "/srv/previews/rec-iphone.mp4"},
        {"~/Videos", "/home/tester/Videos/rec-iphone.mp4"},
    };
    for (const auto& [output, file] : cases) {
        PreviewProject project("rec.mov");
        project.output = output;
        const auto jobs = BatchRenderer::jobs(project, projectFile, phoneRecording);
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0].output, file) << output.value_or("(absent)");
    }
}

TEST(BatchRenderer, TranslationsComeFromTheProjectsStringsFile) {
    const auto folder = testsupport::freshFolder("BatchRenderer", "strings");
    // The stream is a temporary, so it is closed and its text written out at the end of this
    // statement, before jobs reads the file.
    std::ofstream(folder / "captions.json") << R"({"de": {"Hello": "Hallo"}, "ja": {"Hello": "こんにちは"}})";
    PreviewProject project("rec.mov");
    project.strings = "captions.json";
    project.captions = {{captionFrom("Hello", 1)}};
    const fs::path file = folder / "project.json";

    auto jobs = BatchRenderer::jobs(project, file, phoneRecording);
    // No table is passed, so de and ja can only have come from captions.json, found beside the
    // project file. The size must hold before jobs[1] is read.
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[1].output, folder / "app-previews" / "ja" / "rec-iphone.mp4");
    EXPECT_EQ(jobs[1].options.overlays.captions[0].text, "こんにちは");

    // Translations handed in take the place of the file.
    const auto given = table(std::nullopt, {"fr"});
    jobs = BatchRenderer::jobs(project, file, phoneRecording, &given);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].locale, "fr");

    // A file that cannot be loaded fails as the loader says, and nothing is created.
    project.strings = "gone.json";
    EXPECT_THROW(BatchRenderer::jobs(project, file, phoneRecording), StringsError);
    // Also covers the two successful calls above: working out the jobs doesn't create the output
    // folder.
    EXPECT_FALSE(fs::exists(folder / "app-previews"));
}

TEST(BatchRenderer, RefusedProjects) {
    // de and de-AT collide on de-DE. Base is there for the message that lists the available
    // locales, which names it even though it would not be rendered beside them.
    const auto deDeAt = table(std::nullopt, {"Base", "de", "de-AT"});
    // "../../x" has no App Store code, so its own name would become the folder; the slash in it is
    // what gets refused.
    const auto escaping = table(std::nullopt, {"de", "../../x"});
    // A locale without a code escapes the check for two locales of one App Store language. Mapping
    // de to "xx", or listing xx twice, is caught by comparing output paths instead, with a
    // different message.
    const auto unknownCodes = table(std::nullopt, {"de", "xx"});
    // The expected message lists d\x09e before de: the names come in sorted order, not in the
    // order given here, and with the tab made visible.
    const auto controlled = table(std::nullopt, {"de", "d\te"});
    using Setup = void (*)(PreviewProject&);
    struct Case {
        const char* name;
        Setup setup;
        const CaptionStrings* strings;
        std::string message;
    };
    const Case cases[] = {
        // Names from files show their control characters, as every name does.
        {"an unknown target with a line feed", [](PreviewProject& p) { p.targets = {{"iphone\n-99"}}; }, nullptr,
         "Unknown target \"iphone\\x0A-99\". Run `reelcut targets`."},
        {"an unknown locale among locales with control characters", [](PreviewProject& p) { p.locales = {{"e\ns"}}; },
         &controlled, "\"e\\x0As\" isn't in the strings file. It has: d\\x09e, de."},
        {"an unknown target", [](PreviewProject& p) { p.targets = {{"iphone", "iphone-99"}}; }, nullptr,
         "Unknown target \"iphone-99\". Run `reelcut targets`."},
        {"an unknown locale", [](PreviewProject& p) { p.locales = {{"de", "es"}}; }, &deDeAt,
         "\"es\" isn't in the strings file. It has: Base, de, de-AT."},
        {"two locales of one App Store language", [](PreviewProject&) {}, &deDeAt,
         "de and de-AT would both go to App Store language de-DE. Pick one with \"locales\", or map one elsewhere "
         "with \"storeLocales\"."},
        {"two locales mapped to one code", [](PreviewProject& p) { p.storeLocales = {{{"xx", "de-DE"}}}; },
         &unknownCodes,
         "de and xx would both go to App Store language de-DE. Pick one with \"locales\", or map one elsewhere "
         "with \"storeLocales\"."},
        {"a locale listed twice", [](PreviewProject& p) { p.locales = {{"de", "de"}}; }, &unknownCodes,
         "de and de would both go to App Store language de-DE. Pick one with \"locales\", or map one elsewhere "
         "with \"storeLocales\"."},
        {"a locale that leaves the output folder", [](PreviewProject&) {}, &escaping,
         "Locale \"../../x\" can't be used as a folder name: it contains \"/\"."},
        {"an App Store code that leaves the output folder",
         [](PreviewProject& p) { p.storeLocales = {{{"de", ".."}}}; }, &unknownCodes,
         "App Store language \"..\" can't be used as a folder name: it stands for the folder above."},
        {"an App Store code with a control character",
         [](PreviewProject& p) { p.storeLocales = {{{"de", "de\x1b[2J"}}}; }, &unknownCodes,
         "App Store language \"de\\x1B[2J\" can't be used as a folder name: it contains a control character."},
        {"fastlane with the language's code as a path",
         [](PreviewProject& p) {
             p.fastlane = true;
             // The language is unset, so its code is looked up as "en". The mapping therefore
             // applies even without translations, and its value must pass the same folder-name
             // check as a locale's.
             p.storeLocales = {{{"en", "/etc"}}};
         },
         nullptr, "App Store language \"/etc\" can't be used as a folder name: it contains \"/\"."},
        {"a locale without a code named like another's code",
         [](PreviewProject& p) { p.storeLocales = {{{"de", "xx"}}}; }, &unknownCodes,
         "The versions de/iphone and xx/iphone would both be written to /work/demo/app-previews/xx/rec-iphone.mp4. "
         "Pick one locale with \"locales\", or map one elsewhere with \"storeLocales\"."},
        {"a locale without a code listed twice", [](PreviewProject& p) { p.locales = {{"xx", "xx"}}; },
         &unknownCodes,
         "The versions xx/iphone and xx/iphone would both be written to /work/demo/app-previews/xx/rec-iphone.mp4. "
         "Pick one locale with \"locales\", or map one elsewhere with \"storeLocales\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewProject project("rec.mov");
        c.setup(project);
        EXPECT_EQ(testsupport::messageOf<std::exception>(
                      [&] { BatchRenderer::jobs(project, projectFile, phoneRecording, c.strings); }),
                  c.message);
    }

    // Each refusal is of its own kind, for callers that tell them apart.
    PreviewProject project("rec.mov");
    project.targets = {{"iphone-99"}};
    try {
        BatchRenderer::jobs(project, projectFile, phoneRecording);
        // Reached only if jobs returns normally. An exception of another type isn't caught here
        // either and fails the test through GoogleTest.
        ADD_FAILURE() << "no error";
    } catch (const ProjectError& error) {
        EXPECT_EQ(error, ProjectError::unknownTarget("iphone-99"));
    }
    // The project is reused, so the unknown target has to go first; otherwise it could be reported
    // in place of the locale collision.
    project.targets = std::nullopt;
    try {
        BatchRenderer::jobs(project, projectFile, phoneRecording, &deDeAt);
        ADD_FAILURE() << "no error";
    } catch (const ProjectError& error) {
        EXPECT_EQ(error, ProjectError::sameStoreLocale("de-DE", {"de", "de-AT"}));
    }
    EXPECT_THROW(BatchRenderer::jobs(project, projectFile, phoneRecording, &escaping),
                 platform::paths::FolderNameError);
    // Listing xx twice gives two jobs with one path and no code to compare, so the error is
    // SameOutputError and not ProjectError.
    project.locales = {{"xx", "xx"}};
    EXPECT_THROW(BatchRenderer::jobs(project, projectFile, phoneRecording, &unknownCodes), SameOutputError);
}

TEST(BatchRenderer, FastlaneCommandQuotesForTheShell) {
    const std::string command = "fastlane deliver --skip_metadata --skip_screenshots --skip_binary_upload "
                                "--app_previews_path ";
    // Plain paths stay bare; a space, an apostrophe, a dollar sign or parentheses put the path in
    // single quotes. Inside those the shell expands nothing, so an apostrophe has to close the
    // quotes, add an escaped one and open them again: Joe's becomes 'Joe'\''s'.
    const std::pair<const char*, const char*> cases[] = {
        {"app-previews", "app-previews"},
        {"/home/me/Demo/app-previews", "/home/me/Demo/app-previews"},
        {"/home/me/My Demo/app-previews", "'/home/me/My Demo/app-previews'"},
        {"/home/me/Joe's app", "'/home/me/Joe'\\''s app'"},
        {"previews$(rm -rf ~)", "'previews$(rm -rf ~)'"},
    };
    for (const auto& [path, quoted] : cases) EXPECT_EQ(BatchRenderer::fastlaneCommand(path), command + quoted);
}
