/*
 * Exercises a MainWindow over a model on fake services: first its title, sizes and menus, then
 * what closing it does while the model has unsaved changes. The second test is one long sequence
 * whose steps lean on each other. The change made near its start has to outlive Escape, Cancel, a
 * cancelled dialog and a failed write, until a save succeeds. The fakes keep adding up their calls
 * throughout, so the later counts and indexes include the earlier steps.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenuBar>

#include "Reelsmith/shell/LaunchFiles.h"
#include "Reelsmith/shell/MainWindow.h"
#include "Reelsmith/shell/QuitQuestion.h"
#include "Reelsmith/theme/LabelButton.h"
#include "support/RenderWidget.h"
#include "views/editor/PageFixture.h"
#include "views/shell/ShellFixture.h"

namespace reelsmith::testing {
namespace {

class MainWindowTest : public ShellTest {};

TEST_F(MainWindowTest, IsTitledSizedAndQuitsFromItsMenu) {
    LaunchFiles launch;
    MainWindow window(model(), launch, {}, urls);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Reelsmith"));
    EXPECT_EQ(window.centralWidget(), window.rootView());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The screens get 1000 × 660 and no less than 940 × 640; the menu bar adds its height.
    const int menu = window.menuBar()->height();
    // With a height of zero the sums below would hold even for a window that left the menu bar
    // out, so a real height is required first.
    EXPECT_GT(menu, 10);
    EXPECT_EQ(window.rootView()->size(), QSize(1000, 660));
    EXPECT_EQ(window.size(), QSize(1000, 660 + menu));
    EXPECT_EQ(window.minimumSize(), QSize(940, 640 + menu));
    // Asks for less than the minimum: the window stops at 940 × (640 + menu), which leaves the
    // root view its 940 × 640. The events are processed so that the new size has arrived before it
    // is read.
    window.resize(300, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.rootView()->size(), QSize(940, 640));

    // The model's menus; Quit is the application menu's last item.
    QStringList titles;
    for (const QAction* menu : window.menuBar()->actions()) titles << menu->text();
    EXPECT_EQ(titles, (QStringList{"Reelsmith", "Captions", "Music", "Help"}));
    const QList<QAction*> items = window.menuBar()->actions()[0]->menu()->actions();
    // back() on an empty list is undefined, so the test has to stop here.
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items.back(), window.quitAction());
    EXPECT_EQ(items.back()->text(), QStringLiteral("Quit Reelsmith"));
    EXPECT_EQ(items.back()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

// The question's button titled `title`.
LabelButton* answer(QuitQuestion& question, const QString& title) {
    // Compares the whole title, including the single ellipsis character of "Save…", and searches
    // nested children too, so the question's layout doesn't matter. Null means that no button has
    // this title.
    for (LabelButton* button : question.findChildren<LabelButton*>())
        if (button->title() == title) return button;
    return nullptr;
}

TEST_F(MainWindowTest, QuittingWithUnsavedChangesAsksFirst) {
    loadNow("/work/take.mov");
    // Loading alone leaves nothing unsaved, so the question further down can only come from the
    // setFit call.
    ASSERT_FALSE(model().hasUnsavedChanges());
    LaunchFiles launch;
    auto window = std::make_unique<MainWindow>(model(), launch, RootView::Screens{}, urls);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    model().setFit(reelcore::FitMode::fit);
    ASSERT_TRUE(model().hasUnsavedChanges());

    // Quit (Ctrl+Q) asks: Save…, Don't Save and Cancel, in the application's look.
    window->quitAction()->trigger();
    // The pointer is null while no question is open, so it is tested before isVisible() on every
    // poll.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->quitQuestion() && window->quitQuestion()->isVisible(); }, 2000));
    QuitQuestion* question = window->quitQuestion();
    EXPECT_EQ(question->parentWidget(), window.get());
    EXPECT_TRUE(test::findText(*question, QStringLiteral("Save changes before quitting?")));
    for (const char* title : {"Save…", "Don't Save", "Cancel"}) EXPECT_TRUE(answer(*question, QString::fromUtf8(title)));
    EXPECT_EQ(answer(*question, QStringLiteral("Save…"))->keys(), QStringList{QStringLiteral("↩")});
    const QImage picture = test::renderWidget(*question, QSizeF(question->size()));
    EXPECT_LT(test::pixelAt(picture, {4, 4}).lightness(), 50) << "on the window's dark backdrop";
    EXPECT_NEAR(question->geometry().center().x(), window->frameGeometry().center().x(), 2) << "over the window";

    // Escape and Cancel keep everything as it was.
    QTest::keyClick(question, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(window->quitQuestion());
    EXPECT_TRUE(window->isVisible());
    // close() returns false because the window refuses it and asks instead. The question exists as
    // soon as close() returns, which is why the next line uses it without waiting.
    EXPECT_FALSE(window->close());
    QTest::mouseClick(answer(*window->quitQuestion(), QStringLiteral("Cancel")), Qt::LeftButton);
    settle();
    EXPECT_TRUE(window->isVisible());

    // Return is Save…: a save dialog that is cancelled, or a save that fails, keeps the window.
    fakes.dialogs->answers = {std::nullopt};
    window->close();
    QTest::keyClick(window->quitQuestion(), Qt::Key_Return);
    settle();
    EXPECT_EQ(fakes.dialogs->saved.size(), 1u);
    EXPECT_TRUE(window->isVisible());
    // This time the dialog gives a path, so a write begins. That it is writes[0] also shows that
    // the cancelled dialog above started none.
    fakes.dialogs->answers = {std::filesystem::path("/readonly/take.preview.json")};
    window->close();
    QTest::keyClick(window->quitQuestion(), Qt::Key_Return);
    waitForCall(fakes.media->writes);
    fakes.media->writes[0].fail("Can't write take.preview.json: permission denied");
    settle();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(model().hasUnsavedChanges());

    // A save that is written closes the window.
    fakes.dialogs->answers = {std::filesystem::path("/work/take.preview.json")};
    window->close();
    QTest::keyClick(window->quitQuestion(), Qt::Key_Return);
    // Waits for the second write, since the failed one still counts as the first.
    waitForCall(fakes.media->writes, 2);
    EXPECT_TRUE(window->isVisible()) << "not before the file is written";
    fakes.media->writes[1].finish(Done{});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 2000));
    EXPECT_FALSE(model().hasUnsavedChanges());

    // Don't Save closes it as it is.
    model().setFit(reelcore::FitMode::fill);
    // The new window is built before the old, closed one is destroyed. The model outlives both and
    // carries the new unsaved change over.
    window = std::make_unique<MainWindow>(model(), launch, RootView::Screens{}, urls);
    window->show();
    window->close();
    ASSERT_TRUE(window->quitQuestion());
    QTest::mouseClick(answer(*window->quitQuestion(), QStringLiteral("Don't Save")), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 2000));
    // The three are the cancelled dialog, the failed write and the save that worked.
    EXPECT_EQ(fakes.dialogs->saved.size(), 3u) << "nothing saved";

    // Nothing changed: it closes without a word.
    window = std::make_unique<MainWindow>(model(), launch, RootView::Screens{}, urls);
    // Loading leaves nothing unsaved, whatever the step before left in the model, so close() is
    // accepted at once.
    loadNow("/work/other.mov");
    window->show();
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->quitQuestion());
}

}  // namespace
}  // namespace reelsmith::testing
