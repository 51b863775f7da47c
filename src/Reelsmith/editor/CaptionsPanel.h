#pragma once

#include <unordered_map>
#include <vector>

#include <QWidget>

#include "Reelcore/platform/Uuid.h"

class QScrollArea;
class QVBoxLayout;

namespace reelsmith {

class AppModel;
class CaptionRow;
class CaptionTimeline;
class RowDivider;
class SegmentedTabs;
class TextLabel;

// The side panel's captions tab, top to bottom: the playhead's place on the preview's clock, the
// caption timeline, the Add caption button with the choice of card style, and the list of
// captions (one row each) or, without captions, a card that says what they are for.
//
// The list shows at its natural height when it fits and otherwise scrolls, without scroll bars.
// Its rows are kept per caption: made when a caption appears, handed the model's copy after every
// change, removed with their caption; so a row being typed in stays as it is. Like every page of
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
    // The rows in list order, and the dividers between them.
    std::vector<CaptionRow*> rows() const;
    size_t dividerCount() const { return dividers_.size(); }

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
    QVBoxLayout* listLayout_ = nullptr;
    std::unordered_map<reelcore::Uuid, CaptionRow*> rows_;
    std::vector<reelcore::Uuid> order_;
    std::vector<RowDivider*> dividers_;
};

}  // namespace reelsmith
