/*
 * Shows the outcome of a batch export as one row per file, with an upload command below when the
 * model offers one. The list listens to the model: new results go through refresh(), which reuses
 * rows by job id, and changes that touch only the command go through refreshCommand(). A row turns
 * its result into texts once, in updateTexts(), and its geometry, size hint and painting read
 * those stored texts. Positions are worked out from the right edge inwards, so the title and
 * detail get the width that the status and warnings leave.
 */
#include "Reelsmith/editor/BatchResultsList.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QVBoxLayout>

#include "Reelsmith/editor/FastlaneCommand.h"
#include "Reelsmith/editor/LocaleBadge.h"
#include "Reelsmith/editor/Verdicts.h"
#include "Reelsmith/theme/FitOrScroll.h"
#include "Reelsmith/theme/IconTile.h"
#include "Reelsmith/theme/Panel.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {

using reelcore::CheckResult;
using reelcore::RenderResult;

namespace {

constexpr qreal kSpacing = 12;
constexpr qreal kMinimumGap = 8;
constexpr qreal kBadge = 24;
constexpr qreal kLineGap = 2;

// A file without a report counts as having no failures.
std::vector<CheckResult> failuresOf(const RenderResult& result) {
    return result.report ? result.report->failures() : std::vector<CheckResult>{};
}

}  // namespace

// MARK: - One row

BatchResultRow::BatchResultRow(RenderResult result, int rowHeight, QWidget* parent)
    : QWidget(parent), result_(std::move(result)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(rowHeight);
    updateTexts();
}

void BatchResultRow::setResult(RenderResult result, int rowHeight) {
    // Set before the comparison, because the height depends on how many files there are: a seventh
    // file changes it from 46 to 42 even for rows whose result stayed the same.
    setFixedHeight(rowHeight);
    if (result == result_) return;
    result_ = std::move(result);
    updateTexts();
}

// Derives the stored texts and the failure count from result_, so it has to run after each change
// of it. Only the first failure is spelled out, as "title: value"; the others show up just in the
// count that status() words.
void BatchResultRow::updateTexts() {
    const std::vector<CheckResult> failures = failuresOf(result_);
    failures_ = failures.size();
    title_ = AppModel::label(result_.job);
    detail_ = failures.empty() ? Verdicts::fileName(result_.job.output)
                               : QString::fromStdString(failures.front().title) + QStringLiteral(": ") +
                                     QString::fromStdString(failures.front().value);
    const auto warnings = std::count_if(result_.issues.begin(), result_.issues.end(), [](const auto& issue) {
        return issue.status == CheckResult::Status::warn;
    });
    warnings_ = warnings > 0 ? Verdicts::counted(warnings, QStringLiteral("caption warning")) : QString();
    status_ = BatchResultsList::status(result_, failures_);

    setAccessibleName(title_);
    QStringList description{detail_};
    if (!warnings_.isEmpty()) description << warnings_;
    description << status_;
    setAccessibleDescription(description.join(QStringLiteral(", ")));
    // The size hint is measured from these texts, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QColor BatchResultRow::color() const {
    // Failures go first, so a social file that breaks a rule is red and not blue.
    if (failures_ > 0) return Theme::fail();
    return result_.job.isSocial() ? Theme::note() : Theme::pass();
}

QString BatchResultRow::tileSymbol() const {
    if (result_.job.locale) return {};
    return result_.job.isSocial() ? QStringLiteral("megaphone.fill") : QStringLiteral("checkmark");
}

QRectF BatchResultRow::badgeRect() const { return {kEdge, (height() - kBadge) / 2, kBadge, kBadge}; }

QRectF BatchResultRow::statusRect() const {
    const qreal w = Theme::caption().advance(status_);
    return {width() - kEdge - w, 0, w, qreal(height())};
}

// Without warnings this is the status's own left edge, so columnRight() needs no case of its own
// for them.
qreal BatchResultRow::warningsLeft() const {
    const qreal status = statusRect().left();
    return warnings_.isEmpty() ? status : status - kSpacing - Theme::caption().advance(warnings_);
}

// Keeps 12 + 8 + 12 = 32 points free: with the warnings or status starting at 400, the text column
// ends at 368.
qreal BatchResultRow::columnRight() const { return warningsLeft() - kSpacing - kMinimumGap - kSpacing; }

// Centres title, gap and detail as one block and returns its second line. paintEvent() finds the
// title's line by going back up from here. The width stops at 0 when the row is too narrow for any
// text.
QRectF BatchResultRow::detailRect() const {
    const qreal left = kEdge + kBadge + kSpacing;
    const qreal column = Theme::label().lineHeight() + kLineGap + Theme::caption().lineHeight();
    const qreal top = (height() - column) / 2 + Theme::label().lineHeight() + kLineGap;
    return {left, top, std::max<qreal>(columnRight() - left, 0), Theme::caption().lineHeight()};
}

