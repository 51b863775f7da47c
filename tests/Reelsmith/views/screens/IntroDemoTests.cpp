#include <gtest/gtest.h>

#include <QPainter>

#include "Reelsmith/shell/IntroDemo.h"
#include "model/FakeServices.h"
#include "support/RenderWidget.h"

namespace reelsmith {
namespace {

using test::black;
using test::colorNear;
using test::over;
using test::pixelAt;

const QSizeF kCardSize(190, 400);

// The mock at loop time `t`, painted on its own at a pixel ratio of 2.
QImage phoneAt(double t, QSizeF size = kCardSize) {
    QImage image((size * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        IntroDemo::paintPhone(painter, size, t);
    }
    test::saveRender(image, QStringLiteral("t%1").arg(t));
    return image;
}

QColor screenGrey() { return test::rgba(0.97, 0.97, 0.97); }

TEST(IntroDemoPhase, TheTapAndTheBubbleFollowTheLoopTime) {
    const struct {
        double t, tap, ripple, caption;
    } cases[] = {
        {0, 0, -1, 0},        {0.3, 0, -1, 0},          {0.65, 0, -1, 1},  {1.32, 0, -1, 1},
        {1.36, 0.5, -1, 1},   {1.4, 1, 0, 1},           {1.55, 1, 0.3, 1}, {1.65, 1, 0.5, 1},
        {1.825, 0.5, 0.85, 1}, {1.9, 2.0 / 7, -1, 1},   {2.0, 0, -1, 1},   {3.5, 0, -1, 1},
        {3.65, 0, -1, 0.5},   {3.8, 0, -1, 0},          {4.1999, 0, -1, 0},
    };
    for (const auto& c : cases) {
        const IntroDemo::Phase p = IntroDemo::phase(c.t);
        EXPECT_NEAR(p.tap, c.tap, 1e-9) << c.t;
        EXPECT_NEAR(p.ripple, c.ripple, 1e-9) << c.t;
        EXPECT_NEAR(p.caption, c.caption, 1e-9) << c.t;
    }
    // The second row is lit while the dot is more than half there: from 1.36 to 1.825.
    EXPECT_FALSE(IntroDemo::layout(kCardSize, 1.35).highlighted);
    EXPECT_TRUE(IntroDemo::layout(kCardSize, 1.37).highlighted);
    EXPECT_TRUE(IntroDemo::layout(kCardSize, 1.82).highlighted);
    EXPECT_FALSE(IntroDemo::layout(kCardSize, 1.83).highlighted);
}

TEST(IntroDemoPhase, LoopTimeCountsFromTheStartOf2001InTheWallClock) {
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_DOUBLE_EQ(IntroDemo::loopTime(reference), 0);
    EXPECT_DOUBLE_EQ(IntroDemo::loopTime(reference.addMSecs(4200 * 1000 + 1550)), 1.55);
    EXPECT_DOUBLE_EQ(IntroDemo::loopTime(reference.addMSecs(4199)), 4.199);
    EXPECT_DOUBLE_EQ(IntroDemo::loopTime(reference.addMSecs(4200)), 0);
    // Before the reference the phase still runs forward.
    EXPECT_DOUBLE_EQ(IntroDemo::loopTime(reference.addMSecs(-100)), 4.1);
}

TEST(IntroDemoLayout, TheTapGroupHangsFromItsTopAndGrowsWithTheRing) {
    const IntroDemo::Layout start = IntroDemo::layout(kCardSize, 1.4);
    EXPECT_NEAR(start.ring.width(), 20, 1e-9);
    EXPECT_NEAR(start.dot.center().x(), 85, 1e-9);
    EXPECT_NEAR(start.dot.center().y(), 161, 1e-9);
    EXPECT_TRUE(start.highlighted);

    const IntroDemo::Layout still = IntroDemo::layout(kCardSize, 1.55);
    EXPECT_NEAR(still.ring.width(), 27.8, 1e-9);
    EXPECT_NEAR(still.dot.center().y(), 164.9, 1e-9);
    EXPECT_NEAR(still.ring.center().y(), 164.9, 1e-9);
    EXPECT_EQ(still.dot.size(), QSizeF(20, 20));
    EXPECT_NEAR(still.bubble.top(), 30, 1e-9);
    EXPECT_NEAR(still.bubble.center().x(), 95, 1e-9);
    // The dot lies on the second list row.
    EXPECT_TRUE(still.rows[1].contains(still.dot.center()));

    EXPECT_TRUE(IntroDemo::layout(kCardSize, 2.0).ring.isEmpty());
    for (double t : {0.3, 3.8}) EXPECT_NEAR(IntroDemo::layout(kCardSize, t).bubble.top(), 34, 1e-9) << t;
}

TEST(IntroDemoPainting, IsAFunctionOfTheLoopTimeAlone) {
    // The wrap from the end of the loop to its start shows no jump.
    EXPECT_EQ(phoneAt(0), phoneAt(4.1999));
    EXPECT_EQ(phoneAt(1.55), phoneAt(1.55));
    EXPECT_NE(phoneAt(1.55), phoneAt(0));
}

TEST(IntroDemoPainting, DrawsTheBubbleTheLitRowTheDotAndTheRing) {
    const IntroDemo::Layout l = IntroDemo::layout(kCardSize, 1.55);
    const QPointF inBubble(l.bubble.left() + 4, l.bubble.center().y());
    const QPointF inRow(l.rows[1].right() - 6, l.rows[1].center().y());
    const QColor lit = over(black(0.06), screenGrey());

    // (The bubble's shadow shows a little through its fill.)
    const QImage still = phoneAt(1.55);
    EXPECT_TRUE(colorNear(pixelAt(still, inBubble), over(test::rgba(0.08, 0.08, 0.08, 0.9), screenGrey()), 8));
    EXPECT_TRUE(colorNear(pixelAt(still, inRow), lit));
    // The dot's faint fill over the lit row (between the row's two lines of text); the ring at 0.245
    // just inside its edge.
    auto inDot = [&](const QRectF& dot) { return QPointF(dot.center().x(), l.rows[1].center().y() + 0.5); };
    EXPECT_TRUE(colorNear(pixelAt(still, inDot(l.dot)), over(black(0.14), lit)));
    const QPointF onRing(l.ring.left() + 0.6, l.ring.center().y());
    EXPECT_LT(pixelAt(still, onRing).red(), over(black(0.2), lit).red());

    const QImage tapStart = phoneAt(1.4);
    EXPECT_TRUE(colorNear(pixelAt(tapStart, inDot(IntroDemo::layout(kCardSize, 1.4).dot)), over(black(0.14), lit)));

    // At 2.0 no dot, no ring and no light; before 0.3 and after 3.8 no bubble.
    const QImage after = phoneAt(2.0);
    EXPECT_TRUE(colorNear(pixelAt(after, inRow), screenGrey()));
    EXPECT_TRUE(colorNear(pixelAt(after, inDot(l.dot)), screenGrey()));
    EXPECT_TRUE(colorNear(pixelAt(after, onRing), screenGrey()));
    for (double t : {0.3, 3.8}) EXPECT_TRUE(colorNear(pixelAt(phoneAt(t), inBubble), screenGrey())) << t;

    // The camera island and the bezel over the screen; nothing outside the rounded corners.
    EXPECT_TRUE(colorNear(pixelAt(still, {95, 16}), Qt::black));
    EXPECT_TRUE(colorNear(pixelAt(still, {95, 398}), over(test::white(0.25), screenGrey()), 4));
    EXPECT_EQ(pixelAt(still, {1, 1}).alpha(), 0);
}

TEST(IntroDemoWidget, TakesItsTimeFromTheClockAndStandsStillInTheScreenshotMode) {
    testing::FakeClock clock;
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    clock.time = reference.addMSecs(qint64(4200) * 1'000'000 + 1550);

    IntroDemo running(clock, false);
    EXPECT_DOUBLE_EQ(running.currentTime(), 1.55);
    const QImage shown = test::renderWidget(running, kCardSize);
    EXPECT_EQ(shown, phoneAt(1.55));
    EXPECT_TRUE(running.isRunning());
    running.hide();
    EXPECT_FALSE(running.isRunning());

    clock.time = reference.addMSecs(300);
    IntroDemo still(clock, true);
    EXPECT_DOUBLE_EQ(still.currentTime(), 1.55);
    EXPECT_EQ(test::renderWidget(still, kCardSize), phoneAt(1.55));
    EXPECT_FALSE(still.isRunning());
}

}  // namespace
}  // namespace reelsmith
