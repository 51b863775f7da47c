#pragma once

#include <QAccessible>
#include <QString>

namespace reelsmith {

// A control whose state is read out as a value ("On", the selected tab), beyond its name. The
// theme's accessibility factory gives such a control an interface that reports it.
class AccessibleValue {
public:
    virtual ~AccessibleValue() = default;
    virtual QString accessibleValue() const = 0;
    virtual QAccessible::Role accessibleRole() const = 0;
};

// Installs the factory once per process; the controls call it when they are built.
void installAccessibility();

}  // namespace reelsmith
