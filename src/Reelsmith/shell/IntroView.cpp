/*
 * Turns the model's probe results into three status rows on a centred card, and the model's
 * showIntro flag into the overlay appearing, fading or vanishing. Probe signals lead to
 * refreshRows, whose static helpers build the Status that each SetupRow stores and paints. The
 * button and Return go through the model first: getStarted calls finishIntro, and showIntroChanged
 * then picks the way out from fadeNextHide_. A non-null fade_ marks a running fade, on which
 * getStarted, appear and the event filter all depend. That filter also holds back the window's
 * shortcuts and keeps the overlay the size of its parent.
 */
#include "Reelsmith/shell/IntroView.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QWheelEvent>

#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/shell/IntroDemo.h"
#include "Reelsmith/theme/TextLabel.h"
#include "Reelsmith/theme/IconTile.h"
#include "Reelsmith/theme/Painting.h"
#include "Reelsmith/theme/Panel.h"
#include "Reelsmith/theme/PlanRow.h"
#include "Reelsmith/theme/PrimaryButton.h"
#include "Reelsmith/theme/RowDivider.h"
#include "Reelsmith/theme/SectionLabel.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {
namespace {

constexpr QSize kDemoSize{190, 400};
constexpr qreal kDemoGlow = 300;
constexpr int kStepHeight = 48;

QColor grey(qreal white, qreal opacity = 1) { return QColor::fromRgbF(float(white), float(white), float(white), float(opacity)); }

// A stack of rows with a divider between each two, in a card without padding.
Panel* rowsCard(const std::vector<QWidget*>& rows) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The divider goes before each row but the first, so three rows get two dividers and none lies
    // at the card's edges.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) column->addWidget(new RowDivider);
        column->addWidget(rows[i]);
    }
    return new Panel(content, 0);
}

// A text on one line, cut with "…" when the card is too narrow for it.
TextLabel* line(const QString& text, const Font& font, const QColor& color) {
    auto* label = new TextLabel(text, font, color);
    label->setMaximumLines(1);
    return label;
}

PlanRow* step(const QString& symbol, const QColor& color, const QString& title, const QString& detail) {
    auto* row = new PlanRow(symbol, color, title, QString(), detail);
    row->setRowHeight(kStepHeight);
    return row;
}

}  // namespace

// ---- Statuses -------------------------------------------------------------------------------

IntroView::Status IntroView::tools(const std::optional<std::vector<reelcore::SimulatorRuntime>>& runtimes,
                                   bool toolsMissing) {
    if (!runtimes) return {State::pending, QStringLiteral("Checking…"), std::nullopt};
    if (toolsMissing)
        return {State::missing, QStringLiteral("Not found"), QStringLiteral("Install Xcode, or run xcode-select --install")};
    return {State::ok, QStringLiteral("Found"), std::nullopt};
}

IntroView::Status IntroView::runtime(const std::optional<std::vector<reelcore::SimulatorRuntime>>& runtimes,
                                     bool toolsMissing) {
    if (!runtimes) return {State::pending, QStringLiteral("Checking…"), std::nullopt};
    // Missing tools are tested before the empty list, so the row points at Xcode first and asks
    // for a runtime only once the tools are there.
    if (toolsMissing) return {State::missing, QStringLiteral("Needs Xcode"), std::nullopt};
    if (runtimes->empty())
        return {State::missing, QStringLiteral("None installed"), QStringLiteral("Xcode › Settings › Components")};
    QString text = QString::fromStdString(runtimes->front().name);
    // With three runtimes the row shows the first name followed by " +2"; with one it shows the
    // name alone.
    if (runtimes->size() > 1) text += QStringLiteral(" +%1").arg(runtimes->size() - 1);
    return {State::ok, text, std::nullopt};
}

IntroView::Status IntroView::booted(const std::vector<reelcore::SimulatorDevice>& devices) {
    // A Simulator that is not running yet is something to do, never a failure.
    if (devices.empty())
        return {State::pending, QStringLiteral("None yet"), QStringLiteral("Boot one in Xcode or Simulator to record")};
    return {State::ok, QString::fromStdString(devices.front().name), std::nullopt};
}

const QColor& IntroView::dotColor(State state) {
    switch (state) {
    case State::ok: return Theme::pass();
    case State::pending: return Theme::tertiary();
    case State::missing: break;
    }
    return Theme::fail();
}

const QColor& IntroView::tileColor(State state) { return state == State::missing ? Theme::fail() : Theme::note(); }

// ---- IntroView ------------------------------------------------------------------------------

