/*
 * Lays out and paints a row of titled items with a highlight that slides between them. Mouse and
 * arrow keys both end in choose(), which starts the animation and then emits activated();
 * setSelection() and setItems() stop the animation and jump instead. The animation drives
 * progress_, from which highlightRect() and paintEvent() derive the moving frame and the title
 * colours. target_ caches the index of selection_ in items_, so code that changes the items or the
 * selection must update it too.
 */
#include "Reelsmith/theme/SegmentedTabs.h"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include "Reelsmith/theme/Painting.h"
#include "Reelsmith/theme/Springs.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {
namespace {

// Values are equal only as the same type: QVariant's own == would match the text "2" with 2.
bool same(const QVariant& a, const QVariant& b) { return a.metaType() == b.metaType() && a == b; }

}  // namespace

SegmentedTabs::SegmentedTabs(QList<Item> items, bool compact, QWidget* parent)
    : QWidget(parent), items_(std::move(items)), compact_(compact), animation_(new QVariantAnimation(this)) {
    installAccessibility();
    // Focus comes by Tab alone, so a click chooses an item without taking the keyboard from
    // another control.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(compact_ ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Duration and curve must belong to the same spring, since the curve is stretched over that
    // spring's settling time. With values from 0 to 1, valueChanged delivers the eased position
    // itself, which can pass 1 before it settles.
    animation_->setDuration(Springs::durationMs(Springs::kTabs));
    animation_->setEasingCurve(Springs::tabsCurve());
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toReal();
        update();
    });
    // Runs only when a slide plays to its end. A call to stop() does not emit finished, so the
    // methods that cut a slide short reset these fields themselves.
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        progress_ = 1;
        previous_ = -1;
        update();
    });
    refreshAccessibleName();
}

void SegmentedTabs::setItems(QList<Item> items) {
    if (items == items_) return;
    animation_->stop();
    progress_ = 1;
    previous_ = -1;
    items_ = std::move(items);
    // selection_ is kept even when no new item has its value: target_ is then -1, and a later list
    // that holds the value gets the highlight back.
    target_ = indexOf(selection_);
    refreshAccessibleName();
    updateGeometry();
    update();
}

void SegmentedTabs::setSelection(const QVariant& value) {
    // The same value again (often the echo of a click through the owner's binding) leaves a
    // sliding highlight alone.
    if (same(value, selection_) && indexOf(value) == target_) return;
    // Once stopped, isAnimating() is false and highlightRect() returns the target's own rectangle,
    // so the highlight jumps.
    animation_->stop();
    progress_ = 1;
    previous_ = -1;
    selection_ = value;
    target_ = indexOf(value);
    update();
}

qsizetype SegmentedTabs::indexOf(const QVariant& value) const {
    for (qsizetype i = 0; i < items_.size(); ++i)
        if (same(items_[i].value, value)) return i;
    return -1;
}

const Font& SegmentedTabs::titleFont() const { return compact_ ? Theme::caption() : Theme::label(); }

QList<qreal> SegmentedTabs::titleWidths() const {
    QList<qreal> widths;
    for (const Item& item : items_) widths << titleFont().advance(item.title);
    return widths;
}

qreal SegmentedTabs::stripWidth() const {
    if (!compact_) return width();
    // Two titles 30 wide give 3 + 3 padding, one gap of 2 and two items of 30 + 20, so 108. The
    // max keeps an empty list from counting a negative gap.
    qreal w = 2 * kPadding + kSpacing * qreal(std::max<qsizetype>(items_.size() - 1, 0));
    for (qreal title : titleWidths()) w += title + 2 * horizontalPadding();
    return w;
}

QRectF SegmentedTabs::itemRect(qsizetype index) const {
    if (index < 0 || index >= items_.size()) return {};
    const qreal top = kPadding;
    if (compact_) {
        const QList<qreal> titles = titleWidths();
        qreal x = kPadding;
        for (qsizetype i = 0; i < index; ++i) x += titles[i] + 2 * horizontalPadding() + kSpacing;
        return {x, top, titles[index] + 2 * horizontalPadding(), itemHeight()};
    }
    // The range check above has ruled out an empty list, so n is at least 1. A width of 100 with
    // three items leaves (100 - 6 - 4) / 3 = 30 for each, and item 1 starts at 3 + 32 = 35.
    const qreal n = qreal(items_.size());
    const qreal w = (qreal(width()) - 2 * kPadding - kSpacing * (n - 1)) / n;
    return {kPadding + qreal(index) * (w + kSpacing), top, std::max<qreal>(w, 0), itemHeight()};
}

QRectF SegmentedTabs::highlightRect() const {
    if (target_ < 0) return {};
    const QRectF to = itemRect(target_);
    if (!isAnimating() || from_.isNull()) return to;
    // Each edge moves by itself, so the width changes along with the position. A left edge going
    // from 3 to 35 stands at 11 when progress_ is 0.25, and slightly beyond 35 while the spring
    // overshoots.
    auto lerp = [this](qreal a, qreal b) { return a + (b - a) * progress_; };
    return QRectF(QPointF(lerp(from_.left(), to.left()), lerp(from_.top(), to.top())),
                  QPointF(lerp(from_.right(), to.right()), lerp(from_.bottom(), to.bottom())));
}

bool SegmentedTabs::isAnimating() const { return animation_->state() == QAbstractAnimation::Running; }

