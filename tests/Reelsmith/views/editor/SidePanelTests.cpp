// The side panel, its hero and the plan list: the texts of each state, the pages the panel shows,
// what is disabled while exporting, and the rows of the plan.
#include <gtest/gtest.h>

#include <QHelpEvent>

#include "Reelsmith/editor/ClipSection.h"
#include "Reelsmith/editor/Hero.h"
#include "Reelsmith/editor/PlanList.h"
#include "Reelsmith/editor/PreviewStage.h"
#include "Reelsmith/editor/SidePanel.h"
#include "Reelsmith/theme/Backdrop.h"
#include "Reelsmith/theme/TextLabel.h"
#include "Reelsmith/theme/Panel.h"
#include "Reelsmith/theme/PillSwitch.h"
#include "Reelsmith/theme/PlanRow.h"
#include "Reelsmith/theme/QuietButton.h"
#include "Reelsmith/theme/SegmentedTabs.h"
#include "Reelsmith/theme/Theme.h"
#include "Reelsmith/theme/ToolTip.h"
#include "support/CaptionTables.h"
#include "support/RenderWidget.h"
#include "views/editor/EditorFixture.h"

namespace reelsmith::testing {
namespace {

using reelcore::CheckResult;
using reelcore::ExportPlan;
using reelcore::PreflightReport;
using reelcore::RenderJob;
using reelcore::RenderResult;
using Page = SidePanel::Page;
using SidePanelTab = AppModel::Panel;
using Phase = AppModel::Phase;

// Gives `failures` failing results followed by one that passes. So reportFailing(0) is still a
// report, one that found nothing wrong, which differs from having no report at all.
PreflightReport reportFailing(int failures) {
    PreflightReport r;
    for (int i = 0; i < failures; ++i) r.results.push_back(CheckResult{.id = "rule", .status = CheckResult::Status::fail});
    r.results.push_back(CheckResult{.id = "size", .status = CheckResult::Status::pass});
    return r;
}

// Passing nullopt makes a rendered file that has no report, as the table below uses it for a
// social file; an empty job and plan are enough for the hero.
RenderResult result(std::optional<PreflightReport> checked) {
    return RenderResult{RenderJob{}, ExportPlan{}, std::move(checked), {}};
}

class HeroTest : public EditorTest {
protected:
    // Sets the phase, the results and the report on every call. A nullopt `single` therefore
    // replaces the report of the case before, so the cases can run one after another on the same
    // model.
    void exported(std::vector<RenderResult> results, std::optional<PreflightReport> single = std::nullopt) {
        peer().setPhase(Phase::exported);
        peer().setExportResults("/work/App Previews", std::move(results));
        peer().setOutputReport(std::move(single));
    }
};

TEST_F(HeroTest, TellsWhereTheWorkStands) {
    load({{0, 29.97}});
    // The length is rounded to one decimal: 29.97 reads 30.0.
    EXPECT_EQ(Hero::title(model()), "30.0 s preview");
    EXPECT_EQ(Hero::subtitle(model()), "ScreenRecording.mov");
    EXPECT_EQ(Hero::color(model()), Theme::idle());

    peer().setPhase(Phase::exporting(0.999));
    // Percentages are cut, not rounded: 99.9 % would round to 100%, which would read as finished
    // while the export still runs.
    EXPECT_EQ(Hero::title(model()), "99%");
    EXPECT_EQ(Hero::color(model()), Theme::note());

    // `results` holds the files with their own reports and `single` the one report of a lone
    // export; the cases with several files leave `single` empty.
    struct Case {
        const char* name;
        std::vector<RenderResult> results;
        std::optional<PreflightReport> single;
        QString title;
        QColor color;
    };
    // For a single file the title counts failing checks, so three failures read "3 problems". For
    // several files it counts files: in the case of five, one file fails two checks and the title
    // still says "1 file rejected". A file without a report counts as ready, not as rejected.
    const Case cases[] = {
        {"single export without a report", {result(std::nullopt)}, std::nullopt, "Exported", Theme::pass()},
        {"single export that passed", {result(reportFailing(0))}, reportFailing(0), "Ready to upload", Theme::pass()},
        {"single export with one failure", {result(reportFailing(1))}, reportFailing(1), "1 problem", Theme::fail()},
        {"single export with three failures", {result(reportFailing(3))}, reportFailing(3), "3 problems", Theme::fail()},
        {"a social and a passed file", {result(std::nullopt), result(reportFailing(0))}, std::nullopt, "2 files ready",
         Theme::pass()},
        {"one failure in five",
         {result(reportFailing(0)), result(reportFailing(0)), result(reportFailing(2)), result(std::nullopt), result(reportFailing(0))},
         std::nullopt, "1 file rejected", Theme::fail()},
        {"two rejected", {result(reportFailing(1)), result(reportFailing(1))}, std::nullopt, "2 files rejected", Theme::fail()},
    };
    for (const Case& c : cases) {
        exported(c.results, c.single);
        EXPECT_EQ(Hero::title(model()), c.title) << c.name;
        EXPECT_EQ(Hero::color(model()), c.color) << c.name;
        // Once exported, the stage has to take the same colour as the hero; with a plan error the
        // two differ, as the next test shows.
        EXPECT_EQ(PreviewStage::stateColor(model()), c.color) << c.name;
        // The subtitle is the last part of the output path, /work/App Previews, whatever the
        // outcome.
        EXPECT_EQ(Hero::subtitle(model()), "App Previews");
    }
}

TEST_F(HeroTest, APlanErrorShowsItsMessage) {
    load({{0, 10}});
    // Stops here if ten seconds should plan after all, because the lines below dereference the
    // error.
    ASSERT_TRUE(model().planError());
    EXPECT_EQ(Hero::title(model()), "Can't export");
    EXPECT_EQ(Hero::subtitle(model()), *model().planError());
    EXPECT_EQ(Hero::color(model()), Theme::fail());
    EXPECT_EQ(PreviewStage::stateColor(model()), Theme::idle()) << "the stage's glow stays idle";

    Hero& hero = make<Hero>();
    const QImage image = test::renderWidget(hero, {400, 60});
    EXPECT_EQ(hero.accessibleName(), "Can't export");
    // value(0) returns a default glow when the list is empty, so a missing glow shows up as a
    // wrong colour and not as an index out of range.
    EXPECT_EQ(hero.glowSource()->glows().value(0).color, Theme::fail());
}

TEST_F(HeroTest, ALongSubtitleIsCutByItsKindAndShowsWholeUnderThePointer) {
    // Needed before the first help event is sent, since hoverAt below reads back what ToolTip
    // shows.
    ToolTip::install();
    const reelcore::SourceSummary take{{1180, 2556}, 12, false};
    // A file's name loses its middle and keeps its extension.
    peer().installRecording("/takes/ScreenRecording 2024-01-10 at 10-00-00_1-iphone-landscape-1920x1080.mov", take);
    // The clip runs to 15 s although the take ends at 12 s. With padding on that plans and the
    // subtitle is the file's name; switching padding off further down turns the same clip into the
    // plan error that the second half needs.
    model().setClips({{0, 15}});
    model().setPadShortClips(true);
    ASSERT_FALSE(model().planError());
    Hero& hero = make<Hero>();
    test::renderWidget(hero, {260, 60});
    const QStringList name = hero.subtitleLines();
    ASSERT_EQ(name.size(), 1) << "a name stays on its line";
    EXPECT_TRUE(name[0].startsWith(QStringLiteral("ScreenRec")) && name[0].endsWith(QStringLiteral("1080.mov")) &&
                name[0].contains(u'…'))
        << name[0].toStdString();
    // Where the subtitle starts is the height of the title and the gap together. Both this and the
    // height of one line are measured while the name takes one line, then used to predict the
    // height with two.
    const qreal titleAndGap = hero.subtitleRect().top();
    const qreal line = hero.subtitleRect().height();
    // heightForWidth returns whole pixels, so the sum is rounded up; rounding down could cut the
    // last line.
    EXPECT_EQ(hero.heightForWidth(260), int(std::ceil(titleAndGap + line)));

    // The plan's error says what to change: it wraps at a space onto a second line, and only that
    // line loses its end; under the pointer it shows whole, and only when it is cut.
    model().setPadShortClips(false);
    // Kept as a copy, to compare the drawn lines and the tooltip with the whole message.
    const QString error = *model().planError();
    // Sends the help event that Qt sends when the pointer rests at `at`, and returns the tooltip's
    // lines joined by spaces, so a message the tooltip wraps can be compared with the original.
    // The result is empty when no tooltip shows.
    const auto hoverAt = [&](QPointF at) {
        QHelpEvent help(QEvent::ToolTip, at.toPoint(), hero.mapToGlobal(at.toPoint()));
        QApplication::sendEvent(&hero, &help);
        return ToolTip::shownLines().join(u' ');
    };
    // 160 is too narrow for the error on one line, so the height grows by exactly one line over
    // the one measured above.
    EXPECT_EQ(hero.heightForWidth(160), int(std::ceil(titleAndGap + 2 * line)));
    test::renderWidget(hero, {160, qreal(hero.heightForWidth(160))});
    QStringList lines = hero.subtitleLines();
    ASSERT_EQ(lines.size(), 2);
    // The space after the first line is part of the check: it proves that the break fell between
    // two words and not inside one.
    EXPECT_TRUE(error.startsWith(lines[0] + u' ')) << "whole words: " << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(u'…')) << lines[1].toStdString();
    EXPECT_EQ(hero.subtitleRect().height(), 2 * line);
    EXPECT_EQ(hoverAt(hero.subtitleRect().center()), error);
    // The bottom left corner lies on the rectangle's edge; 4 to the right and 2 up is a point
    // inside the second line.
    EXPECT_EQ(hoverAt(hero.subtitleRect().bottomLeft() + QPointF(4, -2)), error) << "on its second line too";
    EXPECT_EQ(hoverAt({20, 10}), QString()) << "the title is whole";

