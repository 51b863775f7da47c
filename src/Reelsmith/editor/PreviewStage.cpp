/*
 * Draws the editor's preview screen and turns presses on it into play, stop and tap requests.
 * Signals from the model lead to refresh(), which recomputes the derived state, places the child
 * widgets through relayout() and schedules a repaint; the handlers change the model and wait for
 * its signals rather than updating the picture themselves. All geometry starts from the static
 * screenRect(), so painting, child placement and hit testing agree at any size. The still is
 * painted by the stage itself, while the live view, the spinner, the layout tabs and the play
 * button are child widgets lying above that painting.
 */
#include "Reelsmith/editor/PreviewStage.h"

#include "Reelsmith/editor/RoundedLayer.h"

#include <algorithm>
#include <cmath>

#include <QHideEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>

#include "Reelcore/model/Format.h"
#include "Reelcore/model/Planner.h"
#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/model/StageTransport.h"
#include "Reelsmith/theme/Backdrop.h"
#include "Reelsmith/theme/Spinner.h"
#include "Reelsmith/theme/Painting.h"
#include "Reelsmith/theme/SegmentedTabs.h"
#include "Reelsmith/theme/Symbols.h"
#include "Reelsmith/theme/TabularText.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {

namespace {

using Kind = AppModel::Phase::Kind;
using Layout = AppModel::StageLayout;

// Built on the first call and shared by the stages after that, so a repaint doesn't construct the
// font again.
const TabularText& captionFont() {
    static const TabularText text(Theme::caption());
    return text;
}

// The still as the screen paints it, `pixels` in size. The model has it drawn at the screen's size
// in the form Qt paints, rows packed: then its bytes are used as they are. A still of another size
// (one from before the screen changed size, or the screenshot mode's, drawn at the output's size
// before any stage exists) is scaled here, once, with the smooth filter.
QImage screenImage(const reelcore::StillImage& still, QSize pixels) {
    // The size_t casts come before the multiplication, so a large still can't overflow int. A
    // buffer shorter than four bytes a pixel gives a null image instead of a read past its end.
    if (still.width <= 0 || still.height <= 0 || still.rgba.size() < size_t(still.width) * size_t(still.height) * 4 ||
        pixels.isEmpty())
        return {};
    // This image borrows the still's memory, so the still must outlive it when it is returned
    // unscaled; paintScreen() uses it while the model's still is at hand. The bytes are read as
    // 32-bit ARGB words with the colour already multiplied by alpha, whatever the field's name
    // suggests.
    const QImage image(still.rgba.data(), still.width, still.height, qsizetype(still.width) * 4,
                       QImage::Format_ARGB32_Premultiplied);
    // Within a pixel of the screen's size (rounding): shown pixel for pixel.
    if (std::abs(still.width - pixels.width()) <= 1 && std::abs(still.height - pixels.height()) <= 1) return image;
    // For a place 1180 pixels wide, a still of 1179 or 1181 is returned untouched above, and one
    // of 1290 is scaled here. The shape may be ignored because stillRect() has already fitted the
    // place to the still's proportions.
    return image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Where a still of `still`'s shape lies on a screen of `bounds`: fitted whole, centred.
QRectF stillRect(const reelcore::StillImage& still, const QRectF& bounds) {
    // A still of 1000 × 2000 on bounds of 400 × 600 becomes 300 × 600 and starts at x = 50. The
    // result is measured from the bounds' own corner, which is why the caller passes bounds that
    // begin at (0, 0).
    const QSizeF fitted = QSizeF(still.width, still.height).scaled(bounds.size(), Qt::KeepAspectRatio);
    return {(bounds.width() - fitted.width()) / 2, (bounds.height() - fitted.height()) / 2, fitted.width(),
            fitted.height()};
}

}  // namespace

// The play button, over the live picture. It takes no clicks: the stage finds presses on it.
class PreviewStage::Overlay : public QWidget {
public:
    explicit Overlay(PreviewStage* stage) : QWidget(stage), stage_(stage) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!stage_->hasPlayButton()) return;
        const bool playing = stage_->isPlaying();
        // While playing without the pointer over the screen nothing is drawn, yet hasPlayButton()
        // stays true, so Space can still pause.
        if (playing && !stage_->isHovering()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.55f));
        painter.drawEllipse(circle);
        painter.setPen(QPen(Theme::withOpacity(Qt::white, 0.2), 1));
        painter.setBrush(Qt::NoBrush);
        // A pen one point wide straddles its path; moving the path in by half a point keeps the
        // whole ring inside the widget, where it would otherwise be clipped.
        painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
        Symbols::paint(painter, circle.center(), playing ? u"pause.fill" : u"play.fill", 18, Qt::white);
    }

