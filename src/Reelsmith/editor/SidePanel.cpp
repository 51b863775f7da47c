/*
 * Builds the editor's right column and keeps it in step with the model. The constructor makes the
 * pages and stacks them, then connects the model's signals to two refresh methods: one picks the
 * page and enables the controls, the other fills the target picker. Clicks on either tab strip
 * only write to the model, and the panel changes when the model signals back. Geometry is computed
 * by hand in relayout, on a resize or when a child asks for a new layout.
 */
#include "Reelsmith/editor/SidePanel.h"

#include <algorithm>

#include <QBoxLayout>
#include <QStackedWidget>

#include "Reelsmith/editor/ClipSection.h"
#include "Reelsmith/editor/Hero.h"
#include "Reelsmith/editor/PlanList.h"
#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/theme/Scrolling.h"
#include "Reelsmith/theme/SectionLabel.h"
#include "Reelsmith/theme/SegmentedTabs.h"
#include "Reelsmith/theme/TextLabel.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {

namespace {

using Kind = AppModel::Phase::Kind;
using Tab = AppModel::Panel;

// `content` with `inset` points of room on its leading and trailing sides.
QWidget* inset(QWidget* content, int inset) {
    // The layout takes the content as the holder's child, so deleting the holder deletes both.
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(inset, 0, inset, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    return holder;
}

// Stands in for a page without a factory, so that the page still has its place in the stack.
QWidget* placeholder(const QString& name) {
    auto* page = new QWidget;
    page->setAccessibleName(name);
    return page;
}

}  // namespace

SidePanel::Page SidePanel::pageFor(const AppModel& model) {
    // After an export the results decide and the selected tab is ignored. Two or more batch
    // results win over a report; a single batch result without a report gives none.
    if (model.phase().kind() == Kind::exported) {
        if (model.batchResults().size() >= 2) return Page::batchResults;
        if (model.outputReport()) return Page::checkList;
        return Page::none;
    }
    switch (model.panel()) {
        case Tab::clip: return Page::clip;
        case Tab::captions: return Page::captions;
        case Tab::languages: return Page::languages;
        case Tab::music: return Page::music;
    }
    // Reached only for a panel value that has no case above.
    return Page::none;
}

QString SidePanel::acceptedText(const AppModel& model) {
    QStringList covers;
    // Covers "A" and "B" give "Accepted for A, B displays".
    for (const auto& name : model.target().covers) covers << QString::fromStdString(name);
    return QStringLiteral("Accepted for ") + covers.join(QStringLiteral(", ")) + QStringLiteral(" displays");
}

SidePanel::SidePanel(AppModel& model, const Pages& pages, QWidget* parent)
    : QWidget(parent),
      model_(model),
      hero_(new Hero(model, this)),
      tabs_(new SegmentedTabs({{QVariant::fromValue(int(Tab::clip)), QStringLiteral("Clip")},
                               {QVariant::fromValue(int(Tab::captions)), QStringLiteral("Captions")},
                               {QVariant::fromValue(int(Tab::languages)), QStringLiteral("Languages")},
                               {QVariant::fromValue(int(Tab::music)), QStringLiteral("Music")}},
                              true, this)),
      stack_(new QStackedWidget(this)) {
    connect(tabs_, &SegmentedTabs::activated, &model_,
            [this](const QVariant& value) { model_.setPanel(Tab(value.toInt())); });

    // One page per Page, in its order; each made once.
    // The captions and music pages lay out the overhang themselves (their quiet buttons reach into
    // it); the others keep to the column and are set in by it.
    // Every page scrolls when it does not fit the column.
    const auto made = [&](const PageFactory& factory, const QString& name, bool ownsOverhang = false) -> QWidget* {
        // An empty std::function tests false, so a page left out of Pages becomes a placeholder
        // instead of being called.
        if (!factory) return placeholder(name);
        return new PageScroll(inset(factory(model_, nullptr), ownsOverhang ? 0 : kPageInset));
    };
    // The order must match the Page enum, because pageWidget uses the enum's value as an index
    // into this list. makeClipPage also sets targetTabs_, accepted_, clipSection_ and planList_,
    // which both refresh methods use, so it has to run before they do.
    pages_ = {makeClipPage(),
              made(pages.captions, QStringLiteral("Captions"), true),
              made(pages.languages, QStringLiteral("Languages")),
              made(pages.music, QStringLiteral("Music"), true),
              made(pages.batchResults, QStringLiteral("Batch results")),
              made(pages.checkList, QStringLiteral("Check list")),
              placeholder(QString())};
    for (QWidget* page : pages_) stack_->addWidget(page);

    // Each of these signals can change what pageFor answers or whether the controls are enabled,
    // so they share one refresh.
    for (auto signal : {&AppModel::phaseChanged, &AppModel::panelChanged, &AppModel::batchResultsChanged,
                        &AppModel::outputReportChanged})
        connect(&model_, signal, this, &SidePanel::refresh);
    for (auto signal : {&AppModel::targetChanged, &AppModel::sourceChanged})
        connect(&model_, signal, this, &SidePanel::refreshTargets);
    // The model may already hold a target and a phase, and no signal has come for them, so both
    // parts are filled once by hand.
    refreshTargets();
    refresh();
}

// Builds the clip tab's page from top to bottom: target picker, clip section, plan list. It keeps
// pointers to the parts that are updated later; the widgets themselves belong to the page.
QWidget* SidePanel::makeClipPage() {
    auto* picker = new QWidget;
    auto* pickerColumn = new QVBoxLayout(picker);
    pickerColumn->setContentsMargins(0, 0, 0, 0);
    pickerColumn->setSpacing(8);
    pickerColumn->addWidget(new SectionLabel(QStringLiteral("App Store size")), 0, Qt::AlignLeft);
    // Starts without items; refreshTargets fills it from the model.
    targetTabs_ = new SegmentedTabs({}, false);
    connect(targetTabs_, &SegmentedTabs::activated, &model_, [this](const QVariant& value) {
        // The tab carries only the target's id, so the target is looked up again in the current
        // list. An id that is no longer there changes nothing.
        for (const auto& target : model_.availableTargets())
            if (QString::fromStdString(target.id) == value.toString()) return model_.setTarget(target);
    });
    pickerColumn->addWidget(targetTabs_);
    accepted_ = new TextLabel(QString(), Theme::caption(), Theme::tertiary());
    pickerColumn->addWidget(accepted_);

    clipSection_ = new ClipSection(model_);
    planList_ = new PlanList(model_);

    // The clip section takes the page's inset for its tool row; the others keep inside it.
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSpacing);
    column->addWidget(inset(picker, kPageInset));
    column->addWidget(clipSection_);
    column->addWidget(inset(planList_, kPageInset));
    // Takes the spare height, so the sections stay together at the top of a tall column.
    column->addStretch(1);
    return new PageScroll(page);
}