    // Where two lines hold it, nothing is cut and nothing more shows under the pointer.
    const int twoLines = int(std::ceil(hero.sizeHint().width() * 0.6));
    // At the hint's width the error fits on one line, as checked below. Two lines of 0.6 of that
    // width offer 1.2 times the room, enough to break at a space without a cut.
    test::renderWidget(hero, {qreal(twoLines), qreal(hero.heightForWidth(twoLines))});
    lines = hero.subtitleLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.join(u' '), error);
    EXPECT_EQ(hoverAt(hero.subtitleRect().center()), QString());
    test::renderWidget(hero, {qreal(hero.sizeHint().width()), 60});
    EXPECT_EQ(hero.subtitleLines(), QStringList{error});
    EXPECT_EQ(hoverAt(hero.subtitleRect().center()), QString()) << "nothing more to show";
}

TEST_F(HeroTest, TheFilesNameIsDrawnAsWritten) {
    // The interface face would draw the x of a size as ×: the two names would then look alike.
    const reelcore::SourceSummary take{{1920, 1080}, 30, false};
    Hero& hero = make<Hero>();
    auto subtitleOf = [&](const char* file) {
        // The same hero is used for both files, so the two pictures differ through the name alone.
        peer().installRecording(file, take);
        const QImage image = test::renderWidget(hero, {400, 60});
        const QRectF line = hero.subtitleRect();
        // The rendered image has two pixels for each unit of the widget's coordinates, so the
        // subtitle's rectangle is doubled before it is cut out.
        return image.copy(QRectF(line.topLeft() * 2, line.size() * 2).toRect());
    };
    EXPECT_NE(subtitleOf("/takes/landscape-1920x1080.mov"), subtitleOf("/takes/landscape-1920×1080.mov"));
}

