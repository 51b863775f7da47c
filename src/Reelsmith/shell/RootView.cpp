/*
 * Lays out and stacks the window's parts, swaps the main area as the model changes and hands
 * dropped files to the model. The mode and phase signals both lead to switchMainArea(), which gets
 * a kind from mainAreaFor() and makes a new screen only when that kind differs. Geometry comes
 * from relayout() on each resize, stacking from restack() after a child is added. The drag
 * handlers share droppedFile() as their test of what is acceptable, and paintEvent() draws the
 * backdrop with the glows reported through glowSourceChanged().
 */
#include "Reelsmith/shell/RootView.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>

#include "Reelsmith/theme/DropPrompt.h"
#include "Reelsmith/shell/ErrorBanner.h"
#include "Reelsmith/shell/Footer.h"
#include "Reelsmith/shell/TopBar.h"
#include "Reelsmith/shell/UrlOpener.h"
#include "Reelsmith/theme/Painting.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {

namespace {

using Kind = AppModel::Phase::Kind;

// Where a screen that is not built into this program would be: empty, known by its name.
QWidget* placeholder(const QString& name, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setAccessibleName(name);
    return widget;
}

// The dashed frame that shows where files can be dropped while a drag is over the window. It
// takes no clicks and no drops: the view under it takes the drop.
class DropFrame : public QWidget {
public:
    explicit DropFrame(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(QStringLiteral("Drop frame"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The inset applies to all four sides: at the opening size of 1000 by 660 the dashes
        // enclose 980 by 640.
        const qreal inset = RootView::kDropFrameInset;
        Painting::strokeInside(painter, QRectF(rect()).adjusted(inset, inset, -inset, -inset),
                               RootView::kDropFrameRadius,
                               Painting::dashedPen(Theme::withOpacity(Theme::note(), 0.9), 2, 8, 6));
    }
};

}  // namespace

// Check mode wins over every phase. Editing, exporting and exported give one kind, so going from
// one to the next keeps the same editor widget and its state.
RootView::MainArea RootView::mainAreaFor(AppModel::Mode mode, const AppModel::Phase& phase) {
    if (mode == AppModel::Mode::check) return MainArea::check;
    switch (phase.kind()) {
        case Kind::empty:
        case Kind::loading: return MainArea::prompt;
        case Kind::recording: return MainArea::recording;
        case Kind::editing:
        case Kind::exporting:
        case Kind::exported: return MainArea::editor;
    }
    return MainArea::prompt;
}

RootView::RootView(AppModel& model, Screens screens, std::shared_ptr<UrlOpener> urls, QWidget* parent)
    : QWidget(parent),
      model_(model),
      screens_(std::move(screens)),
      topBar_(new TopBar(model, this)),
      footer_(new Footer(model, urls ? std::move(urls) : std::make_shared<DesktopUrlOpener>(), this)),
      banner_(new ErrorBanner(model, this)),
      dropFrame_(new DropFrame(this)) {
    setAcceptDrops(true);
    setMinimumSize(kMinimumSize);
    // The backdrop covers every pixel: nothing behind the view needs painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    dropFrame_->hide();
    // Made directly, not through switchMainArea(): a child made before the view is shown appears
    // along with it, and its geometry comes with the first resize event.
    kind_ = mainAreaFor(model_.mode(), model_.phase());
    mainArea_ = makeMainArea(kind_);
    connect(&model_, &AppModel::modeChanged, this, &RootView::switchMainArea);
    connect(&model_, &AppModel::phaseChanged, this, &RootView::switchMainArea);
    connect(&model_, &AppModel::showIntroChanged, this, &RootView::followIntro);
    followIntro();
    restack();
}

QRect RootView::mainAreaRect() const {
    // With a very low view the height stops at 0 instead of turning negative.
    const int top = TopBar::kHeight + kRuleHeight;
    return {0, top, width(), std::max(height() - top - Footer::kHeight, 0)};
}

// Asks relative to this view, so the answer holds even while the window itself is not on screen.
bool RootView::isDropTargeted() const { return dropFrame_->isVisibleTo(this); }

QWidget* RootView::makeMainArea(MainArea kind) {
    const ScreenFactory* factory = nullptr;
    switch (kind) {
        case MainArea::prompt: return DropPrompt::forMaking(model_, this);
        case MainArea::recording: factory = &screens_.recording; break;
        case MainArea::editor: factory = &screens_.editor; break;
        case MainArea::check: factory = &screens_.check; break;
    }
    if (factory && *factory) return (*factory)(model_, this);
    switch (kind) {
        case MainArea::check: return DropPrompt::forChecking(model_, this);
        case MainArea::recording: return placeholder(QStringLiteral("Recording"), this);
        default: return placeholder(QStringLiteral("Editor"), this);
    }
}

void RootView::switchMainArea() {
    const MainArea kind = mainAreaFor(model_.mode(), model_.phase());
    // Both signals land here, often with no change of kind; returning early keeps the current
    // screen. The QPointer is null if the screen was destroyed elsewhere, and then a new one is
    // made even for the same kind.
    if (kind == kind_ && mainArea_) return;
    kind_ = kind;
    if (mainArea_) {
        // The old screen may be the one whose click changed the model: it goes when that is done.
        mainArea_->hide();
        mainArea_->deleteLater();
    }
    mainArea_ = makeMainArea(kind);
    mainArea_->setGeometry(mainAreaRect());
    restack();
    // Qt leaves a child added to an already visible parent hidden until it is shown.
    mainArea_->show();
}

void RootView::followIntro() {
    // The overlay is made at most once while it lives: later signals find intro_ set and leave its
    // visibility alone.
    if (intro_ || !model_.showIntro() || !screens_.intro) return;
    intro_ = screens_.intro(model_, this);
    intro_->setGeometry(rect());
    restack();
}

// From the back: the bars, the main area, the banner's shadow and the banner, the welcome overlay,
// the drop frame.
void RootView::restack() {
    // Each raise() goes above all siblings, so the last call ends on top. The bars are never
    // raised and stay at the back. A new child starts on top, which is why this must run again
    // after one is made.
    if (mainArea_) mainArea_->raise();
    if (banner_->shadow()) banner_->shadow()->raise();
    banner_->raise();
    if (intro_) intro_->raise();
    dropFrame_->raise();
}

void RootView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void RootView::relayout() {
    const QRect area = mainAreaRect();
    topBar_->setGeometry(0, 0, width(), TopBar::kHeight);
    footer_->setGeometry(0, height() - Footer::kHeight, width(), Footer::kHeight);
    if (mainArea_) mainArea_->setGeometry(area);
    banner_->place(area);
    if (intro_) intro_->setGeometry(rect());
    dropFrame_->setGeometry(rect());
}

void RootView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimised window, and
    // start no new probe.
    if (event->spontaneous()) return;
    // Each time the view appears: the welcome screen's readiness probe while it shows, else the
    // list of running Simulators for the pill and the prompt. The screenshot mode starts neither.
    if (model_.showIntro())
        model_.refreshSetup();
    else if (!model_.isSnapshotMode())
        model_.refreshDevices();
}

void RootView::glowSourceChanged(GlowSource* source) {
    // Sources can report repeatedly, so each is listed once; every report still asks for a
    // repaint.
    if (!glowSources_.contains(source)) glowSources_ << source;
    update();
}

void RootView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Destroyed sources have turned into null QPointers; they go before the list is used for
    // painting.
    glowSources_.removeAll(nullptr);
    backdrop_.paint(painter, QSizeF(size()), hostedGlows(this, glowSources_));
    painter.fillRect(QRectF(0, TopBar::kHeight, width(), kRuleHeight), Theme::hairline());
}

