#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

// The application's tooltips, in place of the toolkit's light ones: the theme's dark surface,
// caption font and text colour, always plain text drawn as written. A text stays on one line up to
// about 480 points and beyond that wraps only at spaces, so that a word, a path or an option such
// as --skip_screenshots is never broken; its own line breaks are kept. A tip shows below the
// pointer, on the screen, and goes when the pointer leaves its widget (or the part of it that it
// is about), on a click, a key or a wheel turn, or after a while.
namespace reelsmith::ToolTip {

inline constexpr qreal kMaximumLineWidth = 480;

// Puts the tips in place for every widget with a tooltip (once per application).
void install();
// For widgets that answer tooltip events themselves (with showText below), even while they hold a
// tooltip of their own.
void handlesItsOwn(QWidget* widget);

// Shows `text` for `widget` at `globalPos`; `rect` (in the widget) is the part it is about. An
// empty text hides the tip.
void showText(const QPoint& globalPos, const QString& text, QWidget* widget, const QRect& rect = {});
void hideText();

// The tip on screen, if any, and its text as laid out in lines.
QWidget* shownTip();
QStringList shownLines();
// The lines `text` is laid out in.
QStringList lines(const QString& text);

}  // namespace reelsmith::ToolTip
