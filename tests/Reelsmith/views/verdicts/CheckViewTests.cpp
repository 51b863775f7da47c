/*
 * Checks the screen that tells whether a video can be uploaded, from the whole CheckView down to
 * its CheckList, ProblemRow, CompactRow and BasisBadge parts. The TEST_F cases put a report into
 * the fixture's model with showCheck() and read what the view makes of it, while the plain TEST
 * cases build one widget, or call a static text function, straight from CheckResult values.
 * Rendering comes before checks of geometry and pixels, as it gives the widget its size and the
 * picture that colours are read from. A report's results take two ways through the list: failures
 * and warnings become problem rows, notes and passes become cells of the grid below.
 */
#include <memory>

#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>

#include "Reelsmith/editor/BasisBadge.h"
#include "Reelsmith/editor/CheckList.h"
#include "Reelsmith/editor/CheckView.h"
#include "Reelsmith/editor/CompactRow.h"
#include "Reelsmith/editor/ProblemRow.h"
#include "Reelsmith/theme/DropPrompt.h"
#include "Reelsmith/shell/RootView.h"
#include "Reelsmith/theme/IconTile.h"
#include "Reelsmith/theme/TextLabel.h"
#include "Reelsmith/theme/FitOrScroll.h"
#include "Reelsmith/theme/Keycap.h"
#include "Reelsmith/theme/PrimaryButton.h"
#include "Reelsmith/theme/RowDivider.h"
#include "Reelsmith/theme/ToolTip.h"
#include "views/verdicts/VerdictsFixture.h"

namespace reelsmith::testing {
namespace {

using test::colorNear;
using test::pixelAt;

using CheckScreen = VerdictsTest;

// Subtitles show only the last part of this path, while the call log of the fake services holds it
// whole.
const std::filesystem::path kFile = "/previews/Recipes preview.mp4";

// Reduces results to their ids, in the same order and with duplicates kept, so that one comparison
// checks both the choice and the order.
std::vector<std::string> ids(const std::vector<CheckResult>& results) {
    std::vector<std::string> list;
    for (const auto& r : results) list.push_back(r.id);
    return list;
}

// The glow's colour left of the title, where no text lies over it.
QColor glowAt(const QImage& image, const CheckView& view) {
    // The header must have been laid out, so render the view first. In a 1000 point window the
    // header starts at 160 and the colour is read at x = 144, halfway down the header.
    const QRect header = view.header()->geometry();
    return pixelAt(image, QPointF(header.left() - 16, header.center().y()));
}

// Makes `view` the active window, so that its shortcuts can fire.
void activate(QWidget& view) {
    // ASSERT_TRUE needs a function that returns void, and when it fails it leaves only this
    // helper: the calling test goes on.
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &view; }, 1000));
}

TEST_F(CheckScreen, WarningsAloneAreReadyToUpload) {
    // One result of each harmless status: only the warning may become a problem row, and it must
    // not turn the title into a count of problems.
    showCheck(report(kFile, {rule("size", Status::pass), rule("bitrate", Status::warn, "24 Mbps"),
                             rule("audio", Status::note, "230 kbps")}));
    // The report is already in the model here, so the view has to read it while it is being built.
    // ANewReportReplacesTheOldOne covers a report that comes later.
    CheckView view(model());
    const QImage image = test::renderWidget(view, {1000, 560});
    EXPECT_FALSE(view.prompt()->isVisible());
    EXPECT_EQ(view.titleText(), QStringLiteral("Ready to upload"));
    EXPECT_EQ(view.subtitleText(), QStringLiteral("Recipes preview.mp4 · iPhone"));
    EXPECT_EQ(view.header()->accessibleName(), QStringLiteral("Ready to upload"));
    EXPECT_FALSE(view.fixButton()->isVisible());
    const QColor glow = glowAt(image, view);
    // A grey has equal channels, so a lead of 20 proves a green tint without fixing the exact
    // strength of the glow.
    EXPECT_GT(glow.green(), glow.red() + 20) << "a green glow";
    ASSERT_EQ(view.list()->problemRows().size(), 1);
    EXPECT_EQ(view.list()->problemRows()[0]->result().id, "bitrate");

    // The column: 680 wide at the top centre, the list 18 points under the header.
    EXPECT_EQ(view.header()->geometry(), QRect((1000 - 680) / 2, 24, 680, view.header()->height()));
    // QRect::bottom() is the last row inside the rectangle, top + height - 1. The added 1 gives
    // the first row below the header, from which the 18 points are counted.
    EXPECT_EQ(view.list()->geometry().top(), view.header()->geometry().bottom() + 1 + 18);
    EXPECT_EQ(view.list()->width(), 680);
    // In a narrow window the column keeps 32 points either side.
    const QImage narrow = test::renderWidget(view, {600, 560});
    // 680 points and two margins of 32 need 744, more than the 600 there are, so the column gives
    // up width and keeps its margins: 600 - 64 = 536.
    EXPECT_EQ(view.header()->geometry().left(), 32);
    EXPECT_EQ(view.header()->width(), 600 - 64);
}

