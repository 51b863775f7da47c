#pragma once

#include <QLineEdit>

namespace reelsmith {

// A one-line text field in the theme's look: no frame and no background of its own (it lies on its
// row), the text in the `label` font as written (see Fonts.h) and the theme's text colour, the
// placeholder in the tertiary colour. Tab and Shift+Tab leave it for the window's next or previous
// control; Escape ends its editing and gives the keyboard back to the window, whose keys (Space for
// the stage) then answer again. Escape is the field's while it has the keyboard: a window shortcut
// on it (the footer's Cancel) waits for the next press.
class TextField : public QLineEdit {
    Q_OBJECT
public:
    explicit TextField(const QString& placeholder, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace reelsmith