TEST_F(HeroTest, ExportingSaysWhat) {
    load();
    model().setTarget(reelcore::PreviewTarget::mac);
    peer().setPhase(Phase::exporting(0.2));
    EXPECT_EQ(Hero::subtitle(model()), "Exporting Mac at 30 fps…");
    model().setSocial(true);
    EXPECT_EQ(Hero::subtitle(model()), "Exporting " + model().exportingLabel() + "…") << "two files: the job's label";
    // Back to one file, so that the languages alone make the next export a batch.
    model().setSocial(false);
    model().setStrings(strings({"de", "fr"}));
    EXPECT_EQ(Hero::subtitle(model()), "Exporting " + model().exportingLabel() + "…") << "two languages";
}

TEST_F(HeroTest, CountsOnlyAfterTheUsersAction) {
    load({{0, 20}});
    Hero& hero = make<Hero>();
    QTest::qWait(300);  // no input from an earlier test counts
    // No input came before this change, so the title has to jump straight to the new length.
    model().setClips({{0, 22}});
    EXPECT_FALSE(hero.isCounting()) << "a change from outside shows at once";
    EXPECT_EQ(hero.shownTitle(), "22.0 s preview");

    // A key press anywhere, and the length it changes counts up.
    QWidget target;
    // The key goes to a widget that has nothing to do with the hero: input anywhere in the
    // application lets the next change count.
    QTest::keyClick(&target, Qt::Key_X);
    model().setClips({{0, 25}});
    EXPECT_TRUE(hero.isCounting());
    // Waits with the event loop running, which the count needs to advance, and gives up after
    // three seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !hero.isCounting(); }, 3000));
    EXPECT_EQ(hero.shownTitle(), "25.0 s preview");

    // Pressed again so that counting would be allowed. That the percentage still shows at once is
    // then due to the export and not to a lack of input.
    QTest::keyClick(&target, Qt::Key_X);
    peer().setPhase(Phase::exporting(0.3));
    EXPECT_FALSE(hero.isCounting()) << "percentages show at once";
    EXPECT_EQ(hero.shownTitle(), "30%");
}

