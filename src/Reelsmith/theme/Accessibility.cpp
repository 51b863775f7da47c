/*
 * Gives widgets that implement AccessibleValue an accessibility interface reporting their role and
 * value. Once installed, the factory is asked by Qt for an object's interface and answers for
 * these widgets alone; the interface reads the value from the widget at each query.
 */
#include "Reelsmith/theme/Accessibility.h"

#include <mutex>

#include <QAbstractButton>
#include <QAccessibleWidget>

namespace reelsmith {
namespace {

class Interface : public QAccessibleWidget {
public:
    Interface(QWidget* widget, const AccessibleValue* source)
        : QAccessibleWidget(widget, source->accessibleRole()), source_(source) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return source_->accessibleValue();
        return QAccessibleWidget::text(t);
    }

    // A button-like control can be pressed through the interface, as with a real button.
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (qobject_cast<QAbstractButton*>(widget()) && widget()->isEnabled()) names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& name) override {
        if (name == pressAction()) {
            // Enabled state is tested again here, since it may have changed after the action names
            // were read. A press on anything else does nothing.
            if (auto* button = qobject_cast<QAbstractButton*>(widget()); button && button->isEnabled()) button->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    const AccessibleValue* source_;
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    if (const auto* source = dynamic_cast<const AccessibleValue*>(widget)) return new Interface(widget, source);
    // Null lets Qt try its other factories.
    return nullptr;
}

}  // namespace

void installAccessibility() {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(&factory); });
}

}  // namespace reelsmith
