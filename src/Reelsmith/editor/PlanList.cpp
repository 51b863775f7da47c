/*
 * Builds the plan's rows once, then rewrites their texts, switches and visibility whenever one of
 * the connected model signals fires. Settings travel the other way: a click calls a setter on the
 * model, and the rows follow when its change signals bring refresh() round. The text functions are
 * static and work only from the model and plan passed in, so they need no list. refresh() shows
 * the plan card, the error card or neither, and returns early without a plan, which leaves the old
 * texts in the hidden rows.
 */
#include "Reelsmith/editor/PlanList.h"

#include <QBoxLayout>
#include <QTextBoundaryFinder>

#include "Reelcore/model/Format.h"
#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/theme/IconTile.h"
#include "Reelsmith/theme/Panel.h"
#include "Reelsmith/theme/PillSwitch.h"
#include "Reelsmith/theme/PlanRow.h"
#include "Reelsmith/theme/QuietButton.h"
#include "Reelsmith/theme/RowDivider.h"
#include "Reelsmith/theme/SegmentedTabs.h"
#include "Reelsmith/theme/TextLabel.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {

namespace {

// A number with a fixed count of decimals, always with a point.
QString decimals(double value, int places) { return QString::number(value, 'f', places); }

QString sizeText(const reelcore::PixelSize& size) { return QString::fromStdString(size.description()); }

}  // namespace

// MARK: - Texts

bool PlanList::isPhoneLike(const AppModel& model) {
    const auto& source = model.source();
    if (!source) return false;
    const auto& size = source->displaySize;
    // The width range is tested first, so a width of zero never reaches the division. 1170 × 2532
    // has a ratio of 2.16 and counts as a phone; 1080 × 1920 has 1.78 and does not, and neither
    // does exactly 2.0.
    return size.width >= 640 && size.width <= 1600 && double(size.height) / double(size.width) > 2.0;
}

QString PlanList::cropText(const reelcore::ExportPlan& plan, bool shortForm) {
    // From 0.001 on the figure reads at least 0.1%, so a row never says "0.0%".
    if (plan.cropFraction < 0.001) return QStringLiteral("Exact fit");
    const bool fill = plan.fit == reelcore::FitMode::fill;
    const char* suffix = fill ? (shortForm ? " trimmed" : " trimmed from the edges")
                              : (shortForm ? " black" : " of the frame left black");
    // A fraction of 0.1234 with the fill mode and the short form gives "12.3% trimmed".
    return decimals(100 * plan.cropFraction, 1) + QStringLiteral("%") + QString::fromUtf8(suffix);
}

QString PlanList::frameRateText(const AppModel& model) {
    const auto& report = model.sourceReport();
    // Without a report, or with one that has no video part, only the output's rate is named and no
    // source rate is claimed.
    if (!report || !report->video) return QStringLiteral("30 fps");
    if (report->video->isVariableFrameRate) return QStringLiteral("Variable → 30 fps");
    return QString::fromStdString(reelcore::Format::fps(report->video->nominalFrameRate)) + QStringLiteral(" → 30 fps");
}

QString PlanList::songName(const std::filesystem::path& song) {
    // stem() drops the last extension only: "My.Song.mp3" becomes "My.Song".
    const QString name = QString::fromStdString(song.stem().string());
    // Characters as the reader counts them: a flag or an accented letter is one.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    // Holds the position behind each character, counted in the string's own units, so its size is
    // the number of characters. An empty name leaves it empty and comes back unchanged.
    QList<qsizetype> ends;
    while (finder.toNextBoundary() != -1) ends << finder.position();
    // Cutting gives 21 characters and the "…", 22 in all, so a name of 22 would gain nothing and
    // stays whole. ends[20] lies behind the 21st character, which keeps the cut from splitting a
    // flag or an accented letter.
    if (ends.size() < 23) return name;
    return name.left(ends[20]) + QStringLiteral("…");
}

QString PlanList::audioValue(const AppModel& model, const reelcore::ExportPlan& plan) {
    // The plan only says that there is music; the name comes from the model, so both are tested
    // before the model's song is used. A song takes the place of the source sound here, and
    // audioDetail() mentions the recording when both are heard.
    if (plan.hasMusic && model.music()) return songName(model.music()->url());
    return plan.keepsSourceAudio ? QStringLiteral("Stereo AAC") : QStringLiteral("Silent stereo AAC");
}