TEST_F(CheckScreen, FailuresComeFirstInReportOrderAndCanBeFixed) {
    // Failures and warnings alternate, so plain report order would give w1, f1, w2, f2, w3. The
    // order expected below comes out only if failures are moved to the front and each group keeps
    // its own order. The pass p1 gets no problem row.
    showCheck(report(kFile, {rule("w1", Status::warn), rule("f1", Status::fail), rule("p1", Status::pass),
                             rule("w2", Status::warn), rule("f2", Status::fail), rule("w3", Status::warn)}));
    CheckView view(model());
    const QImage image = test::renderWidget(view, {1000, 560});
    activate(view);
    EXPECT_EQ(view.titleText(), QStringLiteral("2 problems"));
    std::vector<std::string> shown;
    for (const ProblemRow* row : view.list()->problemRows()) shown.push_back(row->result().id);
    EXPECT_EQ(shown, (std::vector<std::string>{"f1", "f2", "w1", "w2", "w3"}));
    // Dividers stand only between rows, so five rows have four.
    EXPECT_EQ(view.list()->findChildren<RowDivider*>().size(), 4);
    const QColor glow = glowAt(image, view);
    EXPECT_GT(glow.red(), glow.green() + 20) << "a red glow";

    // "Fix in editor" with dark caps, at the right end, resting on the header's bottom.
    PrimaryButton* fix = view.fixButton();
    ASSERT_TRUE(fix->isVisible());
    EXPECT_EQ(fix->title(), QStringLiteral("Fix in editor"));
    EXPECT_EQ(Keycap::spoken(fix->keys()), QStringLiteral("Ctrl F"));
    // The button's geometry is in the header's coordinates, and right() is the last column inside:
    // in a header 680 wide that is 679.
    EXPECT_EQ(fix->geometry().right(), view.header()->width() - 1);
    EXPECT_EQ(fix->geometry().bottom(), view.header()->height() - 1);
    EXPECT_EQ(fix->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    // The key goes to the view and not to the button, so it works only through the button's
    // shortcut. That is why the view was made the active window before.
    QTest::keyClick(&view, Qt::Key_F, Qt::ControlModifier);
    // Loading does not finish within the key press, so the log is polled for up to two seconds.
    // The path in the entry proves that it is the checked file that gets loaded.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return fakes.log->calls().contains("media.summary " + QString::fromStdString(kFile.string())); }, 2000))
        << "the checked file loads into the editor";
    EXPECT_EQ(model().mode(), AppModel::Mode::make);
}

TEST_F(CheckScreen, AFileWithoutAPictureCannotBeFixed) {
    // There is a failure, yet no fix is offered: a failed rule alone is not enough to show the
    // button. The empty list of accepted sizes gives the "no accepted size" in the subtitle.
    showCheck(report("/previews/voice.m4a", {rule("video", Status::fail, "none")}, {}, false));
    CheckView view(model());
    test::renderWidget(view, {1000, 560});
    activate(view);
    EXPECT_EQ(view.titleText(), QStringLiteral("1 problem"));
    EXPECT_EQ(view.subtitleText(), QStringLiteral("voice.m4a · no accepted size"));
    EXPECT_FALSE(view.fixButton()->isVisible());
    // The whole log is compared, so a call of any kind made by the shortcut would be noticed.
    // settle() has to come between the key and the comparison, because a load that started late
    // would otherwise slip past the test.
    const QStringList before = fakes.log->calls();
    QTest::keyClick(&view, Qt::Key_F, Qt::ControlModifier);
    settle();
    EXPECT_EQ(fakes.log->calls(), before);
    EXPECT_EQ(model().mode(), AppModel::Mode::check);
}

TEST_F(CheckScreen, ALongFileNameLosesItsMiddleAndShowsWholeUnderThePointer) {
    ToolTip::install();
    const std::filesystem::path file = "/previews/ScreenRecording 2024-01-10 at 10-00-00_1-iPhone 16 Pro Max-portrait.mp4";
    showCheck(report(file, {rule("size", Status::pass)}, {"iphone", "ipad-13"}));
    CheckView view(model());
    test::renderWidget(view, {600, 400});
    const QString whole = view.subtitleText();
    const QString line = view.subtitleLine();
    // If the name fitted, the line would equal the whole text and the checks of the cut below
    // would say nothing, so the test stops here.
    ASSERT_NE(line, whole) << "the test needs a name too long for the column";
    EXPECT_TRUE(line.startsWith(QStringLiteral("ScreenRec"))) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral("portrait.mp4 · iPhone, iPad 13\""))) << "its extension and the sizes whole: "
                                                                                    << line.toStdString();
    // One ellipsis means one cut. With the start and the end checked above, the missing part can
    // only lie in the middle.
    EXPECT_EQ(line.count(u'…'), 1);
    // Measures the shortened line itself: a line with an ellipsis could still be too wide for its
    // place.
    EXPECT_LE(Theme::label().asWritten().advance(line), view.subtitleRect().width());

    QWidget* header = view.header();
    // Sends the tool tip event straight to the header, without waiting for a resting pointer. The
    // event wants the position twice, in the header's coordinates and on the screen. The lines are
    // joined by spaces so that a tip broken over several lines can be compared with a single
    // string.
    const auto hoverAt = [&](QPointF at) {
        QHelpEvent help(QEvent::ToolTip, at.toPoint(), header->mapToGlobal(at.toPoint()));
        QApplication::sendEvent(header, &help);
        return ToolTip::shownLines().join(u' ');
    };
    EXPECT_EQ(hoverAt(view.subtitleRect().center()), whole);
    // The first tip has to go before the second hover. Otherwise its text could still be showing
    // when the test expects none.
    ToolTip::hideText();
    test::renderWidget(view, {1000, 400});
    EXPECT_EQ(view.subtitleLine(), whole);
    EXPECT_EQ(hoverAt(view.subtitleRect().center()), QString()) << "nothing more to show";
}

