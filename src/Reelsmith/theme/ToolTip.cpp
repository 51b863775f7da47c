/*
 * Shows tooltips in a single small window of its own. An application-wide event filter turns
 * tooltip requests into showText() and hides the tip on events that end it; widgets can also call
 * showText() directly. Both ways lead through tipFor(), which finds or makes the window, to
 * showTip(), which lays out the text, sizes and places the window and starts its timer. The shared
 * state is the one pointer in current(), which empties itself when the tip is destroyed with its
 * owner.
 */
#include "Reelsmith/theme/ToolTip.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "Reelsmith/theme/Painting.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith::ToolTip {

namespace {

constexpr qreal kPaddingX = 8;
constexpr qreal kPaddingY = 5;
constexpr qreal kRadius = 5;
constexpr int kOffsetY = 18;  // below the pointer's tip
constexpr int kScreenMargin = 4;
// Set by handlesItsOwn() and read by the event filter, so both must use the same name.
const char* const kOwnProperty = "reelsmithOwnToolTips";

const Font& tipFont() {
    // Tips quote names, paths and commands; they are shown as written.
    static const Font f = Theme::caption().asWritten();
    return f;
}

QColor surface() { return QColor::fromRgbF(0.16f, 0.16f, 0.16f); }
QColor border() { return QColor::fromRgbF(0.25f, 0.25f, 0.25f); }

// One tip window, reused for successive texts: showTip() replaces the lines, the widget and the
// part it is about, and restarts the timer. lines_ must be set before the size is worked out,
// since the size and the painting both go by it.
class Tip : public QWidget {
public:
    // Owned by `window`, the window it shows for: it goes with that window.
    explicit Tip(QWidget* window)
        : QWidget(window, Qt::ToolTip | Qt::FramelessWindowHint | Qt::BypassGraphicsProxyWidget) {
        // Showing the tip must not take activation from its window: the WindowDeactivate that
        // follows would make the filter hide it again.
        setAttribute(Qt::WA_ShowWithoutActivating);
        // Mouse events go to what lies under the tip, so the tip does not get in the way of the
        // widget it explains.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("reelsmith_tooltip"));
        hideTimer_.setSingleShot(true);
        QObject::connect(&hideTimer_, &QTimer::timeout, this, [this] { hideTip(); });
    }

    const QStringList& shownLines() const { return lines_; }

    void showTip(const QPoint& globalPos, const QString& text, QWidget* widget, const QRect& rect) {
        lines_ = lines(text);
        widget_ = widget;
        rect_ = rect;
        qreal widest = 0;
        for (const QString& line : lines_) widest = std::max(widest, tipFont().advance(line));
        // Rounded up so that no text is clipped: a widest line of 100.2 with 8 on each side gives
        // 116.2, thus 117.
        const QSize size(int(std::ceil(widest + 2 * kPaddingX)),
                         int(std::ceil(tipFont().lineHeight() * qreal(lines_.size()) + 2 * kPaddingY)));
        resize(size);
        // The mask cuts the window itself to the rounded shape; painting round corners alone would
        // leave the square ones on screen.
        setMask(QRegion(Painting::continuousRect(QRectF(QPointF(0, 0), QSizeF(size)), kRadius)
                            .toFillPolygon()
                            .toPolygon()));
        move(place(globalPos, size));
        setAccessibleName(text);
        update();
        show();
        raise();
        // As long as it takes to read, within limits.
        hideTimer_.start(std::clamp(int(10000 + 40 * text.size()), 10000, 30000));
    }

    void hideTip() {
        // Stopping the timer keeps an old timeout from ending a later tip. With widget_ cleared,
        // left() answers true and widget() null.
        hideTimer_.stop();
        widget_.clear();
        hide();
    }

    // Whether the pointer at `globalPos` has left what the tip is about.
    bool left(const QPoint& globalPos) const {
        // The pointer is also null once the widget has been destroyed, or when the tip was shown
        // for none; both count as left.
        if (!widget_) return true;
        // rect_ is in the widget's coordinates, so the pointer is mapped there first. A null
        // rectangle stands for the whole widget.
        const QPoint at = widget_->mapFromGlobal(globalPos);
        return !(rect_.isNull() ? widget_->rect() : rect_).contains(at);
    }
    QWidget* widget() const { return widget_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        const QRectF box(rect());
        Painting::fillContinuous(painter, box, kRadius, surface());
        Painting::strokeInside(painter, box, kRadius, border(), 1);
        painter.setPen(Theme::text());
        qreal top = kPaddingY;
        for (const QString& line : lines_) {
            tipFont().draw(painter, QRectF(kPaddingX, top, box.width() - 2 * kPaddingX, tipFont().lineHeight()),
                           Qt::AlignLeft | Qt::AlignTop, line);
            top += tipFont().lineHeight();
        }
    }

private:
    // Below the pointer, kept on its screen: to its left when it would cross the right edge, above
    // it when it would cross the bottom.
    static QPoint place(const QPoint& globalPos, const QSize& size) {
        QPoint at(globalPos.x() + 2, globalPos.y() + kOffsetY);
        const QScreen* screen = QGuiApplication::screenAt(globalPos);
        // A point outside every screen falls back to the primary one; with no screen at all the
        // position is used as it is.
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (!screen) return at;
        const QRect room = screen->availableGeometry().adjusted(kScreenMargin, kScreenMargin, -kScreenMargin,
                                                                -kScreenMargin);
        // With room up to x = 1915, a tip 200 wide wanted at 1902 moves to 1715. One wider than
        // the room starts at its left edge.
        if (at.x() + size.width() > room.right()) at.setX(std::max(room.left(), room.right() - size.width()));
        // Above the pointer, with a gap of 4: for a pointer at y = 1060 and a height of 30 the top
        // is 1026. The next line then keeps the top on the screen, even if the bottom is not.
        if (at.y() + size.height() > room.bottom()) at.setY(globalPos.y() - 4 - size.height());
        at.setY(std::max(at.y(), room.top()));
        return at;
    }

