// What the model derives from its state: targets, languages, the stage, and the caption checks.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "Reelcore/model/StoreLocales.h"
#include "model/ModelFixture.h"

namespace reelsmith::testing {
namespace {

using namespace reelcore;
using Status = CheckResult::Status;

using DerivedState = ModelTest;

// Reduces targets to their ids, keeping the order, so that two lists can be compared as a whole
// and a failure prints names.
std::vector<std::string> ids(const std::vector<PreviewTarget>& targets) {
    std::vector<std::string> result;
    for (const auto& t : targets) result.push_back(t.id);
    return result;
}

TEST_F(DerivedState, APortraitRecordingOffersOnlyTargetsWithAPortraitSize) {
    // The expected list comes from the target table itself, so a new target needs no change here.
    std::vector<std::string> portrait;
    for (const auto& t : PreviewTarget::all())
        if (t.portrait) portrait.push_back(t.id);
    // Without a target that lacks a portrait size, the last check would pass even if nothing were
    // filtered.
    ASSERT_LT(portrait.size(), PreviewTarget::all().size());

    EXPECT_EQ(ids(model().availableTargets()), ids(PreviewTarget::all())) << "no recording";
    // Landscape and square both keep the full list, so only a height greater than the width
    // narrows it.
    for (const PixelSize size : {PixelSize{1920, 1080}, PixelSize{1000, 1000}}) {
        load({{0, 20}}, SourceSummary{size, 30, true});
        EXPECT_EQ(ids(model().availableTargets()), ids(PreviewTarget::all())) << size.description();
    }
    load({{0, 20}}, SourceSummary{{1080, 1920}, 30, true});
    EXPECT_EQ(ids(model().availableTargets()), portrait);
}

// The source language comes first, then the translations. "Base" is dropped as soon as there is a
// real language, and with no language at all the list still holds one empty entry, so an export
// has something to run for.
TEST_F(DerivedState, ExportLocalesLeaveBaseOutUnlessItIsAlone) {
    struct Case {
        std::optional<std::string> source;
        std::vector<std::string> locales;
        std::vector<std::optional<std::string>> expected;
    };
    const Case cases[] = {
        {std::nullopt, {"Base"}, {"Base"}},
        {std::nullopt, {"Base", "de", "fr"}, {"de", "fr"}},
        {"en", {"de", "fr"}, {"en", "de", "fr"}},
        {std::nullopt, {}, {std::nullopt}},
    };
    EXPECT_EQ(model().exportLocales(), (std::vector<std::optional<std::string>>{std::nullopt})) << "no strings";
    for (const auto& c : cases) {
        CaptionStrings strings;
        strings.sourceLanguage = c.source;
        // The text doesn't matter here. Filling one key is just a way to make the language appear
        // in the table.
        for (const auto& l : c.locales) strings.table[l]["Hello"] = "x";
        // Each row replaces the strings of the one before, so one model serves the whole table.
        peer().setStrings(strings);
        EXPECT_EQ(model().exportLocales(), c.expected);
    }
}

// An override counts for its own language only: "de" changes to the project's code, while "fr"
// still gets the one from the built-in table.
TEST_F(DerivedState, StoreLocalesPreferTheProjectsOverrides) {
    EXPECT_EQ(model().storeLocale("de"), "de-DE");
    peer().setStoreLocaleOverrides(std::map<std::string, std::string>{{"de", "de-CH"}});
    EXPECT_EQ(model().storeLocale("de"), "de-CH");
    EXPECT_EQ(model().storeLocale("fr"), AppStoreLocale::code("fr"));
}

TEST_F(DerivedState, TheStageIsTheAppStoreFrameOrTheSocialOne) {
    EXPECT_FALSE(model().stageGeometry()) << "no recording";
    load({{0, 20}});
    auto geometry = model().stageGeometry();
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->outputSize, (PixelSize{886, 1920}));
    EXPECT_FALSE(geometry->layout.isSocial());

