/*
 * Small helpers for painted lists: they turn a check status into a symbol and a theme colour,
 * build and cut display texts, draw one line of text and find the hover help under a point. They
 * are free functions that keep no state, so they can be called in any order. Counting and cutting
 * both rest on one grapheme scan, so a text is measured and cut by the same idea of a character.
 * For hover help, a caller looks up the part with helpAt and passes the result, found or empty, to
 * showHelp.
 */
#include "Reelsmith/editor/Verdicts.h"

#include <limits>

#include <QHelpEvent>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QWidget>

#include "Reelsmith/theme/TextLabel.h"
#include "Reelsmith/theme/Theme.h"
#include "Reelsmith/theme/ToolTip.h"

namespace reelsmith::Verdicts {

using reelcore::CheckResult;

StatusLook look(CheckResult::Status status) {
    switch (status) {
    case CheckResult::Status::pass: return {QStringLiteral("checkmark"), Theme::pass()};
    case CheckResult::Status::note: return {QStringLiteral("info"), Theme::note()};
    case CheckResult::Status::warn: return {QStringLiteral("exclamationmark"), Theme::warn()};
    case CheckResult::Status::fail: return {QStringLiteral("xmark"), Theme::fail()};
    }
    // Reached only by a value outside the four cases above; it gets the look of a pass.
    return {QStringLiteral("checkmark"), Theme::pass()};
}

QString counted(qsizetype count, const QString& noun) {
    return QString::number(count) + u' ' + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

namespace {

// The positions where user-perceived characters end, up to `limit` of them.
QList<qsizetype> characterEnds(const QString& text, qsizetype limit) {
    QList<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The finder starts at 0 and reports only later boundaries, so an empty text gives an empty
    // list. Stopping at the limit spares a long text a full scan.
    while (ends.size() < limit) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) break;
        ends << next;
    }
    return ends;
}

}  // namespace

qsizetype characterCount(const QString& text) {
    return characterEnds(text, std::numeric_limits<qsizetype>::max()).size();
}

QString firstCharacters(const QString& text, qsizetype count) {
    if (count <= 0) return {};
    const QList<qsizetype> ends = characterEnds(text, count);
    // The ends are indexes into the string, so the cut falls between whole characters, even where
    // one takes several code units. A count beyond the text's length returns all of it.
    return ends.isEmpty() ? QString() : text.left(ends.last());
}

QString shortened(const QString& text, qsizetype limit) {
    // With limit 5, "abcd" has 4 ends and stays whole, while "abcde" reaches 5 and becomes "abc…".
    // A limit of 2 or less leaves just the "…" of any text that reaches it.
    if (characterEnds(text, limit).size() < limit) return text;
    return firstCharacters(text, limit - 2) + QStringLiteral("…");
}

QString fileName(const std::filesystem::path& path) {
    // A path that ends in a separator has no file name of its own, so its parent, the same path
    // without the separator, supplies it.
    const std::filesystem::path name = path.has_filename() ? path.filename() : path.parent_path().filename();
    return QString::fromStdString(name.string());
}

void drawLine(QPainter& painter, const Font& font, const QColor& color, const QRectF& rect, const QString& text,
              Qt::TextElideMode elide, Qt::Alignment alignment) {
    if (text.isEmpty() || rect.width() <= 0) return;
    painter.setPen(color);
    // Only the horizontal part of the alignment counts; a vertical flag from the caller is dropped
    // in favour of centring.
    font.draw(painter, rect, (alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter,
              font.elided(text, rect.width(), elide));
}

Help helpAt(const QList<Help>& parts, QPointF point) {
    // Where areas overlap the earlier part wins, and a part without text is passed over, so it
    // cannot hide a later one beneath it.
    for (const Help& part : parts)
        if (!part.text.isEmpty() && part.area.contains(point)) return part;
    return {};
}

void showHelp(const QHelpEvent* event, QWidget* widget, const Help& help) {
    // The area is widened to whole points, so the rectangle handed over still covers all of the
    // part.
    ToolTip::showText(event->globalPos(), help.text, widget, help.area.toAlignedRect());
}

}  // namespace reelsmith::Verdicts
