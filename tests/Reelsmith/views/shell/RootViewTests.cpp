// The root view: where everything sits in a 1000 × 660 window, which screen the main area shows,
// drops, the probes when it appears, and the backdrop that is painted once per size and halo.
#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QMimeData>

#include "Reelsmith/theme/DropPrompt.h"
#include "Reelsmith/shell/ErrorBanner.h"
#include "Reelsmith/shell/Footer.h"
#include "Reelsmith/shell/RootView.h"
#include "Reelsmith/theme/Spinner.h"
#include "Reelsmith/shell/TopBar.h"
#include "Reelsmith/theme/Painting.h"
#include "Reelsmith/theme/SegmentedTabs.h"
#include "Reelsmith/theme/TextLabel.h"
#include "Reelsmith/theme/Theme.h"
#include "support/RenderWidget.h"
#include "views/shell/ShellFixture.h"

namespace reelsmith::testing {
namespace {

using Phase = AppModel::Phase;
using Mode = AppModel::Mode;
using MainArea = RootView::MainArea;
using test::colorNear;
using test::over;
using test::pixelAt;

// The backdrop's grey at a height of the 660-point window.
QColor backdropAt(qreal y) {
    const qreal level = 0.13 + (0.09 - 0.13) * y / 660;
    return QColor::fromRgbF(level, level, level);
}

class RootViewTest : public ShellTest {
protected:
    // Screens that name themselves, and count how many were made.
    RootView::Screens countingScreens() {
        auto make = [this](const QString& name) {
            return [this, name](AppModel&, QWidget* parent) {
                made << name;
                auto* w = new QWidget(parent);
                w->setAccessibleName(name);
                return w;
            };
        };
        return {make("editor"), make("check"), make("recording"), {}};
    }

    // A drag carrying `urls` entering, moving over and dropping on `root`.
    static std::unique_ptr<QMimeData> urlData(const QList<QUrl>& list) {
        auto data = std::make_unique<QMimeData>();
        data->setUrls(list);
        return data;
    }
    static bool enter(RootView& root, const QMimeData* data) {
        QDragEnterEvent event(QPoint(500, 300), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&root, &event);
        return event.isAccepted();
    }
    static bool drop(RootView& root, const QMimeData* data) {
        QDropEvent event(QPointF(500, 300), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&root, &event);
        return event.isAccepted();
    }