class SidePanelTest : public EditorTest {};

TEST_F(SidePanelTest, ShowsThePageOfTheTabOrTheResults) {
    load();
    // Just the captions page gets a maker; the music page is left without one to show the
    // placeholder.
    SidePanel::Pages pages;
    pages.captions = [](AppModel&, QWidget* parent) {
        auto* page = new QWidget(parent);
        page->setAccessibleName("captions page");
        return page;
    };
    SidePanel& panel = make<SidePanel>(pages);
    test::renderWidget(panel, {644, 559});
    EXPECT_EQ(panel.page(), Page::clip);
    model().setPanel(SidePanelTab::captions);
    EXPECT_EQ(panel.page(), Page::captions);
    // The page that was made lies inside the panel's current page, so it is looked for among the
    // children and recognised by its accessible name.
    const auto shown = panel.currentPage()->findChildren<QWidget*>();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](QWidget* w) { return w->accessibleName() == "captions page"; }));
    EXPECT_EQ(panel.tabs()->selection().toInt(), int(SidePanelTab::captions));
    model().setPanel(SidePanelTab::music);
    EXPECT_EQ(panel.currentPage()->accessibleName(), "Music") << "a placeholder until the page is built";

    peer().setPhase(Phase::exported);
    peer().setExportResults("/work/out.mp4", {result(reportFailing(0))});
    // A lone result has no page of its own: the check list needs the output report, which is set
    // next.
    EXPECT_EQ(panel.page(), Page::none) << "one file, no report";
    peer().setOutputReport(reportFailing(0));
    EXPECT_EQ(panel.page(), Page::checkList);
    // Two files bring up the list of results instead of the check list, even when one of them has
    // no report.
    peer().setExportResults("/work/App Previews", {result(reportFailing(0)), result(std::nullopt)});
    EXPECT_EQ(panel.page(), Page::batchResults);

    // Choosing a tab goes back to editing, also the tab already chosen.
    QTest::mouseClick(panel.tabs(), Qt::LeftButton, {}, panel.tabs()->itemRect(3).center().toPoint());
    // Item 3 is the music tab, chosen before the export. The selection does not change, so the
    // click itself has to lead back to editing.
    EXPECT_EQ(model().phase(), Phase::editing);
    EXPECT_EQ(panel.page(), Page::music);
}

TEST_F(SidePanelTest, ExportingDisablesTheTabsAndTheClipSection) {
    load();
    SidePanel& panel = make<SidePanel>();
    test::renderWidget(panel, {644, 559});
    peer().setPhase(Phase::exporting(0.1));
    EXPECT_FALSE(panel.tabs()->isEnabled());
    EXPECT_FALSE(panel.targetTabs()->isEnabled());
    EXPECT_FALSE(panel.clipSection()->isEnabled());
    EXPECT_TRUE(panel.planList()->isEnabled()) << "the plan list keeps its own rules";
    // Leaving the export enables the same controls again, without the panel being rebuilt.
    peer().setPhase(Phase::editing);
    EXPECT_TRUE(panel.tabs()->isEnabled());
    EXPECT_TRUE(panel.clipSection()->isEnabled());
}

