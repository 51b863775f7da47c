/*
 * Shows the model's error message as a strip near the bottom of an area, and hides when there is
 * none. The model holds the only state: the close button clears the message there, and the change
 * signal brings `refresh` round to hide the banner. The drop shadow is a separate sibling widget,
 * so each change of the banner's place, size or visibility has to be passed on to it through
 * `syncShadow`.
 */
#include "Reelsmith/shell/ErrorBanner.h"

#include <algorithm>

#include <QPainter>

#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/theme/IconTile.h"
#include "Reelsmith/theme/Painting.h"
#include "Reelsmith/theme/QuietButton.h"
#include "Reelsmith/theme/TextLabel.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {

namespace {

constexpr int kLeading = 12;    // before the row
constexpr int kTrailing = 4;    // after it
constexpr int kSpacing = 10;    // between the row's parts
constexpr int kMinimumGap = 8;  // the flexible space before the close button
constexpr qreal kTileSize = 20;
constexpr qreal kShadowBlur = 12;
constexpr qreal kShadowDrop = 6;

// The banner's drop shadow, painted under it by a sibling that reaches beyond the banner by the
// blur's spread.
class BannerShadow : public QWidget {
public:
    explicit BannerShadow(QWidget* parent) : QWidget(parent) {
        // The shadow reaches well beyond the banner, and clicks there must get to the widgets
        // beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Three times the blur plus the drop: 3 * 12 + 6 = 42 on each side.
    static constexpr int kMargin = int(3 * kShadowBlur + kShadowDrop);

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Undoes the growth by kMargin in `syncShadow`, which gives back the banner's own
        // rectangle.
        const QRectF banner = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
        Painting::paintShadow(painter, banner, ErrorBanner::kRadius, QColor::fromRgbF(0, 0, 0, 0.35f), kShadowBlur,
                              {0, kShadowDrop});
    }
};

}  // namespace

ErrorBanner::ErrorBanner(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      tile_(new IconTile(QStringLiteral("exclamationmark"), Theme::fail(), kTileSize, this)),
      // Messages name files and paths as the disk has them.
      message_(new TextLabel(QString(), Theme::label().asWritten(), Theme::text(), this)),
      close_(new QuietButton(ButtonLabel{.symbol = QStringLiteral("xmark"), .symbolSize = 10}, this)) {
    message_->setMaximumLines(2);
    message_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    close_->setAccessibleName(QStringLiteral("Close"));
    // A child of the banner would be clipped to it, hence the same parent. A banner without a
    // parent has no shadow.
    if (parent) shadow_ = new BannerShadow(parent);
    connect(close_, &QAbstractButton::clicked, &model_, [this] { model_.setErrorMessage(std::nullopt); });
    connect(&model_, &AppModel::errorMessageChanged, this, &ErrorBanner::refresh);
    refresh();
}

// The shadow belongs to the parent widget and would stay behind if only the banner went.
ErrorBanner::~ErrorBanner() { delete shadow_; }

QRect ErrorBanner::geometryIn(const QRect& area) {
    const int width = std::min(kMaxWidth, area.width());
    // QRect's bottom() is the last row inside: for an area 600 high from 0 it is 599, so 1 is
    // added to measure from the edge. An area narrower than kMaxWidth is filled from side to side.
    return {area.left() + (area.width() - width) / 2, area.bottom() + 1 - kBottomGap - kHeight, width, kHeight};
}

void ErrorBanner::place(const QRect& area) { setGeometry(geometryIn(area)); }

void ErrorBanner::refresh() {
    const auto& message = model_.errorMessage();
    message_->setText(message.value_or(QString()));
    setVisible(message.has_value());
    // Needed besides the show and hide events, which Qt doesn't send while the parent itself is
    // hidden.
    syncShadow();
}

void ErrorBanner::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int h = height();
    tile_->move(kLeading, (h - tile_->height()) / 2);
    const QSize close = close_->sizeHint();
    const int closeX = width() - kTrailing - close.width();
    close_->setGeometry(closeX, (h - close.height()) / 2, close.width(), close.height());
    const int messageX = kLeading + tile_->width() + kSpacing;
    // The message gets what the fixed parts leave. With a banner 500 wide, a close button of 24
    // and a tile of 20, closeX is 472 and messageX 42, so 472 - 10 - 8 - 10 - 42 = 402 remain. A
    // very narrow banner gives 0, not a negative width.
    message_->setGeometry(messageX, 0, std::max(closeX - kSpacing - kMinimumGap - kSpacing - messageX, 0), h);
    syncShadow();
}

void ErrorBanner::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    syncShadow();
}

void ErrorBanner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    syncShadow();
}

void ErrorBanner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    syncShadow();
}

void ErrorBanner::syncShadow() {
    if (!shadow_) return;
    const int m = BannerShadow::kMargin;
    shadow_->setGeometry(geometry().adjusted(-m, -m, m, m));
    // Asks whether the banner would show along with its parent, so the answer already holds before
    // the parent is on screen.
    shadow_->setVisible(isVisibleTo(parentWidget()));
    shadow_->stackUnder(this);
}

void ErrorBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF banner(rect());
    const qreal grey = 0.16;
    Painting::fillContinuous(painter, banner, kRadius, QColor::fromRgbF(grey, grey, grey));
    Painting::strokeInside(painter, banner, kRadius, Theme::withOpacity(Theme::fail(), 0.35), 1);
}

}  // namespace reelsmith