QSize SegmentedTabs::sizeHint() const {
    const qreal height = itemHeight() + 2 * kPadding;
    if (compact_) return {int(std::ceil(stripWidth())), int(height)};
    // Regular items share whatever width they get; at least each title with its padding.
    qreal widest = 0;
    // The shares are equal, so the widest title sets the size of them all: titles 20 and 40 wide
    // ask for 2 * (40 + 24) + 6 + 2 = 136.
    for (qreal title : titleWidths()) widest = std::max(widest, title + 2 * horizontalPadding());
    const qreal n = qreal(items_.size());
    return {int(std::ceil(2 * kPadding + n * widest + kSpacing * std::max<qreal>(n - 1, 0))), int(height)};
}

QSize SegmentedTabs::minimumSizeHint() const { return sizeHint(); }

QString SegmentedTabs::accessibleValue() const { return target_ >= 0 ? items_[target_].title : QString(); }

void SegmentedTabs::refreshAccessibleName() {
    QStringList titles;
    for (const Item& item : items_) titles << item.title;
    setAccessibleName(titles.join(QStringLiteral(", ")));
}

// The padding and the gaps between items belong to no item, so a point there gives -1.
qsizetype SegmentedTabs::itemAt(QPointF point) const {
    for (qsizetype i = 0; i < items_.size(); ++i)
        if (itemRect(i).contains(point)) return i;
    return -1;
}

void SegmentedTabs::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = itemAt(event->position());
}

void SegmentedTabs::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    const qsizetype index = itemAt(event->position());
    // A click needs press and release on the same item; dragging to another item or off the strip
    // before letting go cancels it.
    const bool clicked = index >= 0 && index == pressed_;
    pressed_ = -1;
    if (clicked) choose(index);
}

void SegmentedTabs::choose(qsizetype index) {
    if (index != target_) {
        // Slide from wherever the highlight stands now; with none on screen it appears in place.
        from_ = highlightRect();
        // from_ has to be taken before this point: highlightRect() reads target_, progress_ and
        // the animation's state, which all change below. That is what lets a second choice in
        // mid-slide continue without a jump.
        previous_ = target_;
        selection_ = items_[index].value;
        target_ = index;
        progress_ = 0;
        animation_->stop();
        if (!from_.isNull()) animation_->start();
        else progress_ = 1;
        update();
    }
    // Emitted last, when the state is complete: an owner that answers with setSelection() of the
    // same value then changes nothing, and the slide plays on.
    emit activated(items_[index].value);
}

qsizetype SegmentedTabs::neighbour(int step) const {
    if (items_.isEmpty()) return -1;
    // With nothing selected, ← and → start at either end.
    const qsizetype index = target_ < 0 ? (step > 0 ? 0 : items_.size() - 1) : target_ + step;
    // There is no wrapping: with three items and the last selected, a step of 1 gives index 3,
    // which is out of range and becomes -1.
    return index >= 0 && index < items_.size() ? index : -1;
}

bool SegmentedTabs::event(QEvent* event) {
    // The arrows are the strip's while it has the keyboard, before any shortcut of the window.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) && key->modifiers() == Qt::NoModifier) {
            // Accepting the override makes Qt deliver the arrow as an ordinary key press, which
            // reaches keyPressEvent(), instead of firing a shortcut.
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void SegmentedTabs::keyPressEvent(QKeyEvent* event) {
    const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    if (step == 0 || event->modifiers() != Qt::NoModifier) return QWidget::keyPressEvent(event);
    // At either end nothing is chosen, but the key still counts as handled and does not go to the
    // base class.
    if (const qsizetype index = neighbour(step); index >= 0) choose(index);
}

void SegmentedTabs::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) update();
    QWidget::changeEvent(event);
}

void SegmentedTabs::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QRectF strip(0, 0, stripWidth(), itemHeight() + 2 * kPadding);
    // Drawn outside the opacity group, so the strip's background keeps its full strength when the
    // items are dimmed.
    Painting::fillAndStrokeCached(painter, strip, kRadius, Theme::fill(), Theme::hairline());

    Painting::paintWithOpacity(painter, strip, isEnabled() ? 1 : kDisabledOpacity, [&](QPainter& p) {
        const QRectF highlight = highlightRect();
        // A sliding highlight changes its frame on every step: painted, not cached.
        if (!highlight.isNull() && isAnimating())
            Painting::fillAndStroke(p, highlight, kItemRadius, Theme::fillActive(), Theme::hairline());
        else if (!highlight.isNull())
            Painting::fillAndStrokeCached(p, highlight, kItemRadius, Theme::fillActive(), Theme::hairline());
        // Titles change colour with the spring: the new item brightens as the old one dims.
        const qreal shown = std::clamp<qreal>(progress_, 0, 1);
        for (qsizetype i = 0; i < items_.size(); ++i) {
            // The share of the selected colour: at 0.3 of a slide the new item has 0.3 and the one
            // left behind 0.7. The clamp above keeps the spring's overshoot out of the mix.
            qreal selected = 0;
            if (i == target_) selected = isAnimating() ? shown : 1;
            else if (i == previous_ && isAnimating()) selected = 1 - shown;
            p.setPen(Theme::mix(Theme::secondary(), Theme::text(), selected));
            titleFont().draw(p, itemRect(i), Qt::AlignCenter, items_[i].title);
        }
    });
    if (hasFocus()) Painting::paintFocusRing(painter, strip, kRadius);
}

}  // namespace reelsmith
