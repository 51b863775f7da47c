/*
 * Checks the welcome card shown over the main window: the readiness rows, the look of the card,
 * how it shuts off the window behind it, and how it is dismissed. The rows' texts and states come
 * from static functions tested with plain values; the other tests change the model and look at the
 * widget or at pixels of the rendered window. IntroScreen provides a root window with a button on
 * it and makes the card at the first call of intro(), so what must hold from the start is set
 * before that call. Finishing the intro clears the model's flag at once, while the card stays
 * visible until its fade ends, so tests wait before they expect it hidden.
 */
#include <gtest/gtest.h>

#include <QAction>

#include <QLineEdit>
#include <QShortcut>
#include <QSignalSpy>
#include <QWheelEvent>

#include "Reelsmith/model/Prefs.h"
#include "Reelsmith/shell/IntroDemo.h"
#include "Reelsmith/shell/IntroView.h"
#include "Reelsmith/theme/TextLabel.h"
#include "Reelsmith/theme/PlanRow.h"
#include "Reelsmith/theme/PrimaryButton.h"
#include "Reelsmith/theme/QuietButton.h"
#include "Reelsmith/theme/Theme.h"
#include "views/screens/ScreenFixture.h"

namespace reelsmith::testing {
namespace {

using State = IntroView::State;
using Status = IntroView::Status;
using reelcore::SimulatorDevice;
using reelcore::SimulatorRuntime;
using test::colorNear;
using test::over;
using test::pixelAt;

// Just the name and the id follow the argument. The other fields are fixed, so a runtime named
// "iOS 18.0" still carries 27.2, and a test must not tell runtimes apart by them.
SimulatorRuntime runtimeNamed(const std::string& name) { return {name, "27.2", std::string("iOS"), true, "id." + name}; }
// The row for running Simulators names the first device of the list, so the order in which a test
// passes these two decides the expected text.
const SimulatorDevice proMax{"UDID-1", "iPhone 17 Pro Max", "Booted", std::nullopt, "iOS 27.2"};
const SimulatorDevice air{"UDID-2", "iPad Air", "Booted", std::nullopt, "iOS 27.2"};

// The list of runtimes has two kinds of nothing: no value means that the listing has not come
// back, an empty list that it came back with nothing. The flag for missing tools then separates an
// empty list without Xcode from one with Xcode but no runtime.
TEST(IntroStatus, TheReadinessRowsFollowTheProbe) {
    using Runtimes = std::optional<std::vector<SimulatorRuntime>>;
    const Status checking{State::pending, QStringLiteral("Checking…"), std::nullopt};
    const Status notFound{State::missing, QStringLiteral("Not found"),
                          QStringLiteral("Install Xcode, or run xcode-select --install")};
    const Status found{State::ok, QStringLiteral("Found"), std::nullopt};
    const struct {
        const char* name;
        Runtimes runtimes;
        bool toolsMissing;
        Status tools, runtime;
    } cases[] = {
        {"not listed yet", std::nullopt, false, checking, checking},
        // The listing's absence wins over the flag.
        {"not listed, flag set", std::nullopt, true, checking, checking},
        {"tools missing", std::vector<SimulatorRuntime>{}, true, notFound,
         {State::missing, QStringLiteral("Needs Xcode"), std::nullopt}},
        {"none installed", std::vector<SimulatorRuntime>{}, false, found,
         {State::missing, QStringLiteral("None installed"), QStringLiteral("Xcode › Settings › Components")}},
        {"one", std::vector{runtimeNamed("iOS 27.2")}, false, found, {State::ok, QStringLiteral("iOS 27.2"), std::nullopt}},
        {"three", std::vector{runtimeNamed("iOS 27.2"), runtimeNamed("iOS 26.1"), runtimeNamed("iOS 18.0")}, false, found,
         {State::ok, QStringLiteral("iOS 27.2 +2"), std::nullopt}},
    };
    // Both rows are worked out from the same two inputs, so each case checks them together. With
    // three runtimes the first is named and the other two are counted, which gives "+2".
    for (const auto& c : cases) {
        EXPECT_EQ(IntroView::tools(c.runtimes, c.toolsMissing), c.tools) << c.name;
        EXPECT_EQ(IntroView::runtime(c.runtimes, c.toolsMissing), c.runtime) << c.name;
    }
    // No running Simulator is pending and not missing: the user can boot one at any time, so the
    // row gives a hint without turning red.
    EXPECT_EQ(IntroView::booted({}), (Status{State::pending, QStringLiteral("None yet"),
                                             QStringLiteral("Boot one in Xcode or Simulator to record")}));
    EXPECT_EQ(IntroView::booted({proMax, air}), (Status{State::ok, QStringLiteral("iPhone 17 Pro Max"), std::nullopt}));

    EXPECT_EQ(IntroView::dotColor(State::ok), Theme::pass());
    EXPECT_EQ(IntroView::dotColor(State::pending), Theme::tertiary());
    EXPECT_EQ(IntroView::dotColor(State::missing), Theme::fail());
    // The tile has two colours for three states. Pending and ok share one, and the dot tells them
    // apart.
    EXPECT_EQ(IntroView::tileColor(State::ok), Theme::note());
    EXPECT_EQ(IntroView::tileColor(State::pending), Theme::note());
    EXPECT_EQ(IntroView::tileColor(State::missing), Theme::fail());
}

// The welcome card over a window-sized root with a button behind it.
class IntroScreen : public ScreenTest {
protected:
    // The button lies at the window's top left, clear of the card, which starts at x = 120 and is
    // centred in the height. A click there tests the dimmed area and not the card.
    IntroScreen() {
        root.resize(1000, 660);
        behind->setGeometry(20, 20, 120, 28);
        behind->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    }

