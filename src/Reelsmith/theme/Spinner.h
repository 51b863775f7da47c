#pragma once

#include <QWidget>

class QTimer;

namespace reelsmith {

// A small indeterminate progress indicator: twelve spokes in a 16-point circle whose brightest
// spoke steps round, twelve steps a second, only while the spinner is shown.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent = nullptr);

    int step() const { return step_; }
    bool isSpinning() const;

    QSize sizeHint() const override { return {int(kSide), int(kSide)}; }

    static constexpr qreal kSide = 16;
    static constexpr int kSpokes = 12;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* timer_;
    int step_ = 0;
};

}  // namespace reelsmith
