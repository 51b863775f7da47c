/*
 * Paints a looping demo of a phone screen: a recipe list, a caption bubble that comes and goes,
 * and a tap that highlights the second row. Everything that moves follows from one number, the
 * time in the loop. currentTime takes it from the clock, phase turns it into strengths for tap,
 * ripple and caption, layout turns those into rectangles, and paintPhone draws them. The timer
 * only asks for repaints, so a late frame skips ahead and does not slow the loop. It runs while
 * the widget is shown, except in snapshot mode, which holds the fixed kStillTime.
 */
#include "Reelsmith/shell/IntroDemo.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "Reelsmith/model/Services.h"
#include "Reelsmith/theme/Fonts.h"
#include "Reelsmith/theme/Painting.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {
namespace {

// 1 January 2001, 00:00 UTC, in milliseconds since 1970: the loop's phase counts from there.
constexpr qint64 kReferenceMs = 978'307'200'000;

constexpr qreal kCorner = 30;         // the screen's corners
constexpr qreal kSideInset = 14;      // status bar and title
constexpr qreal kStatusTop = 12;
constexpr qreal kTitleTop = 34;
constexpr qreal kColumnSpacing = 9;
constexpr qreal kRowHeight = 40;      // a 30-point square and 5 above and below
constexpr qreal kRowInset = 4;        // the highlight stops this short of the edges
constexpr qreal kRowPadding = 10;
constexpr qreal kSquare = 30;
constexpr qreal kDot = 20;
constexpr QPointF kTapShift{-10, 151};  // the tap group's top centre from the screen's top centre

struct ListRow {
    QColor color;
    qreal first, second;  // the two capsules' widths
};

// Fixed sRGB values for the named colours of the list.
const std::array<ListRow, 6>& listRows() {
    static const std::array<ListRow, 6> rows{{
        {QColor(255, 159, 10), 80, 56},   // orange
        {QColor(48, 209, 88), 64, 72},    // green
        {QColor(255, 55, 95), 90, 48},    // pink
        {QColor(255, 214, 10), 70, 66},   // yellow
        {QColor(99, 230, 226), 58, 60},   // mint
        {QColor(191, 90, 242), 76, 44},   // purple
    }};
    return rows;
}

// These fonts and the text below are made on first use and kept, so that a frame does not build
// them again.
const Font& statusFont() {
    static const Font f = Fonts::interfaceFont(8, QFont::DemiBold);
    return f;
}
const Font& titleFont() {
    static const Font f = Fonts::interfaceFont(17, QFont::Bold);
    return f;
}
const Font& bubbleFont() {
    static const Font f = Fonts::interfaceFont(10.5, QFont::Bold).withTracking(-0.2);
    return f;
}

const QString& bubbleText() {
    static const QString text = QStringLiteral("Find any recipe in seconds");
    return text;
}

// Eases from 0 to 1 with no slope at either end and clamps outside: 0.25 gives 0.0625 * 2.5 =
// 0.156, and 0.5 gives 0.5.
double smoothstep(double x) {
    const double c = std::clamp(x, 0.0, 1.0);
    return c * c * (3 - 2 * c);
}

QColor grey(qreal white, qreal opacity = 1) { return QColor::fromRgbF(float(white), float(white), float(white), float(opacity)); }
QColor blackAt(qreal opacity) { return QColor::fromRgbF(0, 0, 0, float(opacity)); }

void fillCapsule(QPainter& painter, const QRectF& rect, const QColor& color) {
    Painting::fillContinuous(painter, rect, std::min(rect.width(), rect.height()) / 2, color);
}

qreal statusHeight() { return statusFont().lineHeight(); }
// The title's own offset counts from below the status line and one column gap, not from the
// screen's top.
qreal titleTop() { return kStatusTop + statusHeight() + kColumnSpacing + kTitleTop; }

}  // namespace

