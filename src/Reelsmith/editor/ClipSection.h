#pragma once

#include <QWidget>

namespace reelsmith {

class AppModel;
class QuietButton;
class SectionLabel;
class TextLabel;
class TrimBar;

// The clip tab's cutting tools: a header with the number of clips and the active clip's range,
// the trim bar, and a row of five tools (Start, End, Split, Add, Remove, each with a plain key) with
// the playhead's time; ← and → step the playhead by a frame while the section is shown and enabled.
// Every edit is the model's; the section shows what is enabled and calls the operation.
//
// The section's content lies kBleed points in from both its edges; only the tool row starts at the
// leading edge, so that the first tool's title lines up with the texts above while its pressed fill
// has room.
class ClipSection : public QWidget {
    Q_OBJECT
public:
    explicit ClipSection(AppModel& model, QWidget* parent = nullptr);

    // The header's right-hand text for the model's state.
    static QString rangeText(const AppModel& model);
    // The header's label ("Clip", "Clips · 3").
    static QString labelText(const AppModel& model);
    // The Add tool's help.
    static QString addHelp(const AppModel& model);

    TrimBar* trimBar() const { return trimBar_; }
    // The tools in their order: Start, End, Split, Add, Remove.
    QList<QuietButton*> tools() const { return tools_; }
    TextLabel* range() const { return range_; }
    TextLabel* time() const { return time_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

    static constexpr int kBleed = 10;
    static constexpr int kSpacing = 8;
    static constexpr int kTrimBarHeight = 54;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void refreshTime();
    void relayout();
    int headerHeight() const;

    AppModel& model_;
    SectionLabel* label_;
    TextLabel* range_;
    TrimBar* trimBar_;
    QList<QuietButton*> tools_;
    TextLabel* time_;
};

}  // namespace reelsmith
