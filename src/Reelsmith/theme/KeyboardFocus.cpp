#include "Reelsmith/theme/KeyboardFocus.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace reelsmith::KeyboardFocus {

namespace {

bool takesTab(const QWidget* widget) {
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget->isEnabled() && !widget->focusProxy();
}

// The children of `parent` shown with `window`, in reading order: by their tops, and those that
// overlap one another's height (a row) from the left.
QList<QWidget*> readingOrder(const QWidget& parent, const QWidget& window) {
    QList<QWidget*> children;
    for (QObject* child : parent.children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow() && widget->isVisibleTo(&window))
            children << widget;
    std::stable_sort(children.begin(), children.end(),
                     [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
    for (auto row = children.begin(); row != children.end();) {
        auto end = row + 1;
        int bottom = (*row)->geometry().bottom();
        for (; end != children.end() && (*end)->y() <= bottom; ++end) bottom = std::max(bottom, (*end)->geometry().bottom());
        std::stable_sort(row, end, [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
        row = end;
    }
    return children;
}

// The controls under `parent` in reading order, and `also` in its place among them.
void collect(const QWidget& parent, const QWidget& window, const QWidget* also, QList<QWidget*>& found) {
    for (QWidget* child : readingOrder(parent, window)) {
        if (child == also || takesTab(child)) found << child;
        collect(*child, window, also, found);
    }
}

class KeepUntilTab : public QObject {
public:
    explicit KeepUntilTab(QWidget& window) : QObject(&window), window_(window) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Sent before the toolkit looks for a widget to give the keyboard to.
        if (watched == &window_ && event->type() == QEvent::WindowActivate) {
            const QWidget* focus = window_.focusWidget();
            if (!focus || !focus->isVisible()) giveToWindow(window_);
        }
        return false;
    }

private:
    QWidget& window_;
};

}  // namespace

QList<QWidget*> chain(const QWidget& window) {
    QList<QWidget*> found;
    collect(window, window, nullptr, found);
    return found;
}

bool moveFocus(QWidget& window, bool next) {
    QWidget* current = QApplication::focusWidget();
    if (current && current != &window && window.isAncestorOf(current) &&
        (!current->isVisible() || !current->isEnabled())) {
        giveToWindow(window);
        return true;
    }
    QList<QWidget*> controls;
    collect(window, window, current, controls);
    const qsizetype at = current ? controls.indexOf(current) : -1;
    if (at >= 0) controls.removeAt(at);
    if (controls.isEmpty()) return true;
    // `at` is now where the control after the current one stands.
    qsizetype target = 0;
    if (at < 0)
        target = next ? 0 : controls.size() - 1;
    else
        target = next ? at % controls.size() : (at - 1 + controls.size()) % controls.size();
    controls[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void giveToWindow(QWidget& window) { window.setFocus(Qt::OtherFocusReason); }

void keepUntilTab(QWidget& window) { new KeepUntilTab(window); }

}  // namespace reelsmith::KeyboardFocus
