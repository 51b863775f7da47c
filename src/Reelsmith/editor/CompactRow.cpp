/*
 * Paints one check result as a single line without child widgets. The rect methods work out the
 * places from the current width and texts, and painting uses the same rects. The value is placed
 * first, against the right edge, and the title gets the room left over. A new result goes through
 * updateTexts(), which renews the accessible texts, the tooltip, the size hint and the picture
 * together.
 */
#include "Reelsmith/editor/CompactRow.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "Reelsmith/editor/Verdicts.h"
#include "Reelsmith/theme/IconTile.h"
#include "Reelsmith/theme/TabularText.h"
#include "Reelsmith/theme/TextLabel.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {
namespace {

constexpr qreal kSpacing = 10;
// Stands between the title and the value with kSpacing on both sides, so they stay at least 10 + 6
// + 10 = 26 points apart.
constexpr qreal kMinimumGap = 6;

}  // namespace

CompactRow::CompactRow(reelcore::CheckResult result, bool leadingRule, QWidget* parent)
    : QWidget(parent), result_(std::move(result)), leadingRule_(leadingRule) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    updateTexts();
}

void CompactRow::setResult(reelcore::CheckResult result, bool leadingRule) {
    // An unchanged cell asks for no new layout or repaint.
    if (result == result_ && leadingRule == leadingRule_) return;
    result_ = std::move(result);
    leadingRule_ = leadingRule;
    updateTexts();
}

QString CompactRow::help(const reelcore::CheckResult& result) {
    QString text = QStringLiteral("Apple: ") + QString::fromStdString(result.expected);
    if (result.status == reelcore::CheckResult::Status::note)
        text += QStringLiteral(". ") + QString::fromStdString(result.fix.value_or(std::string()));
    return text;
}

void CompactRow::updateTexts() {
    setAccessibleName(QString::fromStdString(result_.title));
    setAccessibleDescription(QString::fromStdString(result_.value));
    setToolTip(help(result_));
    updateGeometry();
    update();
}

qreal CompactRow::valueWidth() const {
    return TabularText(Theme::caption()).width(QString::fromStdString(result_.value));
}

QRectF CompactRow::tileRect() const { return {kEdge, (kHeight - kTile) / 2, kTile, kTile}; }

QRectF CompactRow::valueRect() const {
    // In a cell 300 points wide the value may take up to 300 - 24 - 18 - 10 = 248 points, which is
    // all the room after the tile.
    const qreal w = std::min(valueWidth(), std::max<qreal>(width() - 2 * kEdge - kTile - kSpacing, 0));
    return {width() - kEdge - w, 0, w, qreal(kHeight)};
}

QRectF CompactRow::titleRect() const {
    const qreal left = kEdge + kTile + kSpacing;
    // With a width of 300 and a value of 60, the value starts at 228, so the title may run from 40
    // to 202.
    const qreal right = valueRect().left() - kSpacing - kMinimumGap - kSpacing;
    const qreal w = std::min(Theme::caption().advance(QString::fromStdString(result_.title)),
                             std::max<qreal>(right - left, 0));
    return {left, 0, w, qreal(kHeight)};
}

QSize CompactRow::sizeHint() const {
    // The same gaps as in the rects, 78 points in all, plus both texts uncut; rounding up keeps a
    // fraction of a point from cutting the title.
    const qreal w = 2 * kEdge + kTile + 3 * kSpacing + kMinimumGap +
                    Theme::caption().advance(QString::fromStdString(result_.title)) + valueWidth();
    return {int(std::ceil(w)), kHeight};
}

void CompactRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const Verdicts::StatusLook look = Verdicts::look(result_.status);
    IconTile::paint(painter, tileRect(), look.symbol, look.color);
    Verdicts::drawLine(painter, Theme::caption(), Theme::secondary(), titleRect(),
                       QString::fromStdString(result_.title));
    const QRectF value = valueRect();
    const QString text = QString::fromStdString(result_.value);
    painter.setPen(result_.status == reelcore::CheckResult::Status::note ? Theme::note() : Theme::text());
    // valueRect() hands back valueWidth() itself when the value fits, so the comparison holds
    // exactly then; otherwise the text is cut and drawn in the plain caption font.
    if (value.width() >= valueWidth())
        TabularText(Theme::caption()).draw(painter, value, Qt::AlignLeft, text);
    else
        Theme::caption().draw(painter, value, Qt::AlignLeft, Theme::caption().elided(text, value.width()));
    if (leadingRule_) painter.fillRect(QRectF(0, 0, 1, kHeight), Theme::hairline());
}

}  // namespace reelsmith