IntroView::IntroView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model), card_(new QWidget(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoMousePropagation);
    setAccessibleName(QStringLiteral("Welcome to Reelsmith"));

    demo_ = new IntroDemo(*model_.services().clock, model_.isSnapshotMode());
    demo_->setFixedSize(kDemoSize);
    // The phone lies on the opaque card: each of its frames repaints the phone alone, not the
    // window behind the card.
    demo_->setUnderlay([this](QPainter& painter) {
        // paintCard draws in this view's coordinates, while the painter's origin is the phone's
        // corner. With the card at (120, 50) the phone lies at (148, 78), so the origin moves by
        // (−148, −78) and the card, border and glow fall where paintEvent drew them. The position
        // is read on each call, so it still holds after the card has moved.
        painter.translate(-QPointF(demo_->mapTo(this, QPoint(0, 0))));
        painter.setRenderHint(QPainter::Antialiasing);
        paintCard(painter);
    });

    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(line(QStringLiteral("Reelsmith"),
                                   Fonts::interfaceFont(28, QFont::Bold).withTracking(-0.8), Theme::text()));
    titles->addWidget(line(QStringLiteral("App Store previews from Simulator recordings"), Theme::label(),
                                   Theme::secondary()));

    Panel* steps = rowsCard({
        step(QStringLiteral("record.circle"), Theme::record(), QStringLiteral("Record or drop a take"),
             QStringLiteral("Straight from the Simulator, no screen-recording permission.")),
        step(QStringLiteral("text.bubble.fill"), Theme::idle(), QStringLiteral("Trim, caption, mark taps"),
             QStringLiteral("15–30 s, with captions checked for length and reading time.")),
        step(QStringLiteral("checkmark.seal.fill"), Theme::pass(), QStringLiteral("Export every size and language"),
             QStringLiteral("Each file is checked against Apple's preview spec.")),
    });

    // refreshRows finds these rows by index, 0 for the tools, 1 for the runtime and 2 for the
    // running Simulator, so the order here and there must agree.
    setupRows_ = {new SetupRow(QStringLiteral("Xcode tools"), QStringLiteral("hammer.fill")),
                  new SetupRow(QStringLiteral("iOS Simulator runtime"), QStringLiteral("iphone")),
                  new SetupRow(QStringLiteral("Running Simulator"), QStringLiteral("play.fill"))};
    auto* readiness = new QVBoxLayout;
    readiness->setSpacing(8);
    readiness->addWidget(new SectionLabel(QStringLiteral("This Mac")));
    readiness->addWidget(rowsCard({setupRows_.begin(), setupRows_.end()}));

    getStarted_ = new PrimaryButton(QStringLiteral("Get started"), {QStringLiteral("↩")});
    connect(getStarted_, &QAbstractButton::clicked, this, &IntroView::getStarted);
    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    footer->addWidget(line(QStringLiteral("Recordings you already have open without any of this."),
                                   Theme::caption(), Theme::tertiary()));
    footer->addStretch(1);
    footer->addWidget(getStarted_);

    auto* right = new QVBoxLayout;
    right->setSpacing(18);
    right->addLayout(titles);
    right->addWidget(steps);
    right->addLayout(readiness);
    right->addLayout(footer);
    right->addStretch(1);

    auto* row = new QHBoxLayout(card_);
    row->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    row->setSpacing(28);
    row->addWidget(demo_, 0, Qt::AlignTop);
    // The right column gets 760 − 2 × 28 − 190 − 28 = 486 points: the card's width less its
    // padding, the phone and the gap.
    row->addLayout(right, 1);
    card_->setFixedWidth(int(kCardWidth));

    // Return presses "Get started" wherever the focus is; the shortcuts live only while this
    // view is shown.
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, &IntroView::getStarted);
        returnKeys_.push_back(shortcut);
    }

    connect(&model_, &AppModel::showIntroChanged, this, &IntroView::showIntroChanged);
    connect(&model_, &AppModel::runtimesChanged, this, &IntroView::refreshRows);
    connect(&model_, &AppModel::toolsMissingChanged, this, &IntroView::refreshRows);
    connect(&model_, &AppModel::bootedDevicesChanged, this, &IntroView::refreshRows);
    refreshRows();

    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    // Every shortcut passes here first, to be held while the card is up.
    qApp->installEventFilter(this);
    setVisible(model_.showIntro());
    if (model_.showIntro()) {
        raise();
        // The keyboard is the card's from the window's first activation, not the window's own.
        setFocus(Qt::OtherFocusReason);
    }
}

QRectF IntroView::cardRect() const { return QRectF(card_->geometry()); }

bool IntroView::isFading() const { return fade_ != nullptr; }

void IntroView::refreshRows() {
    setupRows_[0]->setStatus(tools(model_.runtimes(), model_.toolsMissing()));
    setupRows_[1]->setStatus(runtime(model_.runtimes(), model_.toolsMissing()));
    setupRows_[2]->setStatus(booted(model_.bootedDevices()));
}

