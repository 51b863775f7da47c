/*
 * Shows a recording in progress as one centred column: a clock, a line naming the device, a gauge
 * of the length so far and a Stop button. Each paint works out the elapsed time afresh from the
 * model's start time and clock, so the timer just asks for repaints and a late tick adds no error.
 * paintEvent() keeps that time in shownElapsed_, from which layout() measures the clock's text.
 * place() puts the child widgets and the glow where layout() says, and has to run again when the
 * size or the subtitle changes.
 */
#include "Reelsmith/shell/RecordingView.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/theme/Backdrop.h"
#include "Reelsmith/theme/TextLabel.h"
#include "Reelsmith/theme/PrimaryButton.h"
#include "Reelsmith/theme/TabularText.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {

// ---- LengthGauge ----------------------------------------------------------------------------

namespace LengthGauge {
namespace {

constexpr double kBandStart = 15;  // the App Store's shortest preview
constexpr double kBandEnd = 30;    // and its longest
constexpr qreal kMarkShift = 12;   // a mark's text starts this far before its time

QPainterPath capsule(const QRectF& rect) {
    QPainterPath path;
    const qreal r = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, r, r);
    return path;
}

// Built at the first call, not during program start-up, and reused by later paints.
const TabularText& markText() {
    static const TabularText text(Theme::caption());
    return text;
}

}  // namespace

// A span of zero or less gives 0 instead of a division by zero. At a width of 300 and a span of
// 30, 15 seconds lie at 150.
qreal x(qreal width, double seconds, double span) { return span > 0 ? width * seconds / span : 0; }

// A take longer than the span stays at full width. The lower limit can exceed a very narrow bar,
// which is why paint() caps the result at the bar's width.
qreal takeWidth(qreal width, double elapsed, double span) {
    return std::max(x(width, std::min(elapsed, span), span), kMinimumTake);
}

// The change comes at exactly 15 seconds and is not undone past 30: 14.9 gives the record colour,
// 15 and 40 the pass colour.
const QColor& takeColor(double elapsed) { return elapsed >= kBandStart ? Theme::pass() : Theme::record(); }

qreal markX(qreal width, double seconds, double span) { return x(width, seconds, span) - kMarkShift; }

