/*
 * Shows one language's summary as a hand-painted row without child widgets. Each change of summary
 * or selection goes through updateTexts(), which derives the strings, the accessible description
 * and the fixed height in one go; painting and hover help then only read them. The rect methods
 * work out the layout afresh from the current width, starting from the right edge: eye, status,
 * then what is left for the name and store code. A click changes nothing here but asks the model
 * for the language, and the new state comes back through setSummary().
 */
#include "Reelsmith/editor/LocaleRow.h"

#include <algorithm>
#include <cmath>

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPainter>

#include "Reelsmith/editor/LocaleBadge.h"
#include "Reelsmith/model/LanguageNames.h"
#include "Reelsmith/theme/Painting.h"
#include "Reelsmith/theme/Panel.h"
#include "Reelsmith/theme/Symbols.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {
namespace {

constexpr qreal kSpacing = 12;      // between the parts of the main line
constexpr qreal kNameGap = 6;       // between the name and the store code
constexpr qreal kColumnGap = 2;     // between the name line and the count line
constexpr qreal kMinimumGap = 8;    // the flexible space before the status
constexpr qreal kDot = 6;
constexpr qreal kDotGap = 6;
constexpr qreal kEye = 10;
constexpr qreal kListGap = 6;       // between the main line and the warnings
constexpr qreal kWarningGap = 3;    // between two warnings
constexpr qsizetype kCaptionLimit = 29;  // characters: a caption this long is cut

}  // namespace

LocaleRow::LocaleRow(AppModel& model, AppModel::LocaleSummary summary, bool selected, QWidget* parent)
    : QWidget(parent), model_(model), summary_(std::move(summary)), selected_(selected) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover, false);
    updateTexts();
}

void LocaleRow::setSummary(AppModel::LocaleSummary summary, bool selected) {
    // An equal summary does not prove equal texts: the warnings quote captions held by the model,
    // not by the summary. refreshTexts() is the way in when only those have changed.
    if (summary == summary_ && selected == selected_) return;
    summary_ = std::move(summary);
    selected_ = selected;
    updateTexts();
}

void LocaleRow::refreshTexts() { updateTexts(); }

QString LocaleRow::storeCode(const AppModel::LocaleSummary& summary) {
    if (!summary.storeLocale) return QStringLiteral("not an App Store language");
    const QString code = QString::fromStdString(*summary.storeLocale);
    if (*summary.storeLocale == summary.locale) return code;
    return QString::fromStdString(summary.locale) + QStringLiteral(" → ") + code;
}

QString LocaleRow::storeCodeHelp(const AppModel::LocaleSummary& summary) {
    if (summary.storeLocale)
        return QStringLiteral("App Store Connect calls this language ") + QString::fromStdString(*summary.storeLocale) +
               QStringLiteral("; its files go in a folder of that name.");
    return QStringLiteral("App Store Connect has no ") + languageName(summary.locale) +
           QStringLiteral(" product page, so there's nowhere to upload these files.");
}

QString LocaleRow::countLine(const AppModel::LocaleSummary& summary) {
    if (summary.total == 0) return QStringLiteral("No captions in the clip");
    return QStringLiteral("%1 of %2 captions translated").arg(summary.translated).arg(summary.total);
}

// Localizes all overlays on each call and then searches them by id, which is costly for a long
// clip; updateTexts() therefore calls it only for the warnings it lists, at most three. Without
// translations the overlays are localized with a null pointer.
QString LocaleRow::text(const reelcore::CaptionIssue& issue) const {
    const auto& strings = model_.strings();
    const reelcore::Overlays localized =
        model_.overlays().localized(strings ? &*strings : nullptr, summary_.locale).overlays;
    for (const reelcore::Caption& caption : localized.captions)
        if (caption.id == issue.captionID)
            return Verdicts::shortened(QString::fromStdString(caption.text), kCaptionLimit);
    return {};
}

QColor LocaleRow::badgeColor() const { return hasWarnings() ? Theme::warn() : Theme::pass(); }

void LocaleRow::updateTexts() {
    const std::vector<reelcore::CaptionIssue> warnings = summary_.warnings();
    // Set before the status is built, because hasWarnings() reads this count.
    warningCount_ = qsizetype(warnings.size());
    name_ = languageName(summary_.locale);
    storeCode_ = storeCode(summary_);
    storeCodeHelp_ = storeCodeHelp(summary_);
    count_ = countLine(summary_);
    // Counts all warnings, though fewer are listed: with five, the status says "5 to fix" and
    // three lines follow on the selected row.
    status_ = hasWarnings() ? QString::number(warningCount_) + QStringLiteral(" to fix") : QStringLiteral("Ready");
    warningLines_.clear();
    if (selected_)
        for (qsizetype i = 0; i < std::min<qsizetype>(warningCount_, kShownWarnings); ++i)
            warningLines_ << QStringLiteral("“") + text(warnings[size_t(i)]) + QStringLiteral("” ") +
                                 QString::fromStdString(warnings[size_t(i)].message);

    setAccessibleName(name_);
    // The row paints its texts itself, so assistive tools learn of them only from this
    // description.
    QStringList description{storeCode_, count_, status_};
    if (selected_) description << QStringLiteral("Showing on the preview");
    description << warningLines_;
    setAccessibleDescription(description.join(QStringLiteral(", ")));
    // Selection and warnings change the height, so it is set again on each update, before the
    // repaint.
    setFixedHeight(rowHeight());
    updateGeometry();
    update();
}