TEST_F(SidePanelTest, OffersTheTargetsTheRecordingFits) {
    load();
    SidePanel& panel = make<SidePanel>();
    QStringList ids;
    for (const auto& item : panel.targetTabs()->items()) ids << item.value.toString();
    EXPECT_FALSE(ids.contains("mac")) << "a portrait recording: no landscape-only target";
    EXPECT_EQ(panel.targetTabs()->selection().toString(), "iphone");
    EXPECT_EQ(panel.accepted()->text(), SidePanel::acceptedText(model()));

    // Loaded while the panel exists, so its tabs have to be refilled for the landscape recording;
    // the ids are read anew for that reason.
    load({{0, 30}}, reelcore::SourceSummary{{1920, 1080}, 30, true});
    ids.clear();
    for (const auto& item : panel.targetTabs()->items()) ids << item.value.toString();
    EXPECT_TRUE(ids.contains("mac"));
    // The tab's position depends on which targets are offered, so it is looked up by id.
    QTest::mouseClick(panel.targetTabs(), Qt::LeftButton, {},
                      panel.targetTabs()->itemRect(ids.indexOf("mac")).center().toPoint());
    EXPECT_EQ(model().target(), reelcore::PreviewTarget::mac);
    EXPECT_EQ(panel.accepted()->text(), "Accepted for Mac displays");
}

class PlanListTest : public EditorTest {
protected:
    // The titles in the order shown, so a comparison checks which rows there are and their order.
    static QStringList titles(const PlanList& list) {
        QStringList shown;
        for (const PlanRow* row : list.shownRows()) shown << row->title();
        return shown;
    }
};

TEST_F(PlanListTest, CropTexts) {
    struct Case {
        double crop;
        reelcore::FitMode fit;
        QString shortText;
        QString longText;
    };
    // The limit is 0.001: 0.0009 counts as an exact fit, though 0.09 % would round to 0.1 %. From
    // the limit on, fill speaks of trimmed edges and fit of black ones, with one decimal: 0.125
    // gives 12.5%.
    const Case cases[] = {
        {0.0009, reelcore::FitMode::fill, "Exact fit", "Exact fit"},
        {0.001, reelcore::FitMode::fill, "0.1% trimmed", "0.1% trimmed from the edges"},
        {0.001, reelcore::FitMode::fit, "0.1% black", "0.1% of the frame left black"},
        {0.125, reelcore::FitMode::fit, "12.5% black", "12.5% of the frame left black"},
    };
    for (const Case& c : cases) {
        // cropText reads just the plan it is given, so no recording is loaded here.
        ExportPlan plan;
        plan.cropFraction = c.crop;
        plan.fit = c.fit;
        EXPECT_EQ(PlanList::cropText(plan, true), c.shortText);
        EXPECT_EQ(PlanList::cropText(plan, false), c.longText);
    }
}

