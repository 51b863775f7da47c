#pragma once

#include <QList>

class QWidget;

// Where the keyboard goes in a window. Tab and Shift+Tab move it from control to control in
// reading order, whatever order the widgets were made in: the window's parts from the top down and,
// side by side, from the left (the stage before the side panel, a row's field before its tabs), each
// part's controls before the next part's. A click gives no button, tab strip or switch the
// keyboard; nothing has it until Tab is pressed, so the window's own keys (Space for the stage) stay
// the window's. A control that goes (hidden, disabled) hands the keyboard back to the window.
namespace reelsmith::KeyboardFocus {

// The controls of `window` that Tab stops at, in reading order: shown, enabled, taking tab focus.
QList<QWidget*> chain(const QWidget& window);

// What a window's focusNextPrevChild() does: moves the keyboard to the next (or previous) control
// of the chain, after the last to the first and before the first to the last; from the window
// itself (no control has the keyboard), to the first (or last). When the control that had the
// keyboard has just been hidden or disabled, the window takes the keyboard instead. True: the key
// is used.
bool moveFocus(QWidget& window, bool next);

// Gives the keyboard to `window` itself: no control has it, and the window's shortcuts answer.
void giveToWindow(QWidget& window);

// Keeps `window` from handing the keyboard to its first control when it becomes active with no
// control having it (as the toolkit does): the window takes it itself.
void keepUntilTab(QWidget& window);

}  // namespace reelsmith::KeyboardFocus