// MARK: - Geometry

qreal LocaleRow::mainLineHeight() {
    // The column is the name line over the count line; the taller of it and the badge sets the
    // main line, and the other is centred in it.
    const qreal column = Theme::label().lineHeight() + kColumnGap + Theme::caption().lineHeight();
    return std::max({LocaleBadge::kSide, column, Theme::caption().lineHeight()});
}

int LocaleRow::rowHeight() const { return heightFor(summary_, selected_); }

// Static, so that a list can learn a row's height without making the widget. It counts the
// warnings itself, and the result has to agree with the lines updateTexts() collects, or the last
// of them would be painted outside the row.
int LocaleRow::heightFor(const AppModel::LocaleSummary& summary, bool selected) {
    qreal h = kVertical + mainLineHeight() + kVertical;
    // The shown row lists its first warnings.
    const auto warnings = std::count_if(summary.issues.begin(), summary.issues.end(), [](const reelcore::CaptionIssue& i) {
        return i.status == reelcore::CheckResult::Status::warn;
    });
    const auto n = selected ? qreal(std::min<qsizetype>(warnings, kShownWarnings)) : 0.0;
    // There is one gap fewer than there are lines: three warnings add 6 + 2 × 3 = 12 points
    // besides their three text lines.
    if (n > 0) h += kListGap + n * Theme::caption().lineHeight() + (n - 1) * kWarningGap;
    // Rounded up, as widget heights are whole numbers and rounding down would cut into the bottom
    // margin.
    return int(std::ceil(h));
}

qreal LocaleRow::nameLineTop() const {
    const qreal column = Theme::label().lineHeight() + kColumnGap + Theme::caption().lineHeight();
    return kVertical + (mainLineHeight() - column) / 2;
}

QRectF LocaleRow::badgeRect() const {
    return {kEdge, kVertical + (mainLineHeight() - LocaleBadge::kSide) / 2, LocaleBadge::kSide, LocaleBadge::kSide};
}

QRectF LocaleRow::eyeRect() const {
    // An empty rectangle stands for no eye. Callers that measure from the eye have to check
    // selected_ first, as statusLeft() does.
    if (!selected_) return {};
    return {width() - kEdge - kEye, kVertical + (mainLineHeight() - kEye) / 2, kEye, kEye};
}

qreal LocaleRow::statusWidth() const { return kDot + kDotGap + Theme::caption().advance(status_); }

qreal LocaleRow::statusLeft() const {
    // In a row 400 wide the status ends at 388, or at 366 when the eye takes 378 to 388 and the
    // spacing before it.
    const qreal right = selected_ ? eyeRect().left() - kSpacing : width() - kEdge;
    return right - statusWidth();
}

QRectF LocaleRow::statusDotRect() const {
    return {statusLeft(), kVertical + (mainLineHeight() - kDot) / 2, kDot, kDot};
}

// The flexible space counts as a part of its own with spacing on both sides, so the column ends 12
// + 8 + 12 = 32 points before the status.
qreal LocaleRow::columnRight() const { return statusLeft() - kSpacing - kMinimumGap - kSpacing; }

QRectF LocaleRow::storeCodeRect() const {
    const qreal left = badgeRect().right() + kSpacing;
    // The name takes its width first and the store code gets the rest. With the column from 48 to
    // 268 and a name 60 wide, the code starts at 114 and has up to 154. In a very narrow row both
    // widths stop at zero instead of turning negative.
    const qreal nameWidth = std::min(Theme::label().advance(name_), std::max<qreal>(columnRight() - left, 0));
    const qreal x = left + nameWidth + kNameGap;
    const qreal w = std::min(Theme::caption().advance(storeCode_), std::max<qreal>(columnRight() - x, 0));
    return {x, nameLineTop(), w, Theme::label().lineHeight()};
}

QRectF LocaleRow::warningRect(qsizetype index) const {
    const qreal top = kVertical + mainLineHeight() + kListGap +
                      qreal(index) * (Theme::caption().lineHeight() + kWarningGap);
    // 12 + 36 = 48, the same left edge as the name: 12 + 24 for the badge + 12 spacing.
    const qreal left = kEdge + kIndent;
    return {left, top, std::max<qreal>(width() - kEdge - left, 0), Theme::caption().lineHeight()};
}