QString PlanList::audioDetail(const AppModel& model, const reelcore::ExportPlan& plan) {
    if (plan.hasMusic && model.music()) {
        QString text = QStringLiteral("From ") + QString::fromStdString(reelcore::Format::timecode(model.music()->offset())) +
                       QStringLiteral(" in the song");
        if (plan.keepsSourceAudio) text += QStringLiteral(", over the recording's sound");
        return text;
    }
    if (plan.keepsSourceAudio) return QStringLiteral("Recording's sound at 256 kbps");
    // Reached only when the source sound is not kept, so this separates a recording whose sound is
    // dropped from one that has none.
    if (plan.hasSourceAudio) return QStringLiteral("Recording's sound left out; a silent track is added");
    return QStringLiteral("The recording has no sound; a silent track is added");
}

// MARK: - The list

PlanList::PlanList(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    // The tabs carry the fit modes as ints. The handler below casts them back, and refresh()
    // selects a tab by the same int, so both places must keep to this form.
    fit_ = new SegmentedTabs({{QVariant::fromValue(int(reelcore::FitMode::fill)), QStringLiteral("Fill")},
                              {QVariant::fromValue(int(reelcore::FitMode::fit)), QStringLiteral("Fit")}},
                             true);
    connect(fit_, &SegmentedTabs::activated, &model_,
            [this](const QVariant& value) { model_.setFit(reelcore::FitMode(value.toInt())); });
    padSwitch_ = new PillSwitch(Theme::pass());
    statusSwitch_ = new PillSwitch(Theme::pass());
    connect(padSwitch_, &QAbstractButton::clicked, &model_, [this](bool on) { model_.setPadShortClips(on); });
    connect(statusSwitch_, &QAbstractButton::clicked, &model_, [this](bool on) { model_.setCleanStatusBar(on); });
    musicButton_ = new QuietButton(QStringLiteral("Add music"));
    connect(musicButton_, &QAbstractButton::clicked, &model_, [this] { model_.setPanel(AppModel::Panel::music); });

    size_ = new PlanRow(QStringLiteral("aspectratio"), Theme::idle(), QStringLiteral("Size"), {}, {}, fit_);
    length_ = new PlanRow(QStringLiteral("timer"), Theme::pass(), QStringLiteral("Length"), {}, {});
    pad_ = new PlanRow(QStringLiteral("pause.rectangle"), Theme::warn(), QStringLiteral("Pad short recording"), {},
                       QStringLiteral("Holds the last frame so the preview reaches 15 s"), padSwitch_);
    statusBar_ = new PlanRow(QStringLiteral("iphone"), Theme::note(), QStringLiteral("Status bar"), {}, {},
                             statusSwitch_);
    frameRate_ = new PlanRow(QStringLiteral("speedometer"), Theme::note(), QStringLiteral("Frame rate"), {},
                             QStringLiteral("H.264 High 4.0, 11 Mbps"));
    audio_ = new PlanRow(QStringLiteral("speaker.wave.2.fill"), Theme::warn(), QStringLiteral("Audio"), {}, {});
    audio_->setAccessory(musicButton_, -10);
    // The order on screen. size_ must stay first, as it is the one row without a divider:
    // dividers_[i] belongs to rows_[i + 1], and refresh() relies on that shift.
    rows_ = {size_, length_, pad_, statusBar_, frameRate_, audio_};

    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (PlanRow* row : rows_) {
        if (row != size_) {
            auto* divider = new RowDivider;
            dividers_ << divider;
            column->addWidget(divider);
        }
        column->addWidget(row);
    }
    planCard_ = new Panel(rows, 0, this);

    auto* error = new QWidget;
    auto* line = new QHBoxLayout(error);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    line->addWidget(new IconTile(QStringLiteral("xmark"), Theme::fail(), 24));
    line->addWidget(new TextLabel(QStringLiteral("Change the clip or the size above."), Theme::label(),
                                  Theme::secondary()),
                    1);
    errorPadLabel_ = new TextLabel(QStringLiteral("Pad"), Theme::label(), Theme::secondary());
    line->addWidget(errorPadLabel_);
    errorPad_ = new PillSwitch(Theme::pass());
    // A second switch for the setting that padSwitch_ also changes. The plan card is hidden while
    // this one shows, so its own switch is out of reach then; refresh() sets both from the model.
    connect(errorPad_, &QAbstractButton::clicked, &model_, [this](bool on) { model_.setPadShortClips(on); });
    line->addWidget(errorPad_);
    errorCard_ = new Panel(error, 14, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(planCard_);
    layout->addWidget(errorCard_);

    // The list in braces takes one type for all its entries, so a signal added here needs the same
    // signature as the others. One change may fire several of them; that does no harm, as
    // refresh() computes everything anew from the model.
    for (auto signal : {&AppModel::planChanged, &AppModel::planErrorChanged, &AppModel::sourceChanged,
                        &AppModel::sourceReportChanged, &AppModel::musicChanged, &AppModel::cleanStatusBarChanged,
                        &AppModel::fitChanged, &AppModel::padShortClipsChanged})
        connect(&model_, signal, this, &PlanList::refresh);
    // The signals tell only of later changes, so the first state is filled in here.
    refresh();
}

QList<PlanRow*> PlanList::shownRows() const {
    QList<PlanRow*> shown;
    // isHidden() on a row tells whether the row itself was hidden, not whether its card was, so
    // the card has to be asked first.
    if (planCard_->isHidden()) return shown;
    for (PlanRow* row : rows_)
        if (!row->isHidden()) shown << row;
    return shown;
}

void PlanList::refresh() {
    const auto& plan = model_.plan();
    const auto& source = model_.source();
    planCard_->setVisible(plan.has_value());
    // Needs an error as well as a missing plan: with nothing loaded there is neither, and both
    // cards stay hidden.
    errorCard_->setVisible(!plan && model_.planError().has_value());
    const bool pad = model_.padShortClips();
    // Padding is offered on the error card only for a take under 15 s. A 12 s recording gets the
    // switch; a longer one that cannot be planned gets the message alone.
    const bool shortTake = source.has_value() && source->duration < 15;
    errorPadLabel_->setVisible(shortTake);
    errorPad_->setVisible(shortTake);
    errorPad_->setOn(pad);
    // The error card's switch is set above this return because that card shows only without a
    // plan. Below it the plan can be used freely.
    if (!plan) return;

    const bool phone = isPhoneLike(model_);
    size_->setValue(sizeText(plan->sourceSize) + QStringLiteral(" → ") + sizeText(plan->outputSize));
    // A phone recording has no frame rate row, so its rate moves into this line beside the short
    // crop text, as in "12.3% trimmed · variable → 30 fps".
    size_->setDetail(phone ? cropText(*plan, true) + QStringLiteral(" · ") + frameRateText(model_).toLower()
                           : cropText(*plan, false));
    fit_->setSelection(QVariant::fromValue(int(model_.fit())));

    length_->setValue(decimals(plan->duration, 2) + QStringLiteral(" s"));
    // Padding is named first: a plan that is both padded and cut shows the held frame, not the
    // count of clips.
    if (plan->paddedSeconds > 0)
        length_->setDetail(QStringLiteral("Last frame held %1 s to reach 15 s").arg(decimals(plan->paddedSeconds, 1)));
    else if (plan->isCut())
        length_->setDetail(QStringLiteral("%1 clips back to back, within 15–30 s").arg(plan->clips.size()));
    else
        length_->setDetail(QStringLiteral("Within 15–30 s"));

    // The limit lies a little above 15 s, so a take measured at 15.0005 s still has the row.
    pad_->setVisible(source.has_value() && source->duration < 15.001);
    padSwitch_->setOn(pad);

    // These two rows exclude each other, so one of them is on screen for any plan.
    statusBar_->setVisible(phone);
    frameRate_->setVisible(!phone);
    // Texts and switch are set even while the row is hidden, so it is right as soon as a phone
    // recording brings it back.
    const bool clean = model_.cleanStatusBar();
    statusBar_->setValue(clean ? QStringLiteral("9:41") : QStringLiteral("As recorded"));
    statusBar_->setDetail(clean ? QStringLiteral("Full signal and battery over the recording's own")
                                : QStringLiteral("The phone's real time, signal and battery"));
    statusSwitch_->setOn(clean);
    frameRate_->setValue(frameRateText(model_));

    const bool music = plan->hasMusic;
    audio_->setSymbol(music ? QStringLiteral("music.note") : QStringLiteral("speaker.wave.2.fill"), Theme::warn());
    audio_->setTitle(music ? QStringLiteral("Music") : QStringLiteral("Audio"));
    audio_->setValue(audioValue(model_, *plan));
    audio_->setDetail(audioDetail(model_, *plan));
    // Only the title changes; the button opens the music panel in both cases.
    musicButton_->setTitle(music ? QStringLiteral("Edit") : QStringLiteral("Add music"));

    // A row's divider goes with it.
    for (qsizetype i = 0; i < dividers_.size(); ++i) dividers_[i]->setVisible(!rows_[i + 1]->isHidden());
}

}  // namespace reelsmith
