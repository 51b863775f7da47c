// The top bar: the mode tabs write the model's mode, and the Simulator pill shows the booted
// devices, with outside names shown as typed.
#include <gtest/gtest.h>

#include "Reelsmith/shell/TopBar.h"
#include "Reelsmith/theme/Painting.h"
#include "Reelsmith/theme/SegmentedTabs.h"
#include "Reelsmith/theme/TextLabel.h"
#include "Reelsmith/theme/Theme.h"
#include "support/RenderWidget.h"
#include "views/shell/ShellFixture.h"

namespace reelsmith::testing {
namespace {

using test::colorNear;
using test::pixelAt;

class TopBarTest : public ShellTest {};

TEST_F(TopBarTest, TabsSwitchTheModeAndFollowIt) {
    TopBar bar(model());
    test::renderWidget(bar, {1000, 50});
    EXPECT_EQ(bar.tabs()->selection().toString(), "make");
    // itemRect is in the tabs' own coordinates, which mouseClick expects too. The click proves the
    // way from tabs to model, and the setMode call after it the way back.
    QTest::mouseClick(bar.tabs(), Qt::LeftButton, {}, bar.tabs()->itemRect(1).center().toPoint());
    EXPECT_EQ(model().mode(), AppModel::Mode::check);
    model().setMode(AppModel::Mode::make);
    EXPECT_EQ(bar.tabs()->selectedIndex(), 0);
    EXPECT_EQ(bar.tabs()->accessibleName(), "Make preview, Check file");
}

TEST_F(TopBarTest, ThePillShowsTheFirstBootedDeviceAndListsThemAll) {
    TopBar bar(model());
    SimulatorStatus* pill = bar.status();
    QImage image = test::renderWidget(bar, {1000, 50});
    EXPECT_EQ(pill->text(), "No Simulator");
    EXPECT_EQ(pill->help(), "Boot a Simulator from Xcode to record.");
    // The dot's centre in the bar's coordinates: 10 points of padding plus a radius of 3.5 from
    // the pill's left, and half of its 24-point height down.
    const QPointF dot = pill->pillRect().topLeft() + QPointF(pill->pos()) + QPointF(10 + 3.5, 12);
    EXPECT_TRUE(colorNear(pixelAt(image, dot), test::over(Theme::tertiary(), Theme::fill()), 3)) << "a grey dot";
    // Six points left of the centre is 2.5 beyond the dot's edge, where only a glow could change
    // the pill's fill.
    EXPECT_TRUE(colorNear(pixelAt(image, dot + QPointF(-6, 0)), Theme::fill(), 2)) << "without glow";

    model().setBootedDevices({device("<b>x</b>", "iOS 26.0"), device("iPad Pro 13-inch (M4)", "iOS 26.1")});
    image = test::renderWidget(bar, {1000, 50});
    EXPECT_EQ(pill->text(), "<b>x</b>");
    EXPECT_EQ(pill->shownText(), "<b>x</b>");
    EXPECT_EQ(pill->accessibleName(), "<b>x</b>");
    // The help lists every device on its own line, while the pill's text names just the first.
    EXPECT_EQ(pill->help(), "<b>x</b> · iOS 26.0\niPad Pro 13-inch (M4) · iOS 26.1");
    // Worked out again because the pill's right edge is fixed: a new text changes its width and so
    // moves its left edge and the dot.
    const QPointF greenDot = pill->pillRect().topLeft() + QPointF(pill->pos()) + QPointF(10 + 3.5, 12);
    EXPECT_TRUE(colorNear(pixelAt(image, greenDot), Theme::pass(), 3));
    const QColor glow = pixelAt(image, greenDot + QPointF(-6, 0));
    // The bar is rendered without the window's backdrop, so the glow shows up as more opacity than
    // the fill has alone.
    EXPECT_GT(glow.alpha(), Theme::fill().alpha() + 10) << "its glow";
    EXPECT_GT(glow.greenF(), glow.redF());
    EXPECT_DOUBLE_EQ(pill->pillRect().right() + pill->x(), 984);

    // The tooltip is the help as typed (tips are plain text): markup in a device name stays.
    EXPECT_EQ(pill->help(), "<b>x</b> · iOS 26.0\niPad Pro 13-inch (M4) · iOS 26.1");
}

TEST_F(TopBarTest, ALongDeviceNameEndsInAnEllipsisBeforeTheTabs) {
    TopBar bar(model());
    // Far too wide for the space between the tabs and the right edge.
    const std::string name(120, 'W');
    model().setBootedDevices({device(name, "iOS 26.0")});
    test::renderWidget(bar, {1000, 50});
    SimulatorStatus* pill = bar.status();
    EXPECT_TRUE(pill->shownText().endsWith(QChar(0x2026)));
    // right() + 1 is the tabs' true edge, and the half point allows for rounding. The pill gives
    // way on its left only, so its right edge stays at 984.
    EXPECT_GE(pill->pillRect().left() + pill->x(), bar.tabs()->geometry().right() + 1 + TopBar::kGap - 0.5);
    EXPECT_DOUBLE_EQ(pill->pillRect().right() + pill->x(), 984);
}

}  // namespace
}  // namespace reelsmith::testing