TEST(CheckTexts, TitlesAndSubtitles) {
    // No results at all count as ready, since the title depends on failures only. Below, a failure
    // with a warning still makes "1 problem", and three failures make the plural.
    EXPECT_EQ(CheckView::title(report(kFile, {})), QStringLiteral("Ready to upload"));
    EXPECT_EQ(CheckView::title(report(kFile, {rule("a", Status::fail), rule("b", Status::warn)})),
              QStringLiteral("1 problem"));
    EXPECT_EQ(CheckView::title(report(kFile, {rule("a", Status::fail), rule("b", Status::fail), rule("c", Status::fail)})),
              QStringLiteral("3 problems"));
    // A size id that is not known is left out and the others keep their order. If none remains,
    // the subtitle reads as if the list had been empty.
    EXPECT_EQ(CheckView::subtitle(report(kFile, {}, {"iphone", "nonsense", "ipad-13"})),
              QStringLiteral("Recipes preview.mp4 · iPhone, iPad 13\""));
    EXPECT_EQ(CheckView::subtitle(report(kFile, {}, {"nonsense"})),
              QStringLiteral("Recipes preview.mp4 · no accepted size"));
}

TEST(CheckListOrder, ProblemsSortByStatusAndKeepReportOrder) {
    // Each status appears out of its sorted place, so neither function can pass by handing the
    // list back as it came.
    const std::vector<CheckResult> results = {rule("n", Status::note), rule("w1", Status::warn),
                                              rule("f1", Status::fail), rule("p", Status::pass),
                                              rule("w2", Status::warn), rule("f2", Status::fail)};
    EXPECT_EQ(ids(CheckList::problems(results)), (std::vector<std::string>{"f1", "f2", "w1", "w2"}));
    // Takes what problems() leaves, so that together the two lists hold each of the six results
    // once. A note counts as fine, though it is not a pass.
    EXPECT_EQ(ids(CheckList::fine(results)), (std::vector<std::string>{"n", "p"}));
}

