#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

#include <filesystem>

#include "Reelcore/model/Preflight.h"
#include "Reelsmith/theme/Fonts.h"

class QHelpEvent;
class QPainter;
class QWidget;

// What the languages panel, the batch results and the check screen share: the look of a checked
// rule's status, counted nouns, texts cut by user-perceived characters, file names, and hover
// help for parts of a painted row.
namespace reelsmith::Verdicts {

// The symbol and colour of a status, the same in every list.
struct StatusLook {
    QString symbol;
    QColor color;
};
StatusLook look(reelcore::CheckResult::Status status);

// "1 problem", "2 problems": the count, a blank and the noun, with an "s" unless the count is 1.
QString counted(qsizetype count, const QString& noun);

// How many user-perceived characters (grapheme clusters) `text` has, and its first `count`.
qsizetype characterCount(const QString& text);
QString firstCharacters(const QString& text, qsizetype count);
// A text of fewer than `limit` characters whole; a longer one cut to limit − 2 characters and "…",
// limit − 1 in all.
QString shortened(const QString& text, qsizetype limit);

// The last component of a path ("out" for "/movies/out/"), as the user reads it.
QString fileName(const std::filesystem::path& path);

// Draws `text` on one line in `rect` (vertically centred), cut with "…" where it does not fit.
void drawLine(QPainter& painter, const Font& font, const QColor& color, const QRectF& rect, const QString& text,
              Qt::TextElideMode elide = Qt::ElideRight, Qt::Alignment alignment = Qt::AlignLeft);

// The hover help of a part of a painted widget: its text and the part's rectangle (widget points).
struct Help {
    QString text;
    QRectF area;
};
// The first of `parts` that holds `point`; none when no part does.
Help helpAt(const QList<Help>& parts, QPointF point);
// Answers a tool-tip event of `widget` with `help` as plain text, or hides any tip without one.
void showHelp(const QHelpEvent* event, QWidget* widget, const Help& help);

}  // namespace reelsmith::Verdicts