void paint(QPainter& painter, const QRectF& rect, double elapsed, double span) {
    const qreal w = rect.width();
    const QRectF bar(rect.left(), rect.top(), w, kBar);
    const QPainterPath track = capsule(bar);
    // The painter belongs to the caller; the pen and render hint set here are undone by restore()
    // at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.fillPath(track, Theme::fillActive());
    // The band and the take keep to the bar's capsule.
    const qreal bandLeft = x(w, kBandStart, span);
    QPainterPath band;
    band.addRect(QRectF(rect.left() + bandLeft, bar.top(), x(w, kBandEnd, span) - bandLeft, kBar));
    // With a span under 30 seconds the band would run past the bar; the intersection cuts it off
    // there.
    painter.fillPath(band.intersected(track), Theme::withOpacity(Theme::pass(), 0.22));
    const QRectF take(rect.left(), bar.top(), std::min(takeWidth(w, elapsed, span), w), kBar);
    painter.fillPath(capsule(take).intersected(track), takeColor(elapsed));

    painter.setPen(Theme::tertiary());
    const qreal marksTop = bar.bottom() + kGap;
    for (double seconds : {kBandStart, kBandEnd}) {
        const QString text = QStringLiteral("%1 s").arg(int(seconds));
        const QRectF at(rect.left() + markX(w, seconds, span), marksTop, markText().width(text), kMarks);
        markText().draw(painter, at, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    painter.restore();
}

}  // namespace LengthGauge

// ---- RecordingView --------------------------------------------------------------------------

namespace {

constexpr qreal kSpacing = 14;        // between the parts of the column
constexpr qreal kAboveGauge = 6;      // extra
constexpr qreal kAboveStop = 8;       // extra
constexpr qreal kGlow = 300;

const TabularText& clockText() {
    static const TabularText text(Fonts::interfaceFont(72, QFont::Bold).withTracking(-2));
    return text;
}

}  // namespace

// subtitle() reads model_ while the members are still being initialised, so the class has to
// declare model_ before subtitle_.
RecordingView::RecordingView(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      subtitle_(new TextLabel(subtitle(), Theme::label().asWritten(), Theme::secondary(), this)),
      stop_(new PrimaryButton(QStringLiteral("Stop"), {QStringLiteral("⌘"), QStringLiteral("R")}, this)),
      glow_(new GlowSource(this)),
      tick_(new QTimer(this)) {
    subtitle_->setMaximumLines(1);
    // While recording, Ctrl+R belongs here: the footer's Record button is gone.
    stop_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(stop_, &QAbstractButton::clicked, this, [this] { model_.stopRecording(); });

    tick_->setInterval(kTickMs);
    connect(tick_, &QTimer::timeout, this, &RecordingView::tick);
    // A new start time shows at once instead of at the next tick.
    connect(&model_, &AppModel::recordingStartedChanged, this, qOverload<>(&QWidget::update));
    connect(&model_, &AppModel::bootedDevicesChanged, this, [this] {
        // Another name can change the label's width, so it has to be centred again.
        subtitle_->setText(subtitle());
        place();
    });
    place();
}

QString RecordingView::clock(double seconds) {
    // Truncated toward zero: 59.9 s is still 0:59.
    const long long whole = seconds > 0 && std::isfinite(seconds) ? static_cast<long long>(seconds) : 0;
    // Minutes are not carried into hours: 125.7 s gives 2:05 and 3600 s gives 60:00. Negative,
    // infinite and NaN times give 0:00.
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString RecordingView::subtitle() const {
    const auto& devices = model_.bootedDevices();
    // With several devices booted, the first in the list is named.
    const QString name = devices.empty() ? QStringLiteral("Simulator") : QString::fromStdString(devices.front().name);
    return QStringLiteral("Recording ") + name;
}

bool RecordingView::isTicking() const { return tick_->isActive(); }

double RecordingView::elapsed() const {
    const auto& started = model_.recordingStarted();
    if (!started) return 0;
    // Negative if the clock now reads earlier than the start; clock() then shows 0:00 and the
    // gauge its smallest take.
    return double(started->msecsTo(model_.services().clock->now())) / 1000.0;
}

RecordingView::Layout RecordingView::layout() const {
    const qreal clockHeight = clockText().font().lineHeight();
    const QSizeF subtitle = subtitle_->sizeHint();
    const QSizeF stop = stop_->sizeHint();
    // The sum has to hold the same heights and gaps as the steps of y below, or the column sits
    // off centre. In a widget shorter than the column, y starts negative and both ends overflow
    // equally.
    const qreal total = clockHeight + kSpacing + subtitle.height() + kSpacing + kAboveGauge + LengthGauge::kHeight +
                        kSpacing + kAboveStop + stop.height();
    const qreal centre = width() / 2.0;
    qreal y = (height() - total) / 2;

    Layout l;
    // The width follows the text, so the clock is centred anew when 9:59 becomes 10:00.
    const qreal clockWidth = clockText().width(clock(shownElapsed_));
    l.clock = QRectF(centre - clockWidth / 2, y, clockWidth, clockHeight);
    y += clockHeight + kSpacing;
    l.subtitle = QRectF(centre - subtitle.width() / 2, y, subtitle.width(), subtitle.height());
    y += subtitle.height() + kSpacing + kAboveGauge;
    l.gauge = QRectF(centre - kGaugeWidth / 2, y, kGaugeWidth, LengthGauge::kHeight);
    y += LengthGauge::kHeight + kSpacing + kAboveStop;
    l.stop = QRectF(centre - stop.width() / 2, y, stop.width(), stop.height());
    return l;
}

void RecordingView::place() {
    // Children sit on whole points: the column's measures are fractional.
    auto whole = [](const QRectF& r) {
        // Sizes round up so that no content is cut: a width of 100.4 becomes 101.
        return QRect(int(std::round(r.left())), int(std::round(r.top())), int(std::ceil(r.width())),
                     int(std::ceil(r.height())));
    };
    const Layout l = layout();
    subtitle_->setGeometry(whole(l.subtitle));
    stop_->setGeometry(whole(l.stop));
    // The clock's centre does not depend on its text, so a tick need not call place().
    glow_->setGlows({Glow{l.clock.center(), Theme::record(), kGlow}});
}

void RecordingView::tick() {
    // The clock's row (its text may widen) and the gauge with its marks.
    const Layout l = layout();
    // layout() still measures the text last painted, but only the row's top and height are used
    // here, and those do not vary with the time.
    update(QRectF(0, l.clock.top(), width(), l.clock.height()).toAlignedRect());
    update(l.gauge.adjusted(-LengthGauge::kMinimumTake, 0, LengthGauge::kMinimumTake, 0).toAlignedRect());
}

void RecordingView::resizeEvent(QResizeEvent* event) {
    place();
    QWidget::resizeEvent(event);
}

void RecordingView::showEvent(QShowEvent* event) {
    // Ticks run only between show and hide. No time is lost while hidden, because elapsed() counts
    // from the recording's start.
    tick_->start();
    QWidget::showEvent(event);
}

void RecordingView::hideEvent(QHideEvent* event) {
    tick_->stop();
    QWidget::hideEvent(event);
}

void RecordingView::paintEvent(QPaintEvent*) {
    // One elapsed time for the clock and the gauge alike.
    shownElapsed_ = elapsed();
    // Has to follow the assignment above: with the old time, a clock that has just gained a digit
    // would be drawn in too narrow a rectangle.
    const Layout l = layout();
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    glow_->paintUnhosted(painter);
    painter.setPen(Theme::text());
    clockText().draw(painter, l.clock, Qt::AlignLeft | Qt::AlignVCenter, clock(shownElapsed_));
    LengthGauge::paint(painter, l.gauge, shownElapsed_, kSpan);
}

}  // namespace reelsmith