TEST_F(PlanListTest, RowsFollowTheRecording) {
    PlanList& list = make<PlanList>();
    test::renderWidget(list, {420, 300});
    EXPECT_TRUE(list.planCard()->isHidden());
    EXPECT_TRUE(list.errorCard()->isHidden()) << "nothing loaded: nothing";

    // Set before loading, so the padding is already on when the rows are first built.
    model().setPadShortClips(true);
    load({{0, 15}}, reelcore::SourceSummary{{1179, 2556}, 15.0, true});
    EXPECT_EQ(titles(list), QStringList({"Size", "Length", "Pad short recording", "Status bar", "Audio"}))
        << "15.0 s is still offered padding; a phone's screen has its status bar";
    EXPECT_TRUE(list.shownRows()[0]->detail().endsWith(" · 30 fps"));

    load({{0, 20}}, reelcore::SourceSummary{{1920, 1080}, 20, true});
    // Against the portrait take, the padding and status bar rows go and a frame rate row comes.
    // The indices used below follow this order: 0 is the size, 1 the length and 3 the audio.
    EXPECT_EQ(titles(list), QStringList({"Size", "Length", "Frame rate", "Audio"}));
    EXPECT_EQ(list.shownRows()[0]->value(), "1920×1080 → 1920×886");
    EXPECT_EQ(list.shownRows()[1]->value(), "20.00 s");
    EXPECT_EQ(list.shownRows()[1]->detail(), "Within 15–30 s");
    EXPECT_EQ(list.shownRows()[3]->value(), "Stereo AAC");

    model().setMuteRecording(true);
    // Muting changes the row's texts but leaves it in fourth place, since the file still carries
    // an audio track.
    EXPECT_EQ(list.shownRows()[3]->value(), "Silent stereo AAC");
    EXPECT_EQ(list.shownRows()[3]->detail(), "Recording's sound left out; a silent track is added");
    QTest::mouseClick(list.musicButton(), Qt::LeftButton);
    EXPECT_EQ(model().panel(), SidePanelTab::music) << "Add music opens the music tab";
}

TEST_F(PlanListTest, ErrorRowOffersPaddingBelowFifteenSeconds) {
    PlanList& list = make<PlanList>();
    test::renderWidget(list, {420, 300});
    model().setPadShortClips(false);
    // A short take's one clip runs to 15 s, past its end, as loading makes it.
    load({{0, 15}}, reelcore::SourceSummary{{1179, 2556}, 14.9, true});
    // The 14.9 s take is too short without padding, so the error card replaces the plan card and
    // carries the switch that puts it right.
    ASSERT_FALSE(list.errorCard()->isHidden());
    EXPECT_TRUE(list.planCard()->isHidden());
    EXPECT_FALSE(list.errorPadSwitch()->isHidden());
    QTest::mouseClick(list.errorPadSwitch(), Qt::LeftButton);
    EXPECT_TRUE(model().padShortClips());
    ASSERT_TRUE(model().plan()) << model().planError().value_or("").toStdString();
    EXPECT_TRUE(list.errorCard()->isHidden()) << "padded, it plans";
    // The five rows of a padded portrait take. The count is asserted first because the next line
    // reads the second row.
    ASSERT_EQ(list.shownRows().size(), 5);
    // 15 s less the 14.9 s recorded leaves 0.1 s to fill with the last frame.
    EXPECT_EQ(list.shownRows()[1]->detail(), "Last frame held 0.1 s to reach 15 s");

    model().setPadShortClips(false);
    // Here the clip is too short, not the recording: 14 s are chosen out of 15.0 s. The error
    // stays, but a longer clip cures it, so the switch is not offered.
    load({{0, 14}}, reelcore::SourceSummary{{1179, 2556}, 15.0, true});
    ASSERT_FALSE(list.errorCard()->isHidden());
    EXPECT_TRUE(list.errorPadSwitch()->isHidden()) << "a 15.0 s recording needs no padding";
}

TEST_F(PlanListTest, SongNames) {
    // Names of up to 22 characters stay whole. A longer one keeps 21 and gets an ellipsis, which
    // makes 22 again; the space after "letters" is the 21st.
    EXPECT_EQ(PlanList::songName("/music/Twenty-two letters ok.mp3"), "Twenty-two letters ok") << "21";
    EXPECT_EQ(PlanList::songName("/music/Twenty-two letters ok!.m4a"), "Twenty-two letters ok!") << "22";
    EXPECT_EQ(PlanList::songName("/music/Twenty-three letters ok.wav"), "Twenty-three letters …") << "23: 21 characters kept";
    EXPECT_EQ(PlanList::songName("/music/Mix.final.mp3"), "Mix.final") << "only the last extension goes";
    // Accented letters written as a letter and a combining mark count once.
    const QString accented = QString("e\u0301").repeated(22);
    // The 22 letters take 44 UTF-16 units. A limit counted in units would cut this name, one
    // counted in visible characters leaves it whole.
    EXPECT_EQ(PlanList::songName((accented + ".mp3").toStdString()), accented);
}

}  // namespace
}  // namespace reelsmith::testing
