/*
 * Shows one check result as a row that grows with its wrapped text. updateTexts() derives the
 * strings and the badge from result_ and must run after each change to it. measure() then turns a
 * width into the positions of the parts, and the size hints, the rectangles, the painting and the
 * hover help build on it, so they can't drift apart. The needs line and the badge are child
 * widgets set by placeParts(); the tile, title, answer and value are painted by the row itself.
 */
#include "Reelsmith/editor/ProblemRow.h"

#include <algorithm>
#include <cmath>

#include <QHelpEvent>
#include <QPainter>

#include "Reelsmith/editor/BasisBadge.h"
#include "Reelsmith/theme/IconTile.h"
#include "Reelsmith/theme/TabularText.h"
#include "Reelsmith/theme/TextLabel.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {
namespace {

constexpr qreal kSpacing = 12;     // between the tile, the texts, the space and the value
constexpr qreal kMinimumGap = 8;   // the flexible space before the value
constexpr qreal kBadgeGap = 6;     // between the title and the badge
constexpr qreal kLineGap = 3;      // between the texts

}  // namespace

ProblemRow::ProblemRow(reelcore::CheckResult result, QWidget* parent)
    : QWidget(parent), result_(std::move(result)), needs_(new TextLabel(QString(), Theme::caption(), Theme::tertiary(), this)) {
    needs_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The needs line wraps, so the right height is known only once the width is; this has a layout
    // ask heightForWidth().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    updateTexts();
}

void ProblemRow::setResult(reelcore::CheckResult result) {
    // An equal result keeps the present badge and layout instead of rebuilding them.
    if (result == result_) return;
    result_ = std::move(result);
    updateTexts();
}

QString ProblemRow::needsLine(const reelcore::CheckResult& result) {
    QString line = QStringLiteral("Needs ") + QString::fromStdString(result.expected) + u'.';
    // The full stop after the expected value is added here, while the fix is appended as it stands
    // and brings its own punctuation.
    if (result.fix) line += u' ' + QString::fromStdString(*result.fix);
    return line;
}

QString ProblemRow::appleSaysLine(const reelcore::CheckResult& result) {
    if (!result.appleSays) return {};
    // The first sentence without its full stop; a text of one sentence keeps its own.
    const QString says = QString::fromStdString(*result.appleSays);
    // The space is part of the search, so the point in a number such as 29.97 doesn't end the
    // sentence.
    const qsizetype end = says.indexOf(QStringLiteral(". "));
    return QStringLiteral("App Store Connect says “") + (end < 0 ? says : says.left(end)) + QStringLiteral("”");
}

// Rebuilds what depends on the result, in a fixed order: texts and badge first, since placeParts()
// measures them, then updateGeometry(), because another text may need another height.
void ProblemRow::updateTexts() {
    needs_->setText(needsLine(result_));
    appleSays_ = appleSaysLine(result_);
    delete badge_;
    badge_ = nullptr;
    if (const auto look = BasisBadge::forBasis(result_.basis)) {
        badge_ = new BasisBadge(look->text, look->help, this);
        // A child added to a parent that is already visible stays hidden until it is shown.
        badge_->show();
    }
    setAccessibleName(QString::fromStdString(result_.title));
    QStringList description{QString::fromStdString(result_.value), needs_->text()};
    if (!appleSays_.isEmpty()) description << appleSays_;
    setAccessibleDescription(description.join(QStringLiteral(", ")));
    placeParts();
    updateGeometry();
    update();
}

qreal ProblemRow::valueWidth() const { return TabularText(Theme::label()).width(QString::fromStdString(result_.value)); }

// Lays out the text column between tile and value. At a width of 400 with a value 60 wide the
// column starts at 12 + 24 + 12 = 48 and ends at 400 - 12 - 60 - 12 - 8 - 12 = 296, so it is 248
// wide. In a row too narrow for that it keeps a width of 1, so the needs line isn't measured with
// zero or less.
ProblemRow::Layout ProblemRow::measure(qreal width) const {
    Layout l;
    l.columnLeft = kEdge + kTile + kSpacing;
    const qreal right = width - kEdge - valueWidth() - kSpacing - kMinimumGap - kSpacing;
    l.columnWidth = std::max<qreal>(right - l.columnLeft, 1);
    l.titleHeight = Theme::label().lineHeight();
    if (badge_) l.titleHeight = std::max(l.titleHeight, badge_->exactSize().height());
    l.needsTop = kVertical + l.titleHeight + kLineGap;
    l.needsHeight = needs_->measure(l.columnWidth).height();
    l.appleTop = l.needsTop + l.needsHeight + kLineGap;
    const qreal column = appleSays_.isEmpty() ? l.needsTop + l.needsHeight : l.appleTop + Theme::caption().lineHeight();
    // The tallest of text column, tile and value decides. Each already includes the top margin, so
    // just the bottom one is added; the tile alone gives 10 + 1 + 24 + 10 = 45.
    l.height = std::max({column, kVertical + 1 + kTile, kVertical + Theme::label().lineHeight()}) + kVertical;
    return l;
}

