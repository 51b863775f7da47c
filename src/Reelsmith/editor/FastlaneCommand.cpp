/*
 * Shows a command in a card and copies it by button, key or context menu. All three end in
 * copyCommand(), which takes the whole string however much of it is drawn. FastlaneCommand holds
 * that string and the text line reads it back through a reference, so a new command must be stored
 * before the line is refreshed. Only the button's path changes its title to "Copied", which lasts
 * until the box is hidden from within the application.
 */
#include "Reelsmith/editor/FastlaneCommand.h"

#include <algorithm>
#include <cmath>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include "Reelsmith/editor/PlacingWidget.h"
#include "Reelsmith/editor/Verdicts.h"
#include "Reelsmith/theme/IconTile.h"
#include "Reelsmith/theme/Panel.h"
#include "Reelsmith/theme/QuietButton.h"
#include "Reelsmith/theme/TextLabel.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {
namespace {

constexpr qreal kEdge = 12;
constexpr qreal kSpacing = 12;
constexpr qreal kMinimumGap = 8;
constexpr qreal kTile = 24;
// The button's box reaches this far into the card's edge, so that its title rather than its box
// lines up with the edge.
constexpr qreal kButtonOverhang = 10;

// The command as it is copied and run.
const Font& commandFont() {
    // Made at the first call and not at program start, when there is no QGuiApplication yet for
    // fonts to rely on.
    static const Font f = Fonts::monospacedFont(11).asWritten();
    return f;
}

// The command's line. It shows the command cut in the middle where it does not fit; selecting
// any of it selects all of it, so that a copy is always the command that runs.
class CommandText : public QWidget {
public:
    explicit CommandText(const FastlaneCommand& box, QWidget* parent = nullptr) : QWidget(parent), box_(box) {
        // The keys for Copy and Select All arrive only with the focus, which a click gives; Tab
        // passes the line by.
        setFocusPolicy(Qt::ClickFocus);
        setCursor(Qt::IBeamCursor);
        setContextMenuPolicy(Qt::DefaultContextMenu);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(int(std::ceil(commandFont().lineHeight())));
    }

    bool isSelected() const { return selected_; }
    QString shown() const { return commandFont().elided(box_.command(), width(), Qt::ElideMiddle); }
    // The accessible name and the tooltip are copies of the command, so this has to run after each
    // change of it.
    void refresh() {
        setAccessibleName(box_.command());
        setToolTip(box_.command());
        update();
    }

    QSize sizeHint() const override {
        return {int(std::ceil(commandFont().advance(box_.command()))), int(std::ceil(commandFont().lineHeight()))};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        const QString text = shown();
        // The highlight is as wide as the text drawn, cut or not.
        if (selected_)
            painter.fillRect(QRectF(0, 0, commandFont().advance(text), height()),
                             Theme::withOpacity(Theme::note(), 0.4));
        painter.setPen(Theme::secondary());
        commandFont().draw(painter, QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, text);
    }

    void mousePressEvent(QMouseEvent* event) override {
        // A left press drops the selection and marks where a drag may start; a right press leaves
        // it for the context menu.
        if (event->button() == Qt::LeftButton) {
            pressAt_ = event->position();
            setSelected(false);
        }
        QWidget::mousePressEvent(event);
    }
    // The distance is across plus down: 1 point each way selects, 1 point in one direction does
    // not, so a slight tremor during a click selects nothing.
    void mouseMoveEvent(QMouseEvent* event) override {
        // A drag over the text selects it.
        if ((event->buttons() & Qt::LeftButton) && (event->position() - pressAt_).manhattanLength() >= 2)
            setSelected(true);
    }
    // Qt sends this in place of the second press, so the press handler does not clear the
    // selection again.
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) setSelected(true);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::SelectAll)) {
            setSelected(true);
        } else if (event->matches(QKeySequence::Copy)) {
            // With nothing selected the clipboard keeps what it has, yet the key still counts as
            // handled and goes no further.
            if (selected_) box_.copyCommand();
        } else {
            // Returns before accept(), so that keys with no meaning here can go on to the parent.
            QWidget::keyPressEvent(event);
            return;
        }
        event->accept();
    }
    void focusOutEvent(QFocusEvent* event) override {
        // Another control took the keys; a context menu leaves the selection as it is.
        if (event->reason() != Qt::PopupFocusReason) setSelected(false);
        QWidget::focusOutEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        QMenu menu(this);
        // Copies the command whether or not it is selected.
        menu.addAction(QStringLiteral("Copy"), this, [this] { box_.copyCommand(); });
        menu.addAction(QStringLiteral("Select All"), this, [this] { setSelected(true); });
        menu.exec(event->globalPos());
    }

