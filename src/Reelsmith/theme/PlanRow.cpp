/*
 * Paints the icon and texts itself and holds the accessory as a real child widget. The places are
 * worked out from the right: the accessory, then the value before it, then the title and detail in
 * what is left after the tile. The rect methods compute from the current size and texts on each
 * call, so a repaint is enough for them. The accessory's geometry is stored, so placeAccessory
 * must run whenever the row's size, the accessory or its padding changes.
 */
#include "Reelsmith/theme/PlanRow.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QPainter>

#include "Reelsmith/theme/IconTile.h"
#include "Reelsmith/theme/TabularText.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {
namespace {

constexpr qreal kLineSpacing = 2;  // between the title and the detail

}  // namespace

PlanRow::PlanRow(const QString& symbol, const QColor& color, const QString& title, const QString& value,
                 const QString& detail, QWidget* accessory, QWidget* parent)
    : QWidget(parent), symbol_(symbol), color_(color), title_(title), value_(value), detail_(detail) {
    installAccessibility();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    setAccessibleName(title_);
    setAccessibleDescription(detail_);
    // Comes after the height is fixed, since placeAccessory centres by height().
    setAccessory(accessory);
}

void PlanRow::setSymbol(const QString& symbol, const QColor& color) {
    symbol_ = symbol;
    color_ = color;
    update();
}

void PlanRow::setTitle(const QString& title) {
    if (title == title_) return;
    title_ = title;
    setAccessibleName(title_);
    update();
}

void PlanRow::setValue(const QString& value) {
    if (value == value_) return;
    value_ = value;
    update();
}

void PlanRow::setDetail(const QString& detail) {
    if (detail == detail_) return;
    detail_ = detail;
    setAccessibleDescription(detail_);
    update();
}

// Passing the present accessory again keeps it and changes just its padding; null removes it. The
// QPointer turns null if the widget is deleted elsewhere, and the row then lays out as if it had
// none.
void PlanRow::setAccessory(QWidget* accessory, int trailingPadding) {
    if (accessory_ && accessory_ != accessory) delete accessory_.data();
    accessory_ = accessory;
    trailingPadding_ = trailingPadding;
    if (accessory_) {
        accessory_->setParent(this);
        // Qt hides a widget when its parent changes, so it has to be shown again.
        accessory_->show();
    }
    placeAccessory();
    // Both size hints include the accessory's width, so the layout around the row must ask anew.
    updateGeometry();
    update();
}

void PlanRow::setRowHeight(int height) {
    setFixedHeight(height);
    // Qt puts off the resize event of a hidden row, so the accessory is centred in the new height
    // at once.
    placeAccessory();
}

qreal PlanRow::valueWidth() const { return TabularText(Theme::label()).width(value_); }

// Where the value ends: before the accessory and its spacing, or at the end padding.
qreal PlanRow::textRight() const {
    // In a row 400 wide with an accessory 60 wide and no trailing padding, the value ends at 400 −
    // 12 − 72 = 316, 12 before the accessory's left edge at 328. This reads the accessory's actual
    // width, so placeAccessory must have run.
    qreal right = width() - kEdge;
    if (accessory_) right -= accessory_->width() + trailingPadding_ + kSpacing;
    return right;
}

QRectF PlanRow::tileRect() const { return {kEdge, (height() - kTile) / 2, kTile, kTile}; }

QRectF PlanRow::valueRect() const {
    const qreal w = valueWidth();
    const qreal h = Theme::label().lineHeight();
    return {textRight() - w, (height() - h) / 2, w, h};
}

// Runs from 12 + 24 + 12 = 48 to 32 points before the value; a value starting at 300 lets the
// title reach 268. The width stops at 0 when the value leaves no room. Title and detail are
// centred as one column, so a title without detail sits in the middle.
QRectF PlanRow::titleRect() const {
    const qreal left = kEdge + kTile + kSpacing;
    // Space, the flexible gap of at least 8, space, then the value.
    const qreal right = valueRect().left() - kSpacing - kMinimumGap - kSpacing;
    const qreal title = Theme::label().lineHeight();
    const qreal column = detail_.isEmpty() ? title : title + kLineSpacing + Theme::caption().lineHeight();
    return {left, (height() - column) / 2, std::max<qreal>(right - left, 0), title};
}

QRectF PlanRow::detailRect() const {
    if (detail_.isEmpty()) return {};
    const QRectF title = titleRect();
    return {title.left(), title.bottom() + kLineSpacing, title.width(), Theme::caption().lineHeight()};
}

// The width at which neither title nor detail is cut, rounded up so that a fraction of a point
// does not elide them.
QSize PlanRow::sizeHint() const {
    qreal w = kEdge + kTile + kSpacing +
              std::max(Theme::label().advance(title_), Theme::caption().advance(detail_)) + 2 * kSpacing +
              kMinimumGap + valueWidth() + kEdge;
    if (accessory_) w += kSpacing + accessory_->sizeHint().width() + trailingPadding_;
    return {int(std::ceil(w)), height()};
}

// Counts no width for title and detail, which can be elided, but the whole value and accessory: 92
// points plus the value when there is no accessory.
QSize PlanRow::minimumSizeHint() const {
    qreal w = kEdge + kTile + 3 * kSpacing + kMinimumGap + valueWidth() + kEdge;
    if (accessory_) w += kSpacing + accessory_->sizeHint().width() + trailingPadding_;
    return {int(std::ceil(w)), height()};
}

void PlanRow::placeAccessory() {
    if (!accessory_) return;
    // The preferred size, but never below the accessory's own minimum hint.
    const QSize size = accessory_->sizeHint().expandedTo(accessory_->minimumSizeHint());
    const int x = width() - int(kEdge) - trailingPadding_ - size.width();
    accessory_->setGeometry(x, (height() - size.height()) / 2, size.width(), size.height());
}

void PlanRow::resizeEvent(QResizeEvent* event) {
    placeAccessory();
    QWidget::resizeEvent(event);
}

bool PlanRow::event(QEvent* event) {
    // An accessory whose size changes (a button retitled) moves to stay at the row's end.
    if (event->type() == QEvent::LayoutRequest) {
        // The row has no layout of its own, so it must move the child itself; the repaint follows
        // because the value and title end where the accessory begins.
        placeAccessory();
        update();
    }
    return QWidget::event(event);
}

void PlanRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    IconTile::paint(painter, tileRect(), symbol_, color_);

    // Cuts the text to its rect's width before drawing it.
    auto line = [&](const QRectF& rect, const Font& font, const QColor& color, const QString& text) {
        painter.setPen(color);
        font.draw(painter, rect, Qt::AlignLeft | Qt::AlignTop, font.elided(text, rect.width()));
    };
    line(titleRect(), Theme::label(), Theme::text(), title_);
    if (!detail_.isEmpty()) line(detailRect(), Theme::caption(), Theme::tertiary(), detail_);
    painter.setPen(Theme::secondary());
    // Drawn with the same equal-width digits that valueWidth measures, so the text fits its rect.
    TabularText(Theme::label()).draw(painter, valueRect(), Qt::AlignLeft, value_);
}

}  // namespace reelsmith
