#include "Reelsmith/theme/Scrolling.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include "Reelsmith/theme/Painting.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {

namespace {

// Room kept around a widget scrolled into view.
constexpr int kRevealMargin = 8;

// Whether a scroll area other than `area` lies between `widget` and `area`.
bool insideAnotherArea(const QWidget* widget, const QWidget* area) {
    for (const QWidget* w = widget->parentWidget(); w && w != area; w = w->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(w)) return true;
    return false;
}

}  // namespace

namespace Scrolling {

void dress(QScrollArea* area) {
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFocusPolicy(Qt::NoFocus);
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    // setWidget() fills the content's background; it lies on the window's backdrop.
    if (area->widget()) area->widget()->setAutoFillBackground(false);
    new ScrollIndicator(area);
    // A widget that gets the keyboard below the fold (a new caption's field) comes into view with
    // the row it belongs to (its largest holder of at most half the area's height), once it has
    // its place.
    QObject::connect(qApp, &QApplication::focusChanged, area, [area](QWidget*, QWidget* now) {
        if (!now || !area->widget() || !area->widget()->isAncestorOf(now)) return;
        QTimer::singleShot(0, area, [area, now = QPointer<QWidget>(now)] {
            if (!now || !now->hasFocus()) return;
            QWidget* shown = now;
            while (shown->parentWidget() != area->widget() &&
                   shown->parentWidget()->height() <= area->viewport()->height() / 2)
                shown = shown->parentWidget();
            area->ensureWidgetVisible(shown, kRevealMargin, kRevealMargin);
        });
    });
}

}  // namespace Scrolling

// MARK: - The indicator

ScrollIndicator::ScrollIndicator(QAbstractScrollArea* area) : QWidget(area), area_(area) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(QStringLiteral("scrollIndicator"));
    QScrollBar* bar = area->verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, &ScrollIndicator::follow);
    connect(bar, &QScrollBar::valueChanged, this, &ScrollIndicator::follow);
    area->installEventFilter(this);
    follow();
}

QRectF ScrollIndicator::thumbRect() const {
    const QScrollBar* bar = area_->verticalScrollBar();
    if (bar->maximum() <= 0) return {};
    const QRect view = area_->viewport()->geometry();
    const qreal track = view.height() - 2 * kInset;
    const qreal shown = bar->pageStep() > 0 ? bar->pageStep() : view.height();
    const qreal length = std::clamp(track * shown / (shown + bar->maximum() - bar->minimum()), kLeastLength, track);
    const qreal position = qreal(bar->value() - bar->minimum()) / qreal(bar->maximum() - bar->minimum());
    return {view.right() + 1 - kInset - kWidth, view.top() + kInset + (track - length) * position, kWidth, length};
}

void ScrollIndicator::follow() {
    const bool overflows = area_->verticalScrollBar()->maximum() > 0;
    setGeometry(area_->rect());
    setVisible(overflows);
    if (overflows) {
        raise();
        update();
    }
}

bool ScrollIndicator::eventFilter(QObject* watched, QEvent* event) {
    if (watched == area_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) follow();
    return QWidget::eventFilter(watched, event);
}

void ScrollIndicator::paintEvent(QPaintEvent*) {
    const QRectF thumb = thumbRect();
    if (thumb.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Painting::fillContinuous(painter, thumb, kWidth / 2, Theme::tertiary());
}

// MARK: - A page

PageScroll::PageScroll(QWidget* page, QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(false);
    setWidget(page);
    Scrolling::dress(this);
    page->installEventFilter(this);
}

int PageScroll::neededHeight(int width) const {
    const QWidget* page = widget();
    if (!page) return 0;
    int height = page->hasHeightForWidth() ? page->heightForWidth(width) : page->sizeHint().height();
    // Lists that scroll by themselves could be as short as their least height.
    for (const QAbstractScrollArea* list : page->findChildren<QAbstractScrollArea*>()) {
        if (!list->isVisibleTo(page) || insideAnotherArea(list, page)) continue;
        height -= std::max(0, list->sizeHint().height() - list->minimumSizeHint().height());
    }
    return std::max(height, page->minimumSizeHint().height());
}

bool PageScroll::scrolls() const { return verticalScrollBar()->maximum() > 0; }

void PageScroll::fitPage() {
    fitQueued_ = false;
    QWidget* page = widget();
    if (!page) return;
    const int width = viewport()->width();
    page->resize(width, std::max(viewport()->height(), neededHeight(width)));
}

void PageScroll::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fitPage();
}

bool PageScroll::eventFilter(QObject* watched, QEvent* event) {
    // The page's parts changed their sizes (a row came or went, a text grew): it is measured again
    // once they have settled.
    if (watched == widget() && event->type() == QEvent::LayoutRequest && !fitQueued_) {
        fitQueued_ = true;
        QTimer::singleShot(0, this, &PageScroll::fitPage);
    }
    return QScrollArea::eventFilter(watched, event);
}

}  // namespace reelsmith
