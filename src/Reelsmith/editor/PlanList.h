#pragma once

#include <QWidget>

#include "Reelcore/model/Planner.h"

namespace reelsmith {

class AppModel;
class PillSwitch;
class PlanRow;
class Panel;
class QuietButton;
class RowDivider;
class SegmentedTabs;

// What the export will make of the recording, row by row, each row with its setting: the sizes and
// the crop with the fit, the length, the padding of a short take, the status bar or the frame rate,
// and the sound. When the recording cannot be planned, one error row instead (its message is the
// hero's); with nothing loaded, nothing. The rows are made once and follow the model.
class PlanList : public QWidget {
    Q_OBJECT
public:
    explicit PlanList(AppModel& model, QWidget* parent = nullptr);

    // The texts of the rows, for the plan the model holds.
    static QString cropText(const reelcore::ExportPlan& plan, bool shortForm);
    static QString frameRateText(const AppModel& model);
    static QString audioValue(const AppModel& model, const reelcore::ExportPlan& plan);
    static QString audioDetail(const AppModel& model, const reelcore::ExportPlan& plan);
    // A loaded recording 640 to 1600 pixels wide and more than twice as high: a phone's screen.
    static bool isPhoneLike(const AppModel& model);
    // A song's name as the audio row shows it: without its extension, cut to 21 characters and "…"
    // from 23 characters on.
    static QString songName(const std::filesystem::path& song);

    // The rows on screen, in order.
    QList<PlanRow*> shownRows() const;
    Panel* planCard() const { return planCard_; }
    Panel* errorCard() const { return errorCard_; }
    PillSwitch* errorPadSwitch() const { return errorPad_; }
    SegmentedTabs* fitTabs() const { return fit_; }
    QuietButton* musicButton() const { return musicButton_; }

private:
    void refresh();

    AppModel& model_;
    Panel* planCard_;
    Panel* errorCard_;
    PlanRow* size_;
    PlanRow* length_;
    PlanRow* pad_;
    PlanRow* statusBar_;
    PlanRow* frameRate_;
    PlanRow* audio_;
    QList<PlanRow*> rows_;
    QList<RowDivider*> dividers_;
    SegmentedTabs* fit_;
    PillSwitch* padSwitch_;
    PillSwitch* statusSwitch_;
    QuietButton* musicButton_;
    QWidget* errorPadLabel_;
    PillSwitch* errorPad_;
};

}  // namespace reelsmith
