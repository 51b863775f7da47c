#include "Reelsmith/editor/PageLayout.h"

#include <QHBoxLayout>

namespace reelsmith::PageLayout {

QHBoxLayout* row(int spacing, int left, int right) {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(left, 0, right, 0);
    layout->setSpacing(spacing);
    return layout;
}

QHBoxLayout* inset(QWidget* widget, int left, int right) {
    QHBoxLayout* layout = row(0, left, right);
    layout->addWidget(widget);
    return layout;
}

}  // namespace reelsmith::PageLayout