private:
    PreviewStage* stage_;
};

// MARK: - Derived values

reelcore::PixelSize PreviewStage::outputSize(const AppModel& model) {
    // A plan's size comes first, since it is what the stage shows. Without one the recording's
    // shape picks the side of the target: a square recording counts as landscape, no recording
    // counts as portrait, and a target without a portrait size falls back to landscape.
    if (const auto& plan = model.stagePlan()) return plan->outputSize;
    const auto& target = model.target();
    const auto& source = model.source();
    if (!source || source->displaySize.width < source->displaySize.height)
        return target.portrait.value_or(target.landscape);
    return target.landscape;
}

// The Mac's App Store layout has a fixed radius; other screens round in proportion, so a screen
// 400 points wide gets 400 × 0.075 = 30.
qreal PreviewStage::corner(const AppModel& model, qreal width) {
    if (model.target().family == reelcore::DeviceFamily::mac && model.stageLayout() == Layout::appStore)
        return kMacCorner;
    return kCornerShare * width;
}

QColor PreviewStage::stateColor(const AppModel& model) {
    const auto& phase = model.phase();
    if (phase.isExporting()) return Theme::note();
    if (phase.kind() == Kind::exported) {
        const auto& results = model.batchResults();
        // One result that didn't pass colours the whole batch as failed. With no results any_of is
        // false, so an exported phase then shows the pass colour.
        const bool rejected = std::any_of(results.begin(), results.end(), [](const auto& r) { return !r.passed(); });
        return rejected ? Theme::fail() : Theme::pass();
    }
    return Theme::idle();
}

// Fits the output's shape into the stage less the caption's room, then centres screen and caption
// together as one column. For a stage of 500 × 440 and an output of 1000 × 2000, a = 0.5, h =
// min(1000, 400) = 400 and w = 200; the column is 400 + 12 + 24 = 436 high, so the screen lies at
// (150, 2). An output without width or height, or a stage lower than the caption's room, gives a
// null rectangle, which also keeps a = 0 out of the division below.
QRectF PreviewStage::screenRect(QSizeF size, reelcore::PixelSize output) {
    const double a = output.height == 0 ? 0.0 : double(output.width) / double(output.height);
    if (a <= 0 || size.height() < kCaptionRoom) return {};
    const double h = std::min(size.width() / a, size.height() - kCaptionRoom);
    const double w = a * h;
    const double column = h + kCaptionSpacing + kCaptionHeight;
    return {(size.width() - w) / 2, (size.height() - column) / 2, w, h};
}

QRectF PreviewStage::screenRect() const { return screenRect(QSizeF(size()), outputSize(model_)); }

QRectF PreviewStage::playButtonRect() const {
    const QPointF centre = screenRect().center();
    return {centre.x() - kPlayButton / 2, centre.y() - kPlayButton / 2, kPlayButton, kPlayButton};
}

QRectF PreviewStage::captionRect() const {
    const QRectF screen = screenRect();
    // Without a screen, the spacing and the caption are centred alone: in a stage 136 high this is
    // 50, and the line runs from 62 to 86.
    const double output = screen.isNull() ? (height() - kCaptionSpacing - kCaptionHeight) / 2 : screen.bottom();
    return {0, output + kCaptionSpacing, qreal(width()), kCaptionHeight};
}

bool PreviewStage::isPlaying() const { return model_.isPlaying(); }

// Taps are placed on the resting picture alone: during playback a click adds none. The caption,
// the cursor and both mouse handlers ask here, so the hint and the behaviour change together.
bool PreviewStage::placingTaps() const {
    return model_.panel() == AppModel::Panel::captions && model_.phase() == AppModel::Phase::editing && !isPlaying();
}

// Depends on hovering_, the model's playing state and its source; code that changes one of them
// must also bring the Space shortcut up to date, as refresh() and setHovering() do.
bool PreviewStage::hasPlayButton() const { return model_.sourceURL() && (hovering_ || isPlaying()); }

