// Whether a start has a display for its window, as the program judges before the toolkit starts.
#include <gtest/gtest.h>

#include "Reelsmith/shell/StartChecks.h"

namespace reelsmith::testing {
namespace {

TEST(StartChecks, ADisplayComesFromTheEnvironmentOrTheToolkitsArguments) {
    struct Case {
        QStringList arguments;
        QStringList environment;  // NAME=value
        bool display;
    };
    const Case cases[] = {
        {{}, {}, false},
        {{}, {"DISPLAY="}, false},  // set but empty
        {{"take.mov"}, {"HOME=/tmp"}, false},
        {{}, {"DISPLAY=:0"}, true},
        {{}, {"WAYLAND_DISPLAY=wayland-0"}, true},
        {{}, {"QT_QPA_PLATFORM=offscreen"}, true},
        {{"-platform", "offscreen"}, {}, true},
        {{"--platform", "offscreen"}, {}, true},
        {{"-display", ":1"}, {}, true},
    };
    for (const auto& c : cases) {
        QProcessEnvironment environment;
        for (const QString& pair : c.environment) environment.insert(pair.section('=', 0, 0), pair.section('=', 1));
        EXPECT_EQ(StartChecks::hasDisplay(c.arguments, environment), c.display)
            << c.arguments.join(' ').toStdString() << " / " << c.environment.join(' ').toStdString();
    }
}

}  // namespace
}  // namespace reelsmith::testing
