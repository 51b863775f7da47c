#pragma once

#include <optional>

#include <QPointF>
#include <QRectF>
#include <QWidget>

namespace reelsmith {

class AppModel;

// The song's strip in the music panel: the whole song as a waveform, left edge its start and right
// edge its end, under a window as long as the preview. Dragging the window sideways picks where in
// the song the preview's music starts (the song's offset, rounded to a tenth of a second and kept
// between 0 and the latest offset at which the song still lasts the preview). While the preview
// plays, a line shows where in the song playback is. A disabled bar (during an export) takes no
// drags but still shows the song.
class MusicBar : public QWidget {
    Q_OBJECT
public:
    explicit MusicBar(AppModel& model, QWidget* parent = nullptr);

    // Where things lie at the bar's current width, in points and seconds.
    struct Layout {
        double span = 1;         // seconds the bar shows: the song's length, at least 0.1 s; 1 s without a song
        double pps = 0;          // points per second of the song
        double preview = 0;      // the preview's length
        double offset = 0;       // the song's offset
        double windowStart = 0;  // the window's left edge
        double windowWidth = 0;  // its width: the preview's, cut at the right edge, at least 24 points
    };
    Layout layoutNow() const;
    QRectF windowRect() const;
    // The song offset when the current drag began; absent while no drag runs.
    const std::optional<double>& dragOrigin() const { return dragOrigin_; }
    // Where the playhead line's left edge lies; absent while the preview does not play.
    std::optional<double> playheadX() const;

    static constexpr qreal kRadius = 8;
    static constexpr qreal kWindowLine = 2;
    static constexpr qreal kShortestWindow = 24;
    // A press on the window becomes a drag once the pointer has moved this far.
    static constexpr qreal kDragDistance = 1;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void paintBars(QPainter& painter, const Layout& layout) const;
    void dragTo(qreal x);
    void endDrag();

    AppModel& model_;
    std::optional<double> dragOrigin_;
    std::optional<QPointF> pressedAt_;  // a press on the window, until it is released
    bool dragging_ = false;
};

}  // namespace reelsmith
