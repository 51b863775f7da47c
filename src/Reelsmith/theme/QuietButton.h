#pragma once

#include "Reelsmith/theme/LabelButton.h"

namespace reelsmith {

// The secondary action: its label in the `label` font and the text colour with light key caps,
// 10 points either side, 28 points high. No background at rest; a faint fill under the pointer
// while enabled and a stronger one while pressed, switched at once.
class QuietButton : public LabelButton {
    Q_OBJECT
public:
    explicit QuietButton(ButtonLabel label, QWidget* parent = nullptr);
    explicit QuietButton(const QString& title, const QStringList& keys = {}, QWidget* parent = nullptr);

    // The pointer is over the button (whether or not it is enabled).
    bool isHovering() const { return hovering_; }

    static constexpr qreal kHeight = 28;
    static constexpr qreal kRadius = 7;
    static constexpr qreal kPadding = 10;

protected:
    const Font& titleFont() const override;
    qreal leadingPadding() const override { return kPadding; }
    qreal trailingPadding() const override { return kPadding; }
    qreal buttonHeight() const override { return kHeight; }
    qreal cornerRadius() const override { return kRadius; }
    void paintButton(QPainter& painter) override;

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hovering_ = false;
};

}  // namespace reelsmith
