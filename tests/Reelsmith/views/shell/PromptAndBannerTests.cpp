// The drop prompt, the progress bar and the error banner.
#include <gtest/gtest.h>

#include <cmath>

#include "Reelsmith/theme/DropPrompt.h"
#include "Reelsmith/shell/ErrorBanner.h"
#include "Reelsmith/shell/ProgressBar.h"
#include "Reelsmith/theme/Spinner.h"
#include "Reelsmith/theme/IconTile.h"
#include "Reelsmith/theme/PrimaryButton.h"
#include "Reelsmith/theme/QuietButton.h"
#include "Reelsmith/theme/TextLabel.h"
#include "Reelsmith/theme/Theme.h"
#include "support/RenderWidget.h"
#include "views/shell/ShellFixture.h"

namespace reelsmith::testing {
namespace {

using test::colorNear;
using test::pixelAt;

class PromptTest : public ShellTest {};

// Rendered again after the devices change, because the positions checked below depend on the new
// text being laid out.
TEST_F(PromptTest, TheRecordingPromptOffersRecordingAndNamesTheRunningSimulator) {
    std::unique_ptr<DropPrompt> prompt(DropPrompt::forMaking(model()));
    test::renderWidget(*prompt, {1000, 559});
    EXPECT_EQ(prompt->tile()->symbol(), "film.stack");
    EXPECT_EQ(prompt->titleLabel()->text(), "Drop a Simulator recording");
    ASSERT_TRUE(prompt->recordButton());
    EXPECT_EQ(prompt->recordButton()->title(), "Record Simulator");
    EXPECT_EQ(prompt->recordButton()->keys(), QStringList({"⌘", "R"}));
    EXPECT_EQ(prompt->chooseButton()->title(), "Choose file…");
    EXPECT_TRUE(prompt->recordButton()->shortcut().isEmpty()) << "the footer holds the shortcuts";
    EXPECT_EQ(prompt->simulatorLine()->text(), "No Simulator running. Boot one from Xcode to record.");

    // Two devices are booted, but the line names only the first in the list.
    model().setBootedDevices({device("iPhone 17 Pro", "iOS 26.0"), device("iPad Air", "iOS 26.1")});
    EXPECT_EQ(prompt->simulatorLine()->text(), "iPhone 17 Pro · iOS 26.0 is running");

    // The column: the emblem, then the texts, the buttons and the line, 18 apart, centred.
    test::renderWidget(*prompt, {1000, 559});
    // QRect's centre is (left + right) / 2 with right = left + width − 1, so an even width centred
    // in 1000 points gives 999 / 2 = 499 in whole numbers.
    EXPECT_EQ(prompt->tile()->geometry().center().x(), 499);
    // bottom() is the last row inside the rectangle, so + 1 gives the first row below it. The
    // buttons stand 4 further off than the column's usual 18.
    EXPECT_EQ(prompt->recordButton()->y() - (prompt->messageLabel()->geometry().bottom() + 1), 18 + 4);
    EXPECT_LE(prompt->messageLabel()->width(), 400);
    EXPECT_EQ(prompt->messageLabel()->shownLines().size(), 2);
    EXPECT_EQ(prompt->chooseButton()->x() - (prompt->recordButton()->geometry().right() + 1), 8);

    prompt->recordButton()->click();
    prompt->chooseButton()->click();
    // setBootedDevices above handed the devices straight to the model and logged nothing, so the
    // one probe belongs to the click.
    EXPECT_EQ(fakes.log->calls().filter("simulator.bootedDevices").size(), 1);
    EXPECT_EQ(fakes.log->calls().filter("dialogs.open").size(), 1);
}

TEST_F(PromptTest, TheCheckPromptHasOnlyChooseFileAndItsSpinnerFollowsLoading) {
    std::unique_ptr<DropPrompt> prompt(DropPrompt::forChecking(model()));
    test::renderWidget(*prompt, {1000, 559});
    // The check prompt doesn't make these parts at all: both accessors return null, so callers
    // must test them.
    EXPECT_FALSE(prompt->recordButton());
    EXPECT_FALSE(prompt->simulatorLine());
    EXPECT_EQ(prompt->tile()->symbol(), "checkmark.seal");
    EXPECT_EQ(prompt->messageLabel()->text(),
              "Size, length, frame rate, codec and audio against Apple's app preview rules. Got “Your file couldn’t "
              "be saved” from App Store Connect? This says why.");
    EXPECT_FALSE(prompt->spinner()->isVisible());

    // The phase is set directly, without loading a file, so the spinner can be watched for as long
    // as the test needs.
    peer().setPhase(AppModel::Phase::loading);
    test::renderWidget(*prompt, {1000, 559});
    EXPECT_TRUE(prompt->spinner()->isVisible());
    EXPECT_TRUE(prompt->spinner()->isSpinning());
    EXPECT_EQ(prompt->spinner()->y(), prompt->chooseButton()->geometry().bottom() + 1 + 18) << "under the buttons";
    peer().setPhase(AppModel::Phase::empty);
    // Hidden and stopped are checked apart, because a spinner that is only hidden could go on
    // animating.
    EXPECT_FALSE(prompt->spinner()->isVisible());
    EXPECT_FALSE(prompt->spinner()->isSpinning());

    // Under the Simulator line when there is one.
    std::unique_ptr<DropPrompt> recording(DropPrompt::forMaking(model()));
    peer().setPhase(AppModel::Phase::loading);
    test::renderWidget(*recording, {1000, 559});
    EXPECT_EQ(recording->spinner()->y(), recording->simulatorLine()->geometry().bottom() + 1 + 18);
}

TEST_F(PromptTest, ALongMessageWrapsWithinFourHundredPointsAndStaysCentred) {
    // 45 characters six times over, 270 in all, which is far more than one line of 400 points
    // holds.
    const QString message = QString("A very long message about what to drop here. ").repeated(6);
    DropPrompt prompt(QStringLiteral("film.stack"), QStringLiteral("Title"), message, model(), false);
    test::renderWidget(prompt, {1000, 559});
    const QStringList lines = prompt.messageLabel()->shownLines();
    EXPECT_GE(lines.size(), 5);
    // The small excess allows for rounding in the summed glyph advances.
    for (const QString& line : lines) EXPECT_LE(Theme::label().advance(line), 400.001) << line.toStdString();
    EXPECT_EQ(prompt.messageLabel()->geometry().center().x(), 499);
}

TEST(ProgressBar, FillsItsFractionNeverBelowAStub) {
    struct Case {
        double fraction;
        qreal width;  // of the bar
        // The expected fillWidth(), in the same points as the width.
        qreal fill;
    };
    // The fill is the width times the fraction, held between 6 and the full width. So 0.5 × 200
    // gives 100, 0.02 × 140 = 2.8 is raised to 6, 1.7 stops at 140, and a negative fraction or NaN
    // is drawn like 0.
    const Case cases[] = {{0, 140, 6}, {0.5, 200, 100}, {1, 140, 140}, {1.7, 140, 140},
                          {-0.3, 140, 6}, {std::nan(""), 140, 6}, {0.02, 140, 6}};
    for (const Case& c : cases) {
        ProgressBar bar;
        // Set before the first paint, so the bar takes the value at once and the picture shows its
        // final state.
        bar.setFraction(c.fraction);
        const QImage image = test::renderWidget(bar, QSizeF(ProgressBar::sizeFor(c.width)));
        EXPECT_DOUBLE_EQ(bar.fillWidth(), c.fill) << c.fraction;
        EXPECT_FALSE(bar.isAnimating());
        // The widget can be larger than the bar it draws, so the samples are placed from barRect()
        // and not from the widget's corner.
        const QRectF r = bar.barRect();
        EXPECT_EQ(r.height(), 5);
        EXPECT_TRUE(colorNear(pixelAt(image, {r.left() + c.fill - 2, r.center().y()}), Theme::note(), 2)) << c.fraction;
        // A full bar has no track left to sample.
        if (c.fill < c.width) {
            EXPECT_TRUE(colorNear(pixelAt(image, {r.left() + c.fill + 2.5, r.center().y()}), Theme::fillActive(), 30))
                << "the track beyond, under the fill's glow: " << c.fraction;
        }
    }
}

TEST(ProgressBar, EasesToANewFractionAfterItsFirstPaint) {
    ProgressBar bar;
    bar.setFraction(0.25);
    EXPECT_FALSE(bar.isAnimating()) << "not painted yet";
    test::renderWidget(bar, QSizeF(ProgressBar::sizeFor(140)));
    bar.setFraction(0.75);
    EXPECT_TRUE(bar.isAnimating());
    // fraction() gives the new target at once, while fillWidth() gives what is drawn: it starts at
    // 0.25 × 140 = 35 and ends at 0.75 × 140 = 105. No events run between setFraction and these
    // lines, so the easing has not moved yet.
    EXPECT_DOUBLE_EQ(bar.fraction(), 0.75);
    EXPECT_DOUBLE_EQ(bar.fillWidth(), 35);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar.isAnimating(); }, 2000));
    EXPECT_DOUBLE_EQ(bar.fillWidth(), 105);
}

