#pragma once

#include <QWidget>

#include "Reelcore/model/Preflight.h"
#include "Reelsmith/editor/Verdicts.h"

namespace reelsmith {

class BasisBadge;
class TextLabel;

// One rule a checked file breaks or only nearly meets, across the whole list: the status tile, the
// rule's title with its basis badge, what App Store Connect needs (with the fix; as many lines as
// it takes), what App Store Connect says about it, and the value found, in the status colour.
class ProblemRow : public QWidget {
    Q_OBJECT
public:
    explicit ProblemRow(reelcore::CheckResult result, QWidget* parent = nullptr);

    const reelcore::CheckResult& result() const { return result_; }
    void setResult(reelcore::CheckResult result);

    // "Needs <expected>." and the fix.
    static QString needsLine(const reelcore::CheckResult& result);
    // "App Store Connect says “<first sentence>”", or nothing without appleSays.
    static QString appleSaysLine(const reelcore::CheckResult& result);

    BasisBadge* badge() const { return badge_; }
    // The needs line, wrapped over as many lines as it takes.
    TextLabel* needsLabel() const { return needs_; }
    // Where the parts lie, in points.
    QRectF tileRect() const;
    QRectF titleRect() const;
    QRectF needsRect() const;
    QRectF appleSaysRect() const;
    QRectF valueRect() const;
    // The hover help at a point: App Store Connect's whole answer over its line.
    Verdicts::Help helpAt(QPointF point) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr qreal kEdge = 12;
    static constexpr qreal kVertical = 10;
    static constexpr qreal kTile = 24;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Layout {
        qreal columnLeft = 0;
        qreal columnWidth = 0;
        qreal titleHeight = 0;
        qreal needsTop = 0;
        qreal needsHeight = 0;
        qreal appleTop = 0;
        qreal height = 0;
    };
    Layout measure(qreal width) const;
    qreal valueWidth() const;
    void updateTexts();
    void placeParts();

    reelcore::CheckResult result_;
    TextLabel* needs_ = nullptr;
    QString appleSays_;
    BasisBadge* badge_ = nullptr;
};

}  // namespace reelsmith
