#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <QAbstractButton>
#include <QPainter>
#include <QPolygonF>
#include <QTest>
#include <QWidget>

#include "Reelsmith/theme/Painting.h"
#include "Reelsmith/theme/PrimaryButton.h"
#include "support/RenderWidget.h"

namespace reelsmith {
namespace {

using test::colorNear;
using test::pixelAt;
using test::white;

// A widget that paints whatever the test gives it.
class Canvas : public QWidget {
public:
    explicit Canvas(std::function<void(QPainter&)> paint) : paint_(std::move(paint)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paint_(painter);
    }

private:
    std::function<void(QPainter&)> paint_;
};

QImage render(QSizeF size, std::function<void(QPainter&)> paint) {
    Canvas canvas(std::move(paint));
    return test::renderWidget(canvas, size);
}

int alphaAt(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }

struct PixelRun {
    bool covered;
    int length;
};

// Runs of covered (alpha ≥ 128) and clear pixels along row `y` from `from` to `to`.
QList<PixelRun> runs(const QImage& image, int y, int from, int to) {
    QList<PixelRun> list;
    for (int x = from; x < to; ++x) {
        const bool covered = alphaAt(image, x, y) >= 128;
        if (list.isEmpty() || list.back().covered != covered) list.append({covered, 0});
        ++list.back().length;
    }
    return list;
}

bool segmentsCross(QPointF a, QPointF b, QPointF c, QPointF d) {
    auto cross = [](QPointF o, QPointF p, QPointF q) {
        return (p.x() - o.x()) * (q.y() - o.y()) - (p.y() - o.y()) * (q.x() - o.x());
    };
    const qreal d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
    return ((d1 > 1e-9 && d2 < -1e-9) || (d1 < -1e-9 && d2 > 1e-9)) &&
           ((d3 > 1e-9 && d4 < -1e-9) || (d3 < -1e-9 && d4 > 1e-9));
}

struct RectCase {
    QRectF rect;
    qreal radius;
};

TEST(ContinuousRect, StaysInsideItsRectAndLeavesTheCornerClear) {
    for (const RectCase& c : {RectCase{{0, 0, 100, 60}, 10}, RectCase{{0, 0, 58, 58}, 17.4},
                              RectCase{{0, 0, 120, 30}, 10}, RectCase{{0, 0, 18, 18}, 4.5},
                              RectCase{{0, 0, 40, 12}, 5.9}}) {
        SCOPED_TRACE(::testing::Message() << c.rect.width() << "×" << c.rect.height() << " r " << c.radius);
        const QPainterPath path = Painting::continuousRect(c.rect, c.radius);
        EXPECT_TRUE(c.rect.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(path.controlPointRect()));
        const QImage image = render(c.rect.size(), [&](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(path, Qt::white);
        });
        EXPECT_EQ(alphaAt(image, 0, 0), 0);
        EXPECT_EQ(alphaAt(image, image.width() - 1, image.height() - 1), 0);
        // The middle of every side reaches the edge (where the corners of a short side meet, the
        // curve just touches it).
        EXPECT_GE(alphaAt(image, image.width() / 2, 0), 250);
        EXPECT_GE(alphaAt(image, 0, image.height() / 2), 250);
    }
}

TEST(ContinuousRect, EdgesAreStraightBeyondTheCornerRun) {
    // 100 × 60 with radius 10: the top edge runs straight from 15.29 to 84.71 points, and curves
    // away from it before that.
    const QImage image = render({100, 60}, [](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(Painting::continuousRect({0, 0, 100, 60}, 10), Qt::white);
    });
    for (qreal x : {15.6, 30.0, 50.0, 84.4}) EXPECT_EQ(pixelAt(image, {x, 0.1}).alpha(), 255) << x;
    for (qreal x : {13.0, 87.0}) EXPECT_LT(pixelAt(image, {x, 0.1}).alpha(), 255) << x;
    // A circular corner of radius 10 would already be straight at 10 points.
    EXPECT_LT(pixelAt(image, {11, 0.1}).alpha(), 255);
}

TEST(ContinuousRect, ShortSidesCloseWithoutCrossing) {
    // The compact tab strip: 30 high with radius 10, so the corner run (15.29) is capped at 15.
    const QRectF strip(0, 0, 160, 30);
    const QPainterPath path = Painting::continuousRect(strip, 10);
    const QList<QPolygonF> polygons = path.toSubpathPolygons();
    ASSERT_EQ(polygons.size(), 1);
    const QPolygonF& polygon = polygons.front();
    ASSERT_GE(polygon.size(), 8);
    EXPECT_EQ(polygon.front(), polygon.back());
    for (qsizetype i = 0; i + 1 < polygon.size(); ++i)
        for (qsizetype j = i + 2; j + 1 < polygon.size(); ++j) {
            if (i == 0 && j + 2 == polygon.size()) continue;  // the closing segment meets the first
            ASSERT_FALSE(segmentsCross(polygon[i], polygon[i + 1], polygon[j], polygon[j + 1])) << i << " " << j;
        }
    // The side is reached at mid-height, and the corners of one side meet there.
    EXPECT_TRUE(path.contains(QPointF(0.05, 15)));
    EXPECT_FALSE(path.contains(QPointF(0.05, 8)));
    EXPECT_NEAR(path.boundingRect().height(), 30, 1e-9);
}

TEST(ContinuousRect, BecomesACapsuleAtHalfTheShortSide) {
    for (qreal radius : {9.5, 12.0}) {
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(0, 0, 32, 19), 9.5, 9.5);
        EXPECT_EQ(Painting::continuousRect({0, 0, 32, 19}, radius), capsule) << radius;
    }
    EXPECT_TRUE(Painting::continuousRect({0, 0, 0, 10}, 4).isEmpty());
}

TEST(StrokeInside, CoversTheOuterPixelRowsAndNothingOutside) {
    // A 1-point border at pixel ratio 2 fills the two outermost pixel rows of the shape.
    const QImage image = render({50, 30}, [](QPainter& p) {
        Painting::strokeInside(p, QRectF(5, 5, 40, 20), 0, Qt::white, 1);
    });
    const int x = 50;  // the middle of the top edge, in pixels
    EXPECT_EQ(alphaAt(image, x, 9), 0);
    EXPECT_EQ(alphaAt(image, x, 10), 255);
    EXPECT_EQ(alphaAt(image, x, 11), 255);
    EXPECT_EQ(alphaAt(image, x, 12), 0);
    EXPECT_EQ(alphaAt(image, 9, 30), 0);  // left of the left edge
    EXPECT_EQ(alphaAt(image, 10, 30), 255);
    // Rounded, the stroke still stays inside: the corner pixel is clear.
    const QImage rounded = render({50, 30}, [](QPainter& p) {
        Painting::strokeInside(p, QRectF(5, 5, 40, 20), 8, Qt::white, 1);
    });
    EXPECT_EQ(alphaAt(rounded, 10, 10), 0);
    EXPECT_EQ(alphaAt(rounded, x, 9), 0);
    EXPECT_EQ(alphaAt(rounded, x, 10), 255);
}

TEST(CachedShapes, LandWhereTheyWouldHaveBeenPainted) {
    // Drawn from the cache, a shape matches the painted one: exactly where it starts on a quarter
    // pixel, within the quarter pixel the cache rounds its position to elsewhere.
    struct Case {
        QPointF at;
        int tolerance;
    };
    for (const Case& c : {Case{{10, 5}, 0}, Case{{10.25, 5.75}, 0}, Case{{10.3, 5.6}, 40}}) {
        SCOPED_TRACE(::testing::Message() << c.at.x() << ", " << c.at.y());
        const QRectF shape(c.at, QSizeF(40, 18));
        const QImage painted = render({60, 30}, [&](QPainter& p) {
            Painting::fillAndStroke(p, shape, 4.5, test::white(0.3), test::white(0.6));
        });
        for (int pass = 0; pass < 2; ++pass) {  // made, then drawn from the cache
            const QImage cached = render({60, 30}, [&](QPainter& p) {
                Painting::fillAndStrokeCached(p, shape, 4.5, test::white(0.3), test::white(0.6));
            });
            int worst = 0;
            for (int y = 0; y < painted.height(); ++y)
                for (int x = 0; x < painted.width(); ++x)
                    worst = std::max(worst, std::abs(qAlpha(painted.pixel(x, y)) - qAlpha(cached.pixel(x, y))));
            EXPECT_LE(worst, c.tolerance) << "pass " << pass;
        }
    }
}

TEST(DashedPen, DashesAreMeasuredInPoints) {
    struct Case {
        qreal width, on, off, inset;
        int onPixels, offPixels;
    };
    // The inset puts the stroke's centre line, where the dashes start, on a whole pixel.
    for (const Case& c : {Case{2, 8, 6, 0, 16, 12}, Case{1.5, 7, 6, 0.25, 14, 12}}) {
        SCOPED_TRACE(::testing::Message() << c.on << "/" << c.off << " at " << c.width);
        const QPen pen = Painting::dashedPen(Qt::white, c.width, c.on, c.off);
        EXPECT_EQ(pen.capStyle(), Qt::FlatCap);
        EXPECT_EQ(pen.joinStyle(), Qt::MiterJoin);
        const QImage image = render({200, 40}, [&](QPainter& p) {
            Painting::strokeInside(p, QRectF(c.inset, c.inset, 200 - 2 * c.inset, 40 - 2 * c.inset), 0, pen);
        });
        // Along the top edge from where the path starts, its top-left corner: a whole dash first.
        const int start = int(std::lround((c.inset + c.width / 2) * 2));
        const QList<PixelRun> list = runs(image, start, start, 360);
        ASSERT_GE(list.size(), 8);
        EXPECT_TRUE(list.front().covered);
        for (qsizetype i = 0; i + 1 < list.size(); ++i)
            EXPECT_EQ(list[i].length, list[i].covered ? c.onPixels : c.offPixels) << "run " << i;
    }
}

TEST(Backdrop, IsAnOpaqueGreyGradientFromTopToBottom) {
    const QImage image = render({1000, 660}, [](QPainter& p) { Painting::paintBackdrop(p, {0, 0, 1000, 660}); });
    ASSERT_EQ(image.size(), QSize(2000, 1320));
    EXPECT_TRUE(colorNear(image.pixelColor(200, 0), test::rgba(0.13, 0.13, 0.13), 1));
    EXPECT_TRUE(colorNear(image.pixelColor(200, 1319), test::rgba(0.09, 0.09, 0.09), 1));
    EXPECT_TRUE(colorNear(image.pixelColor(1999, 660), test::rgba(0.11, 0.11, 0.11), 1));
    for (int y : {0, 400, 1319}) EXPECT_EQ(alphaAt(image, 5, y), 255);
}

TEST(Glow, IsABlurredCircleAtAThirdOfItsOpacity) {
    // At the centre of a disc of radius R blurred with sigma s, the coverage is 1 − e^(−R²/2s²);
    // with R = size/2 and s = size/3.2 that is 1 − e^(−1.28).
    const qreal expected = 0.32 * (1 - std::exp(-1.28));
    const QImage image = render({300, 300}, [](QPainter& p) { Painting::paintGlow(p, {150, 150}, Qt::white, 100); });
    EXPECT_TRUE(colorNear(pixelAt(image, {150, 150}), white(expected), 2));
    // It spreads beyond its frame and fades to nothing.
    EXPECT_GT(pixelAt(image, {150, 205}).alpha(), 10);
    EXPECT_EQ(pixelAt(image, {150, 299}).alpha(), 0);
    EXPECT_EQ(pixelAt(image, {0, 0}).alpha(), 0);
    // A glow of size 0 draws nothing.
    const QImage none = render({40, 40}, [](QPainter& p) { Painting::paintGlow(p, {20, 20}, Qt::white, 0); });
    for (int y = 0; y < none.height(); ++y)
        for (int x = 0; x < none.width(); ++x) ASSERT_EQ(alphaAt(none, x, y), 0);
}

TEST(Glow, IsBlurredOnceAndThenDrawnFromTheCache) {
    auto paint = [](QPainter& p) { Painting::paintGlow(p, {60, 60}, QColor(10, 200, 30), 77); };
    const int before = Painting::blursMade();
    const QImage first = render({120, 120}, paint);
    const int made = Painting::blursMade();
    EXPECT_EQ(made, before + 1);
    const QImage second = render({120, 120}, paint);
    EXPECT_EQ(Painting::blursMade(), made);
    EXPECT_EQ(first, second);
    // Another pixel ratio is another image, made once.
    Canvas canvas(paint);
    test::renderWidget(canvas, {120, 120}, 3);
    EXPECT_EQ(Painting::blursMade(), made + 1);
    test::renderWidget(canvas, {120, 120}, 3);
    EXPECT_EQ(Painting::blursMade(), made + 1);
}

TEST(Glow, LetsClicksThroughToTheControlBelow) {
    QWidget host;
    host.resize(300, 200);
    auto* button = new PrimaryButton(QStringLiteral("Start"), {}, &host);
    button->move(150 - button->sizeHint().width() / 2, 85);
    // The host draws a glow over its whole middle, the button included.
    class GlowHost : public QWidget {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            Painting::paintGlow(p, {150, 100}, Qt::white, 220);
        }
    };
    auto* glow = new GlowHost(&host);
    glow->resize(host.size());
    glow->lower();
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, QPoint(150, 100));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(host.childAt(150, 100), button);
}

TEST(Shadow, IsTheShapeBlurredAndMovedByItsOffset) {
    const QImage image = render({60, 60}, [](QPainter& p) {
        Painting::paintShadow(p, QRectF(10, 10, 40, 30), 0, Qt::black, 1.5, {0, 6});
    });
    // Well inside the moved shape: its full colour; outside it, beyond the blur: nothing.
    EXPECT_TRUE(colorNear(pixelAt(image, {30, 40}), Qt::black, 1));
    EXPECT_EQ(pixelAt(image, {30, 10.5}).alpha(), 0);
    // At the moved shape's edge the blur gives half the coverage.
    EXPECT_NEAR(pixelAt(image, {30, 46}).alphaF(), 0.5, 0.1);
}

}  // namespace
}  // namespace reelsmith
