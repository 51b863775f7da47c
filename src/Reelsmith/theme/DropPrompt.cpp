/*
 * Creates the prompt's child widgets once and places them by hand, without a layout object. Phase
 * changes and, with the recording button, changes of the booted devices lead to refresh(), which
 * updates the Simulator line and the spinner and then calls relayout(); a resize calls relayout()
 * alone. relayout() measures the column first, then places it from top to bottom. Painting here
 * covers just the halo, when no host draws it, and the dashed border.
 */
#include "Reelsmith/theme/DropPrompt.h"

#include <algorithm>
#include <cmath>

#include <QPaintEvent>
#include <QPainter>

#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/theme/Backdrop.h"
#include "Reelsmith/theme/Spinner.h"
#include "Reelsmith/theme/IconTile.h"
#include "Reelsmith/theme/Painting.h"
#include "Reelsmith/theme/PrimaryButton.h"
#include "Reelsmith/theme/QuietButton.h"
#include "Reelsmith/theme/TextLabel.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {

namespace {

// Built at first use, not during static initialisation, when there is no application object yet
// for a QFont to rely on.
const Font& titleFont() {
    static const Font f = Fonts::interfaceFont(24, QFont::Bold).withTracking(-0.6);
    return f;
}

const QStringList commandKeys(const char* letter) { return {QStringLiteral("⌘"), QString::fromLatin1(letter)}; }

}  // namespace

DropPrompt::DropPrompt(const QString& symbol, const QString& title, const QString& message, AppModel& model,
                       bool showsRecord, QWidget* parent)
    : QWidget(parent),
      model_(model),
      showsRecord_(showsRecord),
      glows_(new GlowSource(this)),
      tile_(new IconTile(symbol, Theme::idle(), kTileSize, this)),
      title_(new TextLabel(title, titleFont(), Theme::text(), this)),
      message_(new TextLabel(message, Theme::label(), Theme::secondary(), this)),
      choose_(new QuietButton(QStringLiteral("Choose file…"), commandKeys("O"), this)),
      spinner_(new Spinner(this)) {
    title_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    message_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // Without the recording button both pointers stay null, so the code below tests them before
    // use.
    if (showsRecord_) {
        record_ = new PrimaryButton(QStringLiteral("Record Simulator"), commandKeys("R"), this);
        simulator_ = new TextLabel(QString(), Theme::caption().asWritten(), Theme::tertiary(), this);
        simulator_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        simulator_->setMaximumLines(1);
        // The model is the connection's context: destroying either it or the button, a child of
        // the prompt, ends the connection.
        connect(record_, &QAbstractButton::clicked, &model_, [this] { model_.startRecording(); });
        connect(&model_, &AppModel::bootedDevicesChanged, this, &DropPrompt::refresh);
    }
    // The first button after the Record button; the caps are light on the quiet one.
    connect(choose_, &QAbstractButton::clicked, &model_, [this] { model_.showOpenPanel(); });
    connect(&model_, &AppModel::phaseChanged, this, &DropPrompt::refresh);
    // Comes last because it measures and places the children made above, and it sets the first
    // state, since the signals report only later changes.
    refresh();
}

DropPrompt* DropPrompt::forMaking(AppModel& model, QWidget* parent) {
    return new DropPrompt(QStringLiteral("film.stack"), QStringLiteral("Drop a Simulator recording"),
                          QStringLiteral("Or an iPhone screen recording, or record one now. Exported at Apple's sizes: "
                                         "15–30 s, 30 fps, H.264 with stereo AAC."),
                          model, true, parent);
}

DropPrompt* DropPrompt::forChecking(AppModel& model, QWidget* parent) {
    return new DropPrompt(QStringLiteral("checkmark.seal"), QStringLiteral("Drop a preview to check it"),
                          QStringLiteral("Size, length, frame rate, codec and audio against Apple's app preview rules. "
                                         "Got “Your file couldn’t be saved” from App Store Connect? This says why."),
                          model, false, parent);
}

// The early return also guards front(), which needs a non-empty list. A name "iPhone 15" with
// runtime "iOS 17.2" gives "iPhone 15 · iOS 17.2 is running"; further devices are not mentioned.
QString DropPrompt::simulatorText(const AppModel& model) {
    const auto& devices = model.bootedDevices();
    if (devices.empty()) return QStringLiteral("No Simulator running. Boot one from Xcode to record.");
    const auto& first = devices.front();
    return QString::fromStdString(first.name) + QStringLiteral(" · ") + QString::fromStdString(first.runtime) +
           QStringLiteral(" is running");
}

QRectF DropPrompt::frameRect() const {
    return QRectF(rect()).adjusted(kFrameInset, kFrameInset, -kFrameInset, -kFrameInset);
}

// As of the last relayout(), before the tile's position is rounded to whole pixels.
QRectF DropPrompt::emblemRect() const { return emblem_; }

// The text and the spinner's visibility both change the column's height, so both are settled
// before relayout() measures it.
void DropPrompt::refresh() {
    if (simulator_) simulator_->setText(simulatorText(model_));
    spinner_->setVisible(model_.phase().kind() == AppModel::Phase::Kind::loading);
    relayout();
}