QString PreviewStage::captionText() const {
    if (placingTaps()) {
        // The playhead is converted to the preview's time before it is formatted, so the hint
        // names the moment as the preview counts it.
        const double preview = model_.timeline().previewTime(model_.playhead());
        return QStringLiteral("Click to add a tap at ") + QString::fromStdString(reelcore::Format::timecode(preview));
    }
    const auto size = outputSize(model_);
    return QStringLiteral("%1 × %2").arg(size.width).arg(size.height);
}

// MARK: - The widget

PreviewStage::PreviewStage(AppModel& model, const LivePictureFactory& picture, QWidget* parent)
    : QWidget(parent),
      model_(model),
      overlay_(new Overlay(this)),
      spinner_(new Spinner(this)),
      layoutTabs_(new SegmentedTabs({{QVariant::fromValue(int(Layout::appStore)), QStringLiteral("App Store")},
                                     {QVariant::fromValue(int(Layout::social)), QStringLiteral("Social 9:16")}},
                                    true, this)),
      glows_(new GlowSource(this)),
      space_(new QShortcut(QKeySequence(Qt::Key_Space), this)) {
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, Qt sends moves only while a button is held, and hovering would not be
    // noticed.
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Preview"));
    // Presses on the spinner fall through to the stage, which does the hit testing for the whole
    // screen. The live view gets the same attribute below.
    spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
    layoutTabs_->setFocusPolicy(Qt::NoFocus);
    connect(layoutTabs_, &SegmentedTabs::activated, &model_,
            [this](const QVariant& value) { model_.setStageLayout(Layout(value.toInt())); });
    connect(space_, &QShortcut::activated, this, [this] { model_.transport().toggle(); });
    if (picture) {
        LivePicture made = picture(this);
        // The stage owns the player, and the transport is handed a plain pointer to it, which the
        // destructor has to take back. The view belongs to its Qt parent once reparented; the
        // QPointer turns null should it be destroyed earlier.
        player_ = std::move(made.player);
        playerView_ = made.view;
        if (playerView_) {
            playerView_->setParent(this);
            playerView_->setAttribute(Qt::WA_TransparentForMouseEvents);
            playerView_->setFocusPolicy(Qt::NoFocus);
            playerView_->hide();
        }
        model_.transport().setPlayer(player_.get());
    }
    connect(&model_, &AppModel::playingChanged, this, [this] {
        showPlayer(isPlaying());
        refresh();
    });
    // The list can be looped over because these signals share one signature. Each may change the
    // size, the colour, the still or the caption, so all of them lead to the same full refresh.
    for (auto signal : {&AppModel::sourceChanged, &AppModel::sourceURLChanged, &AppModel::targetChanged,
                        &AppModel::stageLayoutChanged, &AppModel::socialChanged, &AppModel::phaseChanged,
                        &AppModel::panelChanged, &AppModel::planChanged, &AppModel::stillChanged,
                        &AppModel::batchResultsChanged, &AppModel::fitChanged, &AppModel::padShortClipsChanged,
                        &AppModel::clipsChanged, &AppModel::overlaysChanged, &AppModel::previewLocaleChanged})
        connect(&model_, signal, this, &PreviewStage::refresh);
    // A moving playhead changes nothing here but the time in the tap hint, so just the caption's
    // strip is repainted, rounded outwards to whole points.
    connect(&model_, &AppModel::playheadChanged, this, [this] {
        if (placingTaps()) update(captionRect().toAlignedRect());
    });
    // Connecting delivers no current state, so the first one is read here.
    refresh();
}

// The player is destroyed right after this body, so the transport must let go of it first. The
// comparison leaves a transport alone that has been given another player in the meantime.
PreviewStage::~PreviewStage() {
    // Leaves the model not playing; a pending start finds nothing to start.
    if (player_ && model_.transport().player() == player_.get()) model_.transport().setPlayer(nullptr);
}

reelcore::PixelSize PreviewStage::screenPixels() const {
    // Points times the pixel ratio, rounded to whole pixels: 393.5 points at a ratio of 2 are 787
    // pixels.
    const QSizeF pixels = screenRect().size() * devicePixelRatioF();
    return {std::lround(pixels.width()), std::lround(pixels.height())};
}