    QStringList made;
};

TEST_F(RootViewTest, LaysTheWindowOutAtItsMeasures) {
    model().setBootedDevices({device("iPhone 17 Pro", "iOS 26.0")});
    RootView root(model(), {}, urls);
    const QImage image = test::renderWidget(root, {1000, 660});
    ASSERT_EQ(image.size(), QSize(2000, 1320));

    // The rule under the top bar fills pixel rows 100 and 101.
    EXPECT_TRUE(colorNear(pixelAt(image, {40, 49.75}), backdropAt(49.75), 2));
    for (qreal y : {50.0, 50.5})
        EXPECT_TRUE(colorNear(pixelAt(image, {40, y}), over(Theme::hairline(), backdropAt(y)), 2)) << y;
    EXPECT_TRUE(colorNear(pixelAt(image, {40, 51.25}), backdropAt(51.25), 2));

    // The footer from 610: its rule, then its darkening.
    EXPECT_EQ(root.footer()->geometry(), QRect(0, 610, 1000, 50));
    EXPECT_TRUE(colorNear(pixelAt(image, {500, 609.5}), backdropAt(609.5), 2));
    EXPECT_TRUE(colorNear(pixelAt(image, {500, 610.25}),
                          over(Theme::hairline(), over(test::black(0.16), backdropAt(610.25))), 2));
    EXPECT_TRUE(colorNear(pixelAt(image, {500, 640}), over(test::black(0.16), backdropAt(640)), 2));

    // The mode tabs centred right of the 78-point inset, the pill ending 16 before the edge.
    const QRect tabs = root.topBar()->tabs()->geometry();
    EXPECT_NEAR(tabs.left() + root.topBar()->tabs()->itemRect(0).left() - SegmentedTabs::kPadding +
                    (tabs.width()) / 2.0,
                539, 0.5);
    EXPECT_EQ(tabs.top(), 10);
    SimulatorStatus* pill = root.topBar()->status();
    const QRectF pillRect = pill->pillRect().translated(pill->pos());
    EXPECT_DOUBLE_EQ(pillRect.right(), 984);
    EXPECT_DOUBLE_EQ(pillRect.top(), 13);
    EXPECT_DOUBLE_EQ(pillRect.height(), 24);

    // The prompt's dashed border runs 22 points inside the main area: (22, 73) to (978, 588).
    auto* prompt = qobject_cast<DropPrompt*>(root.mainArea());
    ASSERT_TRUE(prompt);
    EXPECT_EQ(root.mainAreaRect(), QRect(0, 51, 1000, 559));
    EXPECT_EQ(prompt->frameRect().translated(prompt->pos()), QRectF(QPointF(22, 73), QPointF(978, 588)));
    // A dash on its top edge, in the middle of the straight part, and the area just inside it.
    bool dashed = false, gap = false;
    for (qreal x = 100; x < 114; x += 0.5) {
        const QColor c = pixelAt(image, {x, 73.5});
        if (colorNear(c, over(Theme::hairline(), backdropAt(73.5)), 3)) dashed = true;
        if (colorNear(c, backdropAt(73.5), 1)) gap = true;
    }
    EXPECT_TRUE(dashed && gap) << "7 on, 6 off";

    // No banner without an error; with one, 560 × 42 centred, 14 above the main area's bottom.
    EXPECT_FALSE(root.banner()->isVisible());
    model().setErrorMessage(QStringLiteral("No Simulator is running. Boot one in Xcode or Simulator.app first."));
    const QImage withBanner = test::renderWidget(root, {1000, 660});
    EXPECT_EQ(root.banner()->geometry(), QRect(220, 554, 560, 42));
    const QColor grey = QColor::fromRgbF(0.16f, 0.16f, 0.16f);
    EXPECT_TRUE(colorNear(pixelAt(withBanner, {400, 556}), grey, 2));
    EXPECT_TRUE(colorNear(pixelAt(withBanner, {400, 554.25}), over(Theme::withOpacity(Theme::fail(), 0.35), grey), 3));
    // Its shadow darkens what lies below it, not what lies far beside it.
    EXPECT_LT(pixelAt(withBanner, {500, 600}).lightnessF(), backdropAt(600).lightnessF() - 0.005);
    EXPECT_TRUE(colorNear(pixelAt(withBanner, {120, 575}), backdropAt(575), 2));
}

TEST_F(RootViewTest, TheMainAreaFollowsModeAndPhaseAndIsMadeOnlyWhenItsKindChanges) {
    struct Case {
        Mode mode;
        Phase phase;
        MainArea area;
    };
    const Case cases[] = {
        {Mode::make, Phase::empty, MainArea::prompt},     {Mode::make, Phase::loading, MainArea::prompt},
        {Mode::make, Phase::recording, MainArea::recording}, {Mode::make, Phase::editing, MainArea::editor},
        {Mode::make, Phase::exporting(0.4), MainArea::editor}, {Mode::make, Phase::exported, MainArea::editor},
        {Mode::check, Phase::exporting(0.4), MainArea::check}, {Mode::check, Phase::recording, MainArea::check},
        {Mode::check, Phase::empty, MainArea::check},
    };
    for (const Case& c : cases) EXPECT_EQ(RootView::mainAreaFor(c.mode, c.phase), c.area);

    RootView root(model(), countingScreens(), urls);
    test::renderWidget(root, {1000, 660});
    peer().setPhase(Phase::editing);
    QWidget* editor = root.mainArea();
    peer().setPhase(Phase::exporting(0.2));
    peer().setPhase(Phase::exporting(0.7));
    peer().setPhase(Phase::exported);
    EXPECT_EQ(root.mainArea(), editor) << "one editor through exporting and exported";
    EXPECT_EQ(made, QStringList({"editor"}));

    // Check mode wins over any phase; back in make mode the editor is new.
    model().setMode(Mode::check);
    peer().setPhase(Phase::exporting(0.9));
    EXPECT_EQ(root.mainAreaKind(), MainArea::check);
    model().setMode(Mode::make);
    EXPECT_EQ(made, QStringList({"editor", "check", "editor"}));
    EXPECT_EQ(root.mainArea()->geometry(), QRect(0, 51, 1000, 559));

    peer().setPhase(Phase::recording);
    EXPECT_EQ(root.mainArea()->accessibleName(), "recording");
    // While a recording loads, the prompt stays, with its spinner.
    peer().setPhase(Phase::loading);
    auto* prompt = qobject_cast<DropPrompt*>(root.mainArea());
    ASSERT_TRUE(prompt);
    EXPECT_TRUE(prompt->spinner()->isVisible());
    EXPECT_EQ(made, QStringList({"editor", "check", "editor", "recording"}));
}

TEST_F(RootViewTest, WithoutScreensTheCheckModeShowsItsPromptAndTheOthersAPlaceholder) {
    RootView root(model(), {}, urls);
    test::renderWidget(root, {1000, 660});
    model().setMode(Mode::check);
    auto* prompt = qobject_cast<DropPrompt*>(root.mainArea());
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->titleLabel()->text(), "Drop a preview to check it");
    EXPECT_FALSE(prompt->recordButton());
    test::renderWidget(root, {1000, 660});
    model().setMode(Mode::make);
    peer().setPhase(Phase::editing);
    EXPECT_EQ(root.mainArea()->accessibleName(), "Editor");
}

TEST_F(RootViewTest, DropsOpenTheFirstLocalFile) {
    RootView root(model(), {}, urls);
    test::renderWidget(root, {1000, 660});
    const auto three = urlData({QUrl::fromLocalFile("/takes/a.mov"), QUrl::fromLocalFile("/takes/b.mov"),
                                QUrl::fromLocalFile("/takes/c.mov")});
    ASSERT_TRUE(enter(root, three.get()));
    EXPECT_TRUE(root.isDropTargeted());
    EXPECT_EQ(root.dropFrame()->geometry(), root.rect());
    const QImage framed = test::renderWidget(root, {1000, 660});
    // The frame: 10 points in, dashed in the note colour.
    bool dash = false;
    for (qreal x = 200; x < 216; x += 0.5)
        if (pixelAt(framed, {x, 11}).blueF() > 0.5) dash = true;
    EXPECT_TRUE(dash);

    EXPECT_TRUE(drop(root, three.get()));
    EXPECT_FALSE(root.isDropTargeted());
    EXPECT_EQ(fakes.log->calls().filter("media.summary"), QStringList({"media.summary /takes/a.mov"}));

    // A drag that leaves hides the frame and opens nothing.
    ASSERT_TRUE(enter(root, three.get()));
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&root, &leave);
    EXPECT_FALSE(root.isDropTargeted());

