#pragma once

#include <optional>
#include <vector>

#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include "Reelcore/model/Overlays.h"
#include "Reelcore/model/Planner.h"

namespace reelsmith {

class AppModel;

// The timeline at the top of the captions panel, 96 points high, on the preview's clock (the kept
// clips end to end, then the held last frame): a filmstrip of the kept clips, the caption lane
// with one pill per caption and the tap lane with one dot per tap, crossed by the playhead.
//
// Pressing or dragging on the filmstrip scrubs. A pill is selected by a click, moved by dragging
// its body, and its start or end changed by dragging its ends; a dot is selected by a click and
// retimed by dragging. A press becomes a drag once the pointer has moved 2 points; every change of
// a drag is computed from where the caption or tap stood when the drag began (`origin`), and
// writes the model's overlays once. The model keeps every time in recording seconds: the timeline
// converts, clamps and snaps to the 30 fps grid (captions on the preview's clock, taps on the
// recording's).
//
// The timeline is drawn inside the widget's contents margins, which leave room for the
// playhead's handle where it stands at either end; points and hit tests are the widget's own.
class CaptionTimeline : public QWidget {
    Q_OBJECT
public:
    // Where the parts lie from the top, in points.
    struct Lanes {
        qreal stripHeight = 40;
        qreal captionLane = 50;
        qreal tapLane = 80;
    };

    // What a caption drag moves.
    enum class Edge { move, leading, trailing };

    // A caption's (or a tap's, twice) preview times when its drag began.
    struct Origin {
        double start = 0;
        double end = 0;
        friend bool operator==(const Origin&, const Origin&) = default;
    };

    // What lies under a point, top first.
    struct Hit {
        enum class Kind { none, strip, pill, leadingEdge, trailingEdge, dot };
        Kind kind = Kind::none;
        reelcore::Uuid id;  // the caption's or the tap's
        friend bool operator==(const Hit&, const Hit&) = default;
    };

    // The captions panel's timeline: a 40-point strip, the caption lane at 50 and the tap lane at 80.
    explicit CaptionTimeline(AppModel& model, QWidget* parent = nullptr);
    CaptionTimeline(AppModel& model, Lanes lanes, QWidget* parent = nullptr);

    const std::optional<Origin>& origin() const { return origin_; }
    // Points per preview second at the track's current width.
    double pointsPerSecond() const;
    Hit hitTest(QPointF point) const;
    // Where a caption's pill and a tap's dot are drawn; absent for those not shown.
    std::optional<QRectF> pillRect(const reelcore::Uuid& caption) const;
    std::optional<QPointF> dotCentre(const reelcore::Uuid& tap) const;
    // The captions whose pills are painted at a device pixel ratio, in their order: those shown,
    // but not one that lies under kDeepestPills later pills across its whole width.
    std::vector<reelcore::Uuid> paintedPills(qreal devicePixelRatio) const;
    // The lanes' hints now shown; empty when none.
    QString captionHint() const;
    QString tapHint() const;
    // The help a point shows when the pointer rests on it.
    QString helpAt(QPointF point) const;

    // Whether a caption covers some of the preview: one that lies wholly in a cut, or after the
    // preview's end, covers next to nothing of it and is not drawn.
    static bool isShown(const reelcore::Caption& caption, const reelcore::ClipTimeline& timeline);

    QSize sizeHint() const override { return {300, kHeight}; }
    QSize minimumSizeHint() const override { return {0, kHeight}; }

    static constexpr int kHeight = 96;
    // A press becomes a drag once the pointer has moved this far.
    static constexpr qreal kDragDistance = 2;
    // A caption is never shorter than this while one of its ends is dragged.
    static constexpr double kShortestCaption = 0.8;
    static constexpr qreal kEdgeZone = 7;
    static constexpr qreal kPillHeight = 22;
    static constexpr qreal kShortestPill = 10;
    static constexpr qreal kDot = 12;
    static constexpr qreal kDotTarget = 20;
    // How far the playhead's handle reaches beyond the track at its ends.
    static constexpr int kHandleOverhang = 5;
    // Pills under this many later ones across their whole width are not painted.
    static constexpr int kDeepestPills = 8;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    // A caption or tap the pointer went down on, with its values at that moment.
    struct Press {
        Hit hit;
        QPointF at;
        bool dragging = false;
        reelcore::Caption caption;
        reelcore::TapMarker tap;
    };

    // The timeline's scale at the current size: the track lies inside the contents margins.
    struct Frame {
        reelcore::ClipTimeline timeline;
        double duration = 0;
        qreal left = 0;
        qreal width = 0;
        double pps = 0;
    };
    Frame frame() const;
    QRectF pillRect(const reelcore::Caption& caption, const Frame& frame) const;
    QPointF dotCentre(const reelcore::TapMarker& tap, const Frame& frame) const;
    QRectF stripRect() const;

    void scrub(qreal x);
    void dragCaption(const reelcore::Caption& caption, Edge edge, qreal translation);
    void dragTap(const reelcore::TapMarker& tap, qreal translation);
    void click(const Press& press);
    void updateCursor(QPointF point);

    void paintStrip(QPainter& painter, const Frame& frame);
    const QPixmap& filmstrip(const Frame& frame, qreal dpr);
    // The pills and dots, painted into a layer of the widget's size until what they show changes.
    const QPixmap& marks(const Frame& frame, qreal dpr);
    // The captions whose pills show anything, in their order, and whether their text shows.
    struct PillInSight {
        const reelcore::Caption* caption;
        bool text;
    };
    std::vector<PillInSight> pillsInSight(const Frame& frame, qreal dpr) const;
    void paintPill(QPainter& painter, const reelcore::Caption& caption, const Frame& frame, bool withText) const;
    void paintDot(QPainter& painter, const reelcore::TapMarker& tap, const Frame& frame) const;
    void paintPlayhead(QPainter& painter, qreal x) const;

    AppModel& model_;
    Lanes lanes_;
    std::optional<Origin> origin_;
    std::optional<Press> press_;
    bool scrubbing_ = false;
    // The filmstrip's pictures, and the strip painted from them until the clips or the width change.
    std::vector<QImage> thumbnails_;
    QPixmap strip_;
    bool stripValid_ = false;
    QPixmap marks_;
    bool marksValid_ = false;
};

}  // namespace reelsmith
