#pragma once

#include <vector>

#include <QWidget>

class QScrollArea;

namespace reelsmith {

class AppModel;
class CaptionRow;
class CaptionTimeline;
class LazyRows;
class SegmentedTabs;
class TextLabel;

// The side panel's captions tab, top to bottom: the playhead's place on the preview's clock, the
// caption timeline, the Add caption button with the choice of card style, and the list of
// captions (one row each) or, without captions, a card that says what they are for.
//
// The list shows at its natural height when it fits and otherwise scrolls, without scroll bars.
// It is as high as all its rows, but rows are made only for the captions where the list can be
// seen (and a few around), however many captions there are. A row is kept per caption while it
// stays in sight: handed the model's copy after every change, removed with its caption or when it
// scrolls far out of sight; so a row being typed in stays as it is. Like every page of
// the side panel the panel is 10 points wider than its column on either side (for the quiet
// button at the start of the action row).
class CaptionsPanel : public QWidget {
    Q_OBJECT
public:
    explicit CaptionsPanel(AppModel& model, QWidget* parent = nullptr);

    // "0:03.20 of 0:18.00": the playhead and the preview's length.
    QString timeText() const;
    CaptionTimeline* timeline() const { return timeline_; }
    SegmentedTabs* styleTabs() const { return styleTabs_; }
    QWidget* emptyState() const { return empty_; }
    QScrollArea* listArea() const { return listArea_; }
    // The rows made (those in sight) in list order, and the dividers between them.
    std::vector<CaptionRow*> rows() const;
    size_t dividerCount() const;
    // How many rows the list holds, made or not: one per caption.
    size_t rowCount() const;

    static constexpr int kSpacing = 12;

private:
    void refreshHeader();
    void refreshList();

    AppModel& model_;
    TextLabel* time_ = nullptr;
    CaptionTimeline* timeline_ = nullptr;
    SegmentedTabs* styleTabs_ = nullptr;
    QWidget* empty_ = nullptr;
    QScrollArea* listArea_ = nullptr;
    QWidget* card_ = nullptr;
    LazyRows* list_ = nullptr;
    // Where the captions listed (the first of each id) lie in the overlays, in order.
    std::vector<size_t> shown_;
};

}  // namespace reelsmith
