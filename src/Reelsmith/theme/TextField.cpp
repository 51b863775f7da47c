/*
 * Styles a line edit through its font and palette and takes over plain Escape in two stages:
 * event() claims the key from shortcuts, then keyPressEvent() acts on it.
 */
#include "Reelsmith/theme/TextField.h"

#include <QKeyEvent>

#include "Reelsmith/theme/KeyboardFocus.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {

namespace {

// Escape with a modifier is left to QLineEdit.
bool isEscape(const QKeyEvent& key) { return key.key() == Qt::Key_Escape && key.modifiers() == Qt::NoModifier; }

}  // namespace

TextField::TextField(const QString& placeholder, QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setPlaceholderText(placeholder);
    setAccessibleName(placeholder);
    setFont(Theme::label().asWritten().nearestQFont());
    QPalette colours = palette();
    // Base is the colour a line edit fills itself with, so transparent lets the row show through.
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, Theme::text());
    colours.setColor(QPalette::PlaceholderText, Theme::tertiary());
    setPalette(colours);
    setAutoFillBackground(false);
}

bool TextField::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && isEscape(*static_cast<QKeyEvent*>(event))) {
        // Once accepted, Escape arrives as a normal key press.
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void TextField::keyPressEvent(QKeyEvent* event) {
    if (!isEscape(*event)) return QLineEdit::keyPressEvent(event);
    // Clears only the highlight; the typed text stays.
    deselect();
    KeyboardFocus::giveToWindow(*window());
}

}  // namespace reelsmith
