#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QStackedWidget;

namespace reelsmith {

class AppModel;
class MusicBar;
class PillSwitch;
class PlanRow;
class QuietButton;
class SegmentedTabs;
class TextLabel;

// The side panel's music tab. Without a song it says why one is wanted and offers to choose one;
// with a song it shows the song's name, the music bar with the part that plays, the timing line,
// and the song's volume, fade-in and fade-out as presets. Both forms end with the switch that
// keeps the recording's own sound, when the recording has any, and a footnote.
//
// The panel keeps nothing: it shows the model's song and writes a changed copy of it back. Like
// every page of the side panel it is laid out 10 points wider than its column on either side, so
// that the quiet buttons at the ends of its rows reach past the column and their titles line up
// with its edge.
class MusicPanel : public QWidget {
    Q_OBJECT
public:
    explicit MusicPanel(AppModel& model, QWidget* parent = nullptr);

    // The song's settings that the presets edit.
    enum class Setting { volume, fadeIn, fadeOut };
    // The setting of the model's song; 0 without a song.
    double setting(Setting setting) const;
    // Writes a copy of the song with `setting` changed; nothing without a song.
    void setSetting(Setting setting, double value);

    // The timing line: which part of the song plays, and a warning when the song ends early.
    struct Timing {
        QString range;   // "Song 0:18.50 – 0:37.50"
        QString remark;  // the warning, or the drag hint
        bool warns = false;
    };
    Timing timing() const;

    // The parts the tests look at.
    QStackedWidget* forms() const { return forms_; }
    QWidget* emptyForm() const { return emptyForm_; }
    QWidget* songForm() const { return songForm_; }
    MusicBar* bar() const { return bar_; }
    TextLabel* songName() const { return songName_; }
    // The recording-sound row of the form shown; hidden when the recording has no sound.
    PlanRow* soundRow() const;

    static constexpr int kSpacing = 12;
    static constexpr int kBarHeight = 54;

private:
    QWidget* buildEmptyForm();
    QWidget* buildSongForm();
    PlanRow* buildSoundRow(const QString& detail, PillSwitch*& toggle);
    PlanRow* buildSettingRow(Setting setting, const QString& symbol, const QColor& color, const QString& title,
                             const QString& detail);
    void refresh();
    void refreshTiming();

    AppModel& model_;
    QStackedWidget* forms_ = nullptr;
    QWidget* emptyForm_ = nullptr;
    QWidget* songForm_ = nullptr;
    TextLabel* songName_ = nullptr;
    MusicBar* bar_ = nullptr;
    TextLabel* range_ = nullptr;
    TextLabel* remark_ = nullptr;
    SegmentedTabs* presets_[3] = {};
    QWidget* emptySoundCard_ = nullptr;
    PlanRow* emptySoundRow_ = nullptr;
    PillSwitch* emptySoundSwitch_ = nullptr;
    QWidget* songSoundDivider_ = nullptr;
    PlanRow* songSoundRow_ = nullptr;
    PillSwitch* songSoundSwitch_ = nullptr;
};

}  // namespace reelsmith