// QList::value gives null for an index outside the list instead of failing.
QWidget* SidePanel::pageWidget(Page page) const { return pages_.value(qsizetype(page)); }

QWidget* SidePanel::currentPage() const { return stack_->currentWidget(); }

void SidePanel::refresh() {
    const bool exporting = model_.phase().isExporting();
    tabs_->setEnabled(!exporting);
    targetTabs_->setEnabled(!exporting);
    clipSection_->setEnabled(!exporting);
    // Set from the model each time, so the strip also follows a panel change that did not come
    // from a click on it.
    tabs_->setSelection(QVariant::fromValue(int(model_.panel())));
    const Page page = pageFor(model_);
    // The stack is touched only when the page differs, as most of the signals leave it the same.
    if (page != page_) {
        page_ = page;
        stack_->setCurrentWidget(pageWidget(page));
    }
}

void SidePanel::refreshTargets() {
    QList<SegmentedTabs::Item> items;
    for (const auto& target : model_.availableTargets())
        items << SegmentedTabs::Item{QString::fromStdString(target.id), QString::fromStdString(target.name)};
    // The items are replaced only when the list differs; the selection comes after them, since its
    // id must be among the new items.
    if (items != targetTabs_->items()) targetTabs_->setItems(items);
    targetTabs_->setSelection(QString::fromStdString(model_.target().id));
    accepted_->setText(acceptedText(model_));
}

void SidePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// The hero asks for more room when its texts grow.
bool SidePanel::event(QEvent* event) {
    // No layout manager sits on this widget, so a child's changed size hint arrives here as a
    // LayoutRequest and the geometry has to be worked out again.
    if (event->type() == QEvent::LayoutRequest) relayout();
    return QWidget::event(event);
}

// Places the tabs at the right edge, gives the hero what is left of the row, and the stack the
// rest of the height.
void SidePanel::relayout() {
    const int left = kSidePadding;
    const int right = width() - kSidePadding;
    const int top = kVerticalPadding;
    const QSize tabs = tabs_->sizeHint();
    tabs_->setGeometry(right - tabs.width(), top + kTabsTop, tabs.width(), tabs.height());
    const QSize hero = hero_->sizeHint();
    // In a column 400 wide with tabs of 200, right is 372 and the hero gets at most 372 - 200 - 12
    // - 28 = 132. The outer max keeps a narrow column from giving a negative width.
    const int heroWidth = std::max(0, std::min(hero.width(), right - tabs.width() - kRowSpacing - left));
    // A message too long for one line takes two.
    const int heroHeight = hero_->heightForWidth(heroWidth);
    hero_->setGeometry(left, top, heroWidth, heroHeight);
    const int row = std::max(heroHeight, tabs.height() + kTabsTop);
    const int pagesTop = top + row + kSpacing;
    // The stack reaches kPageInset past the column on both sides and the pages set their content
    // back in by as much: it starts at 28 - 10 = 18, and the content lines up with the hero at 28.
    stack_->setGeometry(left - kPageInset, pagesTop, right - left + 2 * kPageInset,
                        std::max(0, height() - kVerticalPadding - pagesTop));
}

}  // namespace reelsmith
