/*
 * Checks the list of exported files and the box that offers a shell command for them. The list
 * tests build results with the fixture's helpers, pass them to showExport, and only then create a
 * list on the model and render it, so that rows, colours and positions can be read. Later changes
 * to the model's phase or fastlane setting must show in the command box of the same list. The
 * command box tests work without a list: they send mouse and key events to a box and read the
 * clipboard, which the whole application shares.
 */
#include <QClipboard>
#include <QMimeData>
#include <QFontInfo>
#include <QGuiApplication>
#include <QTest>

#include "Reelsmith/editor/BatchResultsList.h"
#include "Reelsmith/editor/FastlaneCommand.h"
#include "Reelsmith/editor/LocaleBadge.h"
#include "Reelsmith/theme/FitOrScroll.h"
#include "Reelsmith/theme/QuietButton.h"
#include "Reelsmith/theme/RowDivider.h"
#include "views/verdicts/VerdictsFixture.h"

namespace reelsmith::testing {
namespace {

using reelcore::PreviewTarget;
using test::colorNear;
using test::pixelAt;

using BatchResults = VerdictsTest;

// The blank in "App Previews" matters: the fastlane test expects this path in single quotes at the
// end of the command.
const std::filesystem::path kFolder = "/movies/App Previews/Recipes";

// A result with one passed rule and no caption warnings, which the list shows as "Ready". For "de"
// and the default target the file is /movies/App Previews/Recipes/de/preview-iphone.mp4. The file
// need not exist, as only its path is used here.
reelcore::RenderResult passing(const std::string& locale, const PreviewTarget& target = PreviewTarget::iPhone) {
    const auto file = kFolder / locale / ("preview-" + target.id + ".mp4");
    return rendered(locale, target, file, report(file, {rule("size", Status::pass)}));
}

TEST_F(BatchResults, RowsAreShorterFromSevenFiles) {
    const char* locales[] = {"de", "en", "es", "fr", "it", "ja", "ko"};
    // Six and seven lie on either side of the change in row height: 46 points up to six files, 42
    // from seven. The array above has seven locales, so a larger count would need more of them.
    for (size_t count : {6u, 7u}) {
        SCOPED_TRACE(count);
        std::vector<reelcore::RenderResult> results;
        for (size_t i = 0; i < count; ++i) results.push_back(passing(locales[i]));
        showExport(results, kFolder);
        BatchResultsList list(model());
        test::renderWidget(list, {380, 600});
        ASSERT_EQ(list.rows().size(), qsizetype(count));
        // Dividers stand only between rows, so 6 rows have 5 and 7 rows have 6.
        EXPECT_EQ(list.dividers().size(), qsizetype(count - 1));
        for (auto* row : list.rows()) EXPECT_EQ(row->height(), count < 7 ? 46 : 42);
        EXPECT_EQ(list.rows()[0]->title(), QStringLiteral("German · iPhone"));
        EXPECT_EQ(list.rows()[0]->detail(), QStringLiteral("preview-iphone.mp4"));
        EXPECT_EQ(list.rows()[0]->statusText(), QStringLiteral("Ready"));
        EXPECT_EQ(list.rows()[0]->color(), Theme::pass());
    }
}

// Three files cover three outcomes: several failed rules with a warning among them, no report at
// all, and a single failed rule.
TEST_F(BatchResults, EachFileShowsItsVerdict) {
    const auto dePath = kFolder / "de" / "preview-iphone.mp4";
    const auto frPath = kFolder / "fr" / "preview-iphone.mp4";
    // The warnings below share this one id and are still counted one by one: the social file has
    // two of them and reads "2 caption warnings".
    const auto caption = reelcore::Uuid::random();
    showExport(
        {
            rendered("de", PreviewTarget::iPhone, dePath,
                     report(dePath, {rule("Length", Status::pass), rule("Frame rate", Status::fail, "60 fps"),
                                     rule("Audio", Status::warn), rule("Size", Status::fail, "100×100")}),
                     {warning(caption, "a"), warning(caption, "b", Status::note)}),
            rendered("de", PreviewTarget::social, kFolder / "de" / "preview-social.mp4", std::nullopt,
                     {warning(caption, "a"), warning(caption, "b")}),
            rendered("fr", PreviewTarget::iPhone, frPath, report(frPath, {rule("Size", Status::fail, "100×100")})),
        },
        kFolder);
    BatchResultsList list(model());
    const QImage image = test::renderWidget(list, {400, 300});
    ASSERT_EQ(list.rows().size(), 3);
    // Of the four rules two fail, one warns and one passes. Only the failures count as problems,
    // and one failure is enough to give the row the fail colour.
    const BatchResultRow* de = list.rows()[0];
    EXPECT_EQ(de->color(), Theme::fail());
    EXPECT_EQ(de->detail(), QStringLiteral("Frame rate: 60 fps")) << "the first failure in report order";
    EXPECT_EQ(de->statusText(), QStringLiteral("2 problems"));
    EXPECT_EQ(de->warningsText(), QStringLiteral("1 caption warning")) << "notes are not counted";
    // The row gives its rectangles in its own coordinates, while the image covers the whole list,
    // so each is moved by the row's place in the list before pixels are looked up.
    EXPECT_TRUE(anyPixelNear(image, de->detailRect().translated(de->mapTo(&list, QPoint(0, 0))), Theme::fail()));
    EXPECT_TRUE(colorNear(pixelAt(image, QPointF(de->mapTo(&list, QPoint(0, 0))) + de->badgeRect().center() +
                                             QPointF(-9, -9)),
                          Theme::withOpacity(Theme::fail(), 0.9), 12));

    // This file has no report, so there is no verdict to show: the row takes the note colour, its
    // detail is the file name, and the status says what the file is for. Its two caption warnings
    // leave that colour as it is.
    const BatchResultRow* social = list.rows()[1];
    EXPECT_EQ(social->color(), Theme::note());
    EXPECT_EQ(social->title(), QStringLiteral("German · Social 9:16"));
    EXPECT_EQ(social->detail(), QStringLiteral("preview-social.mp4"));
    EXPECT_EQ(social->statusText(), QStringLiteral("For feeds"));
    EXPECT_EQ(social->warningsText(), QStringLiteral("2 caption warnings"));
    EXPECT_TRUE(social->tileSymbol().isEmpty()) << "a language's badge";

    EXPECT_EQ(list.rows()[2]->statusText(), QStringLiteral("1 problem"));
    EXPECT_TRUE(list.rows()[2]->warningsText().isEmpty());
    // The spoken description joins the detail and the status with a comma, so the failed rule and
    // the number of problems are both heard.
    EXPECT_EQ(list.rows()[2]->accessibleDescription(), QStringLiteral("Size: 100×100, 1 problem"));
    EXPECT_FALSE(list.commandBox()->isVisible()) << "fastlane is off";
}

TEST_F(BatchResults, FilesWithoutALanguageShowATile) {
    const auto file = kFolder / "preview.mp4";
    // A report with no rules has no failure, so the first tile is a checkmark. The second file has
    // no report and gets the megaphone.
    showExport({rendered(std::nullopt, PreviewTarget::iPad13, file, report(file, {})),
                rendered(std::nullopt, PreviewTarget::social, kFolder / "preview-social.mp4")},
               kFolder);
    BatchResultsList list(model());
    const QImage image = test::renderWidget(list, {380, 200});
    ASSERT_EQ(list.rows().size(), 2);
    EXPECT_EQ(list.rows()[0]->tileSymbol(), QStringLiteral("checkmark"));
    EXPECT_EQ(list.rows()[0]->title(), QString::fromStdString(PreviewTarget::iPad13.name));
    EXPECT_EQ(list.rows()[1]->tileSymbol(), QStringLiteral("megaphone.fill"));
    EXPECT_EQ(list.rows()[1]->title(), QStringLiteral("Social 9:16"));
    // The badge's corner within the row plus the row's place in the list gives the tile's corner
    // in the image. The sample lies 4 points right of it and 2 down, near the top edge and away
    // from the symbol in the middle.
    const QPointF tile = QPointF(list.rows()[1]->mapTo(&list, QPoint(0, 0))) + list.rows()[1]->badgeRect().topLeft();
    EXPECT_TRUE(colorNear(pixelAt(image, tile + QPointF(4, 2)), Theme::withOpacity(Theme::note(), 0.93), 10));
}

TEST_F(BatchResults, AFastlaneExportOffersItsCommand) {
    model().setFastlane(true);
    showExport({passing("de"), passing("fr")}, kFolder);
    BatchResultsList list(model());
    test::renderWidget(list, {380, 300});
    FastlaneCommand* box = list.commandBox();
    ASSERT_TRUE(box->isVisible());
    // Comparing with the exporter's own function shows that the box passes the command on
    // unchanged; the check of its ending then pins the folder's quoting separately.
    const QString command = QString::fromStdString(reelcore::BatchRenderer::fastlaneCommand(kFolder.string()));
    EXPECT_EQ(box->command(), command);
    EXPECT_TRUE(command.endsWith(QStringLiteral(" '/movies/App Previews/Recipes'")));
    // 12 points under the rows' card, 44 high.
    EXPECT_EQ(box->y(), list.rows().last()->mapTo(list.scrollView()->widget(), QPoint(0, 0)).y() + 46 + 12);
    EXPECT_EQ(box->height(), 44);

    // Editing leaves the finished export: the box goes, and comes back with the next one.
    peer().setPhase(AppModel::Phase::editing);
    // No new render is asked for here: the box has to follow the model's change of phase by
    // itself, and the change of the fastlane setting below as well.
    EXPECT_FALSE(box->isVisible());
    peer().setPhase(AppModel::Phase::exported);
    EXPECT_TRUE(box->isVisible());
    model().setFastlane(false);
    EXPECT_FALSE(box->isVisible());
}

class CommandBox : public VerdictsTest {
protected:
    // The clipboard outlives a single test, so text copied by an earlier one could otherwise make
    // a later check pass.
    void SetUp() override { QGuiApplication::clipboard()->clear(); }
};

TEST_F(CommandBox, CopyPutsTheWholeCommandOnTheClipboard) {
    // A folder with a quote and blanks: the command quotes it for the shell, whole.
    const std::string folder = "/home/me/Movies/App Previews/Chef's \"Best\" $HOME";
    // Inside single quotes a shell takes double quotes and $HOME literally. A single quote cannot
    // stand there, so the quoting is closed, an escaped quote added and the quoting opened again:
    // Chef's becomes Chef'\''s.
    const QString command = QString::fromStdString(reelcore::BatchRenderer::fastlaneCommand(folder));
    ASSERT_TRUE(command.endsWith(QStringLiteral(" '/home/me/Movies/App Previews/Chef'\\''s \"Best\" $HOME'")));
    FastlaneCommand box(command);
    const QImage image = test::renderWidget(box, {330, 44});
    EXPECT_TRUE(box.shownCommand().contains(QStringLiteral("…"))) << "too long for the line: cut in the middle";
    EXPECT_TRUE(box.shownCommand().startsWith(QStringLiteral("fastlane deliv")));
    EXPECT_TRUE(box.shownCommand().endsWith(QStringLiteral("$HOME'")));
    // The help is the whole command, as plain text.
    EXPECT_EQ(box.commandText()->toolTip(), command);
    EXPECT_EQ(box.copyButton()->title(), QStringLiteral("Copy"));
    // The button's title ends 12 points in, like the tile starts 12 points in.
    EXPECT_EQ(box.copyButton()->mapTo(&box, QPoint(box.copyButton()->width(), 0)).x(), 330 - 12 + 10);
    // The tile's corner is at 12, 10, so this samples a point 4 right and 2 down inside it.
    EXPECT_TRUE(colorNear(pixelAt(image, {12 + 4, 10 + 2}), Theme::withOpacity(Theme::note(), 0.93), 10));

    QTest::mouseClick(box.copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), command);
    EXPECT_EQ(box.copyButton()->title(), QStringLiteral("Copied"));
    EXPECT_TRUE(box.isCopied());
    // The wider title still ends 12 points in, and the command gives way to it.
    test::renderWidget(box, {330, 44});
    // The button reaches 10 points past its title on the right: its edge is at 330 − 12 + 10 =
    // 328, which puts the end of the title at 318, 12 points from the box's edge.
    EXPECT_EQ(box.copyButton()->mapTo(&box, QPoint(box.copyButton()->width(), 0)).x(), 330 - 12 + 10);
    // QRect::right() is one less than the true edge, hence the + 1. On the other side, x() + 10 is
    // where the button's title begins, so at least 32 points have to stay between the command and
    // that title.
    EXPECT_LE(box.commandText()->geometry().right() + 1 + 12 + 8 + 12, box.copyButton()->x() + 10);
    // With other text on the clipboard first, the second press has to write the command again for
    // the check to pass.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    QTest::mouseClick(box.copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), command) << "a second press copies again";
    EXPECT_EQ(box.copyButton()->title(), QStringLiteral("Copied"));
    // Plain text is the only format offered, so a paste into a terminal or an editor brings no
    // styling along.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->formats(), QStringList{QStringLiteral("text/plain")});

