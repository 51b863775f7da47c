#pragma once

#include <QWidget>

#include <filesystem>
#include <memory>

namespace reelsmith {

class PillSwitch;
class PlanRow;
class SegmentedTabs;
class SettingsStore;

// The settings window: the fit of a new recording, status-bar cleaning while recording, and
// where exports go, each stored the moment its control changes, in the settings the model reads
// (through Prefs) each time it needs one. A key is written only when the user changes its
// control; an unset key means the same default here as in the model. The window never calls the
// model: a change counts from the model's next use of it.
//
// A top-level window titled "Settings", 460 points wide and as high as its content, on the
// window's backdrop. Escape and Ctrl+W close it, as they close a dialog; Tab goes from control to
// control in reading order.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    // `moviesFolder`: the user's Movies folder, which the third row names.
    SettingsWindow(std::shared_ptr<SettingsStore> settings, std::filesystem::path moviesFolder,
                   QWidget* parent = nullptr);

    // The third row's detail for the switch's state.
    QString saveDetail(bool nextToRecording) const;

    SegmentedTabs* fitTabs() const { return fit_; }
    PillSwitch* cleanStatusBarSwitch() const { return cleanStatusBar_; }
    PillSwitch* saveNextToRecordingSwitch() const { return saveNext_; }
    PlanRow* saveRow() const { return saveRow_; }

    static constexpr int kWidth = 460;  // padding included
    static constexpr int kPadding = 22;
    static constexpr int kRowHeight = 52;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // Shows the stored values (or the defaults).
    void readSettings();

    std::shared_ptr<SettingsStore> settings_;
    QString libraryPlace_;  // "Videos › App Previews"
    SegmentedTabs* fit_;
    PillSwitch* cleanStatusBar_;
    PillSwitch* saveNext_;
    PlanRow* saveRow_;
};

}  // namespace reelsmith
