/*
 * Builds the captions tab once in the constructor and afterwards only refreshes it from the
 * model's signals. Edits go to the model, and what is displayed is read back from it:
 * refreshHeader redraws the time text, refreshList the style tabs, the empty card and the caption
 * rows. refreshList also fills shown_, which maps a row number to an index into the model's
 * captions. The row callbacks and the captionAdded handler read the model through it, so it has to
 * be rebuilt after a change to the captions before either uses it.
 */
#include "Reelsmith/editor/CaptionsPanel.h"

#include <algorithm>
#include <unordered_set>

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Reelsmith/editor/CaptionRow.h"
#include "Reelsmith/editor/CaptionTimeline.h"
#include "Reelsmith/editor/LazyRows.h"
#include "Reelsmith/editor/PageLayout.h"
#include "Reelsmith/editor/TimeTexts.h"
#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/theme/IconTile.h"
#include "Reelsmith/theme/Panel.h"
#include "Reelsmith/theme/QuietButton.h"
#include "Reelsmith/theme/Scrolling.h"
#include "Reelsmith/theme/SectionLabel.h"
#include "Reelsmith/theme/SegmentedTabs.h"
#include "Reelsmith/theme/TextLabel.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {

using reelcore::Caption;
using reelcore::CaptionStyle;

namespace {

// The list's scroll area: as tall as the list when there is room for it, and any less when there
// is not; it never grows beyond the list.
class ListArea : public QScrollArea {
public:
    ListArea() {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
    }
    // The list's height is known before its rows are on screen (when the layouts would not count
    // them yet): every row and every divider has its fixed height.
    void setContentHeight(int height) {
        // The height serves as hint and as cap. The Preferred policy would let a layout stretch
        // the area past its hint, so the maximum is what stops it at the last row; updateGeometry
        // makes the layout ask for the new hint.
        contentHeight_ = height;
        setMaximumHeight(height);
        updateGeometry();
    }
    QSize sizeHint() const override { return {widget() ? widget()->sizeHint().width() : 0, contentHeight_}; }
    // A zero minimum lets the layout squeeze the area to whatever height is left, and the list
    // then scrolls inside it.
    QSize minimumSizeHint() const override { return {0, 0}; }

private:
    int contentHeight_ = 0;
};

}  // namespace

CaptionsPanel::CaptionsPanel(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);

    QHBoxLayout* header = PageLayout::row(8);
    header->addWidget(new SectionLabel(QStringLiteral("Timeline")));
    header->addStretch(1);
    time_ = PageLayout::line(QString(), Theme::caption(), Theme::tertiary());
    time_->setTabularDigits(true);
    header->addWidget(time_);
    layout->addLayout(header);

    // The timeline reaches into the overhang by half its playhead's handle, so that the handle
    // shows whole at either end of the column.
    timeline_ = new CaptionTimeline(model_);
    // The points taken off the inset return as contents margins: (kOverhang - 5) + 5 is kOverhang
    // again, so the track inside the margins keeps the full inset while the widget is 5 points
    // wider at either end.
    const int handle = CaptionTimeline::kHandleOverhang;
    timeline_->setContentsMargins(handle, 0, handle, 0);
    layout->addLayout(PageLayout::inset(timeline_, PageLayout::kOverhang - handle, PageLayout::kOverhang - handle));

    // The Add caption button reaches into the page's overhang. The menu's command carries ⌘T; the
    // caps only show it.
    QHBoxLayout* actions = PageLayout::row(6, 0, PageLayout::kOverhang);
    auto* add = new QuietButton(ButtonLabel{.title = QStringLiteral("Add caption"),
                                            .keys = {QStringLiteral("⌘"), QStringLiteral("T")},
                                            .symbol = QStringLiteral("plus"),
                                            .symbolSize = 11});
    connect(add, &QAbstractButton::clicked, this, [this] { model_.addCaption(); });
    actions->addWidget(add);
    actions->addStretch(1);
    actions->addWidget(PageLayout::line(QStringLiteral("Cards"), Theme::caption(), Theme::tertiary()));
    styleTabs_ = new SegmentedTabs(
        {{int(CaptionStyle::light), QStringLiteral("Light")}, {int(CaptionStyle::dark), QStringLiteral("Dark")}}, true);
    // The tabs' values are the CaptionStyle numbers, so the one activated casts straight back. The
    // overlays are copied, changed and handed over whole, which leaves the captions and taps as
    // they were.
    connect(styleTabs_, &SegmentedTabs::activated, this, [this](const QVariant& value) {
        reelcore::Overlays overlays = model_.overlays();
        overlays.style = CaptionStyle(value.toInt());
        model_.setOverlays(std::move(overlays));
    });
    actions->addWidget(styleTabs_);
    layout->addLayout(actions);

    auto* emptyContent = new QWidget;
    auto* emptyRow = new QHBoxLayout(emptyContent);
    emptyRow->setContentsMargins(0, 0, 0, 0);
    emptyRow->setSpacing(12);
    emptyRow->addWidget(new IconTile(QStringLiteral("text.bubble.fill"), Theme::idle(), 24));
    auto* emptyTexts = new QVBoxLayout;
    emptyTexts->setSpacing(2);
    emptyTexts->addWidget(PageLayout::paragraph(QStringLiteral("No captions yet"), Theme::label(), Theme::text()));
    emptyTexts->addWidget(
        PageLayout::paragraph(QStringLiteral("One short line per idea; each card stays up long enough to read."),
                              Theme::caption(), Theme::tertiary()));
    emptyRow->addLayout(emptyTexts, 1);
    empty_ = new Panel(emptyContent, 14);
    layout->addLayout(PageLayout::inset(empty_));

    list_ = new LazyRows;
    card_ = new Panel(list_, 0);
    auto* area = new ListArea;
    area->setWidget(card_);
    Scrolling::dress(area);
    listArea_ = area;
    layout->addLayout(PageLayout::inset(listArea_));
    layout->addStretch(1);

    // The text depends on the playhead and on the timeline, so a change to the clips or the plan
    // can alter both of its numbers while the playhead stays put.
    for (auto changed : {&AppModel::playheadChanged, &AppModel::planChanged, &AppModel::clipsChanged})
        connect(&model_, changed, this, &CaptionsPanel::refreshHeader);
    for (auto changed : {&AppModel::overlaysChanged, &AppModel::selectionChanged})
        connect(&model_, changed, this, &CaptionsPanel::refreshList);
    // A new caption's text is ready to be typed over.
    connect(&model_, &AppModel::captionAdded, this, [this](const reelcore::Uuid& id) {
        // Relies on refreshList having already run for the new caption: with an older shown_ its
        // id would not be found and no typing would start. Ids are unique in shown_, so the first
        // match ends the search. The row may lie out of sight and not exist yet, hence reveal,
        // whose null result is skipped.
        const auto& captions = model_.overlays().captions;
        for (size_t row = 0; row < shown_.size(); ++row) {
            if (captions[shown_[row]].id != id) continue;
            if (auto* shown = static_cast<CaptionRow*>(list_->reveal(row))) shown->beginTyping();
            return;
        }
    });
    // The signals report later changes only, so the first state is filled in by hand, once the
    // widgets that both functions use exist.
    refreshHeader();
    refreshList();
}