QSize BatchResultRow::sizeHint() const {
    // Adds up the same distances as the rectangles above; a change to one has to be made in the
    // other, or texts get cut at the preferred width.
    qreal w = kEdge + kBadge + kSpacing +
              std::max(Theme::label().advance(title_), Theme::caption().advance(detail_)) + 2 * kSpacing +
              kMinimumGap + Theme::caption().advance(status_) + kEdge;
    if (!warnings_.isEmpty()) w += kSpacing + Theme::caption().advance(warnings_);
    return {int(std::ceil(w)), height()};
}

// No minimum width, so a long file name cannot force the panel wider; the detail is shortened in
// the middle instead.
QSize BatchResultRow::minimumSizeHint() const { return {0, height()}; }

void BatchResultRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    if (result_.job.locale)
        LocaleBadge::paint(painter, badgeRect(), QString::fromStdString(*result_.job.locale), color());
    else
        IconTile::paint(painter, badgeRect(), tileSymbol(), color());

    const QRectF detail = detailRect();
    const QRectF title(detail.left(), detail.top() - kLineGap - Theme::label().lineHeight(), detail.width(),
                       Theme::label().lineHeight());
    Verdicts::drawLine(painter, Theme::label(), Theme::text(), title, title_);
    // The file's name as the disk has it; a failure's text is the check's own.
    Verdicts::drawLine(painter, failures_ > 0 ? Theme::caption() : Theme::caption().asWritten(),
                       failures_ > 0 ? Theme::fail() : Theme::tertiary(), detail, detail_, Qt::ElideMiddle);
    if (!warnings_.isEmpty())
        Verdicts::drawLine(painter, Theme::caption(), Theme::warn(),
                           {warningsLeft(), 0, Theme::caption().advance(warnings_) + 1, qreal(height())}, warnings_);
    const QRectF status = statusRect();
    // One point wider than measured on the right, as for the warnings, which leaves slack for
    // rounding without moving the text's left edge.
    Verdicts::drawLine(painter, Theme::caption(), Theme::secondary(), status.adjusted(0, 0, 1, 0), status_);
}

// MARK: - The list

BatchResultsList::BatchResultsList(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column_ = new DividedRows;
    column->addWidget(new Panel(column_, 0));
    command_ = new FastlaneCommand(QString());
    // Hidden until refreshCommand() finds a command to show.
    command_->hide();
    column->addWidget(command_);
    // Takes up the spare height, so that a short list stays at the top.
    column->addStretch(1);

    scroll_ = new FitOrScroll(content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);

    connect(&model_, &AppModel::batchResultsChanged, this, &BatchResultsList::refresh);
    // The command follows the fastlane switch, the phase and the output folder.
    connect(&model_, &AppModel::fastlaneChanged, this, &BatchResultsList::refreshCommand);
    connect(&model_, &AppModel::phaseChanged, this, &BatchResultsList::refreshCommand);
    connect(&model_, &AppModel::outputURLChanged, this, &BatchResultsList::refreshCommand);
    // The signals report later changes only; results that are already in the model are picked up
    // here.
    refresh();
}

QString BatchResultsList::status(const RenderResult& result, size_t failures) {
    // Tested before the failures, so a social file reads "For feeds" even with some; its colour
    // and detail still show the failure.
    if (result.job.isSocial()) return QStringLiteral("For feeds");
    if (failures == 0) return QStringLiteral("Ready");
    return Verdicts::counted(qsizetype(failures), QStringLiteral("problem"));
}

int BatchResultsList::rowHeight(size_t count) { return count < 7 ? 46 : 42; }

// The height is worked out once from the whole count, so all rows match. The three callbacks give
// a result's key, make a row for a new key and update the row of a known one. The command is
// refreshed as well, since no other signal need come with new results.
void BatchResultsList::refresh() {
    const auto& results = model_.batchResults();
    const int height = rowHeight(results.size());
    rows_ = keyed_.update(
        results, [](const RenderResult& r) { return QString::fromStdString(r.job.id()); },
        [&](const RenderResult& r) { return new BatchResultRow(r, height); },
        [&](BatchResultRow* row, const RenderResult& r) { row->setResult(r, height); });
    column_->setRows(widgets(rows_));
    refreshCommand();
}

void BatchResultsList::refreshCommand() {
    const std::optional<QString> command = model_.fastlaneCommand();
    // The text goes in before the box is shown. With no command the old text stays in the hidden
    // box.
    if (command) command_->setCommand(*command);
    command_->setVisible(command.has_value());
}

}  // namespace reelsmith
