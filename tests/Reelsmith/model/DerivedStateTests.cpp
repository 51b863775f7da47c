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

std::vector<std::string> ids(const std::vector<PreviewTarget>& targets) {
    std::vector<std::string> result;
    for (const auto& t : targets) result.push_back(t.id);
    return result;
}

TEST_F(DerivedState, APortraitRecordingOffersOnlyTargetsWithAPortraitSize) {
    std::vector<std::string> portrait;
    for (const auto& t : PreviewTarget::all())
        if (t.portrait) portrait.push_back(t.id);
    ASSERT_LT(portrait.size(), PreviewTarget::all().size());

    EXPECT_EQ(ids(model().availableTargets()), ids(PreviewTarget::all())) << "no recording";
    for (const PixelSize size : {PixelSize{1920, 1080}, PixelSize{1000, 1000}}) {
        load({{0, 20}}, SourceSummary{size, 30, true});
        EXPECT_EQ(ids(model().availableTargets()), ids(PreviewTarget::all())) << size.description();
    }
    load({{0, 20}}, SourceSummary{{1080, 1920}, 30, true});
    EXPECT_EQ(ids(model().availableTargets()), portrait);
}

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
        for (const auto& l : c.locales) strings.table[l]["Hello"] = "x";
        peer().setStrings(strings);
        EXPECT_EQ(model().exportLocales(), c.expected);
    }
}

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

    model().setStageLayout(AppModel::StageLayout::social);
    geometry = model().stageGeometry();
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->outputSize, (PixelSize{1080, 1920}));
    EXPECT_EQ(model().stageOptions().layout, OutputLayout::social("Made with Reelsmith"));
    EXPECT_FALSE(model().options().layout.isSocial());
}

TEST_F(DerivedState, CaptionChecksRunInThePreviewLanguageAndPerLocale) {
    load({{0, 20}});
    // Shown 2 s, but this much text needs longer to read; and one caption wholly outside the clip.
    const Caption quick = caption("A caption with far too many words to read in the short time it is shown", 1, 3);
    const Caption hidden = caption("Hidden", 25, 28);
    const Caption plain = caption("Hello", 5, 9, CaptionPosition::bottom);
    model().setOverlays(Overlays{{quick, hidden, plain}, {}, CaptionStyle::light, {}});

    const auto quickIssues = model().issues(quick.id);
    ASSERT_FALSE(quickIssues.empty());
    for (const auto& issue : quickIssues) {
        EXPECT_EQ(issue.status, Status::warn);
        EXPECT_EQ(issue.captionID, quick.id);
    }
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
    QSignalSpy summaries(&model(), &AppModel::localeSummariesChanged);
    model().setPreviewLocale("de");
    ASSERT_EQ(model().localeSummaries().size(), 2u);
    const auto& de = model().localeSummaries()[0];
    const auto& fr = model().localeSummaries()[1];
    EXPECT_EQ(de.locale, "de");
    EXPECT_EQ(de.storeLocale, "de-DE");
    EXPECT_EQ(de.total, 2) << "the hidden caption counts nowhere";
    EXPECT_EQ(de.translated, 1);
    EXPECT_EQ(fr.storeLocale, "fr-CA");
    EXPECT_EQ(fr.translated, 0);
    EXPECT_EQ(fr.total, 2);
    EXPECT_TRUE(std::any_of(fr.issues.begin(), fr.issues.end(), [&](const CaptionIssue& i) {
        return i.captionID == plain.id && i.kind == CaptionIssue::Kind::untranslated;
    }));
    for (const auto& issue : model().captionIssues()) EXPECT_EQ(issue.locale, "de");
    EXPECT_EQ(summaries.count(), 1);

    model().setPreviewLocale("de");  // the same results: no change to tell
    EXPECT_EQ(summaries.count(), 1);

    model().setClips({{0, 10}});  // no plan: no results
    EXPECT_TRUE(model().captionIssues().empty());
    EXPECT_TRUE(model().localeSummaries().empty());
}

TEST_F(DerivedState, ClipsLengthAddsTheClips) {
    model().setClips({{0, 5}, {10, 20.5}});
    EXPECT_DOUBLE_EQ(model().clipsLength(), 15.5);
    model().setClips({});
    EXPECT_EQ(model().clipsLength(), 0);
}

}  // namespace
}  // namespace reelsmith::testing