    // The stage layout is a way of looking and not part of the document. stageOptions() turns
    // social, while options(), which an export uses, keeps its layout.
    model().setStageLayout(AppModel::StageLayout::social);
    geometry = model().stageGeometry();
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->outputSize, (PixelSize{1080, 1920}));
    EXPECT_EQ(model().stageOptions().layout, OutputLayout::social("Made with Reelsmith"));
    EXPECT_FALSE(model().options().layout.isSocial());
}

// Goes through three states in order: captions without strings, then with two translations, then
// without a plan. Each step builds on the captions set first.
TEST_F(DerivedState, CaptionChecksRunInThePreviewLanguageAndPerLocale) {
    load({{0, 20}});
    // Shown 2 s, but this much text needs longer to read; and one caption wholly outside the clip.
    const Caption quick = caption("A caption with far too many words to read in the short time it is shown", 1, 3);
    // The clip covers 0–20 s, so a caption from 25 to 28 s isn't seen in the preview.
    const Caption hidden = caption("Hidden", 25, 28);
    const Caption plain = caption("Hello", 5, 9, CaptionPosition::bottom);
    model().setOverlays(Overlays{{quick, hidden, plain}, {}, CaptionStyle::light, {}});
    // Checks run in the background, so results may be read only after this wait.
    ASSERT_TRUE(captionChecksDone());

    const auto quickIssues = model().issues(quick.id);
    ASSERT_FALSE(quickIssues.empty());
    for (const auto& issue : quickIssues) {
        EXPECT_EQ(issue.status, Status::warn);
        EXPECT_EQ(issue.captionID, quick.id);
    }
    // The note about the hidden caption is in the full list, while issues() for one caption leaves
    // it out, as the next check shows.
    EXPECT_TRUE(std::any_of(model().captionIssues().begin(), model().captionIssues().end(),
                            [&](const CaptionIssue& i) { return i.captionID == hidden.id; }));
    EXPECT_TRUE(model().issues(hidden.id).empty()) << "outside the clip is a note, not a warning";
    EXPECT_TRUE(model().localeSummaries().empty()) << "no strings";

    CaptionStrings strings;
    strings.table["de"]["Hello"] = "Hallo";
    strings.table["de"]["Hidden"] = "Versteckt";
    strings.table["fr"]["Hello"] = "";  // an empty translation is a missing one
    peer().setStrings(strings);
    peer().setStoreLocaleOverrides(std::map<std::string, std::string>{{"fr", "fr-CA"}});
    // Created after the first checks have landed, so it counts just what the changes from here on
    // bring.
    QSignalSpy summaries(&model(), &AppModel::localeSummariesChanged);
    model().setPreviewLocale("de");
    ASSERT_TRUE(captionChecksDone());
    ASSERT_EQ(model().localeSummaries().size(), 2u);
    // References into the model's own list, good until new results replace it, so they are read
    // before the next change.
    const auto& de = model().localeSummaries()[0];
    const auto& fr = model().localeSummaries()[1];
    EXPECT_EQ(de.locale, "de");
    EXPECT_EQ(de.storeLocale, "de-DE");
    // Of the three captions, the long one and "Hello" are visible. Only "Hello" has German text,
    // which makes 1 of 2. The French entry for it is empty, which makes 0 of 2.
    EXPECT_EQ(de.total, 2) << "the hidden caption counts nowhere";
    EXPECT_EQ(de.translated, 1);
    EXPECT_EQ(fr.storeLocale, "fr-CA");
    EXPECT_EQ(fr.translated, 0);
    EXPECT_EQ(fr.total, 2);
    EXPECT_TRUE(std::any_of(fr.issues.begin(), fr.issues.end(), [&](const CaptionIssue& i) {
        return i.captionID == plain.id && i.kind == CaptionIssue::Kind::untranslated;
    }));
    for (const auto& issue : model().captionIssues()) EXPECT_EQ(issue.locale, "de");
    // Strings, overrides and preview language each affect the results, but changes made in one go
    // land as one update.
    EXPECT_EQ(summaries.count(), 1);

    model().setPreviewLocale("de");  // the same results: no change to tell
    ASSERT_TRUE(captionChecksDone());
    EXPECT_EQ(summaries.count(), 1);

    // 10 s is below the 15 s minimum, so there is no plan. The old results go within the call
    // itself, which is why nothing waits here.
    model().setClips({{0, 10}});  // no plan: no results, at once
    EXPECT_FALSE(model().isCheckingCaptions());
    EXPECT_TRUE(model().captionIssues().empty());
    EXPECT_TRUE(model().localeSummaries().empty());
}

