// The screens with the values a user meets: reports of real recordings and exports made by the
// library's own check, and the demo translations. Each render is kept under renders/ to be looked
// at; the tests check what must hold at the sizes the window gives these screens.
#include <QTest>

#include "Reelcore/model/Preflight.h"
#include "Reelsmith/editor/BatchResultsList.h"
#include "Reelsmith/editor/CheckList.h"
#include "Reelsmith/editor/CheckView.h"
#include "Reelsmith/editor/FastlaneCommand.h"
#include "Reelsmith/editor/LanguagesPanel.h"
#include "Reelsmith/editor/LocaleRow.h"
#include "Reelsmith/editor/ProblemRow.h"
#include "Reelsmith/theme/FitOrScroll.h"
#include "Reelsmith/theme/PrimaryButton.h"
#include "views/verdicts/VerdictsFixture.h"

namespace reelsmith::testing {
namespace {

using reelcore::AudioInfo;
using reelcore::MediaReport;
using reelcore::PreviewTarget;
using reelcore::VideoInfo;

// The main area of the 1000 × 660 window, and the editor's side panel beside the stage.
constexpr QSizeF kMainArea{1000, 559};
constexpr qreal kSidePanel = 588;

// A take straight from the Simulator: HEVC at a variable 60 fps, the phone's full size, 34 s, silent.
MediaReport simulatorTake() {
    MediaReport m;
    m.url = "/home/me/Movies/App Previews/Recordings/iPhone 17 Pro Max 2026-03-04T09-41-07.mov";
    m.fileExtension = "mov";
    m.fileSize = 48'000'000;
    m.duration = 34.2;
    m.videoTrackCount = 1;
    VideoInfo v;
    v.codec = "hvc1";
    v.codecName = "HEVC";
    v.encodedSize = v.displaySize = {1320, 2868};
    v.nominalFrameRate = 60;
    v.peakFrameRate = 60;
    v.isVariableFrameRate = true;
    v.bitRate = 9'800'000;
    v.duration = 34.2;
    m.video = v;
    return m;
}

// What the export writes: H.264 High 4.0 at 30 fps, 886 × 1920, with FFmpeg's AAC under 256 kbps.
MediaReport export_(const std::filesystem::path& file, double duration = 24) {
    MediaReport m;
    m.url = file;
    m.fileExtension = file.extension().string().substr(1);
    m.fileSize = 31'000'000;
    m.duration = duration;
    m.videoTrackCount = 1;
    VideoInfo v;
    v.codec = "avc1";
    v.codecName = "H.264";
    v.encodedSize = v.displaySize = {886, 1920};
    v.nominalFrameRate = 30;
    v.peakFrameRate = 30;
    v.frameCount = int64_t(duration * 30);
    v.bitRate = 10'400'000;
    v.h264 = reelcore::H264ProfileLevel{100, 40};
    v.duration = duration;
    m.video = v;
    m.audio.push_back(AudioInfo{"aac ", "AAC", 2, 44100, 212'000});
    return m;
}

using Screens = VerdictsTest;

TEST_F(Screens, CheckOfARawSimulatorTake) {
    const auto checked = reelcore::Preflight::run(simulatorTake());
    ASSERT_FALSE(checked.passed());
    showCheck(checked);
    CheckView view(model());
    test::renderWidget(view, kMainArea);
    EXPECT_EQ(view.titleText(), CheckView::title(checked));
    EXPECT_TRUE(view.fixButton()->isVisible());
    // Fails first; the header stays in place above a list that fits or scrolls.
    const auto& rows = view.list()->problemRows();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.first()->result().status, Status::fail);
    EXPECT_LE(view.list()->geometry().bottom(), int(kMainArea.height()) - 24);
    // Every problem row is tall enough for its wrapped advice.
    for (const ProblemRow* row : rows) EXPECT_EQ(row->height(), row->heightForWidth(row->width()));
}

TEST_F(Screens, CheckOfAnExport) {
    const auto checked = reelcore::Preflight::run(export_("/home/me/Movies/App Previews/Recipes preview.mp4"));
    showCheck(checked);
    CheckView view(model());
    test::renderWidget(view, kMainArea);
    EXPECT_EQ(view.titleText(), QStringLiteral("Ready to upload"));
    EXPECT_FALSE(view.fixButton()->isVisible());
    EXPECT_FALSE(view.list()->scrollView()->scrolls());
    EXPECT_FALSE(view.list()->passedCells().isEmpty());
}

// The demo translations: a German caption far too long for its card, Japanese without its last.
struct Demo {
    std::vector<reelcore::Caption> captions;
    reelcore::CaptionStrings strings;
};

Demo demo() {
    Demo d;
    d.captions = {caption("Find any recipe in seconds", std::string("caption.search"), 1.5, 6),
                  caption("Plan the whole week with one tap", std::string("caption.plan"), 7.5, 11),
                  caption("Share the list with everyone", std::string("caption.share"), 13, 17)};
    d.captions[1].position = reelcore::CaptionPosition::bottom;
    d.strings.sourceLanguage = "en";
    d.strings.url = "/Demo/Previews.xcstrings";
    d.strings.table["de"] = {{"caption.search", "Finde jedes Rezept in Sekunden"},
                             {"caption.plan", "Plane die ganze Woche mit einem Fingertipp und behalte deine "
                                              "Einkaufsliste automatisch synchronisiert auf allen Geräten"},
                             {"caption.share", "Teile die Liste mit allen"}};
    d.strings.table["ja"] = {{"caption.search", "どんなレシピも数秒で見つかる"},
                             {"caption.plan", "ワンタップで一週間の献立を"}};
    d.strings.table["tr"] = {{"caption.search", "Her tarifi saniyeler içinde bul"},
                             {"caption.plan", "Tüm haftayı tek dokunuşla planla"},
                             {"caption.share", "Listeyi herkesle paylaş"}};
    return d;
}

TEST_F(Screens, TheDemoTranslations) {
    const Demo d = demo();
    load({{0, 20}});
    model().setOverlays(reelcore::Overlays{d.captions, {}, reelcore::CaptionStyle::light, {}});
    model().setStrings(d.strings);
    model().setPreviewLocale("de");
    ASSERT_TRUE(captionChecksDone());
    LanguagesPanel panel(model());
    test::renderWidget(panel, {kSidePanel, 470});
    ASSERT_EQ(panel.rows().size(), 4);
    const LocaleRow* de = panel.rows()[1];
    EXPECT_TRUE(de->isSelected());
    EXPECT_FALSE(de->warningLines().isEmpty()) << "the long German caption";
    EXPECT_EQ(panel.rows()[2]->countText(), QStringLiteral("2 of 3 captions translated"));
    EXPECT_EQ(panel.rows()[3]->name(), QStringLiteral("Turkish"));

    model().setPreviewLocale("ja");
    ASSERT_TRUE(captionChecksDone());
    test::renderWidget(panel, {kSidePanel, 470});
    EXPECT_TRUE(panel.rows()[2]->isSelected());
}

TEST_F(Screens, ABatchExportForFastlane) {
    const std::filesystem::path folder = "/home/me/Movies/App Previews/Recipes";
    std::vector<reelcore::RenderResult> results;
    const auto issue = reelcore::Uuid::random();
    for (const char* locale : {"en-US", "de-DE", "ja", "tr"}) {
        const auto file = folder / locale / (std::string("APP_IPHONE_67-0-preview.mp4"));
        // The German one ran long.
        const double length = std::string(locale) == "de-DE" ? 31.5 : 24;
        std::vector<reelcore::CaptionIssue> issues;
        if (std::string(locale) == "de-DE") issues.push_back(warning(issue, "Doesn't fit its card"));
        results.push_back(rendered(locale, PreviewTarget::iPhone, file, reelcore::Preflight::run(export_(file, length)),
                                   issues));
        results.push_back(rendered(locale, PreviewTarget::social, folder / "social" / locale / "preview.mp4",
                                   std::nullopt, issues));
    }
    model().setFastlane(true);
    showExport(results, folder);
    BatchResultsList list(model());
    test::renderWidget(list, {kSidePanel, 470});
    ASSERT_EQ(list.rows().size(), 8);
    EXPECT_EQ(list.rows()[0]->height(), 42);
    EXPECT_EQ(list.rows()[2]->color(), Theme::fail());
    EXPECT_TRUE(list.rows()[2]->detail().startsWith(QStringLiteral("Duration: ")));
    ASSERT_TRUE(list.commandBox()->isVisible());
    EXPECT_FALSE(list.scrollView()->scrolls());
    test::renderWidget(list, {kSidePanel, 300});
    EXPECT_TRUE(list.scrollView()->scrolls()) << "in a shorter window";
}

}  // namespace
}  // namespace reelsmith::testing
