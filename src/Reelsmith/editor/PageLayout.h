#pragma once

#include <QColor>
#include <QString>

#include "Reelsmith/theme/QuietButton.h"

class QBoxLayout;
class QHBoxLayout;
class QWidget;

// How the side panel's pages are laid out: each page is as wide as its column plus an overhang on
// either side, into which the quiet buttons at the ends of rows reach (their padding, so that
// their titles line up with the column's edge). Everything else keeps to the column.
namespace reelsmith {
class Font;
class TextLabel;
}  // namespace reelsmith

namespace reelsmith::PageLayout {

inline constexpr int kOverhang = int(QuietButton::kPadding);

// A row holding `widget` kept `left` and `right` points in from the page's edges.
QHBoxLayout* inset(QWidget* widget, int left = kOverhang, int right = kOverhang);
// A row for `widget`s laid out `spacing` apart, kept in from the page's edges the same way.
QHBoxLayout* row(int spacing, int left = kOverhang, int right = kOverhang);

// A text of a page wrapped at its width, its lines from the top down.
TextLabel* paragraph(const QString& text, const Font& font, const QColor& color);
// A text of a page on one line, cut with "…" where it does not fit.
TextLabel* line(const QString& text, const Font& font, const QColor& color);

}  // namespace reelsmith::PageLayout
