#pragma once

#include <QDateTime>
#include <QRectF>

#include <functional>
#include <QSizeF>
#include <QWidget>

class QPainter;
class QTimer;

namespace reelsmith {

class Clock;

// The welcome card's looping phone mock: a small list app over which a caption bubble fades in,
// a finger taps the second row (a dot, a spreading ring, the row lit) and the bubble fades out, in
// 4.2 s. Every frame is a function of the loop time alone (paintPhone is pure), taken from the
// wall clock, so every instance shows the same frame at the same instant. In the screenshot mode
// it is the still frame at 1.55 s and no timer runs; otherwise a 16 ms timer repaints the phone
// while it is visible.
class IntroDemo : public QWidget {
    Q_OBJECT
public:
    IntroDemo(const Clock& clock, bool snapshotMode, QWidget* parent = nullptr);

    static constexpr double kLoop = 4.2;          // seconds
    static constexpr double kStillTime = 1.55;    // the screenshot mode's frame
    static constexpr int kFrameMs = 16;

    // The loop time at `now`: seconds since 1 January 2001, 00:00 UTC, modulo the loop.
    static double loopTime(const QDateTime& now);

    // What the loop time makes visible: the tap dot's opacity (0 … 1), the ring's progress (−1:
    // no ring, else 0 … 1) and the caption bubble's opacity (0 … 1).
    struct Phase {
        double tap = 0;
        double ripple = -1;
        double caption = 0;
    };
    static Phase phase(double t);

    // Where the animated parts of a mock of `size` lie at loop time `t`, in points.
    struct Layout {
        Phase phase;
        QRectF bubble;      // the caption bubble, moved by its fade
        QRectF ring;        // empty without a ring
        QRectF dot;
        QRectF rows[6];     // the list rows, highlight included
        bool highlighted = false;  // the second row is lit
    };
    static Layout layout(QSizeF size, double t);

    // Paints the mock filling (0, 0, size) at loop time `t`.
    static void paintPhone(QPainter& painter, QSizeF size, double t);

    // The loop time the next paint shows.
    double currentTime() const;
    bool isRunning() const;

    // What lies under the mock, painted in its own coordinates before every frame: with it the
    // mock paints its whole rectangle, so that a frame repaints nothing behind it.
    void setUnderlay(std::function<void(QPainter&)> underlay);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    const Clock& clock_;
    bool still_;
    QTimer* frames_;
    std::function<void(QPainter&)> underlay_;
};

}  // namespace reelsmith