TEST(CheckListGrid, PassedRulesTwoToARow) {
    // An odd and an even count that both need two rows: with 3 the last row has only its left
    // cell, with 4 it is full.
    for (int count : {3, 4}) {
        SCOPED_TRACE(count);
        std::vector<CheckResult> results;
        for (int i = 0; i < count; ++i) results.push_back(rule("rule " + std::to_string(i), Status::pass));
        CheckList list(results);
        const QImage image = test::renderWidget(list, {600, 200});
        EXPECT_FALSE(list.problemsPanel()->isVisible());
        ASSERT_TRUE(list.passedPanel()->isVisible());
        const QList<CompactRow*> cells = list.passedCells();
        ASSERT_EQ(cells.size(), count);
        // Two rows of 36 points and the one-point rule between them make 73, for three cells as
        // well as for four.
        EXPECT_EQ(list.passedPanel()->height(), 2 * 36 + 1);
        // Left cells start at 0, right ones at half the width with the rule between the columns.
        EXPECT_EQ(cells[0]->geometry(), QRect(0, 0, 300, 36));
        EXPECT_EQ(cells[1]->geometry(), QRect(300, 0, 300, 36));
        // The second row starts at 37: the 36 points of the first row and 1 for the rule.
        EXPECT_EQ(cells[2]->geometry(), QRect(0, 37, 300, 36));
        // The rule between the columns belongs to the right cell. A row without a right cell
        // therefore has no rule either, which the last row with a count of 3 shows.
        EXPECT_FALSE(cells[0]->hasLeadingRule());
        EXPECT_TRUE(cells[1]->hasLeadingRule());
        // The cells' positions count from their grid, but the picture is of the whole list, so
        // each point read from it is moved by the first cell's place in the list.
        const QPoint grid = cells[0]->mapTo(&list, QPoint(0, 0));
        const QColor card = Theme::fill();
        // The rule covers x from 300 to 301, and 300.5 is its middle. The hairline colour lets the
        // card through, so the expected colour is the one laid over the other.
        EXPECT_TRUE(colorNear(pixelAt(image, QPointF(grid) + QPointF(300.5, 18)), test::over(Theme::hairline(), card), 3))
            << "the rule between the columns";
        EXPECT_TRUE(colorNear(pixelAt(image, QPointF(grid) + QPointF(150, 36.5)), test::over(Theme::hairline(), card), 3))
            << "the rule between the rows";
        // The last row: a right cell and its rule only when there is a result for it.
        EXPECT_TRUE(colorNear(pixelAt(image, QPointF(grid) + QPointF(300.5, 37 + 18)),
                              count == 4 ? test::over(Theme::hairline(), card) : card, 3));
        // A pass shows its value in the text colour.
        EXPECT_TRUE(anyPixelNear(image, cells[0]->valueRect().translated(grid), QColor(240, 240, 240), 16));
    }
    // The opposite case: a lone failure shows the problems panel and hides the grid, so an empty
    // panel never leaves a bare card behind.
    CheckList none({rule("f", Status::fail)});
    test::renderWidget(none, {600, 200});
    EXPECT_TRUE(none.problemsPanel()->isVisible());
    EXPECT_FALSE(none.passedPanel()->isVisible());
}

TEST_F(CheckScreen, AfterASingleExportTheListFollowsTheReportOfTheWrittenFile) {
    // The list gets no parent here, so the unique_ptr has to delete it.
    std::unique_ptr<CheckList> list(CheckList::forExport(model()));
    EXPECT_TRUE(list->results().empty());
    // The report arrives after the list was made, so the rows below appear only if the list
    // follows the model.
    peer().setOutputReport(report(kFile, {rule("w", Status::warn), rule("f", Status::fail), rule("p", Status::pass)}));
    test::renderWidget(*list, {588, 300});
    ASSERT_EQ(list->problemRows().size(), 2);
    EXPECT_EQ(list->problemRows()[0]->result().id, "f");
    EXPECT_EQ(list->passedCells().size(), 1);
    // Taking the report away must empty the list at once: the checks that follow do not render it
    // again.
    peer().setOutputReport(std::nullopt);
    EXPECT_TRUE(list->problemRows().isEmpty());
    EXPECT_FALSE(list->problemsPanel()->isVisible());
}

