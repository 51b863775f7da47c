#pragma once

#include <QList>
#include <QVariant>
#include <QWidget>

#include "Reelsmith/theme/Accessibility.h"
#include "Reelsmith/theme/Fonts.h"

class QVariantAnimation;

namespace reelsmith {

// A strip of tabs, one per item, each item a value and its title; the item whose value equals the
// selection carries the one highlight. `compact` is the small look (items hug their titles, 30
// points high); otherwise items share the strip's width equally (34 points high).
//
// The selection is a binding: setSelection() shows a value from outside at once; a click on an item
// slides the highlight to it on the tab spring and emits activated() with its value, also when it
// is already selected (whether that is a change is for the owner of the value to say). A selection
// that equals no item's value shows no highlight. Values must be distinct; a value equals another
// only as the same type.
//
// Tab reaches the strip, which then shows the focus ring; ← and → choose the item before or after
// the selected one as a click would (and are the strip's own while it has the keyboard).
class SegmentedTabs : public QWidget, public AccessibleValue {
    Q_OBJECT
public:
    struct Item {
        QVariant value;
        QString title;
        friend bool operator==(const Item&, const Item&) = default;
    };

    SegmentedTabs(QList<Item> items, bool compact, QWidget* parent = nullptr);

    const QList<Item>& items() const { return items_; }
    void setItems(QList<Item> items);
    bool isCompact() const { return compact_; }
    const QVariant& selection() const { return selection_; }
    void setSelection(const QVariant& value);

    // The rectangle of item `index`, in points, in the widget's coordinates.
    QRectF itemRect(qsizetype index) const;
    // Where the highlight is drawn now (moving while the spring plays); empty when there is none.
    QRectF highlightRect() const;
    bool isAnimating() const;
    // The index of the item whose value equals the selection, or -1.
    qsizetype selectedIndex() const { return target_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QString accessibleValue() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::PageTabList; }

    static constexpr qreal kPadding = 3;    // around the row of items
    static constexpr qreal kSpacing = 2;    // between items
    static constexpr qreal kRadius = 10;    // the strip
    static constexpr qreal kItemRadius = 7;  // the highlight
    // Disabled, the items are drawn at this opacity.
    static constexpr qreal kDisabledOpacity = 0.35;

signals:
    // An item was clicked; `value` is its value.
    void activated(const QVariant& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    const Font& titleFont() const;
    qreal itemHeight() const { return compact_ ? 24 : 28; }
    qreal horizontalPadding() const { return compact_ ? 10 : 12; }
    QList<qreal> titleWidths() const;
    // The strip's own width: the items' in the compact look, the widget's otherwise.
    qreal stripWidth() const;
    qsizetype itemAt(QPointF point) const;
    qsizetype indexOf(const QVariant& value) const;
    // What a click on item `index` does: slides the highlight there and emits activated().
    void choose(qsizetype index);
    // The item ← (-1) or → (1) goes to from the selection, or -1 when there is none that way.
    qsizetype neighbour(int step) const;
    void refreshAccessibleName();

    QList<Item> items_;
    bool compact_;
    QVariant selection_;
    qsizetype target_ = -1;     // the selected item
    qsizetype previous_ = -1;   // while sliding: the item the highlight left
    QRectF from_;               // while sliding: where the highlight started
    qreal progress_ = 1;        // the spring's position from `from_` to the target's rect
    qsizetype pressed_ = -1;
    QVariantAnimation* animation_;
};

}  // namespace reelsmith