    QStringList lines_;
    // Guarded, because the widget may be destroyed while the tip is up.
    QPointer<QWidget> widget_;
    QRect rect_;
    QTimer hideTimer_;
};

QPointer<Tip>& current() {
    static QPointer<Tip> tip;
    return tip;
}

// The tip of `widget`'s window, made when there is none.
Tip& tipFor(QWidget* widget) {
    QWidget* window = widget ? widget->window() : nullptr;
    QPointer<Tip>& tip = current();
    // The tip is a child of its window and would go with it, so another window needs a new one.
    // Deleting empties the guarded pointer, which makes the next line create it.
    if (tip && tip->parentWidget() != window) delete tip.data();
    if (!tip) tip = new Tip(window);
    return *tip;
}

bool tipShown() { return current() && current()->isVisible(); }

// Tooltips of widgets that hold one, and the tip's going.
class Filter : public QObject {
public:
    using QObject::QObject;

protected:
    // Only a tooltip request answered here is consumed. The other events are just watched and go
    // on to their targets, so a click that hides the tip still does its work.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::ToolTip: {
                auto* widget = qobject_cast<QWidget*>(watched);
                // Left to the widget: it answers for itself or has nothing to show.
                if (!widget || widget->property(kOwnProperty).toBool() || widget->toolTip().isEmpty()) break;
                showText(static_cast<QHelpEvent*>(event)->globalPos(), widget->toolTip(), widget);
                return true;
            }
            case QEvent::Leave:
                // The filter sees every widget's Leave; only that of the tip's own widget counts.
                if (tipShown() && watched == current()->widget()) hideText();
                break;
            case QEvent::MouseMove:
                // Global positions are compared, so it does not matter which widget received the
                // move.
                if (tipShown() && watched->isWidgetType() &&
                    current()->left(static_cast<QMouseEvent*>(event)->globalPosition().toPoint()))
                    hideText();
                break;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::Wheel:
            case QEvent::WindowDeactivate:
                if (tipShown()) hideText();
                break;
            default: break;
        }
        return false;
    }
};

}  // namespace

void install() {
    static QPointer<Filter> installed;
    // Needs an existing application. The filter is its child, so the pointer empties when the
    // application goes and a later one can be served again.
    if (installed || !qApp) return;
    installed = new Filter(qApp);
    qApp->installEventFilter(installed);
}

void handlesItsOwn(QWidget* widget) { widget->setProperty(kOwnProperty, true); }

void showText(const QPoint& globalPos, const QString& text, QWidget* widget, const QRect& rect) {
    if (text.isEmpty()) return hideText();
    tipFor(widget).showTip(globalPos, text, widget, rect);
}

void hideText() {
    if (tipShown()) current()->hideTip();
}

QWidget* shownTip() { return tipShown() ? current().data() : nullptr; }

QStringList shownLines() { return tipShown() ? current()->shownLines() : QStringList(); }

QStringList lines(const QString& text) {
    const Font& font = tipFont();
    QStringList result;
    // Empty parts are kept: "a", a blank line and "b" give three lines, the middle one empty.
    for (const QString& paragraph : text.split(u'\n')) {
        // Words joined while the line stays within its width; a longer word has a line of its own.
        QString line;
        for (const QString& word : paragraph.split(u' ')) {
            // Two spaces between words yield an empty word, and joining puts both back. If a line
            // of 400 would grow to 510 with the next word, it is closed and that word starts the
            // next one.
            const QString longer = line.isEmpty() ? word : line + u' ' + word;
            if (line.isEmpty() || font.advance(longer) <= kMaximumLineWidth) {
                line = longer;
            } else {
                result << line;
                line = word;
            }
        }
        result << line;
    }
    return result;
}

}  // namespace reelsmith::ToolTip
