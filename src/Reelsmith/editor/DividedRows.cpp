/*
 * Rebuilds a vertical layout without gaps from the rows it is given, keeping its dividers for
 * reuse as the list grows and shrinks.
 */
#include "Reelsmith/editor/DividedRows.h"

#include <algorithm>

#include <QVBoxLayout>

#include "Reelsmith/theme/RowDivider.h"

namespace reelsmith {

DividedRows::DividedRows(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

void DividedRows::setRows(const QList<QWidget*>& rows) {
    for (QWidget* old : std::as_const(rows_))
        if (!rows.contains(old)) old->hide();
    while (layout_->count() > 0) delete layout_->takeAt(0);
    // Three rows need two dividers; an empty list needs 0, not -1.
    const qsizetype needed = std::max<qsizetype>(rows.size() - 1, 0);
    while (dividers_.size() < needed) dividers_ << new RowDivider(this);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            layout_->addWidget(dividers_[i - 1]);
            dividers_[i - 1]->show();
        }
        layout_->addWidget(rows[i]);
        rows[i]->show();
    }
    for (qsizetype i = needed; i < dividers_.size(); ++i) dividers_[i]->hide();
    rows_ = rows;
}

QList<RowDivider*> DividedRows::dividers() const {
    // After a longer list, dividers_ still holds hidden spares at its end, which are left out
    // here.
    return dividers_.mid(0, std::max<qsizetype>(rows_.size() - 1, 0));
}

}  // namespace reelsmith
