#pragma once

#include <QList>
#include <QWidget>

#include <vector>

#include "Reelcore/model/Preflight.h"
#include "Reelsmith/editor/DividedRows.h"

namespace reelsmith {

class AppModel;
class CompactRow;
class FitOrScroll;
class ProblemRow;

// The results of one preflight report: first a card of the rules it breaks or nearly meets
// (failures before warnings, each kind in report order), then a two-column grid of the rules it
// passes (notes included, in report order). Shown whole when it fits, scrolled otherwise. The
// check screen shows it, and the side panel after a single file's export.
class CheckList : public QWidget {
    Q_OBJECT
public:
    explicit CheckList(std::vector<reelcore::CheckResult> results = {}, QWidget* parent = nullptr);
    // The side panel's page after a single file's export: the list of the model's report of the
    // written file, kept up to date (empty while there is none).
    static CheckList* forExport(AppModel& model, QWidget* parent = nullptr);

    const std::vector<reelcore::CheckResult>& results() const { return results_; }
    void setResults(std::vector<reelcore::CheckResult> results);

    // The results with status warn or fail, fails first, each status in the order given.
    static std::vector<reelcore::CheckResult> problems(const std::vector<reelcore::CheckResult>& results);
    // The results with status pass or note, in the order given.
    static std::vector<reelcore::CheckResult> fine(const std::vector<reelcore::CheckResult>& results);

    FitOrScroll* scrollView() const { return scroll_; }
    QWidget* problemsPanel() const { return problemsPanel_; }
    QWidget* passedPanel() const { return passedPanel_; }
    const QList<ProblemRow*>& problemRows() const { return problemRows_; }
    QList<CompactRow*> passedCells() const;

private:
    void refresh();

    std::vector<reelcore::CheckResult> results_;
    FitOrScroll* scroll_ = nullptr;
    QWidget* problemsPanel_ = nullptr;
    DividedRows* problemsColumn_ = nullptr;
    KeyedRows<ProblemRow> keyedProblems_;
    QList<ProblemRow*> problemRows_;
    QWidget* passedPanel_ = nullptr;
    class PassedGrid* grid_ = nullptr;
};

}  // namespace reelsmith
