/*
 * Offers the content's full height as a size hint and keeps the enclosing layout informed when it
 * changes. The event filter reacts to the content's layout requests, and resizeEvent() to a new
 * width. Given less height than the hint, the area gets a scroll range, which scrolls() reads.
 */
#include "Reelsmith/theme/FitOrScroll.h"

#include <QEvent>
#include <QScrollBar>

#include "Reelsmith/theme/Scrolling.h"

namespace reelsmith {

FitOrScroll::FitOrScroll(QWidget* content, QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setWidget(content);
    Scrolling::dress(this);
    content->installEventFilter(this);
}

bool FitOrScroll::scrolls() const { return verticalScrollBar()->maximum() > 0; }

int FitOrScroll::contentHeight(int width) const {
    const QWidget* content = widget();
    if (!content) return 0;
    if (content->hasHeightForWidth()) return content->heightForWidth(width);
    return content->sizeHint().height();
}

QSize FitOrScroll::sizeHint() const {
    const QWidget* content = widget();
    if (!content) return {0, 0};
    return {content->sizeHint().width(), contentHeight(viewport()->width())};
}

// A minimum height of 0 lets the column shrink the list below its content, which then scrolls.
QSize FitOrScroll::minimumSizeHint() const {
    const QWidget* content = widget();
    return {content ? content->minimumSizeHint().width() : 0, 0};
}

bool FitOrScroll::eventFilter(QObject* watched, QEvent* event) {
    // Rows added, removed or resized: the column asks again how much the list needs.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

void FitOrScroll::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // Content that wraps needs another height at another width.
    if (widget() && widget()->hasHeightForWidth() && viewport()->width() != lastWidth_) {
        // Remembering the width keeps a change of height alone from asking for yet another layout.
        lastWidth_ = viewport()->width();
        updateGeometry();
    }
}

}  // namespace reelsmith
