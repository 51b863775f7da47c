#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "Reelcore/model/PreviewSpec.h"
#include "Reelsmith/editor/StagePlayer.h"
#include "Reelsmith/model/Services.h"
#include "Reelsmith/model/Tasks.h"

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
// The live player comes from a factory; without one the play button does nothing. Playback stops
// on a change of what it plays (clips, recording, overlays, layout, language, song, muting), when
// the stage is hidden and when it goes.
class PreviewStage : public QWidget {
    Q_OBJECT
public:
    PreviewStage(AppModel& model, const StagePlayerFactory& playerFactory = {}, QWidget* parent = nullptr);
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
    // Playback started and not stopped since (the player plays).
    bool isPlaying() const { return playing_; }
    // What the line under the screen says when it shows text.
    QString captionText() const;

    StagePlayer* player() const { return player_.get(); }
    // The still the screen shows (it follows the model's still once that is scaled).
    const StillPicture& shownStill() const { return fitted_.still; }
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
    void fitStill(const StillPicture& still, QSize pixels);

    AppModel& model_;
    std::unique_ptr<StagePlayer> player_;
    QPointer<QWidget> playerView_;
    Overlay* overlay_;
    Spinner* spinner_;
    SegmentedTabs* layoutTabs_;
    GlowSource* glows_;
    QShortcut* space_;
    Generation starts_;
    bool playing_ = false;
    bool hovering_ = false;
    bool pressedButton_ = false;
    bool pressedScreen_ = false;

    // The still converted and scaled to the pixels it covers, made on a worker: for a full-size
    // still that takes milliseconds the main thread cannot spare while the playhead is dragged.
    // Until the newest still is ready, the screen keeps the one before.
    struct Fitted {
        StillPicture still;
        QSize pixels;
        QImage image;
    };
    Fitted fitted_;
    StillPicture fittingStill_;
    QSize fittingPixels_;
    Generation fittings_;
    // The screen (black, the still fitted, cut to its corners) as painted last, kept for its
    // picture, size, pixel ratio and corner.
    QPixmap screen_;
    qint64 screenImage_ = -1;
    qreal screenRadius_ = -1;
};

}  // namespace reelsmith