TEST(CheckListCells, ANoteShowsItsValueInBlueAndItsAdvice) {
    const CheckResult note = rule("Audio bit rate", Status::note, "230 kbps", "256 kbps AAC", "FFmpeg's encoder runs low");
    const CheckResult pass = rule("Frame rate", Status::pass, "30 fps", "30 fps or less", "Ignored for a pass");
    // A note joins what Apple asks for and the advice. A pass shows the requirement alone, even
    // when its result carries advice.
    EXPECT_EQ(CompactRow::help(note), QStringLiteral("Apple: 256 kbps AAC. FFmpeg's encoder runs low"));
    EXPECT_EQ(CompactRow::help(pass), QStringLiteral("Apple: 30 fps or less"));
    EXPECT_EQ(CompactRow::help(rule("x", Status::note, "1", "2")), QStringLiteral("Apple: 2. "));
    CompactRow row(note);
    const QImage image = test::renderWidget(row, {300, 36});
    EXPECT_TRUE(anyPixelNear(image, row.valueRect(), Theme::note()));
    EXPECT_TRUE(colorNear(pixelAt(image, row.tileRect().topLeft() + QPointF(9, 1.5)),
                          Theme::withOpacity(Theme::note(), 0.93), 12));
    EXPECT_TRUE(row.toolTip().contains(QStringLiteral("FFmpeg's encoder runs low")));
}

TEST(ProblemRows, NeedsAdviceAndWhatAppStoreConnectSays) {
    const CheckResult twoSentences =
        rule("Frame rate", Status::fail, "60 fps", "30 fps or less", "Export again at 30 fps.", Basis::reported,
             "The frame rate of your app preview is too high. Use 30 fps.");
    // The line puts the full stop after the requirement itself, so requirements are written
    // without one. With no advice, as for H.264 below, the line ends at that full stop.
    EXPECT_EQ(ProblemRow::needsLine(twoSentences), QStringLiteral("Needs 30 fps or less. Export again at 30 fps."));
    // Of several sentences only the first is quoted, without its full stop.
    EXPECT_EQ(ProblemRow::appleSaysLine(twoSentences),
              QStringLiteral("App Store Connect says “The frame rate of your app preview is too high”"));
    // A single sentence is the whole answer, so it keeps its full stop inside the quotation marks.
    EXPECT_EQ(ProblemRow::appleSaysLine(rule("x", Status::fail, "", "", {}, Basis::appleSpec, "Your file couldn’t be saved.")),
              QStringLiteral("App Store Connect says “Your file couldn’t be saved.”"));
    EXPECT_EQ(ProblemRow::needsLine(rule("x", Status::warn, "", "H.264")), QStringLiteral("Needs H.264."));
    EXPECT_TRUE(ProblemRow::appleSaysLine(rule("x", Status::warn)).isEmpty());

    ProblemRow row(twoSentences);
    // The text wraps, so the height depends on the width: the row is asked for the height it needs
    // at 560 and rendered at just that size.
    const QImage image = test::renderWidget(row, {560, qreal(row.heightForWidth(560))});
    ASSERT_NE(row.badge(), nullptr);
    EXPECT_EQ(row.badge()->text(), QStringLiteral("REPORTED"));
    EXPECT_EQ(row.badge()->help(),
              QStringLiteral("Not in Apple's written spec. Developers report uploads failing without it."));
    EXPECT_TRUE(anyPixelNear(image, row.valueRect(), Theme::fail()));
    EXPECT_DOUBLE_EQ(row.tileRect().top(), 11);
    // Title, needs and App Store Connect's line, 3 points apart, 10 points from the top and bottom.
    const qreal expected = 10 + Theme::label().lineHeight() + 3 + Theme::caption().lineHeight() + 3 +
                           Theme::caption().lineHeight() + 10;
    // Line heights may have fractions but a widget's height is a whole number. Rounding up keeps
    // room for the last line.
    EXPECT_EQ(row.height(), int(std::ceil(expected)));
    // The badge is a widget at whole points, while the title's rectangle can end at a fraction, so
    // the place 6 points after the title is rounded.
    EXPECT_EQ(row.badge()->geometry().left(), int(std::round(row.titleRect().right() + 6)));

    // Long advice wraps onto more lines in a narrow row and is never cut.
    CheckResult wordy = twoSentences;
    wordy.fix = std::string(
        "Export again with the frame rate set to 30 frames per second; a screen recording at 60 fps keeps every "
        "second frame.");
    ProblemRow narrow(wordy);
    EXPECT_GT(narrow.heightForWidth(320), narrow.heightForWidth(900));
    // The narrow row needs at least one more line. The cast allows for both heights being rounded
    // up: with lines of 14.5 points, heights of 50.2 and 64.7 become 51 and 65, which are 14 apart
    // and not 14.5.
    EXPECT_GE(narrow.heightForWidth(320) - narrow.heightForWidth(900), int(Theme::caption().lineHeight()));
}