// Rounded up, so a fraction of a point doesn't cut the last line.
int ProblemRow::heightForWidth(int width) const { return int(std::ceil(measure(width).height)); }

// The width at which the title with its badge and the unwrapped needs line both fit, up to 680.
// The sum mirrors measure(): a column of 300 and a value of 60 give 48 + 300 + 32 + 60 + 12 = 452,
// from which measure() gets 300 back. Beyond the limit the needs line wraps, and the height is
// taken for the limited width.
QSize ProblemRow::sizeHint() const {
    const qreal column = std::max(Theme::label().advance(QString::fromStdString(result_.title)) +
                                      (badge_ ? kBadgeGap + badge_->exactSize().width() : 0),
                                  Theme::caption().advance(needs_->text()));
    const qreal w = std::min<qreal>(kEdge + kTile + kSpacing + column + 2 * kSpacing + kMinimumGap + valueWidth() + kEdge,
                                    680);
    return {int(std::ceil(w)), heightForWidth(int(std::ceil(w)))};
}

QSize ProblemRow::minimumSizeHint() const { return {int(kEdge * 2 + kTile), heightForWidth(width())}; }

QRectF ProblemRow::tileRect() const { return {kEdge, kVertical + 1, kTile, kTile}; }

QRectF ProblemRow::titleRect() const {
    const Layout l = measure(width());
    const qreal badgeWidth = badge_ ? kBadgeGap + badge_->exactSize().width() : 0;
    // The badge keeps its full width and the title gives way: in a column of 248 with a badge of
    // 60, the title gets at most 248 - 66 = 182.
    const qreal w = std::min(Theme::label().advance(QString::fromStdString(result_.title)),
                             std::max<qreal>(l.columnWidth - badgeWidth, 0));
    return {l.columnLeft, kVertical, w, l.titleHeight};
}

QRectF ProblemRow::needsRect() const {
    const Layout l = measure(width());
    return {l.columnLeft, l.needsTop, l.columnWidth, l.needsHeight};
}

QRectF ProblemRow::appleSaysRect() const {
    if (appleSays_.isEmpty()) return {};
    const Layout l = measure(width());
    // No wider than the text itself, so the hover help belongs to the words and not to the empty
    // space after them.
    return {l.columnLeft, l.appleTop, std::min(Theme::caption().advance(appleSays_), l.columnWidth),
            Theme::caption().lineHeight()};
}

QRectF ProblemRow::valueRect() const {
    const qreal w = valueWidth();
    return {width() - kEdge - w, kVertical, w, Theme::label().lineHeight()};
}

void ProblemRow::placeParts() {
    const QRectF needs = needsRect();
    // The position is rounded and the size rounded up, so the label has at least the room its text
    // was measured for.
    needs_->setGeometry(int(std::round(needs.left())), int(std::round(needs.top())), int(std::ceil(needs.width())),
                        int(std::ceil(needs.height())));
    if (!badge_) return;
    const QRectF title = titleRect();
    const QSize size = badge_->sizeHint();
    // The badge follows the title's actual end and is centred on its height. Its exact size serves
    // the placing, its whole-number size hint the widget's geometry.
    badge_->setGeometry(int(std::round(title.right() + kBadgeGap)),
                        int(std::round(title.center().y() - badge_->exactSize().height() / 2)), size.width(),
                        size.height());
}

void ProblemRow::resizeEvent(QResizeEvent* event) {
    // A new width can change both the wrapping and the room for the title, so the children are
    // placed again; the painted parts are measured anew at each paint.
    placeParts();
    QWidget::resizeEvent(event);
}

void ProblemRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const Verdicts::StatusLook look = Verdicts::look(result_.status);
    IconTile::paint(painter, tileRect(), look.symbol, look.color);
    Verdicts::drawLine(painter, Theme::label(), Theme::text(), titleRect(), QString::fromStdString(result_.title));
    if (!appleSays_.isEmpty())
        Verdicts::drawLine(painter, Theme::caption(), Theme::secondary(), appleSaysRect(), appleSays_);
    painter.setPen(look.color);
    TabularText(Theme::label()).draw(painter, valueRect(), Qt::AlignLeft, QString::fromStdString(result_.value));
}

Verdicts::Help ProblemRow::helpAt(QPointF point) const {
    if (!result_.appleSays) return {};
    return Verdicts::helpAt({{QString::fromStdString(*result_.appleSays), appleSaysRect()}}, point);
}

bool ProblemRow::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        Verdicts::showHelp(help, this, helpAt(help->pos()));
        // The tooltip event counts as handled even where there is no help, so QWidget's own
        // tooltip handling doesn't run.
        return true;
    }
    return QWidget::event(event);
}

}  // namespace reelsmith