    // Made on the first call and then reused, so a test can set the model and the settings
    // beforehand. Being the later child of root, the card is stacked above the button. The root
    // owns it, and the pointer kept here must not be deleted.
    IntroView& intro() {
        if (!intro_) intro_ = new IntroView(model(), &root);
        return *intro_;
    }
    QImage render() { return test::renderWidget(root, QSizeF(1000, 660)); }

    // Declared before the button, because members are initialised in this order and the button
    // needs its parent. As members of the derived class, both are gone before the base fixture's
    // own.
    QWidget root;
    QuietButton* behind = new QuietButton(QStringLiteral("Open"), {QStringLiteral("⌘"), QStringLiteral("O")}, &root);

private:
    IntroView* intro_ = nullptr;
};

TEST_F(IntroScreen, TheCardIsCentredSevenHundredSixtyWideOnTheDimmedWindow) {
    model().setRuntimes(std::vector{runtimeNamed("iOS 27.2")});
    model().setToolsMissing(false);
    model().setBootedDevices({proMax});
    IntroView& view = intro();
    ASSERT_TRUE(model().showIntro());
    const QImage image = render();
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(view.geometry(), root.rect());

    // 760 points centred in 1000 leave (1000 − 760) / 2 = 120 on either side, hence 120 and 880.
    const QRectF card = view.cardRect();
    EXPECT_EQ(card.left(), 120);
    EXPECT_EQ(card.right(), 880);
    EXPECT_NEAR(card.center().y(), 330, 1);
    // The card's own grey (0.11 of white, 28 of 255) in its padding, away from the phone's glow.
    const QColor fill = pixelAt(image, {card.right() - 8, card.bottom() - 8});
    EXPECT_NEAR(fill.red(), 28, 1);
    EXPECT_EQ(fill.alpha(), 255);
    // Black at 0.55 over the window beside the card.
    EXPECT_TRUE(colorNear(pixelAt(image, {40, 630}), test::black(0.55)));

    // The phone mock, 190 × 400, 28 points in from the card's corner.
    EXPECT_EQ(view.demo()->size(), QSize(190, 400));
    EXPECT_EQ(QRectF(view.demo()->mapTo(&view, QPoint(0, 0)), QSizeF(190, 400)).topLeft(), card.topLeft() + QPointF(28, 28));

    // Its frames repaint the phone alone: it paints the card and the glow under its own corners.
    EXPECT_TRUE(view.demo()->testAttribute(Qt::WA_OpaquePaintEvent));
    // One point in from the widget's corner lies outside the phone's rounded shape, so the pixel
    // shows what is underneath. The card's grey has equal red and blue; more blue than red means
    // that the glow is there too.
    const QPointF corner = QPointF(view.demo()->mapTo(&root, QPoint(0, 0))) + QPointF(1, 1);
    const QColor underCorner = pixelAt(image, corner);
    EXPECT_EQ(underCorner.alpha(), 255);
    EXPECT_GT(underCorner.blue(), underCorner.red());
    // The phone is 190 × 400 points, so at a ratio of 2 the image needs 380 × 800 pixels.
    QImage alone(QSize(380, 800), QImage::Format_ARGB32_Premultiplied);
    alone.setDevicePixelRatio(2);
    alone.fill(Qt::transparent);
    // Without the flag for the window background, nothing is filled in before the widget paints.
    // The corner's colour must then come from the phone's own painting, and it has to match the
    // whole window's within 1, or a repaint of the phone alone would leave visible corners.
    view.demo()->render(&alone, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_TRUE(colorNear(pixelAt(alone, {1, 1}), underCorner, 1));

    // The right column's texts and the steps.
    QStringList texts;
    for (const TextLabel* line : view.findChildren<TextLabel*>()) texts << line->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Reelsmith")));
    EXPECT_TRUE(texts.contains(QStringLiteral("App Store previews from Simulator recordings")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Recordings you already have open without any of this.")));
    QStringList steps;
    for (const PlanRow* row : view.findChildren<PlanRow*>()) {
        steps << row->title();
        EXPECT_EQ(row->height(), 48);
    }
    EXPECT_EQ(steps, (QStringList{"Record or drop a take", "Trim, caption, mark taps", "Export every size and language"}));
    EXPECT_EQ(view.getStartedButton()->title(), QStringLiteral("Get started"));
    EXPECT_EQ(view.getStartedButton()->keys(), QStringList{QStringLiteral("↩")});

    QStringList statuses;
    for (const SetupRow* row : view.setupRows()) {
        statuses << row->title() + ": " + row->status().text;
        EXPECT_EQ(row->height(), 44);
    }
    EXPECT_EQ(statuses, (QStringList{"Xcode tools: Found", "iOS Simulator runtime: iOS 27.2",
                                     "Running Simulator: iPhone 17 Pro Max"}));
}

TEST_F(IntroScreen, RowsShowTheirStateInTheDotAndTheTileAndFollowTheModelAtOnce) {
    IntroView& view = intro();
    // Not listed yet: grey dots and blue tiles; no Simulator running is pending too.
    render();
    // The image shows the whole window, so a row's own coordinates are first mapped to the root.
    auto dot = [&](const QImage& image, int row) {
        const SetupRow* r = view.setupRows()[size_t(row)];
        return pixelAt(image, QPointF(r->mapTo(&root, QPoint(0, 0))) + r->dotRect().center());
    };
    // Looks near the tile's left edge and compares red with blue, which is enough to tell the red
    // tile from the blue one without knowing the exact shade.
    auto tileIsRed = [&](const QImage& image, int row) {
        const SetupRow* r = view.setupRows()[size_t(row)];
        const QColor c = pixelAt(image, QPointF(r->mapTo(&root, QPoint(0, 0))) + r->tileRect().topLeft() + QPointF(3, 11));
        return c.red() > c.blue();
    };
    // On the card of rows, on the welcome card.
    const QColor grey = over(Theme::tertiary(), over(Theme::fill(), test::rgba(0.11, 0.11, 0.11)));
    QImage image = render();
    for (int row : {0, 1, 2}) {
        EXPECT_TRUE(colorNear(dot(image, row), grey)) << row;
        EXPECT_FALSE(tileIsRed(image, row)) << row;
    }
    EXPECT_EQ(view.setupRows()[0]->status().text, QStringLiteral("Checking…"));

    // The tools are missing: both rows red.
    model().setRuntimes(std::vector<SimulatorRuntime>{});
    model().setToolsMissing(true);
    // Rendered straight after the setters, with no wait in between, so the rows must have taken
    // the change over by then.
    image = render();
    EXPECT_EQ(view.setupRows()[0]->status().text, QStringLiteral("Not found"));
    EXPECT_EQ(view.setupRows()[0]->accessibleDescription(), QStringLiteral("Install Xcode, or run xcode-select --install"));
    EXPECT_EQ(view.setupRows()[1]->status().text, QStringLiteral("Needs Xcode"));
    // The third row is left out because it follows the booted devices, not the tools.
    for (int row : {0, 1}) {
        EXPECT_TRUE(colorNear(dot(image, row), Theme::fail())) << row;
        EXPECT_TRUE(tileIsRed(image, row)) << row;
    }

    // Found, with a Simulator running: green dots, blue tiles.
    model().setRuntimes(std::vector{runtimeNamed("iOS 27.2"), runtimeNamed("iOS 26.1")});
    model().setToolsMissing(false);
    model().setBootedDevices({air, proMax});
    image = render();
    EXPECT_EQ(view.setupRows()[1]->status().text, QStringLiteral("iOS 27.2 +1"));
    EXPECT_EQ(view.setupRows()[2]->status().text, QStringLiteral("iPad Air"));
    for (int row : {0, 1, 2}) {
        EXPECT_TRUE(colorNear(dot(image, row), Theme::pass())) << row;
        EXPECT_FALSE(tileIsRed(image, row)) << row;
    }
}

TEST_F(IntroScreen, TakesEveryClickWheelTurnAndWindowShortcutBehindTheCard) {
    IntroView& view = intro();
    activate(root);
    QSignalSpy clicked(behind, &QAbstractButton::clicked);
    // Through the window, so that the click lands on whatever lies at that point.
    QTest::mouseClick(root.windowHandle(), Qt::LeftButton, {}, QPoint(30, 30));
    // Both points lie on the button, which covers 20 to 140 across and 20 to 48 down. A count of 0
    // therefore shows that the card caught the clicks, and that a click beside the card does not
    // dismiss it.
    QTest::mouseClick(root.windowHandle(), Qt::LeftButton, {}, QPoint(60, 34));
    settle();
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_TRUE(view.isVisible());
    EXPECT_TRUE(model().showIntro());

    // Qt passes a wheel event that was not accepted on to the parent widget, so accepting it is
    // what keeps the window behind from scrolling.
    QWheelEvent wheel(QPointF(30, 30), root.mapToGlobal(QPointF(30, 30)), {}, QPoint(0, 120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    EXPECT_TRUE(wheel.isAccepted());

    // Tab does not lead the keyboard behind the card.
    auto* field = new QLineEdit(&root);
    field->setGeometry(20, 600, 200, 24);
    field->show();
    for (int key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        press(root, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_TRUE(view.hasFocus()) << key;
    }

    // The window's shortcuts rest while the card is up: Ctrl+O does nothing behind it, nor do the
    // editor's plain keys. Shortcuts of the whole application (Settings, Quit) still act.
    auto* plain = new QShortcut(QKeySequence(Qt::Key_I), &root);
    QSignalSpy plainPressed(plain, &QShortcut::activated);
    auto* everywhere = new QAction(&root);
    everywhere->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // A shortcut belongs to its window by default; this context makes it act for the whole
    // application, and that is the difference tested here.
    everywhere->setShortcutContext(Qt::ApplicationShortcut);
    root.addAction(everywhere);
    QSignalSpy settings(everywhere, &QAction::triggered);
    press(root, Qt::Key_O, Qt::ControlModifier);
    press(root, Qt::Key_I);
    press(root, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(plainPressed.count(), 0);
    EXPECT_EQ(settings.count(), 1);

    // Once it is gone, the window's shortcuts work again.
    model().finishIntro();
    // The shortcut is tried after the fade has ended. The count was still 0 before, so reaching 1
    // can come from this key press alone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isVisible(); }, 5000));
    press(root, Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicked.count() == 1; }, 2000));
}

TEST_F(IntroScreen, ReturnDismissesItForGoodWithAShortFade) {
    IntroView& view = intro();
    activate(root);
    EXPECT_TRUE(view.hasFocus());
    press(root, Qt::Key_Return);
    // The model's flag and the stored setting change with the key press itself; the card's
    // disappearance follows later. The intro counts as seen even if the fade never gets to its
    // end.
    EXPECT_FALSE(model().showIntro());
    EXPECT_EQ(fakes.settings->values.value(QString::fromLatin1(Prefs::introSeenKey)), QVariant(true));
    EXPECT_TRUE(view.isFading());
    EXPECT_TRUE(view.isVisible());
    // The graphics effect is there for the fade and is removed when it ends, as checked below.
    EXPECT_NE(view.graphicsEffect(), nullptr);
    // Clicks already pass through while it fades.
    EXPECT_TRUE(view.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.isVisible(); }, 2000));
    EXPECT_FALSE(view.isFading());
    EXPECT_EQ(view.graphicsEffect(), nullptr);

    // Shown again (the Help menu): at once, with the focus; Enter dismisses it too.
    model().setShowIntro(true);
    EXPECT_TRUE(view.isVisible());
    EXPECT_FALSE(view.isFading());
    EXPECT_TRUE(view.hasFocus());
    // The fade let clicks through. If that were not undone, the card shown again would let them
    // reach the window behind it.
    EXPECT_FALSE(view.testAttribute(Qt::WA_TransparentForMouseEvents));
    press(root, Qt::Key_Enter);
    EXPECT_FALSE(model().showIntro());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.isVisible(); }, 2000));

    // Hidden by anything else: at once. Return then reaches nothing of the card's.
    model().setShowIntro(true);
    // Clearing the flag directly takes the card away without a fade, unlike finishing the intro
    // with a key or the button.
    model().setShowIntro(false);
    EXPECT_FALSE(view.isVisible());
    EXPECT_FALSE(view.isFading());
    // Emptied so that anything the next key press stores would show up. A hidden card that still
    // handled Return would write the seen mark again.
    fakes.settings->values.clear();
    press(root, Qt::Key_Return);
    EXPECT_TRUE(fakes.settings->values.isEmpty());
}

TEST_F(IntroScreen, GetStartedFinishesTheIntro) {
    IntroView& view = intro();
    render();
    // The click goes straight to the button and must do what Return does: clear the flag, store
    // the mark and start the fade.
    QTest::mouseClick(view.getStartedButton(), Qt::LeftButton);
    EXPECT_FALSE(model().showIntro());
    EXPECT_EQ(fakes.settings->values.value(QString::fromLatin1(Prefs::introSeenKey)), QVariant(true));
    EXPECT_TRUE(view.isFading());
}

TEST_F(IntroScreen, HiddenFromTheStartWhenTheIntroWasSeen) {
    // Stored before the card is made, and as the text "true", whereas finishing the intro stores a
    // boolean. Both forms have to count as seen, since a settings store may hand values back as
    // text.
    fakes.settings->values.insert(QString::fromLatin1(Prefs::introSeenKey), QStringLiteral("true"));
    IntroView& view = intro();
    render();
    EXPECT_FALSE(view.isVisible());
    // The phone's animation runs with the card's visibility: it rests while the card is hidden and
    // starts when it is shown.
    EXPECT_FALSE(view.demo()->isRunning());
    model().setShowIntro(true);
    EXPECT_TRUE(view.isVisible());
    EXPECT_TRUE(view.demo()->isRunning());
}

}  // namespace
}  // namespace reelsmith::testing
