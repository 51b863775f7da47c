#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "Reelcore/model/PreviewSpec.h"
#include "Reelsmith/editor/LivePicture.h"
#include "Reelsmith/model/Services.h"

class QShortcut;

namespace reelsmith {

class AppModel;
class GlowSource;
class SegmentedTabs;
class Spinner;

// The editor's left column: the preview as the export will look, a screen of the output's shape
// rounded like a device, with a glow of the state's colour behind it. At rest the screen shows the
// model's still; while playing, the live player's picture. A round play button sits on the screen
// while the pointer is over it (and always while playing); Space presses it. Under the screen one
// line: the App Store / social picker, the hint while taps are placed, or the output's size. On the
// captions tab a click on the picture adds a tap at the playhead.
//
// The stage paints and forwards the user's presses: playing and stopping are the model's transport
// (AppModel::transport), which plays through the live picture the factory makes; without one the
// play button does nothing. Hiding the stage stops playback. The stage tells the model the room its
// picture has, so that stills come drawn at the size they are shown.
class PreviewStage : public QWidget {
    Q_OBJECT
public:
    PreviewStage(AppModel& model, const LivePictureFactory& picture = {}, QWidget* parent = nullptr);
    ~PreviewStage() override;

    // The picture's size: the stage's plan's, else the target's size for the recording's shape.
    static reelcore::PixelSize outputSize(const AppModel& model);
    // The corner radius of a screen `width` points wide.
    static qreal corner(const AppModel& model, qreal width);
    static QColor stateColor(const AppModel& model);
    // Where the screen lies in a stage of `size` for a picture of `output`.
    static QRectF screenRect(QSizeF size, reelcore::PixelSize output);

    QRectF screenRect() const;
    QRectF playButtonRect() const;
    QRectF captionRect() const;
    bool placingTaps() const;
    bool isHovering() const { return hovering_; }
    // The play button is on screen (possibly fully transparent while playing).
    bool hasPlayButton() const;
    // The model's transport plays.
    bool isPlaying() const;
    // What the line under the screen says when it shows text.
    QString captionText() const;

    LivePlayer* player() const { return player_.get(); }
    // The still the screen showed when it was last painted.
    const StillPicture& shownStill() const { return screenStill_; }
    // The room the screen gives the picture, in device pixels.
    reelcore::PixelSize screenPixels() const;
    QWidget* playerView() const { return playerView_; }
    SegmentedTabs* layoutTabs() const { return layoutTabs_; }
    QShortcut* spaceShortcut() const { return space_; }
    GlowSource* glowSource() const { return glows_; }

    void play();
    void stop();

    static constexpr qreal kCaptionHeight = 24;
    static constexpr qreal kCaptionSpacing = 12;
    static constexpr qreal kCaptionRoom = 40;
    static constexpr qreal kPlayButton = 48;
    static constexpr qreal kMacCorner = 8;
    static constexpr qreal kCornerShare = 0.075;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class Overlay;

    void relayout();
    void refresh();
    void setHovering(bool hovering);
    void followPointer(QPointF point);
    void showPlayer(bool shown);
    void paintScreen(QPainter& painter, const QRectF& screen);

    AppModel& model_;
    std::unique_ptr<LivePlayer> player_;
    QPointer<QWidget> playerView_;
    Overlay* overlay_;
    Spinner* spinner_;
    SegmentedTabs* layoutTabs_;
    GlowSource* glows_;
    QShortcut* space_;
    bool hovering_ = false;
    bool pressedButton_ = false;
    bool pressedScreen_ = false;

    // The screen (black, the still, cut to its corners) as painted last, kept for its still, size,
    // pixel ratio and corner.
    QPixmap screen_;
    StillPicture screenStill_;
    qreal screenRadius_ = -1;
};

}  // namespace reelsmith