void IntroView::getStarted() {
    // A second press during the fade is ignored; the first has already told the model.
    if (isFading()) return;
    // The hide this causes fades.
    fadeNextHide_ = true;
    // The flag is up only during this call, so the fade relies on showIntroChanged running from
    // inside finishIntro, as a direct connection does. Any other cause of hiding finds it down and
    // hides at once.
    model_.finishIntro();
    fadeNextHide_ = false;
}

void IntroView::showIntroChanged() {
    if (model_.showIntro())
        appear();
    else if (fadeNextHide_)
        fadeOut();
    else {
        // A hide without a fade can arrive while one runs. Deleting the animation keeps its
        // finished handler from running later, and removing the effect, which the widget owns,
        // returns the view to full opacity for the next show.
        delete fade_;
        fade_ = nullptr;
        setGraphicsEffect(nullptr);
        hide();
    }
}

void IntroView::appear() {
    // Shown again in mid-fade, the view drops the fade; otherwise its finished handler would hide
    // the card that has just come back.
    if (fade_) {
        delete fade_;
        fade_ = nullptr;
        setGraphicsEffect(nullptr);
    }
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    for (QShortcut* key : returnKeys_) key->setEnabled(true);
    if (parentWidget()) setGeometry(parentWidget()->rect());
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
}

void IntroView::fadeOut() {
    // On its way out it takes no more clicks or keys.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    for (QShortcut* key : returnKeys_) key->setEnabled(false);
    if (hasFocus() || isAncestorOf(QApplication::focusWidget())) clearFocus();
    auto* effect = new QGraphicsOpacityEffect;
    effect->setOpacity(1);
    setGraphicsEffect(effect);
    // From here on isFading() is true, which lets the window's shortcuts through the event filter
    // although the view is still visible.
    fade_ = new QPropertyAnimation(effect, "opacity", this);
    fade_->setDuration(kFadeMs);
    fade_->setStartValue(1.0);
    fade_->setEndValue(0.0);
    fade_->setEasingCurve(QEasingCurve::OutCubic);
    connect(fade_, &QPropertyAnimation::finished, this, [this] {
        // The animation is the sender of this signal, so it is deleted later from the event loop
        // and not inside its own call. Clearing fade_ is what lets getStarted and the event filter
        // work again at the next showing.
        fade_->deleteLater();
        fade_ = nullptr;
        hide();
        setGraphicsEffect(nullptr);
    });
    fade_->start();
}

// Centres the card: in a view 1000 points wide it starts at (1000 − 760) / 2 = 120. In a view
// smaller than the card the offset turns negative and the card overhangs on both sides. The height
// is read only when this view is resized; a new status leaves it valid because each SetupRow has a
// fixed height.
void IntroView::placeCard() {
    const QSize card(int(kCardWidth), card_->sizeHint().height());
    card_->setGeometry(QRect(QPoint((width() - card.width()) / 2, (height() - card.height()) / 2), card));
}

void IntroView::resizeEvent(QResizeEvent* event) {
    placeCard();
    QWidget::resizeEvent(event);
}

bool IntroView::eventFilter(QObject* watched, QEvent* event) {
    // Qt sends a Shortcut event to the QShortcut or QAction that owns the key; returning true
    // swallows it before the owner can act. A hidden or fading card holds nothing back.
    if (event->type() == QEvent::Shortcut && isVisible() && !isFading() && !actsOverCard(watched)) return true;
    // The parent's resize comes here twice, through the application's filter and the parent's own;
    // the second pass sets the same geometry and changes nothing.
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

bool IntroView::actsOverCard(const QObject* owner) const {
    // The card's own keys have the default window context, so the tests below would hold them back
    // too.
    if (std::find(returnKeys_.begin(), returnKeys_.end(), owner) != returnKeys_.end()) return true;
    if (auto* action = qobject_cast<const QAction*>(owner)) return action->shortcutContext() == Qt::ApplicationShortcut;
    if (auto* shortcut = qobject_cast<const QShortcut*>(owner)) return shortcut->context() == Qt::ApplicationShortcut;
    return false;
}

void IntroView::mousePressEvent(QMouseEvent* event) { event->accept(); }
void IntroView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void IntroView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void IntroView::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void IntroView::wheelEvent(QWheelEvent* event) { event->accept(); }
// QWidget passes a Tab request from a focused child up through its parents; answering true here
// ends that climb with the focus unmoved.
bool IntroView::focusNextPrevChild(bool) { return true; }

void IntroView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.55f));
    Painting::paintShadow(painter, cardRect(), kCardRadius, QColor::fromRgbF(0, 0, 0, 0.5f), 40, QPointF(0, 20));
    paintCard(painter);
}

