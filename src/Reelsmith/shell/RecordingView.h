#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

class QTimer;

namespace reelsmith {

class AppModel;
class GlowSource;
class PrimaryButton;
class TextLabel;

// The bar under the recording clock: how long the take is against the App Store's 15–30 s. A
// track, the 15–30 s band in faint green, and the take from the leading edge, red until 15 s and
// green from then on; under the bar the marks "15 s" and "30 s". The full width stands for `span`
// seconds.
namespace LengthGauge {

inline constexpr qreal kHeight = 26;  // bar, gap and mark row
inline constexpr qreal kBar = 6;
inline constexpr qreal kGap = 6;
inline constexpr qreal kMarks = 14;
// The smallest take drawn: a stub even at 0 s.
inline constexpr qreal kMinimumTake = 6;

// Where `seconds` lie from the leading edge of a bar `width` points wide.
qreal x(qreal width, double seconds, double span);
// How wide the take is drawn after `elapsed` seconds: never past the full width, never under the
// stub.
qreal takeWidth(qreal width, double elapsed, double span);
// Green once the take is long enough for the App Store, red before.
const QColor& takeColor(double elapsed);
// Where each mark's text starts.
qreal markX(qreal width, double seconds, double span);
// Paints the gauge into `rect` (its height kHeight).
void paint(QPainter& painter, const QRectF& rect, double elapsed, double span);

}  // namespace LengthGauge

// The main area while the Simulator is recorded: a large running clock of the take on a red
// glow, which Simulator is recorded, the length gauge and Stop (Ctrl+R), centred as one column.
// The clock and the gauge show one elapsed time per paint, read from the model's clock against
// the moment the recording started; a quarter-second timer repaints them while the view is shown.
// The glow goes into the window's backdrop where there is one, so a tick repaints only the clock's
// and the gauge's strips over a plain copy.
class RecordingView : public QWidget {
    Q_OBJECT
public:
    explicit RecordingView(AppModel& model, QWidget* parent = nullptr);

    // The clock's text for `seconds`: whole minutes (not capped at 59), a colon and two digits of
    // seconds, the fraction dropped ("1:01" for 61.5). A negative time (a clock set back) is 0:00.
    static QString clock(double seconds);

    // What the last paint showed: its elapsed seconds and its clock.
    double shownElapsed() const { return shownElapsed_; }
    QString shownClock() const { return clock(shownElapsed_); }
    // "Recording " and the first booted Simulator's name, or "Recording Simulator".
    QString subtitle() const;
    PrimaryButton* stopButton() const { return stop_; }
    bool isTicking() const;

    // Where the parts lie, in points.
    struct Layout {
        QRectF clock;
        QRectF subtitle;
        QRectF gauge;
        QRectF stop;
    };
    Layout layout() const;

    static constexpr double kSpan = 40;        // seconds across the gauge
    static constexpr qreal kGaugeWidth = 320;
    static constexpr int kTickMs = 250;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Seconds since the recording started, by the model's clock; 0 without a start.
    double elapsed() const;
    void place();
    void tick();

    AppModel& model_;
    TextLabel* subtitle_;
    PrimaryButton* stop_;
    GlowSource* glow_;
    QTimer* tick_;
    double shownElapsed_ = 0;
};

}  // namespace reelsmith
