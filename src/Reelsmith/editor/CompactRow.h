#pragma once

#include <QWidget>

#include "Reelcore/model/Preflight.h"

namespace reelsmith {

// One rule a checked file passes, as a cell of the two-column grid: the status tile, the rule's
// title and the value found (in the note colour for a note), 36 points high. Hovering tells what
// Apple asks, and for a note the advice too. A cell in the right column draws the rule between
// the columns on its leading edge.
class CompactRow : public QWidget {
    Q_OBJECT
public:
    explicit CompactRow(reelcore::CheckResult result, bool leadingRule = false, QWidget* parent = nullptr);

    const reelcore::CheckResult& result() const { return result_; }
    void setResult(reelcore::CheckResult result, bool leadingRule);
    bool hasLeadingRule() const { return leadingRule_; }

    // "Apple: <expected>", and for a note ". <fix>".
    static QString help(const reelcore::CheckResult& result);

    QRectF tileRect() const;
    QRectF titleRect() const;
    QRectF valueRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, kHeight}; }

    static constexpr int kHeight = 36;
    static constexpr qreal kEdge = 12;
    static constexpr qreal kTile = 18;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal valueWidth() const;
    void updateTexts();

    reelcore::CheckResult result_;
    bool leadingRule_ = false;
};

}  // namespace reelsmith
