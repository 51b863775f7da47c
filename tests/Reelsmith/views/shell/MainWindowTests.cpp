#include <gtest/gtest.h>

#include <QAction>
#include <QMenuBar>

#include "Reelsmith/shell/LaunchFiles.h"
#include "Reelsmith/shell/MainWindow.h"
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
    EXPECT_GT(menu, 10);
    EXPECT_EQ(window.rootView()->size(), QSize(1000, 660));
    EXPECT_EQ(window.size(), QSize(1000, 660 + menu));
    EXPECT_EQ(window.minimumSize(), QSize(940, 640 + menu));
    window.resize(300, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.rootView()->size(), QSize(940, 640));

    const QList<QAction*> menus = window.menuBar()->actions();
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("Reelsmith"));
    const QList<QAction*> items = menus[0]->menu()->actions();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0], window.quitAction());
    EXPECT_EQ(items[0]->text(), QStringLiteral("Quit Reelsmith"));
    EXPECT_EQ(items[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

}  // namespace
}  // namespace reelsmith::testing
