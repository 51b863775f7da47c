/*
 * Builds the main window without showing it and checks its title, starting size and minimum size.
 */
#include <gtest/gtest.h>

#include "Reelsmith/shell/MainWindow.h"

namespace reelsmith {
namespace {

TEST(MainWindow, IsTitledAndSized) {
    MainWindow window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Reelsmith"));
    EXPECT_EQ(window.size(), QSize(1000, 660));
    EXPECT_EQ(window.minimumSize(), QSize(940, 640));
}

}  // namespace
}  // namespace reelsmith
