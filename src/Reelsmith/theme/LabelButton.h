#pragma once

#include <QAbstractButton>

#include "Reelsmith/theme/ButtonLabel.h"

namespace reelsmith {

// What the primary and the quiet button share: a ButtonLabel as their content, a size that
// follows it, the disabled look (the whole button as one layer at opacity 0.35) and the focus
// ring. The title is kept apart from QAbstractButton's text, which would turn an "&" into a
// mnemonic. Tab reaches a button and Space then presses it (unless the stage's Space plays); a
// click gives it no keyboard, so Space stays the stage's after a click.
class LabelButton : public QAbstractButton {
    Q_OBJECT
public:
    const ButtonLabel& label() const { return label_; }
    void setLabel(ButtonLabel label);
    const QString& title() const { return label_.title; }
    void setTitle(const QString& title);
    const QStringList& keys() const { return label_.keys; }
    void setKeys(const QStringList& keys);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Disabled buttons are drawn at this opacity.
    static constexpr qreal kDisabledOpacity = 0.35;

protected:
    LabelButton(ButtonLabel label, QWidget* parent);

    virtual const Font& titleFont() const = 0;
    virtual qreal leadingPadding() const = 0;
    virtual qreal trailingPadding() const = 0;
    virtual qreal buttonHeight() const = 0;
    // The corner radius of the button's shape, which the focus ring follows.
    virtual qreal cornerRadius() const = 0;
    // Paints the enabled look; the disabled one is this at kDisabledOpacity.
    virtual void paintButton(QPainter& painter) = 0;
    // Paints the label in its place.
    void paintLabel(QPainter& painter, const QColor& color, bool darkCaps) const;

    void paintEvent(QPaintEvent* event) final;

private:
    ButtonLabel label_;
};

}  // namespace reelsmith