private:
    void setSelected(bool selected) {
        if (selected == selected_) return;
        selected_ = selected;
        update();
    }

    const FastlaneCommand& box_;
    bool selected_ = false;
    QPointF pressAt_;
};

// The card's row: the tile, the command and the button, whose title ends 12 points in.
class CommandRow : public PlacingWidget {
public:
    CommandRow(CommandText* text, QuietButton* button) : PlacingWidget({text, button}), text_(text), button_(button) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(FastlaneCommand::kHeight);
    }

    QSize sizeHint() const override {
        // Without the text and the button this comes to 82 points: 48 before the text, 32 between
        // the two, and 12 - 10 = 2 after the button.
        const qreal w = kEdge + kTile + kSpacing + text_->sizeHint().width() + 2 * kSpacing + kMinimumGap +
                        button_->sizeHint().width() - kButtonOverhang + kEdge;
        return {int(std::ceil(w)), FastlaneCommand::kHeight};
    }
    QSize minimumSizeHint() const override { return {0, FastlaneCommand::kHeight}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        IconTile::paint(painter, QRectF(kEdge, (height() - kTile) / 2, kTile, kTile), QStringLiteral("shippingbox.fill"),
                        Theme::note());
    }

    // Also when "Copy" becomes "Copied", which is wider.
    void place() override {
        const QSize b = button_->sizeHint();
        // In a row 500 points wide a 70-point button starts at 500 - 12 + 10 - 70 = 428 and ends
        // at 498.
        const int buttonLeft = int(std::round(width() - kEdge + kButtonOverhang - b.width()));
        button_->setGeometry(buttonLeft, (height() - b.height()) / 2, b.width(), b.height());
        const int left = int(kEdge + kTile + kSpacing);
        // Continuing that example, the text has 428 - 32 - 48 = 348 points; a shorter command
        // takes only its own width, so its selectable area ends with it.
        const int room = std::max(int(buttonLeft - kSpacing - kMinimumGap - kSpacing) - left, 0);
        const int w = std::min(text_->sizeHint().width(), room);
        text_->setGeometry(left, (height() - text_->height()) / 2, w, text_->height());
    }

private:
    CommandText* text_;
    QuietButton* button_;
};

}  // namespace

FastlaneCommand::FastlaneCommand(const QString& command, QWidget* parent) : QWidget(parent), command_(command) {
    auto* text = new CommandText(*this);
    // CommandText is local to this source, so the member has a more general type; the casts
    // further down rely on nothing else being stored in it.
    text_ = text;
    button_ = new QuietButton(QStringLiteral("Copy"));
    connect(button_, &QuietButton::clicked, this, &FastlaneCommand::copy);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new Panel(new CommandRow(text, button_), 0));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("fastlane command"));
    text->refresh();
}

void FastlaneCommand::setCommand(const QString& command) {
    if (command == command_) return;
    command_ = command;
    auto* text = static_cast<CommandText*>(text_);
    text->refresh();
    text->updateGeometry();
    // The row places its children itself and has to be asked to do so again, as the new command
    // may need another width. The event queue takes ownership of the event and delivers it after
    // this method has returned.
    if (auto* row = text->parentWidget()) QCoreApplication::postEvent(row, new QEvent(QEvent::LayoutRequest));
}

bool FastlaneCommand::isCommandSelected() const { return static_cast<CommandText*>(text_)->isSelected(); }

QString FastlaneCommand::shownCommand() const { return static_cast<CommandText*>(text_)->shown(); }

void FastlaneCommand::copyCommand() const { QGuiApplication::clipboard()->setText(command_); }

// Only the button comes through here; the key and the menu call copyCommand() directly and leave
// the title alone.
void FastlaneCommand::copy() {
    copyCommand();
    setCopied(true);
}

void FastlaneCommand::setCopied(bool copied) {
    // A second click while the title reads "Copied" copies again but leaves the button as it is.
    if (copied == copied_) return;
    copied_ = copied;
    button_->setTitle(copied_ ? QStringLiteral("Copied") : QStringLiteral("Copy"));
}

void FastlaneCommand::hideEvent(QHideEvent* event) {
    // The side panel took the box away. A window going to the task bar is not that: the box is
    // still there when it comes back.
    if (!event->spontaneous()) setCopied(false);
    QWidget::hideEvent(event);
}

}  // namespace reelsmith
