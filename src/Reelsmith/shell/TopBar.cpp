/*
 * Paints the Simulator pill and places it beside the mode tabs. The model holds the state: its
 * signals set the tabs' selection and the pill's devices, and an activated tab goes back to it
 * through setMode(). The pill derives its width from its text and a maximum. relayout() therefore
 * places the tabs first, gives the pill the room that is left, and only then asks for its size; it
 * runs on a resize and when the booted devices change.
 */
#include "Reelsmith/shell/TopBar.h"

#include <algorithm>
#include <cmath>

#include <QHelpEvent>
#include <QPainter>

#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/theme/Painting.h"
#include "Reelsmith/theme/SegmentedTabs.h"
#include "Reelsmith/theme/TextLabel.h"
#include "Reelsmith/theme/Theme.h"
#include "Reelsmith/theme/ToolTip.h"

namespace reelsmith {

namespace {

// The device's name as the Simulator tools give it ("No Simulator" looks the same either way).
const Font& nameFont() {
    static const Font f = Theme::caption().asWritten();
    return f;
}

}  // namespace

// MARK: - Simulator status

SimulatorStatus::SimulatorStatus(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text());
    setAccessibleDescription(help());
}

void SimulatorStatus::setDevices(std::vector<reelcore::SimulatorDevice> devices) {
    // An unchanged list costs neither a new layout nor a repaint.
    if (devices == devices_) return;
    devices_ = std::move(devices);
    setAccessibleName(text());
    setAccessibleDescription(help());
    updateGeometry();
    update();
}

QString SimulatorStatus::text() const {
    // front() needs a non-empty list, which isBooted() has just checked.
    return isBooted() ? QString::fromStdString(devices_.front().name) : QStringLiteral("No Simulator");
}

QString SimulatorStatus::help() const {
    if (!isBooted()) return QStringLiteral("Boot a Simulator from Xcode to record.");
    QStringList lines;
    for (const auto& device : devices_)
        lines << QString::fromStdString(device.name) + QStringLiteral(" · ") + QString::fromStdString(device.runtime);
    return lines.join(u'\n');
}

qreal SimulatorStatus::naturalPillWidth() const {
    // A name 60 points wide gives 10 + 7 + 7 + 60 + 10 = 94.
    return kPadding + kDot + kSpacing + nameFont().advance(text()) + kPadding;
}

qreal SimulatorStatus::pillWidth() const { return std::min(naturalPillWidth(), maximumPillWidth_); }

QString SimulatorStatus::shownText() const {
    // The fixed parts take 34 points, so a pill held to 80 leaves 46 for the name.
    const qreal room = pillWidth() - (kPadding + kDot + kSpacing + kPadding);
    // A name that fits skips the eliding, so a rounding error in the room cannot cut it.
    return pillWidth() < naturalPillWidth() ? nameFont().elided(text(), room) : text();
}

void SimulatorStatus::setMaximumPillWidth(qreal width) {
    // The room passed in can shrink to nothing or below in a narrow bar; the floor of 2 * 10 + 7 =
    // 27 points keeps the dot and its padding whole.
    width = std::max(width, 2 * kPadding + kDot);
    if (width == maximumPillWidth_) return;
    maximumPillWidth_ = width;
    updateGeometry();
    update();
}

// The pill keeps to the widget's right end (whole points), so that its right edge lies where the
// bar puts it.
QRectF SimulatorStatus::pillRect() const {
    return {qreal(width()) - kGlowMargin - pillWidth(), kGlowMargin, pillWidth(), kHeight};
}

QSize SimulatorStatus::sizeHint() const {
    // The fraction gained by rounding up falls to the pill's left. A pill 94.5 wide asks for
    // ceil(118.5) = 119; pillRect() then runs from 12.5 to 107, exactly the glow margin before the
    // edge.
    return {int(std::ceil(pillWidth() + 2 * kGlowMargin)), int(std::ceil(kHeight + 2 * kGlowMargin))};
}

