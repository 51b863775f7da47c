#pragma once

#include <QWidget>

#include <functional>

class QStackedWidget;

namespace reelsmith {

class AppModel;
class ClipSection;
class Hero;
class PlanList;
class SegmentedTabs;
class TextLabel;

// The editor's right column: the hero and the tab strip on top, and under them the panel of the
// selected tab or, after an export, its results. The pages are made once and chosen as the model's
// phase, tab and results change; while an export runs the tab strip, the target tabs and the clip
// section are disabled.
//
// The pages of other tabs and the results come from factories (Pages); a page without one is a
// plain placeholder. Pages lie kPageInset points in from the column's edges; the clip tab's page
// is the column's own (the target picker, the clip section, the plan list). Every page scrolls
// when it does not fit (PageScroll), with an overlay indicator while it does.
class SidePanel : public QWidget {
    Q_OBJECT
public:
    // Makes a page for the model, as a child of `parent`.
    using PageFactory = std::function<QWidget*(AppModel& model, QWidget* parent)>;
    struct Pages {
        PageFactory captions;
        PageFactory languages;
        PageFactory music;
        // After an export of two or more files.
        PageFactory batchResults;
        // After an export of one file with a report: the report's check list.
        PageFactory checkList;
    };

    // Which page shows.
    enum class Page { clip, captions, languages, music, batchResults, checkList, none };
    static Page pageFor(const AppModel& model);

    explicit SidePanel(AppModel& model, const Pages& pages = {}, QWidget* parent = nullptr);

    Page page() const { return page_; }
    QWidget* pageWidget(Page page) const;
    QWidget* currentPage() const;
    Hero* hero() const { return hero_; }
    SegmentedTabs* tabs() const { return tabs_; }
    SegmentedTabs* targetTabs() const { return targetTabs_; }
    TextLabel* accepted() const { return accepted_; }
    ClipSection* clipSection() const { return clipSection_; }
    PlanList* planList() const { return planList_; }

    // The text under the target tabs.
    static QString acceptedText(const AppModel& model);

    static constexpr int kSidePadding = 28;
    static constexpr int kVerticalPadding = 22;
    static constexpr int kSpacing = 20;
    static constexpr int kRowSpacing = 12;
    static constexpr int kTabsTop = 3;
    // Room for a quiet button at a page's leading or trailing end, whose fill reaches past the
    // column's edge.
    static constexpr int kPageInset = 10;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    QWidget* makeClipPage();
    void refresh();
    void refreshTargets();
    void relayout();

    AppModel& model_;
    Hero* hero_;
    SegmentedTabs* tabs_;
    SegmentedTabs* targetTabs_ = nullptr;
    TextLabel* accepted_ = nullptr;
    ClipSection* clipSection_ = nullptr;
    PlanList* planList_ = nullptr;
    QStackedWidget* stack_;
    QList<QWidget*> pages_;
    Page page_ = Page::none;
};

}  // namespace reelsmith
