#pragma once

#include "Reelsmith/theme/LabelButton.h"

namespace reelsmith {

// The bright main action: a white rounded button 30 points high, its label in black semibold
// with dark key caps, 14 points before the label and 8 after it. Pressed, it dims to 0.78 and
// shrinks to 0.98 about its centre, at once; it has no hover look.
class PrimaryButton : public LabelButton {
    Q_OBJECT
public:
    explicit PrimaryButton(ButtonLabel label, QWidget* parent = nullptr);
    PrimaryButton(const QString& title, const QStringList& keys, QWidget* parent = nullptr);

    static constexpr qreal kHeight = 30;
    static constexpr qreal kRadius = 8;
    static constexpr qreal kPressedScale = 0.98;

protected:
    const Font& titleFont() const override;
    qreal leadingPadding() const override { return 14; }
    qreal trailingPadding() const override { return 8; }
    qreal buttonHeight() const override { return kHeight; }
    qreal cornerRadius() const override { return kRadius; }
    void paintButton(QPainter& painter) override;
};

}  // namespace reelsmith
