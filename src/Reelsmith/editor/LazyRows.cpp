#include "Reelsmith/editor/LazyRows.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

#include "Reelsmith/theme/RowDivider.h"

namespace reelsmith {

namespace {

// The hairline between two rows.
constexpr int kDivider = 1;

}  // namespace

LazyRows::LazyRows(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    tops_ = {0};
    setFixedHeight(0);
}

void LazyRows::setRows(Rows rows) {
    source_ = std::move(rows);
    tops_.assign(source_.count + 1, 0);
    for (size_t i = 0; i < source_.count; ++i) tops_[i + 1] = tops_[i] + source_.height(i) + kDivider;
    const int total = source_.count == 0 ? 0 : tops_.back() - kDivider;
    setFixedHeight(std::min(total, QWIDGETSIZE_MAX));
    place();
}

int LazyRows::rowTop(size_t index) const { return tops_.at(index); }

QWidget* LazyRows::reveal(size_t index) {
    if (index >= source_.count) return nullptr;
    const int height = source_.height(index);
    // The areas' ranges follow the list's new height only once their layouts have run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The innermost area first: each scroll moves the list within the areas around it.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(w);
        if (!area || !area->widget()) continue;
        const QPoint middle = mapTo(area->widget(), QPoint(0, tops_[index] + height / 2));
        area->ensureVisible(middle.x(), middle.y(), 0, height / 2);
    }
    place();
    return widgets_.value(source_.key(index));
}

QList<QWidget*> LazyRows::rows() const {
    QList<QWidget*> list;
    for (size_t i = made_.first; i < made_.second; ++i) list << widgets_.value(source_.key(i));
    return list;
}

QList<RowDivider*> LazyRows::dividers() const {
    const size_t made = made_.second - made_.first;
    return dividers_.mid(0, qsizetype(made > 0 ? made - 1 : 0));
}

QSize LazyRows::sizeHint() const { return {widest_, height()}; }

QSize LazyRows::minimumSizeHint() const { return {0, height()}; }

std::pair<size_t, size_t> LazyRows::span() const {
    // What lies above the top of any widget it is in is out of sight: Qt cuts every widget to its
    // parent's rectangle.
    int hidden = 0;
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        hidden = std::max(hidden, -mapTo(w, QPoint(0, 0)).y());
        if (w->isWindow()) break;
    }
    int room = window()->height();
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        room = std::max(room, screen->size().height());
    // The row that holds a point, by the rows' tops.
    const auto rowAt = [&](int y) {
        const auto above = std::upper_bound(tops_.begin(), tops_.end() - 1, y);
        return size_t(std::max<std::ptrdiff_t>(above - tops_.begin() - 1, 0));
    };
    const size_t count = source_.count;
    if (count == 0) return {0, 0};
    const size_t first = rowAt(hidden) > kSpare ? rowAt(hidden) - kSpare : 0;
    const size_t last = std::min(count, rowAt(hidden + room) + 1 + kSpare);
    return {std::min(first, last), last};
}

void LazyRows::place() {
    const auto [first, last] = span();

    // The rows in sight are kept (or made); the others go.
    QHash<QString, QWidget*> kept;
    QList<QWidget*> order;
    for (size_t i = first; i < last; ++i) {
        const QString key = source_.key(i);
        QWidget* row = widgets_.take(key);
        if (row) {
            source_.update(row, i);
        } else {
            row = source_.make(i);
            row->setParent(this);
        }
        kept.insert(key, row);
        order << row;
    }
    for (QWidget* gone : std::as_const(widgets_)) {
        gone->hide();
        gone->deleteLater();
    }
    widgets_ = std::move(kept);

    int widest = 0;
    for (size_t i = first; i < last; ++i) {
        QWidget* row = order[qsizetype(i - first)];
        row->setGeometry(0, tops_[i], width(), tops_[i + 1] - tops_[i] - kDivider);
        row->show();
        widest = std::max(widest, row->sizeHint().width());
    }

    // A divider under each row made but the last.
    const qsizetype dividers = qsizetype(last > first ? last - first - 1 : 0);
    while (dividers_.size() > dividers) {
        RowDivider* extra = dividers_.takeLast();
        extra->hide();
        extra->deleteLater();
    }
    while (dividers_.size() < dividers) dividers_ << new RowDivider(this);
    for (qsizetype k = 0; k < dividers; ++k) {
        dividers_[k]->setGeometry(0, tops_[first + size_t(k) + 1] - kDivider, width(), kDivider);
        dividers_[k]->show();
    }
    made_ = {first, last};
    if (widest != widest_) {
        widest_ = widest;
        updateGeometry();
    }
}

void LazyRows::showEvent(QShowEvent* event) {
    // Every scroll area it lies in, whoever placed it there, moves what is in sight.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            QScrollBar* bar = area->verticalScrollBar();
            if (std::find(watched_.begin(), watched_.end(), bar) == watched_.end()) {
                watched_.emplace_back(bar);
                connect(bar, &QScrollBar::valueChanged, this, &LazyRows::place);
            }
        }
        if (w->isWindow()) break;
    }
    QWidget::showEvent(event);
    place();
}

void LazyRows::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // By the widgets themselves: while setRows() resizes the list, the rows made are still those
    // of the rows before.
    for (QWidget* row : std::as_const(widgets_)) row->resize(width(), row->height());
    for (RowDivider* divider : std::as_const(dividers_)) divider->resize(width(), kDivider);
}

}  // namespace reelsmith
