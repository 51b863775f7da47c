#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

class QScrollBar;

namespace reelsmith {

class RowDivider;

// The rows of a list card that may be very long (a caption per row, a language per row), one under
// the other with a divider between each two. It is as high as all of them, but holds row widgets
// only where it can be seen — below what any scroll area it lies in has scrolled off, as far down
// as the window or the screen reaches — and a few more around; so a list of thousands costs what a
// screenful does. A row is kept by its key while it stays in sight, handed its new values on every
// change, and let go (deleted once control returns to the event loop: it may be handling the click
// that removed it) when its key leaves the list or it scrolls far out of sight.
class LazyRows : public QWidget {
    Q_OBJECT
public:
    // What the list shows: how many rows, and for the row at an index its key, its height, a new
    // widget for it and how an existing widget takes its values.
    struct Rows {
        size_t count = 0;
        std::function<QString(size_t)> key;
        std::function<int(size_t)> height;
        std::function<QWidget*(size_t)> make;
        std::function<void(QWidget*, size_t)> update;
    };

    explicit LazyRows(QWidget* parent = nullptr);

    // Shows these rows (their heights are read for all of them, their widgets made for those in
    // sight).
    void setRows(Rows rows);
    // How many rows the list holds, made or not.
    size_t count() const { return source_.count; }
    // The rows made, in list order, and the dividers between them (one fewer).
    QList<QWidget*> rows() const;
    QList<RowDivider*> dividers() const;
    // The index of the first row made (the rows made are consecutive).
    size_t firstMade() const { return made_.first; }
    // Where a row lies from the list's top.
    int rowTop(size_t index) const;
    // Scrolls every scroll area the list lies in so that the row at `index` is in sight, and
    // returns its widget (made if it was not).
    QWidget* reveal(size_t index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Rows made beyond those in sight, above and below.
    static constexpr size_t kSpare = 3;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The rows [first, last) in sight now.
    std::pair<size_t, size_t> span() const;
    // Makes, updates and places the rows in sight, and lets go of the others.
    void place();

    Rows source_;
    // The top of each row, and the list's height after the last.
    std::vector<int> tops_;
    QHash<QString, QWidget*> widgets_;
    std::pair<size_t, size_t> made_{0, 0};
    QList<RowDivider*> dividers_;
    int widest_ = 0;
    std::vector<QPointer<QScrollBar>> watched_;
};

}  // namespace reelsmith
