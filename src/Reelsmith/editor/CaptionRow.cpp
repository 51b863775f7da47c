/*
 * Shows one caption as a row with an icon, its text, a line of detail, top/bottom tabs and a
 * remove button. Edits go to the model by caption id and do not touch caption_; the row changes
 * when its owner hands the new caption back through setCaption(), which ends in refresh(). The
 * text is either painted or held by a text field laid exactly over it, and isEditing() decides
 * which. Layout runs in place(), whose order matters because the title's width is measured from
 * the tabs.
 */
#include "Reelsmith/editor/CaptionRow.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>

#include "Reelsmith/editor/CaptionTexts.h"
#include "Reelsmith/editor/CaptionTimeline.h"
#include "Reelsmith/editor/OverlayEdits.h"
#include "Reelsmith/editor/TimeTexts.h"
#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/theme/IconTile.h"
#include "Reelsmith/theme/QuietButton.h"
#include "Reelsmith/theme/SegmentedTabs.h"
#include "Reelsmith/theme/TextField.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {

using reelcore::Caption;
using reelcore::CaptionPosition;

namespace {

constexpr qreal kLineSpacing = 2;  // between the title and the detail
// Where QLineEdit draws its text inside its frame, beyond the style's margins: the field is moved
// by as much, so that its text stands where the title is drawn when it is not a field.
constexpr int kFieldMarginX = 2;
constexpr int kFieldMarginY = 1;

}  // namespace

CaptionRow::CaptionRow(AppModel& model, Caption caption, bool selected, QWidget* parent)
    : QWidget(parent), model_(model), caption_(std::move(caption)), selected_(selected) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);

    field_ = new TextField(QStringLiteral("Caption text"), this);
    // Where the title stands when the row is not edited: at the left, also when the text runs from
    // right to left.
    field_->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    // Every keystroke writes; the model's echo comes back through setCaption().
    connect(field_, &QLineEdit::textEdited, this,
            [this](const QString& text) {
                OverlayEdits::editCaption(model_, caption_.id, [&](Caption& c) { c.text = text.toStdString(); });
            });

    // The tabs carry the enum's integer values, which the handler below casts back and refresh()
    // uses to mark the current one.
    positionTabs_ = new SegmentedTabs({{int(CaptionPosition::top), QStringLiteral("Top")},
                                       {int(CaptionPosition::bottom), QStringLiteral("Bottom")}},
                                      true, this);
    connect(positionTabs_, &SegmentedTabs::activated, this, [this](const QVariant& value) {
        OverlayEdits::editCaption(model_, caption_.id,
                                  [&](Caption& c) { c.position = CaptionPosition(value.toInt()); });
    });

    remove_ = new QuietButton(ButtonLabel{.symbol = QStringLiteral("xmark"), .symbolSize = 10,
                                          .symbolColor = Theme::secondary()},
                              this);
    remove_->setToolTip(QStringLiteral("Remove caption"));
    remove_->setAccessibleName(QStringLiteral("Remove caption"));
    connect(remove_, &QAbstractButton::clicked, this, [this] {
        // deleteSelection() removes whatever is selected, so this caption has to be selected
        // first.
        model_.setSelection(AppModel::Selection::caption(caption_.id));
        model_.deleteSelection();
    });

    // The detail depends on the caption's issues and on the clip timeline, either of which can
    // change while the caption itself does not. The braced list compiles only while the three
    // signals share one signature.
    for (auto changed : {&AppModel::captionIssuesChanged, &AppModel::planChanged, &AppModel::clipsChanged})
        connect(&model_, changed, this, &CaptionRow::refresh);
    refresh();
}

void CaptionRow::setCaption(Caption caption, bool selected) {
    // An unchanged caption costs nothing here; changes from the model reach refresh() through the
    // signals instead.
    if (caption == caption_ && selected == selected_) return;
    caption_ = std::move(caption);
    selected_ = selected;
    refresh();
}

bool CaptionRow::isWarned() const { return !model_.issues(caption_.id).empty(); }

// Needs a selected row outside snapshot mode. The length test compares UTF-8 bytes with the
// field's limit in UTF-16 units; a text never has fewer bytes than units, so one that passes is
// sure to fit.
bool CaptionRow::isEditing() const {
    // A text longer than the field holds would come back cut short at the first keystroke.
    return selected_ && !model_.isSnapshotMode() && caption_.text.size() <= size_t(field_->maxLength());
}

QString CaptionRow::title() const {
    return caption_.text.empty() ? QStringLiteral("Empty caption") : CaptionTexts::shown(caption_.text);
}

// The first that applies wins: the first issue's message, the note that the clips leave the
// caption out, then its times. Those are preview times, not the caption's own start and end: for 2
// and 4.5 the length is worded from 2.5. A key, if there is one, goes last.
QString CaptionRow::detail() const {
    const auto issues = model_.issues(caption_.id);
    if (!issues.empty()) return QString::fromStdString(issues.front().message);
    const reelcore::ClipTimeline timeline = model_.timeline();
    const double ps = timeline.previewTime(caption_.start), pe = timeline.previewTime(caption_.end);
    if (!CaptionTimeline::isShown(caption_, timeline)) return QStringLiteral("In a stretch the clips leave out");
    QString text = TimeTexts::timecode(ps) + u'–' + TimeTexts::timecode(pe) + QStringLiteral(" · ") +
                   TimeTexts::tenths(pe - ps);
    if (caption_.key) text += QStringLiteral(" · ") + QString::fromStdString(*caption_.key);
    return text;
}