QSize LocaleRow::sizeHint() const {
    const qreal column = std::max(Theme::label().advance(name_) + kNameGap + Theme::caption().advance(storeCode_),
                                  Theme::caption().advance(count_));
    // Adds up the same parts that columnRight() takes away, so at this width neither the name, the
    // store code nor the count is cut. A change to one needs the same change to the other.
    qreal w = kEdge + LocaleBadge::kSide + kSpacing + column + 2 * kSpacing + kMinimumGap + statusWidth() + kEdge;
    if (selected_) w += kSpacing + kEye;
    return {int(std::ceil(w)), rowHeight()};
}

// No minimum width: the row may become narrower than its texts, while its height stays fixed.
QSize LocaleRow::minimumSizeHint() const { return {0, rowHeight()}; }

// MARK: - Painting and input

void LocaleRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // Painted first, so that the fill lies under all the rest.
    if (selected_) paintSelection(painter);

    LocaleBadge::paint(painter, badgeRect(), QString::fromStdString(summary_.locale), badgeColor());

    const qreal left = badgeRect().right() + kSpacing;
    const qreal top = nameLineTop();
    const qreal lineHeight = Theme::label().lineHeight();
    const QRectF nameRect(left, top, std::max<qreal>(columnRight() - left, 0), lineHeight);
    Verdicts::drawLine(painter, Theme::label(), Theme::text(), nameRect, name_);
    // A language the store lacks shows its code line in the warning colour even when the status is
    // "Ready", which looks at caption warnings alone.
    Verdicts::drawLine(painter, Theme::caption(), summary_.storeLocale ? Theme::tertiary() : Theme::warn(),
                       storeCodeRect(), storeCode_);
    const QRectF countRect(left, top + lineHeight + kColumnGap, nameRect.width(), Theme::caption().lineHeight());
    Verdicts::drawLine(painter, Theme::caption(), Theme::tertiary(), countRect, count_);

    const QRectF dot = statusDotRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(badgeColor());
    painter.drawEllipse(dot);
    const QRectF statusRect(dot.right() + kDotGap, kVertical, Theme::caption().advance(status_) + 1, mainLineHeight());
    Verdicts::drawLine(painter, Theme::caption(), hasWarnings() ? Theme::warn() : Theme::secondary(), statusRect,
                       status_);

    if (selected_) Symbols::paint(painter, eyeRect().center(), u"eye.fill", kEye, Theme::secondary());

    for (qsizetype i = 0; i < warningLines_.size(); ++i)
        // Each quotes its caption as written.
        Verdicts::drawLine(painter, Theme::caption().asWritten(), Theme::secondary(), warningRect(i), warningLines_[i],
                           Qt::ElideMiddle);
}

void LocaleRow::paintSelection(QPainter& painter) const {
    // The fill keeps inside the rounded corners of the card the row lies in.
    QPainterPath area;
    area.addRect(QRectF(rect()));
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* card = qobject_cast<Panel*>(w)) {
            // Brings the card's outline into the row's coordinates: for a row 80 points down the
            // card, the card's origin maps to y = -80. In the middle of a card the intersection
            // leaves the row's rectangle whole; at its ends it rounds the corners.
            area = area.intersected(
                Painting::continuousRect(QRectF(card->rect()).translated(mapFrom(card, QPoint(0, 0))), Panel::kRadius));
            // Only the nearest card counts; without one the whole rectangle is filled.
            break;
        }
    painter.fillPath(area, Theme::fillHover());
}

void LocaleRow::mousePressEvent(QMouseEvent* event) {
    // Any other button clears the flag, so a click needs the left button for both press and
    // release.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void LocaleRow::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go outside the row cancels the click.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Reset before the model is called, so that no member is touched after that call.
    pressed_ = false;
    event->accept();
    // Last: the model's answer rebuilds the list this row lies in.
    if (click) model_.setPreviewLocale(summary_.locale);
}

Verdicts::Help LocaleRow::helpAt(QPointF point) const {
    // Uses the rectangles of the current layout, so the help follows the texts when the row is
    // resized.
    QList<Verdicts::Help> parts{{storeCodeHelp_, storeCodeRect()}};
    if (selected_) parts.append({QStringLiteral("Showing on the preview"), eyeRect()});
    return Verdicts::helpAt(parts, point);
}

bool LocaleRow::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        Verdicts::showHelp(help, this, helpAt(help->pos()));
        // Handled even where there is no help at the point, so the event does not go on to the
        // parent.
        return true;
    }
    return QWidget::event(event);
}

}  // namespace reelsmith
