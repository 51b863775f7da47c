#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include "Reelsmith/theme/Accessibility.h"

namespace reelsmith {

// One row of a list card, 50 points high: an icon tile (24) of `symbol` and `color`; the title
// (label, text colour) over the detail (caption, tertiary, one line); a flexible space of at least
// 8; the value (label with digits of equal width, secondary, one line); and the accessory widget,
// if any. Parts 12 points apart, 12 points in from either end. Long texts are cut with "…".
//
// The settings and welcome screens lay out their rows the same way at another height
// (setRowHeight).
class PlanRow : public QWidget, public AccessibleValue {
    Q_OBJECT
public:
    PlanRow(const QString& symbol, const QColor& color, const QString& title, const QString& value,
            const QString& detail, QWidget* accessory = nullptr, QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    const QColor& color() const { return color_; }
    const QString& title() const { return title_; }
    const QString& value() const { return value_; }
    const QString& detail() const { return detail_; }
    QWidget* accessory() const { return accessory_; }

    void setSymbol(const QString& symbol, const QColor& color);
    void setTitle(const QString& title);
    void setValue(const QString& value);
    void setDetail(const QString& detail);
    // Replaces the accessory (the row takes ownership; the old one is deleted). `trailingPadding`
    // moves it by that many points into the row's end padding: a quiet button at a row's end
    // carries −10, so that its title lines up with the texts above and below.
    void setAccessory(QWidget* accessory, int trailingPadding = 0);
    void setRowHeight(int height);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QString accessibleValue() const override { return value_; }
    QAccessible::Role accessibleRole() const override { return QAccessible::ListItem; }

    // Where the parts are drawn, in points (for tests and for screens that line up with rows).
    QRectF tileRect() const;
    QRectF titleRect() const;
    QRectF detailRect() const;
    QRectF valueRect() const;

    static constexpr int kHeight = 50;
    static constexpr qreal kTile = 24;
    static constexpr qreal kSpacing = 12;
    static constexpr qreal kEdge = 12;
    static constexpr qreal kMinimumGap = 8;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void placeAccessory();
    qreal valueWidth() const;
    qreal textRight() const;

    QString symbol_;
    QColor color_;
    QString title_;
    QString value_;
    QString detail_;
    QPointer<QWidget> accessory_;
    int trailingPadding_ = 0;
};

}  // namespace reelsmith