bool SimulatorStatus::event(QEvent* event) {
    // The help shows over the pill only, not over the room left for the dot's glow.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QRect pill = pillRect().toAlignedRect();
        // The local variable hides the method of the same name, hence this->help(). Outside the
        // pill the text is empty.
        ToolTip::showText(help->globalPos(), pill.contains(help->pos()) ? this->help() : QString(), this, pill);
        // Handled in both cases, so QWidget::event() does not treat the tooltip request a second
        // time.
        return true;
    }
    return QWidget::event(event);
}

void SimulatorStatus::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QRectF pill = pillRect();
    Painting::fillAndStrokeCached(painter, pill, kHeight / 2, Theme::fill(), Theme::hairline());
    // Centred on the pill's height: with the pill from 12 to 36, the dot runs from 20.5 to 27.5.
    const QRectF dot(pill.left() + kPadding, pill.center().y() - kDot / 2, kDot, kDot);
    if (isBooted())
        Painting::paintShadow(painter, dot, kDot / 2, Theme::withOpacity(Theme::pass(), 0.8), 4, {0, 0});
    Painting::fillContinuous(painter, dot, kDot / 2, isBooted() ? Theme::pass() : Theme::tertiary());
    painter.setPen(isBooted() ? Theme::secondary() : Theme::tertiary());
    const qreal textLeft = dot.right() + kSpacing;
    nameFont().draw(painter, QRectF(textLeft, pill.top(), pill.right() - kPadding - textLeft, kHeight),
                          Qt::AlignLeft, shownText());
}

// MARK: - Top bar

TopBar::TopBar(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      tabs_(new SegmentedTabs({{AppModel::rawValue(AppModel::Mode::make), QStringLiteral("Make preview")},
                               {AppModel::rawValue(AppModel::Mode::check), QStringLiteral("Check file")}},
                              true, this)),
      status_(new SimulatorStatus(this)) {
    // The connections below report only later changes, so what the model already holds is read
    // here first.
    tabs_->setSelection(AppModel::rawValue(model_.mode()));
    status_->setDevices(model_.bootedDevices());
    connect(tabs_, &SegmentedTabs::activated, &model_, [this](const QVariant& value) {
        // A value that names no mode leaves the model as it is.
        if (const auto mode = AppModel::modeFromRawValue(value.toString())) model_.setMode(*mode);
    });
    connect(&model_, &AppModel::modeChanged, this,
            [this] { tabs_->setSelection(AppModel::rawValue(model_.mode())); });
    connect(&model_, &AppModel::bootedDevicesChanged, this, [this] {
        status_->setDevices(model_.bootedDevices());
        // The bar has no layout object and sets the pill's geometry by hand, so the pill's
        // updateGeometry() alone would not move or resize it for a new name.
        relayout();
    });
}

void TopBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void TopBar::relayout() {
    const QSize tabs = tabs_->sizeHint();
    // A bar 1000 wide gives 78 + 922 / 2 = 539, not 500.
    const qreal centre = kLeadingInset + (width() - kLeadingInset) / 2.0;
    tabs_->setGeometry(int(std::lround(centre - tabs.width() / 2.0)), (height() - tabs.height()) / 2, tabs.width(),
                       tabs.height());
    // The pill ends kTrailingPadding before the edge and keeps clear of the tabs.
    const qreal pillRight = width() - kTrailingPadding;
    // QRect::right() is the last column inside, so the + 1 gives the true edge. With the bar 1000
    // wide and tabs of 240 from 419 to 659, the pill may take 984 - (659 + 12) = 313.
    status_->setMaximumPillWidth(pillRight - (tabs_->geometry().right() + 1 + kGap));
    // Read after the maximum is set, since the hint depends on it.
    const QSize status = status_->sizeHint();
    const qreal m = SimulatorStatus::kGlowMargin;
    // The widget reaches the glow margin past the pill: its right edge at 996 puts the pill's at
    // 984. Vertically it starts at (50 - 24) / 2 - 12 = 1.
    status_->setGeometry(int(pillRight + m) - status.width(),
                         int(std::lround((height() - SimulatorStatus::kHeight) / 2 - m)), status.width(),
                         status.height());
}

}  // namespace reelsmith