    // Web addresses are refused; a local file among them is the one taken.
    const auto web = urlData({QUrl("https://example.com/a.mov"), QUrl("http://example.com/b.mov")});
    EXPECT_FALSE(enter(root, web.get()));
    EXPECT_FALSE(root.isDropTargeted());
    EXPECT_FALSE(drop(root, web.get()));
    const auto mixed = urlData({QUrl("https://example.com/a.mov"), QUrl::fromLocalFile("/takes/d.mov")});
    EXPECT_EQ(RootView::droppedFile(mixed.get()), std::filesystem::path("/takes/d.mov"));
    EXPECT_EQ(fakes.log->calls().filter("media.summary").size(), 1);
}

TEST_F(RootViewTest, AppearingProbesTheSimulators) {
    {
        RootView root(model(), {}, urls);
        root.show();
        EXPECT_EQ(fakes.log->calls(), QStringList({"simulator.bootedDevices"}));
    }
    // With the welcome screen up: its readiness probe instead.
    fakes.settings->values.clear();
    destroyModel();
    {
        RootView root(model(), {}, urls);
        ASSERT_TRUE(model().showIntro());
        root.show();
        EXPECT_EQ(fakes.log->calls().mid(1), QStringList({"simulator.bootedDevices", "simulator.runtimes"}));
    }
    // The screenshot mode starts no probe at all.
    destroyModel();
    snapshotMode = true;
    const int before = fakes.log->calls().size();
    RootView root(model(), {}, urls);
    root.show();
    EXPECT_EQ(fakes.log->calls().size(), before);
}

TEST_F(RootViewTest, TheWelcomeOverlayComesFromItsFactoryAndCoversEverything) {
    fakes.settings->values.clear();
    RootView::Screens screens;
    int intros = 0;
    screens.intro = [&](AppModel&, QWidget* parent) {
        ++intros;
        return new QWidget(parent);
    };
    RootView root(model(), screens, urls);
    test::renderWidget(root, {1000, 660});
    ASSERT_TRUE(root.intro());
    EXPECT_EQ(root.intro()->geometry(), QRect(0, 0, 1000, 660));
    // Over the banner too; only the drop frame lies above it.
    model().setErrorMessage(QStringLiteral("x"));
    const QList<QObject*> order = root.children();
    EXPECT_GT(order.indexOf(root.intro()), order.indexOf(root.banner()));
    EXPECT_GT(order.indexOf(root.dropFrame()), order.indexOf(root.intro()));
    model().finishIntro();
    model().setShowIntro(true);
    EXPECT_EQ(intros, 1) << "made once";
}

TEST_F(RootViewTest, PaintsItsBackdropAndHalosOncePerSize) {
    RootView root(model(), {}, urls);
    test::renderWidget(root, {1000, 660});
    const int made = root.backdropsMade();
    const int blurs = Painting::blursMade();
    // Painting the same picture again copies the backdrop.
    test::renderWidget(root, {1000, 660});
    EXPECT_EQ(root.backdropsMade(), made);
    EXPECT_EQ(Painting::blursMade(), blurs);

    // The halo lies behind the prompt's tile.
    auto* prompt = qobject_cast<DropPrompt*>(root.mainArea());
    const QImage image = test::renderWidget(root, {1000, 660});
    const QPointF tile = prompt->emblemRect().center() + QPointF(prompt->pos());
    const QPointF beside = tile + QPointF(0, -60);
    EXPECT_GT(pixelAt(image, beside).blueF(), pixelAt(image, beside).redF() + 0.02) << "tinted by the halo";

    test::renderWidget(root, {1100, 700});
    EXPECT_EQ(root.backdropsMade(), made + 1) << "a new size";
}

}  // namespace
}  // namespace reelsmith::testing
