/*
 * Paints widgets into transparent images and gives tests the means to check them by colour. Both
 * renderWidget overloads end in the same path: size and show the widget, deliver its pending
 * layout events, paint its children, and save a copy through saveRender. A test then reads single
 * pixels with pixelAt and compares them through colorNear with colours built by rgba, white, black
 * and over. The image returned keeps its transparency; only the saved copy gets a background. The
 * one state kept between calls is the count that numbers the saved files.
 */
#include "support/RenderWidget.h"

#include <cmath>

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QPainter>
#include <QWidget>

namespace reelsmith::test {
namespace {

struct Premultiplied {
    int r, g, b, a;
};

Premultiplied premultiplied(const QColor& c) {
    // Each channel is scaled by alpha in 8 bits: white at alpha 128 becomes 128, 128, 128, 128,
    // and at alpha 0 every colour becomes four zeros.
    const QRgb p = qPremultiply(c.rgba());
    return {qRed(p), qGreen(p), qBlue(p), qAlpha(p)};
}

std::string describe(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha()).toStdString();
}

}  // namespace

QImage renderWidget(QWidget& widget, QSizeF sizeInPoints, qreal dpr) {
    // Rounded up so that a fractional size hides nothing: 100.5 points give a 101-point widget.
    const QSize size(int(std::ceil(sizeInPoints.width())), int(std::ceil(sizeInPoints.height())));
    // Has to be set before show(), or a real window would appear.
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.resize(size);
    widget.show();
    // Polish and layouts run from posted events; nested layouts post further requests. Only those
    // are delivered: an update request would paint the widget once more, into its backing store.
    for (int round = 0; round < 4; ++round) {
        // Polishing comes first because it can change fonts and margins, which the layouts then
        // measure. The null receiver means all objects, so nested children are covered.
        QApplication::sendPostedEvents(nullptr, QEvent::PolishRequest);
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }

    QImage image(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, painting is done in points: a 101-point width at ratio 2 fills 202
    // pixels.
    image.setDevicePixelRatio(dpr);
    // A new QImage holds uninitialised memory, so it must be cleared before anything is blended
    // onto it.
    image.fill(Qt::transparent);
    // Children only: no window background, so what the widget leaves clear stays transparent.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    saveRender(image);
    return image;
}

QImage renderWidget(QWidget& widget, qreal dpr) {
    // Style and fonts must be applied before the size hint is read, since they can change it.
    widget.ensurePolished();
    return renderWidget(widget, QSizeF(widget.sizeHint()), dpr);
}

QString saveRender(const QImage& image, const QString& name) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QString base = info ? QStringLiteral("%1.%2").arg(QString::fromUtf8(info->test_suite_name()),
                                                      QString::fromUtf8(info->name()))
                        : QStringLiteral("render");
    // Names of parameterised tests contain slashes, which would otherwise point into folders that
    // mkpath below does not create.
    base.replace(u'/', u'_');
    if (!name.isEmpty()) base += u'-' + name;
    // Several renders in one test are numbered in order.
    static QHash<QString, int> counts;
    // The first render has no number and the second ends in "-1". Counting is per full base, so
    // renders with different names are numbered separately.
    const int n = counts[base]++;
    if (n > 0) base += QStringLiteral("-%1").arg(n);
    const QString folder = QStringLiteral(TEST_BINARY_DIR "/renders");
    QDir().mkpath(folder);
    const QString path = folder + u'/' + base + QStringLiteral(".png");
    // Light, translucent controls vanish on a viewer's white: the file shows them on the window's
    // grey, as the user sees them.
    QImage shown(image.size(), QImage::Format_RGB32);
    shown.setDevicePixelRatio(image.devicePixelRatio());
    shown.fill(QColor::fromRgbF(0.11f, 0.11f, 0.11f));
    {
        // The block ends the painter before the image is saved.
        QPainter painter(&shown);
        painter.drawImage(QPoint(0, 0), image);
    }
    shown.save(path);
    return path;
}

QColor pixelAt(const QImage& image, QPointF points) {
    const qreal dpr = image.devicePixelRatio();
    // Floor, not truncation: -0.2 points at ratio 2 gives pixel -1 and is rejected, where
    // truncating would read pixel 0. At that ratio 10.5 points read pixel 21.
    const int x = int(std::floor(points.x() * dpr)), y = int(std::floor(points.y() * dpr));
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) {
        ADD_FAILURE() << "point (" << points.x() << ", " << points.y() << ") lies outside the " << image.width()
                      << "×" << image.height() << " image";
        // The test is already marked as failed but runs on, with an invalid colour.
        return {};
    }
    return image.pixelColor(x, y);
}

::testing::AssertionResult colorNear(const QColor& actual, const QColor& expected, int tolerance) {
    const Premultiplied a = premultiplied(actual), e = premultiplied(expected);
    // The largest difference in any channel decides, alpha included; one equal to the tolerance
    // still passes.
    const int worst = std::max({std::abs(a.r - e.r), std::abs(a.g - e.g), std::abs(a.b - e.b), std::abs(a.a - e.a)});
    if (worst <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << describe(actual) << " is not " << describe(expected) << " (off by "
                                         << worst << " in a premultiplied channel, tolerance " << tolerance << ")";
}

QColor rgba(qreal r, qreal g, qreal b, qreal a) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }
QColor white(qreal opacity) { return rgba(1, 1, 1, opacity); }
QColor black(qreal opacity) { return rgba(0, 0, 0, opacity); }

QColor over(const QColor& top, const QColor& bottom) {
    const qreal ta = top.alphaF(), ba = bottom.alphaF();
    // Black at 0.5 over white at 0.5 gives alpha 0.5 + 0.5 × 0.5 = 0.75 and channels of 0.25 /
    // 0.75, about 0.33. Dividing by the alpha turns the sum back into a plain, not premultiplied,
    // colour.
    const qreal a = ta + ba * (1 - ta);
    // Two fully transparent colours would divide by zero below.
    if (a <= 0) return rgba(0, 0, 0, 0);
    auto channel = [&](qreal t, qreal b) { return (t * ta + b * ba * (1 - ta)) / a; };
    return rgba(channel(top.redF(), bottom.redF()), channel(top.greenF(), bottom.greenF()),
                channel(top.blueF(), bottom.blueF()), a);
}

}  // namespace reelsmith::test