void PreviewStage::refresh() {
    // The screenshot mode pictures a stage made after its still: the still comes at the output's
    // size, as it always has there.
    if (const auto room = screenPixels(); !model_.isSnapshotMode() && room.width > 0 && room.height > 0)
        model_.setStagePixels(room);
    const bool editing = model_.phase() == AppModel::Phase::editing;
    // The tabs and the caption text share one strip; paintEvent() draws the text when the tabs are
    // hidden, so this choice decides which of the two is seen.
    layoutTabs_->setVisible(model_.social() && editing);
    layoutTabs_->setSelection(QVariant::fromValue(int(model_.stageLayout())));
    spinner_->setVisible(!model_.still());
    // The glow grows with the screen's longer side: for 400 × 800 it is given 800 × 0.9 = 720.
    glows_->setGlows({Glow{screenRect().center(), stateColor(model_),
                           std::max(screenRect().width(), screenRect().height()) * 0.9}});
    // A disabled shortcut leaves the Space key to the rest of the window.
    space_->setEnabled(hasPlayButton());
    relayout();
    update();
}

void PreviewStage::relayout() {
    const QRectF screen = screenRect();
    overlay_->setGeometry(playButtonRect().toAlignedRect());
    // Starting or stopping changes the symbol without moving the button, so a repaint is asked for
    // even when the geometry stays the same.
    overlay_->update();
    const QSize spin = spinner_->sizeHint();
    spinner_->setGeometry(int(screen.center().x() - spin.width() / 2.0), int(screen.center().y() - spin.height() / 2.0),
                          spin.width(), spin.height());
    const QRectF caption = captionRect();
    const QSize tabs = layoutTabs_->sizeHint();
    layoutTabs_->setGeometry(int(caption.center().x() - tabs.width() / 2.0),
                             int(caption.center().y() - tabs.height() / 2.0), tabs.width(), tabs.height());
    if (playerView_) {
        const QRect placed = screen.toAlignedRect();
        playerView_->setGeometry(placed);
        // A mask is given in the view's own coordinates, hence the shape at (0, 0) rather than at
        // the screen's place. It cuts the live picture to the corners that the painted still has.
        const QPainterPath shape = Painting::continuousRect(QRectF(QPointF(0, 0), screen.size()), corner(model_, screen.width()));
        playerView_->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
}

void PreviewStage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A full refresh rather than a mere relayout, because a new size also changes the pixels the
    // model should draw its still for.
    refresh();
}

// MARK: - Painting

void PreviewStage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Painted from back to front: glow, shadow, screen. The child widgets come after all of this.
    glows_->paintUnhosted(painter);
    const QRectF screen = screenRect();
    if (!screen.isEmpty()) {
        const qreal radius = corner(model_, screen.width());
        Painting::paintShadow(painter, screen, radius, QColor::fromRgbF(0, 0, 0, 0.45f), 24, QPointF(0, 12));
        paintScreen(painter, screen);
    }
    // isVisibleTo() asks whether the tabs would show if the stage did, so the right line is
    // painted even when the stage is rendered without being on screen.
    if (!layoutTabs_->isVisibleTo(this)) {
        painter.setPen(Theme::secondary());
        captionFont().draw(painter, captionRect(), Qt::AlignCenter, captionText());
    }
}