QString CaptionsPanel::timeText() const {
    // The playhead is kept in recording seconds; previewTime puts it on the preview's clock, the
    // same one duration() is measured on.
    const reelcore::ClipTimeline timeline = model_.timeline();
    return QStringLiteral("%1 of %2").arg(TimeTexts::timecode(timeline.previewTime(model_.playhead())),
                                         TimeTexts::timecode(timeline.duration()));
}

std::vector<CaptionRow*> CaptionsPanel::rows() const {
    std::vector<CaptionRow*> list;
    // The cast holds because the factory given to the list in refreshList makes nothing but
    // CaptionRow widgets.
    for (QWidget* row : list_->rows()) list.push_back(static_cast<CaptionRow*>(row));
    return list;
}

size_t CaptionsPanel::dividerCount() const { return size_t(list_->dividers().size()); }

size_t CaptionsPanel::rowCount() const { return list_->count(); }

void CaptionsPanel::refreshHeader() { time_->setText(timeText()); }

void CaptionsPanel::refreshList() {
    const reelcore::Overlays& overlays = model_.overlays();
    styleTabs_->setSelection(int(overlays.style));

    // A project file written by hand may give two captions one id; every edit by id reaches the
    // first, and so does the list.
    shown_.clear();
    // insert reports false for an id already seen. Captions with ids A, B, A, C give shown_ = {0,
    // 1, 3}, so row 2 stands for captions[3]: a row number must go through shown_ before it
    // indexes the captions.
    std::unordered_set<reelcore::Uuid> seen;
    for (size_t i = 0; i < overlays.captions.size(); ++i)
        if (seen.insert(overlays.captions[i].id).second) shown_.push_back(i);
    empty_->setVisible(shown_.empty());
    listArea_->setVisible(!shown_.empty());

    // Rows are also made later, as they scroll into sight, so the callbacks look the caption up in
    // the model at each call. A captured reference to a caption could dangle once the overlays are
    // replaced.
    const auto caption = [this](size_t row) -> const Caption& { return model_.overlays().captions[shown_[row]]; };
    const auto selected = [this](const Caption& c) {
        const auto& selection = model_.selection();
        return selection && *selection == AppModel::Selection::caption(c.id);
    };
    // Rows are keyed by caption id, not by position, so that a row can stay with its caption when
    // others are added or removed before it. The last callback brings a kept row up to date with
    // the caption and the selection.
    list_->setRows({shown_.size(),
                    [caption](size_t row) { return QString::fromStdString(caption(row).id.string()); },
                    [](size_t) { return CaptionRow::kHeight; },
                    [this, caption, selected](size_t row) -> QWidget* {
                        return new CaptionRow(model_, caption(row), selected(caption(row)));
                    },
                    [caption, selected](QWidget* w, size_t row) {
                        static_cast<CaptionRow*>(w)->setCaption(caption(row), selected(caption(row)));
                    }});
    // Read after setRows, since the list's height follows from the rows just set. ListArea is
    // local to this source, so the member is a plain QScrollArea and is cast back here.
    static_cast<ListArea*>(listArea_)->setContentHeight(list_->height());
}

}  // namespace reelsmith
