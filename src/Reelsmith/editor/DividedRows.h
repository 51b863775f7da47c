#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace reelsmith {

class RowDivider;

// The rows of a list card, one under the other with a divider between each two.
class DividedRows : public QWidget {
    Q_OBJECT
public:
    explicit DividedRows(QWidget* parent = nullptr);

    // Shows `rows` in this order (taking them as children); rows shown before and not listed are
    // hidden, for their owner to delete.
    void setRows(const QList<QWidget*>& rows);
    const QList<QWidget*>& rows() const { return rows_; }
    // The dividers shown, one fewer than the rows.
    QList<RowDivider*> dividers() const;

private:
    QVBoxLayout* layout_;
    QList<QWidget*> rows_;
    QList<RowDivider*> dividers_;
};

// Rows kept by a key (a language, a job's id, a result's id), so that a row stays the same widget
// while its values change. A row whose key leaves the list is deleted once control returns to the
// event loop: it may be handling the click that removed it.
template <class Row>
class KeyedRows {
public:
    // For each of `values` in order, the row of its key updated by `update(row, value)`, or a new
    // one from `make(value)`.
    template <class Values, class Key, class Make, class Update>
    QList<Row*> update(const Values& values, Key key, Make make, Update update) {
        QHash<QString, Row*> kept;
        QList<Row*> order;
        for (const auto& value : values) {
            const QString k = key(value);
            Row* row = rows_.take(k);
            if (row)
                update(row, value);
            else
                row = make(value);
            kept.insert(k, row);
            order << row;
        }
        for (Row* gone : std::as_const(rows_)) {
            gone->hide();
            gone->deleteLater();
        }
        rows_ = kept;
        return order;
    }

private:
    QHash<QString, Row*> rows_;
};

// The rows as plain widgets, for DividedRows::setRows.
template <class Row>
QList<QWidget*> widgets(const QList<Row*>& rows) {
    QList<QWidget*> list;
    for (Row* row : rows) list << row;
    return list;
}

}  // namespace reelsmith