void DropPrompt::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// One column, its parts 18 points apart (4 more above the buttons), centred in the whole area.
void DropPrompt::relayout() {
    const qreal width = this->width();
    // Texts keep clear of the dashed border.
    const qreal textWidth = std::max<qreal>(width - 2 * (kFrameInset + 16), 40);
    // A prompt 600 wide has a textWidth of 600 - 76 = 524, so the message is held to 400; at 300
    // wide it gets 224. Below 116 the floor of 40 applies.
    const qreal messageWidth = std::min(kMessageWidth, textWidth);
    const QSizeF titleSize = title_->measure(textWidth);
    const QSizeF messageSize = message_->measure(messageWidth);
    // Title and message count as one block, with 8 points between them instead of kSpacing.
    const qreal textsHeight = titleSize.height() + 8 + messageSize.height();
    const qreal buttonsHeight = std::max<qreal>(record_ ? PrimaryButton::kHeight : 0, QuietButton::kHeight);
    const QSizeF lineSize = simulator_ ? simulator_->measure(textWidth) : QSizeF();

    // One entry for each block of the column. These heights must match the steps that y takes
    // below, including the 4 extra points above the buttons, or the column is no longer centred.
    QList<qreal> heights{kEmblemHeight, textsHeight, 4 + buttonsHeight};
    if (simulator_) heights << lineSize.height();
    // isVisibleTo() is true for a spinner that would show with the prompt, so it is counted even
    // while the prompt itself is still hidden; isVisible() would be false then.
    if (spinner_->isVisibleTo(this)) heights << Spinner::kSide;
    // Gaps lie between blocks only: three blocks take 36 points, all five take 72.
    qreal total = kSpacing * qreal(heights.size() - 1);
    for (qreal h : heights) total += h;

    const qreal centreX = width / 2;
    // Negative when the column is taller than the prompt, which then overflows equally at the top
    // and the bottom.
    qreal y = (qreal(height()) - total) / 2;
    // Sizes are rounded up so that no fraction of a text is cut off: 100.2 wide becomes 101. The
    // position is worked out from the rounded width.
    auto centred = [&](QWidget* w, QSizeF size, qreal top) {
        const QSize whole(int(std::ceil(size.width())), int(std::ceil(size.height())));
        w->setGeometry(int(std::lround(centreX - whole.width() / 2.0)), int(std::lround(top)), whole.width(),
                       whole.height());
    };

    // The tile sits in the middle of the emblem's height, (80 - 58) / 2 = 11 points below its top.
    emblem_ = QRectF(centreX - kTileSize / 2, y + (kEmblemHeight - kTileSize) / 2, kTileSize, kTileSize);
    tile_->move(int(std::lround(emblem_.left())), int(std::lround(emblem_.top())));
    // The halo shares the tile's centre but, at a size of 220, is not counted in the column's
    // height.
    glows_->setGlows({Glow{QPointF(centreX, y + kEmblemHeight / 2), Theme::idle(), kGlowSize}});
    y += kEmblemHeight + kSpacing;

    // The title gets one spare point, but before rounding no more than textWidth, the width its
    // height was measured for.
    centred(title_, {std::min(textWidth, titleSize.width() + 1), titleSize.height()}, y);
    centred(message_, {messageWidth, messageSize.height()}, y + titleSize.height() + 8);
    y += textsHeight + kSpacing + 4;

    const QSize choose = choose_->sizeHint();
    const int rowWidth = choose.width() + (record_ ? record_->sizeHint().width() + 8 : 0);
    // The buttons are centred as one row: widths 150 and 110 with a gap of 8 make 268, which
    // starts at 166 when centreX is 300.
    int x = int(std::lround(centreX - rowWidth / 2.0));
    if (record_) {
        const QSize record = record_->sizeHint();
        record_->setGeometry(x, int(std::lround(y + (buttonsHeight - record.height()) / 2)), record.width(),
                             record.height());
        x += record.width() + 8;
    }
    choose_->setGeometry(x, int(std::lround(y + (buttonsHeight - choose.height()) / 2)), choose.width(),
                         choose.height());
    y += buttonsHeight + kSpacing;

    if (simulator_) {
        centred(simulator_, {std::min(textWidth, lineSize.width() + 1), lineSize.height()}, y);
        y += lineSize.height() + kSpacing;
    }
    // Moved even while hidden; when it appears, refresh() runs relayout() again with its height
    // counted.
    spinner_->move(int(std::lround(centreX - Spinner::kSide / 2)), int(std::lround(y)));
}

void DropPrompt::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn first, so that the border lies over the halo.
    glows_->paintUnhosted(painter);
    // The spinner repaints well inside the border; dashing the whole border for it would cost more
    // than the spinner itself.
    const QRectF frame = frameRect();
    // The frame less its corner radius on each side: a prompt 400 wide has its frame from 22 to
    // 378 and this area from 38 to 362. An update wholly within it touches neither the dashes nor
    // the rounded corners.
    const QRect inside = frame.adjusted(kFrameRadius, kFrameRadius, -kFrameRadius, -kFrameRadius).toAlignedRect();
    if (!event->region().subtracted(QRegion(inside)).isEmpty())
        Painting::strokeInside(painter, frame, kFrameRadius, Painting::dashedPen(Theme::hairline(), 1.5, 7, 6));
}

}  // namespace reelsmith