void CaptionRow::refresh() {
    const bool editing = isEditing();
    // The echo of the field's own keystroke is the text it holds: setting it again would move the
    // cursor to the end.
    if (editing && field_->text() != QString::fromStdString(caption_.text))
        field_->setText(QString::fromStdString(caption_.text));
    // While the field is hidden, paintEvent() draws the title in its place.
    field_->setVisible(editing);
    positionTabs_->setSelection(int(caption_.position));
    setAccessibleName(title());
    setAccessibleDescription(detail());
    update();
}

QRectF CaptionRow::tileRect() const { return {kLeading, (height() - kTile) / 2, kTile, kTile}; }

// Reads the tabs' current geometry, so it is right only once place() has positioned them. Title
// and detail are centred as one block, and the width stops at 0 in a row that is too narrow.
QRectF CaptionRow::titleRect() const {
    const qreal left = kLeading + kTile + kSpacing;
    const qreal right = positionTabs_->geometry().left() - kSpacing - kMinimumGap - kSpacing;
    const qreal column = Theme::label().lineHeight() + kLineSpacing + Theme::caption().lineHeight();
    return {left, (height() - column) / 2, std::max<qreal>(right - left, 0), Theme::label().lineHeight()};
}

QRectF CaptionRow::detailRect() const {
    const QRectF title = titleRect();
    return {title.left(), title.bottom() + kLineSpacing, title.width(), Theme::caption().lineHeight()};
}

// The row with no width for its text: the distances from left to right as place() and titleRect()
// lay them out. sizeHint() adds the longer of the two lines to this.
QSize CaptionRow::minimumSizeHint() const {
    const qreal w = kLeading + kTile + 3 * kSpacing + kMinimumGap + positionTabs_->sizeHint().width() + kSpacing +
                    remove_->sizeHint().width() + kTrailing;
    return {int(std::ceil(w)), kHeight};
}

QSize CaptionRow::sizeHint() const {
    const qreal text = std::max(Theme::label().advance(title()), Theme::caption().advance(detail()));
    return {minimumSizeHint().width() + int(std::ceil(text)), kHeight};
}

// Works from the right edge inwards: the remove button, then the tabs beside it, then the field,
// whose rectangle comes from titleRect() and so from the tabs just placed.
void CaptionRow::place() {
    const QSize button = remove_->sizeHint();
    const int buttonLeft = width() - int(kTrailing) - button.width();
    remove_->setGeometry(buttonLeft, (height() - button.height()) / 2, button.width(), button.height());
    const QSize tabs = positionTabs_->sizeHint();
    positionTabs_->setGeometry(buttonLeft - int(kSpacing) - tabs.width(), (height() - tabs.height()) / 2, tabs.width(),
                               tabs.height());
    const QRect title = titleRect().toAlignedRect();
    // Grown by the margins on every side: a title at x 50 and 200 wide gets a field at 48 that is
    // 204 wide, so the text does not shift when editing starts.
    field_->setGeometry(title.adjusted(-kFieldMarginX, -kFieldMarginY, kFieldMarginX, kFieldMarginY));
}

void CaptionRow::resizeEvent(QResizeEvent* event) {
    place();
    QWidget::resizeEvent(event);
}

void CaptionRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Only noted here; the row acts on release, so dragging off it before letting go cancels the
    // click.
    pressed_ = true;
}

void CaptionRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    const QPoint at = event->position().toPoint();
    // Counts only when the press began on this row and the release is still inside it. The flag is
    // cleared before the early return, so a cancelled press cannot turn a later release into a
    // click.
    const bool clicked = pressed_ && rect().contains(at);
    pressed_ = false;
    if (!clicked) return;
    // One click selects the caption and puts the cursor in its text, where the click was (at the
    // end when it was beside the text), so that the next keys type into it.
    model_.select(caption_);
    // selected_ changes only through setCaption(), so this holds once the selection has come back
    // from the model. In snapshot mode, or with a text too long for the field, the click just
    // selects.
    if (!isEditing()) return;
    field_->setFocus(Qt::MouseFocusReason);
    // The cursor position is looked up in the field's own coordinates, which start a margin
    // outside the title.
    const QPoint inField = field_->mapFrom(this, at);
    const bool onText = titleRect().contains(QPointF(at)) && inField.x() < field_->width();
    field_->setCursorPosition(onText ? field_->cursorPositionAt(inField) : int(field_->text().size()));
}

// Starts editing without a click. The whole text is selected, so the first key typed replaces it,
// whereas a click places the cursor inside it.
void CaptionRow::beginTyping() {
    if (!isEditing()) return;
    field_->setFocus(Qt::OtherFocusReason);
    field_->selectAll();
}

void CaptionRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    if (selected_) painter.fillRect(rect(), Theme::fillHover());
    const bool warned = isWarned();
    IconTile::paint(painter, tileRect(), warned ? QStringLiteral("exclamationmark") : QStringLiteral("text.bubble.fill"),
                    warned ? Theme::warn() : Theme::idle());

    // Cuts a text that is too long for its line with an ellipsis before drawing it.
    auto line = [&](const QRectF& rect, const Font& font, const QColor& color, const QString& text) {
        painter.setPen(color);
        font.draw(painter, rect, Qt::AlignLeft | Qt::AlignTop, font.elided(text, rect.width()));
    };
    if (!isEditing())
        line(titleRect(), caption_.text.empty() ? Theme::label() : Theme::label().asWritten(),
             caption_.text.empty() ? Theme::tertiary() : Theme::text(), title());
    line(detailRect(), Theme::caption(), warned ? Theme::warn() : Theme::tertiary(), detail());
}

}  // namespace reelsmith