TEST(ProblemRows, TheWholeAnswerOfAppStoreConnectIsItsHelp) {
    // The row quotes only the first sentence, so the help is where the second can be read. The
    // angle brackets would vanish if the text were taken for markup.
    const std::string says = "The frame rate of your app preview is too high. Use 30 fps <or less>.";
    ProblemRow row(rule("Frame rate", Status::fail, "60 fps", "30 fps or less", {}, Basis::appleSpec, says));
    test::renderWidget(row, {560, qreal(row.heightForWidth(560))});
    EXPECT_EQ(row.helpAt(row.appleSaysRect().center()).text, QString::fromStdString(says));
    // The value has no help of its own, so the answer belongs to its line and not to the whole
    // row.
    EXPECT_TRUE(row.helpAt(row.valueRect().center()).text.isEmpty());
    // Shown as the tip, literally.
    const QPoint at = row.appleSaysRect().center().toPoint();
    QHelpEvent event(QEvent::ToolTip, at, row.mapToGlobal(at));
    QApplication::sendEvent(&row, &event);
    EXPECT_EQ(ToolTip::shownLines(), QStringList{QString::fromStdString(says)});
    // The tip is shared by the whole program and would otherwise stay up into the next test.
    ToolTip::hideText();
}

TEST(ProblemRows, BadgesSayWhatARuleRestsOn) {
    // The written spec is the plain case and gets no badge. A row's badge() is then null, so it
    // has to be checked before use.
    EXPECT_FALSE(BasisBadge::forBasis(Basis::appleSpec));
    ProblemRow spec(rule("x", Status::warn));
    EXPECT_EQ(spec.badge(), nullptr);
    ProblemRow tested(rule("x", Status::warn, "1", "1", {}, Basis::tested));
    ASSERT_NE(tested.badge(), nullptr);
    EXPECT_EQ(tested.badge()->text(), QStringLiteral("TESTED"));
    EXPECT_EQ(tested.badge()->help(),
              QStringLiteral("Checked by uploading test files to App Store Connect (15 Nov 2026)."));
    EXPECT_TRUE(tested.badge()->toolTip().contains(QStringLiteral("15 Nov 2026")));
    const QImage image = test::renderWidget(*tested.badge());
    // The capsule's hairline at its left end, the letters in the tertiary colour.
    const QSizeF size = tested.badge()->exactSize();
    EXPECT_NEAR(size.height(), Fonts::interfaceFont(9, QFont::Bold).lineHeight() + 4, 0.01);
    // Halfway down, the rounded end touches the left edge, so x = 0.25 lies on the hairline.
    // Nearer the top or the bottom the same x would fall outside the curve.
    EXPECT_TRUE(colorNear(pixelAt(image, {0.25, size.height() / 2}), Theme::hairline(), 3));
}

TEST_F(CheckScreen, ALongListScrollsUnderTheHeader) {
    std::vector<CheckResult> results;
    // Fourteen problem rows, and nine passes that fill five rows of the grid: more than 560 points
    // can hold, but less than 1400.
    for (int i = 0; i < 14; ++i) results.push_back(rule("problem " + std::to_string(i), Status::warn));
    for (int i = 0; i < 9; ++i) results.push_back(rule("pass " + std::to_string(i), Status::pass));
    showCheck(report(kFile, results));
    CheckView view(model());
    test::renderWidget(view, {1000, 1400});
    EXPECT_FALSE(view.list()->scrollView()->scrolls()) << "a tall window holds it all";
    // The full height, measured while nothing scrolls, to prove below that the list really gets
    // shorter in the low window.
    const int whole = view.list()->height();

    const QImage image = test::renderWidget(view, {1000, 560});
    const QRect header = view.header()->geometry();
    EXPECT_EQ(header.top(), 24);
    EXPECT_TRUE(view.list()->scrollView()->scrolls());
    EXPECT_EQ(view.list()->geometry().bottom(), 560 - 24 - 1) << "the list ends 24 points above the bottom";
    EXPECT_LT(view.list()->height(), whole);
    // The bar stays hidden even while there is something to scroll, but its value still holds the
    // scroll position, which the checks below use.
    EXPECT_FALSE(view.list()->scrollView()->verticalScrollBar()->isVisible());
    // The wheel scrolls it.
    QScrollBar* bar = view.list()->scrollView()->verticalScrollBar();
    QWidget* viewport = view.list()->scrollView()->viewport();
    const QPointF at(100, 50);
    // An angle of -120 is one notch of a common mouse wheel, turned towards the user, which
    // scrolls down. The event goes to the viewport because that is where a scroll area receives
    // the wheel.
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    EXPECT_GT(bar->value(), 0);
    bar->setValue(bar->maximum());
    EXPECT_EQ(view.header()->geometry(), header) << "the header stays";
}