class BannerTest : public ShellTest {};

TEST_F(BannerTest, ShowsTheErrorOnTwoLinesAtMostAndClosesIt) {
    QWidget area;
    // Declared after its parent so that it is destroyed first and leaves the parent's list of
    // children. The other way round, the area would delete an object that lives on the stack.
    ErrorBanner banner(model(), &area);
    area.resize(1000, 559);
    banner.place(area.rect());
    // isHidden() tells the banner's own state. isVisible() would be false here in any case, as the
    // area has not been shown.
    EXPECT_TRUE(banner.isHidden());
    // Centred at (1000 − 560) / 2 = 220, with its top at 51 + 559 − 14 − 42 = 554. In the
    // 400-point area below, narrower than 560, it takes the full width and starts at 300 − 14 − 42
    // = 244.
    EXPECT_EQ(ErrorBanner::geometryIn(QRect(0, 51, 1000, 559)), QRect(220, 554, 560, 42));
    EXPECT_EQ(ErrorBanner::geometryIn(QRect(0, 0, 400, 300)), QRect(0, 244, 400, 42));

    const QString long_ = QString("Couldn't write the movie to the folder you chose because the disk is full. ")
                              .repeated(4);
    model().setErrorMessage(long_);
    test::renderWidget(area, {1000, 559});
    ASSERT_TRUE(banner.isVisible());
    EXPECT_EQ(banner.height(), 42);
    const QStringList lines = banner.messageLabel()->shownLines();
    ASSERT_EQ(lines.size(), 2);
    // The text runs past two lines, so the second is cut with an ellipsis and the height stays 42.
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    // Centred in the height: (42 − 20) / 2 = 11.
    EXPECT_EQ(banner.tile()->geometry(), QRect(12, 11, 20, 20));
    EXPECT_EQ(banner.closeButton()->geometry().right(), banner.width() - 4 - 1);
    // The shadow is shown and hidden separately from the banner, so it is checked alongside it
    // each time.
    EXPECT_TRUE(banner.shadow()->isVisible());

    // Markup in a message is shown as typed.
    model().setErrorMessage(QStringLiteral("<b>x</b>"));
    EXPECT_EQ(banner.messageLabel()->shownLines(), QStringList({"<b>x</b>"}));

    // Closing clears the model's message, not just the widget, so the same banner can come back
    // for the next error.
    banner.closeButton()->click();
    EXPECT_FALSE(model().errorMessage());
    EXPECT_FALSE(banner.isVisible());
    EXPECT_FALSE(banner.shadow()->isVisible());
    model().setErrorMessage(QStringLiteral("Again"));
    EXPECT_TRUE(banner.isVisible());
}

}  // namespace
}  // namespace reelsmith::testing
