#pragma once

#include <QWidget>

namespace reelsmith {

// The rule between the rows of a list card: 1 point of hairline, starting 48 points in, under the
// rows' titles past their icon tiles.
class RowDivider : public QWidget {
    Q_OBJECT
public:
    explicit RowDivider(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {int(kInset) + 1, 1}; }

    static constexpr qreal kInset = 48;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace reelsmith