IntroDemo::IntroDemo(const Clock& clock, bool snapshotMode, QWidget* parent)
    : QWidget(parent), clock_(clock), still_(snapshotMode), frames_(new QTimer(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt's default coarse timer may be off by about 5 percent, which would make the motion uneven.
    frames_->setTimerType(Qt::PreciseTimer);
    frames_->setInterval(kFrameMs);
    connect(frames_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

double IntroDemo::loopTime(const QDateTime& now) {
    // In whole milliseconds, so that a time a test pins lands exactly on its phase.
    const qint64 loopMs = qint64(std::llround(kLoop * 1000));
    qint64 ms = (now.toMSecsSinceEpoch() - kReferenceMs) % loopMs;
    // The % operator keeps the sign of its left side, so a time before the reference gives a
    // negative rest: -1 becomes loopMs - 1, the loop's last millisecond.
    if (ms < 0) ms += loopMs;
    return double(ms) / 1000.0;
}

IntroDemo::Phase IntroDemo::phase(double t) {
    Phase p;
    // Seconds since the tap lands at 1.4. The dot fades in from 1.32, is full until 1.65 and gone
    // at 2.0; at 1.825, e is 0.425 and the tap 1 - 0.175 / 0.35 = 0.5.
    const double e = t - 1.4;
    if (e < -0.08 || e > 0.6)
        p.tap = 0;
    else if (e < 0)
        p.tap = (e + 0.08) / 0.08;
    else if (e <= 0.25)
        p.tap = 1;
    else
        p.tap = 1 - (e - 0.25) / 0.35;
    // Runs from 0 to 1 between 1.4 and 1.9; -1 stands for no ring, as 0 is already the ring's
    // first size.
    p.ripple = e >= 0 && e < 0.5 ? 2 * e : -1;
    // A rise times a fall: half strength at 0.475, full from 0.65 to 3.5, half again at 3.65 and
    // gone at 3.8.
    p.caption = smoothstep((t - 0.3) / 0.35) * (1 - smoothstep((t - 3.5) / 0.3));
    return p;
}

IntroDemo::Layout IntroDemo::layout(QSizeF size, double t) {
    Layout l;
    l.phase = phase(t);
    const qreal w = size.width();

    const qreal rowsTop = titleTop() + titleFont().lineHeight() + kColumnSpacing;
    for (int i = 0; i < 6; ++i)
        l.rows[i] = QRectF(kRowInset, rowsTop + i * (kRowHeight + kColumnSpacing), w - 2 * kRowInset, kRowHeight);
    // Holds between about 1.36 and 1.825, while the dot is more than half visible.
    l.highlighted = l.phase.tap > 0.5;

    const QSizeF bubble(bubbleFont().advance(bubbleText()) + 20, bubbleFont().lineHeight() + 14);
    // Starts at 34 and rises to 30 as the caption appears, then sinks back as it fades.
    l.bubble = QRectF(QPointF((w - bubble.width()) / 2, 30 + 4 * (1 - l.phase.caption)), bubble);

    // The group is top-anchored and grows with its ring; the dot stays centred in it.
    const qreal ring = l.phase.ripple >= 0 ? kDot + 26 * l.phase.ripple : 0;
    // At ripple 0.5 the ring is 20 + 13 = 33 wide, which puts the centre at 151 + 16.5 = 167.5,
    // against 161 with no ring.
    const qreal group = std::max(kDot, ring);
    const QPointF centre(w / 2 + kTapShift.x(), kTapShift.y() + group / 2);
    if (ring > 0) l.ring = QRectF(centre.x() - ring / 2, centre.y() - ring / 2, ring, ring);
    l.dot = QRectF(centre.x() - kDot / 2, centre.y() - kDot / 2, kDot, kDot);
    return l;
}

void IntroDemo::paintPhone(QPainter& painter, QSizeF size, double t) {
    const Layout l = layout(size, t);
    const QRectF screen(QPointF(0, 0), size);
    const qreal w = size.width();

    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setPen(Qt::NoPen);
    Painting::fillContinuous(painter, screen, kCorner, grey(0.97));
    painter.save();
    // Keeps the contents inside the rounded corners, and intersects so that a clip set by the
    // caller still holds. The save() just above lets this clip be lifted before the bezel is
    // drawn.
    painter.setClipPath(Painting::continuousRect(screen, kCorner), Qt::IntersectClip);

    // Status bar and title.
    painter.setPen(blackAt(0.8));
    statusFont().draw(painter, QRectF(kSideInset, kStatusTop, w - 2 * kSideInset, statusHeight()),
                      Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("9:41"));
    fillCapsule(painter, QRectF(w - kSideInset - 14, kStatusTop + (statusHeight() - 6) / 2, 14, 6), blackAt(0.8));
    painter.setPen(blackAt(0.85));
    titleFont().draw(painter, QRectF(kSideInset, titleTop(), w - 2 * kSideInset, titleFont().lineHeight()),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Recipes"));

    // The list.
    for (int i = 0; i < 6; ++i) {
        const QRectF& row = l.rows[i];
        if (i == 1 && l.highlighted) painter.fillRect(row, blackAt(0.06));
        const ListRow& look = listRows()[size_t(i)];
        const QRectF square(row.left() + kRowPadding, row.top() + 5, kSquare, kSquare);
        Painting::fillContinuous(painter, square, 6, Theme::withOpacity(look.color, 0.75));
        const qreal left = square.right() + 8;
        // The two capsules and the gap between them, 5 + 4 + 4 = 13 high, are centred as one
        // block, so the second starts 9 below the first.
        const qreal top = row.center().y() - (5 + 4 + 4) / 2.0;
        fillCapsule(painter, QRectF(left, top, look.first, 5), blackAt(0.7));
        fillCapsule(painter, QRectF(left, top + 9, look.second, 4), blackAt(0.25));
    }

    // The caption bubble.
    const double caption = l.phase.caption;
    if (caption > 0) {
        // Larger than the bubble to hold its shadow, with 2 more below for the shadow's offset.
        Painting::paintWithOpacity(painter, l.bubble.adjusted(-14, -14, 14, 16), caption, [&](QPainter& p) {
            Painting::paintShadow(p, l.bubble, 7, blackAt(0.25), 4, QPointF(0, 2));
            Painting::fillContinuous(p, l.bubble, 7, grey(0.08, 0.9));
            p.setPen(Qt::white);
            bubbleFont().draw(p, l.bubble.adjusted(10, 7, -10, -7), Qt::AlignLeft | Qt::AlignVCenter, bubbleText());
        });
    }

    // The tap: the ring, then the dot.
    if (l.phase.ripple >= 0)
        Painting::strokeInside(painter, l.ring, l.ring.width() / 2, blackAt((1 - l.phase.ripple) * 0.35), 1.2);
    if (l.phase.tap > 0) {
        Painting::paintWithOpacity(painter, l.dot.adjusted(-12, -12, 12, 12), l.phase.tap, [&](QPainter& p) {
            // The dot's shadow falls from its opaque white ring: only around the dot, not through
            // its faint fill.
            p.save();
            QPainterPath around;
            around.addRect(l.dot.adjusted(-12, -12, 12, 12));
            around.addEllipse(l.dot);
            around.setFillRule(Qt::OddEvenFill);
            p.setClipPath(around);
            Painting::paintShadow(p, l.dot, kDot / 2, blackAt(0.3), 3, QPointF(0, 0));
            p.restore();
            Painting::fillContinuous(p, l.dot, kDot / 2, blackAt(0.14));
            Painting::strokeInside(p, l.dot, kDot / 2, Qt::white, 1.5);
        });
    }

    // Bezel and camera island over everything.
    painter.restore();
    Painting::strokeInside(painter, screen, kCorner, grey(1, 0.25), 4);
    fillCapsule(painter, QRectF((w - 52) / 2, 9, 52, 15), Qt::black);
    painter.restore();
}

double IntroDemo::currentTime() const { return still_ ? kStillTime : loopTime(clock_.now()); }

bool IntroDemo::isRunning() const { return frames_->isActive(); }

void IntroDemo::setUnderlay(std::function<void(QPainter&)> underlay) {
    underlay_ = std::move(underlay);
    // Tells Qt that each paint fills the whole widget, so nothing is drawn behind it first. The
    // underlay must therefore cover every pixel, as the phone leaves the corners outside its
    // rounding bare.
    setAttribute(Qt::WA_OpaquePaintEvent, bool(underlay_));
    update();
}

void IntroDemo::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (underlay_) {
        // Undoes any pen, clip or transform the underlay sets, so that paintPhone does not inherit
        // it.
        painter.save();
        underlay_(painter);
        painter.restore();
    }
    paintPhone(painter, QSizeF(size()), currentTime());
}

void IntroDemo::showEvent(QShowEvent* event) {
    // Nothing has to be caught up after a time hidden, since the next frame reads its place in the
    // loop from the clock.
    if (!still_) frames_->start();
    QWidget::showEvent(event);
}

void IntroDemo::hideEvent(QHideEvent* event) {
    frames_->stop();
    QWidget::hideEvent(event);
}

}  // namespace reelsmith