    // Taken off the screen and shown anew: "Copy" again.
    box.hide();
    box.show();
    // Hiding the box itself resets it, unlike the minimized window in the next test, where
    // "Copied" has to stay.
    EXPECT_EQ(box.copyButton()->title(), QStringLiteral("Copy"));
    EXPECT_FALSE(box.isCopied());
}

TEST_F(CommandBox, AMinimizedWindowKeepsCopied) {
    FastlaneCommand box(QString::fromStdString(reelcore::BatchRenderer::fastlaneCommand("/movies/out")));
    test::renderWidget(box, {400, 44});
    QTest::mouseClick(box.copyButton(), Qt::LeftButton);
    ASSERT_TRUE(box.isCopied());
    // The window going to the task bar hides the box too, but the box is not taken away.
    struct HideCounter : QObject {
        int hides = 0;
        // Adds one for each hide event and returns false, so the event still reaches the button
        // and its behaviour is unchanged.
        bool eventFilter(QObject*, QEvent* event) override {
            hides += event->type() == QEvent::Hide;
            return false;
        }
    } counter;
    // The filter sits on a child of the box because the test has to prove that minimizing really
    // hid something. Without that count, the checks for "Copied" would also pass if the window
    // state had changed nothing.
    box.copyButton()->installEventFilter(&counter);
    box.setWindowState(Qt::WindowMinimized);
    box.setWindowState(Qt::WindowNoState);
    EXPECT_GT(counter.hides, 0) << "the minimize reached the box's children";
    EXPECT_TRUE(box.isCopied());
    EXPECT_EQ(box.copyButton()->title(), QStringLiteral("Copied"));
}

TEST_F(CommandBox, SelectingTheLineSelectsTheWholeCommand) {
    const QString command = QString::fromStdString(
        reelcore::BatchRenderer::fastlaneCommand("/home/me/Movies/App Previews/A rather long folder name"));
    FastlaneCommand box(command);
    test::renderWidget(box, {300, 44});
    box.activateWindow();
    QWidget* text = box.commandText();
    // The line has to be shortened at this width; if it fitted, copying the shown text and copying
    // the whole command could not be told apart below.
    ASSERT_NE(box.shownCommand(), command);

    // Two clicks at one spot select everything, not just the word under the pointer.
    QTest::mouseDClick(text, Qt::LeftButton, {}, QPoint(20, text->height() / 2));
    EXPECT_TRUE(box.isCommandSelected());
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), command) << "never the shortened line";
    EXPECT_EQ(box.copyButton()->title(), QStringLiteral("Copy")) << "only the button says Copied";

    // A plain click clears the selection; Ctrl+C then copies nothing.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(20, text->height() / 2));
    EXPECT_FALSE(box.isCommandSelected());
    // The clipboard was emptied before the click, so text found on it now could only come from
    // this key press.
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());

    // Ctrl+A, and a drag, select it all.
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(box.isCommandSelected());
    // This click clears the selection made by Ctrl+A, so the drag that follows has to select the
    // command by itself.
    QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mousePress(text, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(text, QPoint(60, 6));
    // A move event names no button as its cause, but the left one is given as held, which is what
    // marks it as a drag. It goes from 5, 5 to 60, 6, only part of the line, and still the whole
    // command must be selected.
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 6), text->mapToGlobal(QPointF(60, 6)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(text, &move);
    QTest::mouseRelease(text, Qt::LeftButton, {}, QPoint(60, 6));
    EXPECT_TRUE(box.isCommandSelected());
}

TEST(CommandFont, IsTheMonospacedFace) {
    const Font font = Fonts::monospacedFont(11);
    // QFontInfo tells which font is really in use, not which was asked for, so a silent fallback
    // to another family fails here.
    EXPECT_EQ(QFontInfo(font.engineFont()).family(), QStringLiteral("Noto Sans Mono"));
    // Narrow and wide letters taking the same width shows that the face is monospaced, whatever
    // its name says.
    EXPECT_DOUBLE_EQ(font.advance(QStringLiteral("iiii")), font.advance(QStringLiteral("MMMM")));
}

}  // namespace
}  // namespace reelsmith::testing