TEST_F(DerivedState, CaptionChecksRunOffTheMainThreadAndTheNewestWins) {
    load({{0, 20}});
    // Thousands of captions, each too fast to read: checking them all takes the pool a while.
    Overlays many;
    // The starts are 5 ms apart, so the last caption runs from 14.995 to 15.995 s and all of them
    // lie inside the 20 s clip. One outside would give only a note.
    for (int i = 0; i < 3000; ++i)
        many.captions.push_back(caption("Caption number " + std::to_string(i) + " with a few more words to read",
                                        0.005 * i, 0.005 * i + 1, i % 2 ? CaptionPosition::top : CaptionPosition::bottom));
    QSignalSpy issues(&model(), &AppModel::captionIssuesChanged);
    model().setOverlays(many);
    // The edit returns before the checks are done; their results come later, in one piece.
    EXPECT_TRUE(model().isCheckingCaptions());
    EXPECT_TRUE(model().captionIssues().empty());
    EXPECT_EQ(issues.count(), 0);

    // A newer edit replaces the checks under way: only its results land.
    Overlays fewer = many;
    // The first two captions keep their ids. The second becomes one short word shown for 4 s,
    // which is easy to read, so the first is the one caption left with a warning.
    fewer.captions.resize(2);
    fewer.captions[1].text = "Fine";
    fewer.captions[1].start = 3;
    fewer.captions[1].end = 7;
    model().setOverlays(fewer);
    ASSERT_TRUE(captionChecksDone());
    // One signal for two edits: the replaced checks ended without telling anyone.
    EXPECT_EQ(issues.count(), 1);
    ASSERT_FALSE(model().captionIssues().empty());
    for (const auto& issue : model().captionIssues()) EXPECT_EQ(issue.captionID, fewer.captions[0].id);
    EXPECT_FALSE(model().issues(fewer.captions[0].id).empty());
    EXPECT_TRUE(model().issues(fewer.captions[1].id).empty());
    // This caption was in the first edit alone, so an issue for it could come only from the
    // replaced checks.
    EXPECT_TRUE(model().issues(many.captions[2].id).empty()) << "nothing of the older checks";
}

TEST_F(DerivedState, CaptionIssuesAndLocaleSummariesArriveTogether) {
    load({{0, 20}});
    CaptionStrings strings;
    strings.table["de"]["Hello"] = "Hallo";
    peer().setStrings(strings);
    const Caption hello = caption("Hello", 5, 9);
    // Whichever a view hears of first, the other is already the new one.
    std::vector<std::pair<size_t, size_t>> seen;
    // Notes the sizes of both lists at the moment a signal arrives. If the model stored one list,
    // told of it and then stored the other, the two notes would differ.
    auto look = [&] { seen.emplace_back(model().captionIssues().size(), model().localeSummaries().size()); };
    QObject::connect(&model(), &AppModel::captionIssuesChanged, &model(), look);
    QObject::connect(&model(), &AppModel::localeSummariesChanged, &model(), look);
    const Caption quick = caption("A caption with far too many words to read in the short time it is shown", 1, 2);
    model().setOverlays(Overlays{{hello, quick}, {}, CaptionStyle::light, {}});
    // Both changes are made before the wait, so they land as one update and each signal fires
    // once. Waiting in between could add a third note.
    model().setPreviewLocale("de");
    ASSERT_TRUE(captionChecksDone());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0].second, 1u);
    EXPECT_GT(seen[0].first, 0u);
}

// The gap between the clips isn't counted: 5 + 10.5 makes 15.5, not the 20.5 at which the last one
// ends.
TEST_F(DerivedState, ClipsLengthAddsTheClips) {
    model().setClips({{0, 5}, {10, 20.5}});
    EXPECT_DOUBLE_EQ(model().clipsLength(), 15.5);
    model().setClips({});
    EXPECT_EQ(model().clipsLength(), 0);
}

}  // namespace
}  // namespace reelsmith::testing