TEST_F(CheckScreen, TheWindowShowsItInCheckModeWithItsGlowInTheBackdrop) {
    RootView::Screens screens;
    // The root view makes its screens through these functions. The parent passed in takes
    // ownership of the new view, so the test never deletes it.
    screens.check = [](AppModel& m, QWidget* parent) { return new CheckView(m, parent); };
    RootView root(model(), screens);
    model().setMode(AppModel::Mode::check);
    test::renderWidget(root, {1000, 660});
    // mainArea() may be any screen. The cast gives null for another type, and the assertion then
    // stops the test before the pointer is used.
    auto* view = qobject_cast<CheckView*>(root.mainArea());
    ASSERT_TRUE(view);
    // Before a check: the check's prompt, without the record button.
    auto* prompt = qobject_cast<DropPrompt*>(view->prompt());
    ASSERT_TRUE(prompt);
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_EQ(prompt->titleLabel()->text(), QStringLiteral("Drop a preview to check it"));
    EXPECT_EQ(prompt->messageLabel()->text(),
              QStringLiteral("Size, length, frame rate, codec and audio against Apple's app preview rules. Got "
                             "“Your file couldn’t be saved” from App Store Connect? This says why."));
    EXPECT_EQ(prompt->recordButton(), nullptr);
    EXPECT_EQ(prompt->tile()->symbol(), QStringLiteral("checkmark.seal"));

    showCheck(report(kFile, {rule("size", Status::pass)}));
    const QImage image = test::renderWidget(root, {1000, 660});
    // The view must be kept and not built anew, and the prompt pointer taken before the report is
    // used again right after this.
    EXPECT_EQ(root.mainArea(), view) << "the same screen, now with the report";
    EXPECT_FALSE(prompt->isVisible());
    // The halo lies in the window's backdrop, beside the title and above the main area's edge too.
    const QPoint header = view->header()->mapTo(&root, QPoint(0, 0));
    const QColor beside = pixelAt(image, QPointF(header) + QPointF(-16, view->header()->height() / 2.0));
    EXPECT_GT(beside.green(), beside.red() + 6);
    // This point lies 20 points above the main area and so outside the check view, which means
    // that the window itself has to paint the glow there.
    const QColor above = pixelAt(image, QPointF(header.x() + 60, root.mainAreaRect().top() - 20));
    EXPECT_GT(above.green(), above.red() + 3) << "under the top bar";
}

TEST_F(CheckScreen, ANewReportReplacesTheOldOne) {
    CheckView view(model());
    test::renderWidget(view, {1000, 560});
    EXPECT_TRUE(view.prompt()->isVisible());
    EXPECT_FALSE(view.reportView()->isVisible());
    // The view already exists and is not rendered again, so it has to swap the prompt for the
    // report when the model changes.
    showCheck(report(kFile, {rule("a", Status::fail)}));
    EXPECT_TRUE(view.reportView()->isVisible());
    EXPECT_FALSE(view.prompt()->isVisible());
    EXPECT_TRUE(view.fixButton()->isVisible());
    ProblemRow* first = view.list()->problemRows()[0];
    // Another file, but its result "a" has the same id, now as a warning. The row is reused and
    // has to take over the new status, while the pass "b" gets no problem row.
    showCheck(report("/previews/other.mov", {rule("a", Status::warn), rule("b", Status::pass)}));
    EXPECT_EQ(view.titleText(), QStringLiteral("Ready to upload"));
    EXPECT_FALSE(view.fixButton()->isVisible());
    ASSERT_EQ(view.list()->problemRows().size(), 1);
    EXPECT_EQ(view.list()->problemRows()[0], first) << "rows are kept by their result's id";
    EXPECT_EQ(first->result().status, Status::warn);
}

}  // namespace
}  // namespace reelsmith::testing
