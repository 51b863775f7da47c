/*
 * Splits a preflight report into problems and passed rules and shows each part in its own panel.
 * Every new set of results goes through setResults to refresh, which filters the stored results
 * twice, updates the rows of both parts in place and hides a panel with nothing in it. Problem
 * rows are matched to results by rule id, grid cells by position alone.
 */
#include "Reelsmith/editor/CheckList.h"

#include <algorithm>

#include <QPainter>
#include <QVBoxLayout>

#include "Reelsmith/editor/CompactRow.h"
#include "Reelsmith/editor/ProblemRow.h"
#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/theme/FitOrScroll.h"
#include "Reelsmith/theme/Panel.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {

using reelcore::CheckResult;

// The passed rules two to a row, in report order, left then right: a hairline between the rows
// and, drawn by each right cell, one between the columns. The columns share the width equally; a
// lone last cell leaves the right one empty.
class PassedGrid : public QWidget {
public:
    PassedGrid() { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed); }

    const QList<CompactRow*>& cells() const { return cells_; }

    void setResults(const std::vector<CheckResult>& fine) {
        // Cells are kept by their place in the grid.
        while (cells_.size() > qsizetype(fine.size())) delete cells_.takeLast();
        // An existing cell is given the result now at its place, so a cell may change from one
        // rule to another. Its side never changes, because that depends only on whether k is odd.
        for (size_t k = 0; k < fine.size(); ++k) {
            const bool right = k % 2 == 1;
            if (qsizetype(k) < cells_.size()) {
                cells_[qsizetype(k)]->setResult(fine[k], right);
            } else {
                cells_ << new CompactRow(fine[k], right, this);
                // Qt does not show a child added to a parent that is already visible, so each new
                // cell is shown explicitly.
                cells_.last()->show();
            }
        }
        setFixedHeight(gridHeight());
        // The height alone may not trigger a resize: going from 3 results to 4 keeps two rows and
        // the same size, and the fourth cell would be left without its geometry.
        place();
        update();
    }

    int rows() const { return int((cells_.size() + 1) / 2); }
    // Five results make (5 + 1) / 2 = 3 rows, and so three row heights plus 2 points for the
    // hairlines between them. No results give 0 rather than -1.
    int gridHeight() const { return rows() == 0 ? 0 : rows() * CompactRow::kHeight + (rows() - 1); }

    QSize sizeHint() const override {
        // The columns are equally wide, so the widest cell sets the width of both.
        int w = 0;
        for (const CompactRow* cell : cells_) w = std::max(w, cell->sizeHint().width());
        return {2 * w, gridHeight()};
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Rows repeat every kHeight + 1 points. The line above row 1 lies at y = kHeight, in the
        // one-point gap that place() leaves between the cells.
        for (int row = 1; row < rows(); ++row)
            painter.fillRect(QRectF(0, row * (CompactRow::kHeight + 1) - 1, width(), 1), Theme::hairline());
    }

private:
    void place() {
        // With an odd width the right column takes the spare point: 301 splits into 150 and 151,
        // leaving no gap at the edge.
        const int left = width() / 2;
        for (qsizetype k = 0; k < cells_.size(); ++k) {
            const int row = int(k / 2);
            const int top = row * (CompactRow::kHeight + 1);
            if (k % 2 == 0)
                cells_[k]->setGeometry(0, top, left, CompactRow::kHeight);
            else
                cells_[k]->setGeometry(left, top, width() - left, CompactRow::kHeight);
        }
    }

    // The grid is the cells' Qt parent and this list only orders them; deleting a surplus cell
    // also detaches it from the grid.
    QList<CompactRow*> cells_;
};

CheckList::CheckList(std::vector<CheckResult> results, QWidget* parent) : QWidget(parent) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    problemsColumn_ = new DividedRows;
    problemsPanel_ = new Panel(problemsColumn_, 0);
    column->addWidget(problemsPanel_);

    grid_ = new PassedGrid;
    passedPanel_ = new Panel(grid_, 0);
    column->addWidget(passedPanel_);
    column->addStretch(1);

    scroll_ = new FitOrScroll(content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    // Comes last because refresh writes to both panels, the problem column and the grid.
    setResults(std::move(results));
}

CheckList* CheckList::forExport(AppModel& model, QWidget* parent) {
    auto* list = new CheckList({}, parent);
    const auto refresh = [list, &model] {
        const auto& report = model.outputReport();
        list->setResults(report ? report->results : std::vector<CheckResult>{});
    };
    // The list is the connection's context object, so the connection ends with it and the captured
    // pointer is not used afterwards. The lambda keeps a reference to the model.
    connect(&model, &AppModel::outputReportChanged, list, refresh);
    refresh();
    return list;
}

// For warn A, fail B, warn C, fail D the result is B, D, A, C. This relies on fail comparing
// greater than warn in the Status enum.
std::vector<CheckResult> CheckList::problems(const std::vector<CheckResult>& results) {
    std::vector<CheckResult> list;
    std::copy_if(results.begin(), results.end(), std::back_inserter(list), [](const CheckResult& r) {
        return r.status == CheckResult::Status::warn || r.status == CheckResult::Status::fail;
    });
    // Higher status first; a stable sort keeps the report's order within a status.
    std::stable_sort(list.begin(), list.end(),
                     [](const CheckResult& a, const CheckResult& b) { return a.status > b.status; });
    return list;
}

std::vector<CheckResult> CheckList::fine(const std::vector<CheckResult>& results) {
    std::vector<CheckResult> list;
    std::copy_if(results.begin(), results.end(), std::back_inserter(list), [](const CheckResult& r) {
        return r.status == CheckResult::Status::pass || r.status == CheckResult::Status::note;
    });
    return list;
}

QList<CompactRow*> CheckList::passedCells() const { return grid_->cells(); }

void CheckList::setResults(std::vector<CheckResult> results) {
    results_ = std::move(results);
    refresh();
}

void CheckList::refresh() {
    const std::vector<CheckResult> shown = problems(results_);
    // Keying by rule id lets a row that is still needed take its new result through setResult
    // instead of being built again. The rows come back in the order of the sorted problems, and
    // the column is then set to that order.
    problemRows_ = keyedProblems_.update(
        shown, [](const CheckResult& r) { return QString::fromStdString(r.id); },
        [](const CheckResult& r) { return new ProblemRow(r); },
        [](ProblemRow* row, const CheckResult& r) { row->setResult(r); });
    problemsColumn_->setRows(widgets(problemRows_));
    problemsPanel_->setVisible(!problemRows_.isEmpty());

    const std::vector<CheckResult> passed = fine(results_);
    grid_->setResults(passed);
    passedPanel_->setVisible(!passed.empty());
}

}  // namespace reelsmith
