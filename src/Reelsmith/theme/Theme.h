#pragma once

#include <QColor>
#include <QPalette>

#include "Reelsmith/theme/Fonts.h"

// The application's one look: light text and translucent white fills on a dark window. Every
// colour on screen is one of these or is named by the screen that uses it. Each constant is made
// once, on first use (thread-safe), and shared.
namespace reelsmith::Theme {

// White at an opacity, drawn over whatever lies below.
const QColor& text();        // 0.94: primary text, selected tab titles, quiet button titles
const QColor& secondary();   // 0.55: secondary text, unselected tab titles, key-cap glyphs
const QColor& tertiary();    // 0.30: hints, marks, section labels, status lines
const QColor& hairline();    // 0.09: 1-point borders, the dashed drop border
const QColor& fill();        // 0.05: cards, tab strips, key caps
const QColor& fillHover();   // 0.08: a quiet button under the pointer
const QColor& fillActive();  // 0.11: pressed quiet button, selected tab, switch when off, tracks

// Opaque sRGB colours.
const QColor& pass();    // green
const QColor& note();    // blue
const QColor& warn();    // amber
const QColor& fail();    // red
const QColor& record();  // red: recording, a take still too short
const QColor& idle();    // indigo: the neutral accent of empty states

// The named fonts of the interface face.
const Font& hero();     // 30 bold: large headings
const Font& label();    // 13 medium: ordinary texts, quiet buttons, tabs
const Font& caption();  // 11.5 medium: small texts (never a platform caption style)

// `color` with its alpha multiplied by `opacity`.
QColor withOpacity(const QColor& color, qreal opacity);
// The straight mix of two colours (components and alpha), t from 0 (a) to 1 (b), clamped.
QColor mix(const QColor& a, const QColor& b, qreal t);

// A dark palette for the Fusion style, which draws the native pieces (menus, file dialogs,
// tooltips): opaque equivalents of the colours above over the window's grey.
QPalette darkPalette();

}  // namespace reelsmith::Theme
