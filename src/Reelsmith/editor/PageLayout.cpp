/*
 * Makes the rows and text labels that the pages are put together from.
 */
#include "Reelsmith/editor/PageLayout.h"

#include <QHBoxLayout>

#include "Reelsmith/theme/TextLabel.h"

namespace reelsmith::PageLayout {

// The row has no parent yet; the caller must add it to another layout, which then owns it. Top and
// bottom margins are 0, so vertical gaps come from the enclosing column.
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

TextLabel* paragraph(const QString& text, const Font& font, const QColor& color) {
    auto* label = new TextLabel(text, font, color);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

TextLabel* line(const QString& text, const Font& font, const QColor& color) {
    auto* label = new TextLabel(text, font, color);
    label->setMaximumLines(1);
    return label;
}

}  // namespace reelsmith::PageLayout