// Both paintEvent and the phone's underlay call this, and the two pictures must meet without a
// seam, so it depends on the geometry alone and expects a painter in this view's coordinates. A
// part of the card's face painted only in paintEvent would be missing behind the phone.
void IntroView::paintCard(QPainter& painter) const {
    const QRectF card = cardRect();
    Painting::fillContinuous(painter, card, kCardRadius, grey(0.11));
    Painting::strokeInside(painter, card, kCardRadius, grey(1, 0.12), 1);
    const QRectF demo(demo_->mapTo(this, QPoint(0, 0)), QSizeF(demo_->size()));
    Painting::paintGlow(painter, demo.center(), Theme::idle(), kDemoGlow);
}

// ---- SetupRow -------------------------------------------------------------------------------

namespace {

constexpr qreal kEdge = 12;
constexpr qreal kSpacing = 12;
constexpr qreal kSpacer = 8;        // the flexible space's least width
constexpr qreal kStatusSpacing = 6;  // between the dot and the status text
constexpr qreal kHintSpacing = 1;

// A status names a runtime or a device as the Simulator tools give it.
const Font& statusFont() {
    static const Font f = Theme::caption().asWritten();
    return f;
}

}  // namespace

SetupRow::SetupRow(const QString& title, const QString& symbol, QWidget* parent)
    : QWidget(parent), title_(title), symbol_(symbol) {
    installAccessibility();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    setAccessibleName(title_);
}

void SetupRow::setStatus(const IntroView::Status& status) {
    if (status == status_) return;
    status_ = status;
    setAccessibleDescription(status_.hint.value_or(QString()));
    update();
}

QRectF SetupRow::tileRect() const { return {kEdge, (height() - kTile) / 2, kTile, kTile}; }

// Placed from the trailing edge backwards, so the dot shifts with the width of the status text. In
// a row 400 wide with a text of 60 it starts at 400 − 12 − 60 − 6 − 6 = 316, and the text runs
// from 328 to 388.
QRectF SetupRow::dotRect() const {
    const qreal text = statusFont().advance(status_.text);
    return {width() - kEdge - text - kStatusSpacing - kDot, (height() - kDot) / 2, kDot, kDot};
}

QSize SetupRow::sizeHint() const {
    // Mirrors the widths paintEvent uses: 102 points of edges, gaps, tile and dot, plus the wider
    // of title and hint, plus the status text. Rounding up keeps a lost fraction of a point from
    // cutting the title.
    const qreal texts = std::max(Theme::label().advance(title_), Theme::caption().advance(status_.hint.value_or(QString())));
    const qreal w = kEdge + kTile + kSpacing + texts + kSpacing + kSpacer + kSpacing + kDot + kStatusSpacing +
                    statusFont().advance(status_.text) + kEdge;
    return {int(std::ceil(w)), kHeight};
}

void SetupRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    IconTile::paint(painter, tileRect(), symbol_, IntroView::tileColor(status_.state));

    const QRectF dot = dotRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(IntroView::dotColor(status_.state));
    painter.drawEllipse(dot);
    painter.setPen(Theme::secondary());
    statusFont().draw(painter, QRectF(dot.right() + kStatusSpacing, 0, width() - kEdge - dot.right() - kStatusSpacing, height()),
                      Qt::AlignLeft | Qt::AlignVCenter, status_.text);

    const qreal left = tileRect().right() + kSpacing;
    // The room left for title and hint. In a row 400 wide with a status text of 60, the dot starts
    // at 316 and left is 12 + 22 + 12 = 46, so 316 − 32 − 46 = 238 remain. A long status text can
    // push the dot too far left for that; the clamp then gives 0, not a negative width.
    const qreal textWidth = std::max<qreal>(dot.left() - kSpacing - kSpacer - kSpacing - left, 0);
    const qreal titleHeight = Theme::label().lineHeight();
    const qreal column = status_.hint ? titleHeight + kHintSpacing + Theme::caption().lineHeight() : titleHeight;
    const qreal top = (height() - column) / 2;
    painter.setPen(Theme::text());
    Theme::label().draw(painter, QRectF(left, top, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignTop,
                        Theme::label().elided(title_, textWidth));
    if (status_.hint) {
        painter.setPen(Theme::tertiary());
        Theme::caption().draw(painter, QRectF(left, top + titleHeight + kHintSpacing, textWidth, Theme::caption().lineHeight()),
                              Qt::AlignLeft | Qt::AlignTop, Theme::caption().elided(*status_.hint, textWidth));
    }
}

}  // namespace reelsmith