// The screen is painted once per still, size and pixel ratio into a picture: black, the still,
// the rounded shape and its edge. While nothing changes, a repaint is one copy.
void PreviewStage::paintScreen(QPainter& painter, const QRectF& screen) {
    const StillPicture& still = model_.still();
    const qreal scale = Painting::deviceScale(painter);
    const QSize pixels = (screen.size() * scale).toSize();
    const qreal radius = corner(model_, screen.width());
    const QRectF bounds(QPointF(0, 0), screen.size());
    // Size and ratio are read from the kept picture itself, the still and the radius from the
    // fields beside it. The radius starts at -1, which no corner has, so the first paint builds
    // the picture.
    if (screen_.size() != pixels || screen_.devicePixelRatio() != scale || screenStill_ != still ||
        screenRadius_ != radius) {
        QImage layerImage = roundedLayer(screen.size(), scale, radius, [&](QPainter& layer) {
            // Black shows beside a still of another shape, and fills the whole screen while there
            // is no still. The returns below leave just this drawing step; the edge is added in
            // either case.
            layer.fillRect(bounds, Qt::black);
            if (!still) return;
            const QRectF place = stillRect(*still, bounds);
            QImage image = screenImage(*still, (place.size() * scale).toSize());
            if (image.isNull()) return;
            // Pixel for pixel, centred where the still lies.
            image.setDevicePixelRatio(scale);
            // Back from pixels to points, as the layer is drawn in points: 1180 pixels at a ratio
            // of 2 take 590.
            const QSizeF shown = QSizeF(image.size()) / scale;
            layer.drawImage(QPointF(place.center().x() - shown.width() / 2, place.center().y() - shown.height() / 2),
                            image);
        });
        {
            // The inner block ends this painter before the image is moved into the pixmap; a
            // painter must not outlive its device.
            QPainter edge(&layerImage);
            edge.setRenderHint(QPainter::Antialiasing);
            Painting::strokeInside(edge, bounds, radius, Theme::withOpacity(Qt::white, 0.14), 1);
        }
        screen_ = QPixmap::fromImage(std::move(layerImage));
        screenStill_ = still;
        screenRadius_ = radius;
    }
    painter.drawPixmap(screen.topLeft(), screen_);
}

// MARK: - Pointer

void PreviewStage::setHovering(bool hovering) {
    // Runs on every pointer move, so an unchanged state returns before it causes a repaint.
    if (hovering == hovering_) return;
    hovering_ = hovering;
    space_->setEnabled(hasPlayButton());
    overlay_->update();
}

void PreviewStage::followPointer(QPointF point) {
    // Must come first: hasPlayButton() below reads the hovering state set here.
    setHovering(screenRect().contains(point));
    const bool onButton = hasPlayButton() && playButtonRect().contains(point);
    if (hovering_ && placingTaps() && !onButton)
        setCursor(Qt::CrossCursor);
    else
        unsetCursor();
}

void PreviewStage::mouseMoveEvent(QMouseEvent* event) { followPointer(event->position()); }

void PreviewStage::leaveEvent(QEvent* event) {
    setHovering(false);
    unsetCursor();
    QWidget::leaveEvent(event);
}

// The pointer is followed first, so a press that arrives without a move before it sees the right
// hovering state. The button wins over the picture beneath it, so at most one of the two flags is
// set; its hit area is the full 48-point square, not the circle.
void PreviewStage::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const QPointF point = event->position();
    followPointer(point);
    pressedButton_ = hasPlayButton() && playButtonRect().contains(point);
    pressedScreen_ = !pressedButton_ && placingTaps() && screenRect().contains(point);
}

void PreviewStage::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    const QPointF point = event->position();
    // A press counts only if it is released over the part it began on; dragging away cancels it.
    // The picture's branch asks placingTaps() again, since playback may have started while the
    // button was down.
    if (pressedButton_ && playButtonRect().contains(point)) {
        model_.transport().toggle();
    } else if (pressedScreen_ && placingTaps() && screenRect().contains(point)) {
        const QRectF screen = screenRect();
        // Output pixels per point, the same for both axes because the screen keeps the output's
        // shape. With an output 1290 wide on a screen of 430 points s is 3, so a click 100 points
        // from the left edge adds a tap at x = 300.
        const double s = double(outputSize(model_).width) / std::max(1.0, screen.width());
        model_.addTap({(point.x() - screen.left()) * s, (point.y() - screen.top()) * s});
    }
    pressedButton_ = pressedScreen_ = false;
}

// MARK: - Playback

void PreviewStage::play() { model_.transport().play(); }

// Like play(), this just asks the transport. The live view is shown and hidden by the
// playingChanged handler, so starts and stops made elsewhere act the same way.
void PreviewStage::stop() { model_.transport().stop(); }

void PreviewStage::showPlayer(bool shown) {
    if (!playerView_) return;
    // The screenshot mode pictures the still, never a live frame.
    playerView_->setVisible(shown && !model_.isSnapshotMode());
    relayout();
    // The view became a child after the overlay was made and so lies above it; without this it
    // would cover the play button.
    overlay_->raise();
}

void PreviewStage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Leaving the screen (another screen took the editor's place) stops; a minimised window's
    // hide is spontaneous and keeps playing.
    if (!event->spontaneous()) stop();
}

}  // namespace reelsmith
