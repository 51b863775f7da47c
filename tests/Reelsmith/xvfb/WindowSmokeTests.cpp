/*
 * Starts the program once and passes if its main window becomes visible within 20 seconds.
 */
#include <gtest/gtest.h>

#include "xvfb/RunningApp.h"

namespace {

using testsupport::RunningApp;

TEST(ReelsmithWindow, MapsAWindowNamedReelsmith) {
    RunningApp app;
    const auto window = app.waitForWindow("Reelsmith", 20);
    ASSERT_TRUE(window.has_value()) << "no window named Reelsmith within 20 s";
}

}  // namespace