// MARK: - Drops

std::optional<std::filesystem::path> RootView::droppedFile(const QMimeData* data) {
    // URLs that are not local files, such as a web link, are passed over. With several local files
    // the first one counts and the others are ignored.
    if (!data || !data->hasUrls()) return std::nullopt;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            return std::filesystem::path(url.toLocalFile().toStdString());
    return std::nullopt;
}

void RootView::setDropTargeted(bool targeted) {
    dropFrame_->setVisible(targeted);
    // Raised again so that no sibling raised since the last restack() covers it.
    if (targeted) dropFrame_->raise();
}

void RootView::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppedFile(event->mimeData())) {
        event->ignore();
        return;
    }
    // Without accepting the enter event, Qt would send this view no move or drop events for the
    // drag.
    event->acceptProposedAction();
    setDropTargeted(true);
}

void RootView::dragMoveEvent(QDragMoveEvent* event) {
    if (droppedFile(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void RootView::dragLeaveEvent(QDragLeaveEvent* event) {
    setDropTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void RootView::dropEvent(QDropEvent* event) {
    // A drop ends the drag without a leave event, so the frame must be hidden here, whether or not
    // the file is taken.
    setDropTargeted(false);
    const auto file = droppedFile(event->mimeData());
    if (!file) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    model_.open(*file);
}

}  // namespace reelsmith
