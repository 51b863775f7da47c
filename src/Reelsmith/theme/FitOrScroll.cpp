#include "Reelsmith/theme/FitOrScroll.h"

#include <QEvent>
#include <QScrollBar>

namespace reelsmith {

FitOrScroll::FitOrScroll(QWidget* content, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    setWidget(content);
    // setWidget() fills the content's background; the list lies on the column's backdrop.
    content->setAutoFillBackground(false);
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
        lastWidth_ = viewport()->width();
        updateGeometry();
    }
}

}  // namespace reelsmith
