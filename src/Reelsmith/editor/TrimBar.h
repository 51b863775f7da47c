#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <optional>
#include <vector>

#include "Reelcore/model/ExportOptions.h"

namespace reelsmith {

class AppModel;

// The filmstrip timeline of the clip tab, over the whole recording in recording time: the
// thumbnails, the outside of the clips dimmed, one outlined window per clip (the selected one with
// trim handles) and the playhead. A press on the strip scrubs, a press in a window selects its clip
// and either slides it (past 3 points) or, released sooner, moves the playhead to the clicked time;
// the selected window's handles trim. Every change of the clips goes through the model's clip
// operations, which keep the clip rules; the bar itself writes only the playhead and the selection.
//
// One painted widget: a model change repaints it, nothing is rebuilt.
class TrimBar : public QWidget {
    Q_OBJECT
public:
    explicit TrimBar(AppModel& model, QWidget* parent = nullptr);

    // What lies under a point, in the order presses find it: the selected window's handles (grown by
    // kHandleReach), then the windows, the last on top, then the strip.
    struct Hit {
        enum class Kind { strip, window, leadingHandle, trailingHandle };
        Kind kind = Kind::strip;
        size_t clip = 0;
        friend bool operator==(const Hit&, const Hit&) = default;
    };
    Hit hitTest(QPointF point) const;

    // The recording's duration (at least 0.1 s; 1 s without a recording) and points per second.
    double total() const;
    double pointsPerSecond() const;
    // Where clip `index`'s window lies (at least kMinimumWindow wide).
    QRectF windowRect(size_t index) const;
    // Whether window `index` is drawn selected: the clip under the playhead, else the selected
    // clip, else the only clip.
    bool isSelected(size_t index) const;
    // Whether the selected window `index` is wide enough for handles.
    bool hasHandles(size_t index) const;
    // The hover help of window `index`.
    QString windowHelp(size_t index) const;

    // The drag in progress: the clip as it was when it began, and whether a slide passed its dead
    // zone. Kept across the model's signals.
    const std::optional<reelcore::ClipRange>& origin() const { return origin_; }
    bool moved() const { return moved_; }

    static constexpr qreal kRadius = 8;
    static constexpr qreal kWindowRadius = 7;
    static constexpr qreal kMinimumWindow = 6;
    static constexpr qreal kBadgeMinimum = 18;
    static constexpr qreal kHandleMinimum = 20;
    static constexpr qreal kHandleWidth = 6;
    static constexpr qreal kHandleReach = 6;
    static constexpr qreal kSlideThreshold = 3;
    static constexpr qreal kTrimThreshold = 1;
    static constexpr qreal kDimming = 0.62;
    static constexpr qreal kMarkerWidth = 12;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    enum class Gesture { none, scrub, slide, handle, trim };

    double latestPlayhead() const;
    void scrub(qreal x);
    void slide(qreal dx);
    void click(qreal xInWindow);
    void trim(qreal dx);
    void endGesture();
    void followPointer(QPointF point);
    void makeThumbnails();
    void paintFilmstrip(QPainter& painter, const QRectF& bounds);
    void paintWindow(QPainter& painter, size_t index) const;
    void paintPlayhead(QPainter& painter) const;

    AppModel& model_;
    std::optional<reelcore::ClipRange> origin_;
    bool moved_ = false;

    Gesture gesture_ = Gesture::none;
    size_t clip_ = 0;
    bool leading_ = false;
    QPointF pressAt_;

    std::vector<QImage> thumbnails_;
    // The filmstrip as painted at the last size and pixel ratio.
    QPixmap strip_;
};

}  // namespace reelsmith
