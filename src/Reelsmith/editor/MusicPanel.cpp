/*
 * Builds two forms, one for no song and one for a song, and keeps them in step with the model.
 * Clicks on presets and switches go to the model only, and its change signals lead back to
 * refresh(), which sets the widgets from the model's state. refresh() uses widgets of both forms
 * whichever is shown, so both must be built before it first runs. The timing line is worked out
 * apart from the widgets in timing(), from the plan, the waveform and the song's offset.
 */
#include "Reelsmith/editor/MusicPanel.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Reelsmith/editor/MusicBar.h"
#include "Reelsmith/editor/PageLayout.h"
#include "Reelsmith/editor/TimeTexts.h"
#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/theme/IconTile.h"
#include "Reelsmith/theme/Panel.h"
#include "Reelsmith/theme/PillSwitch.h"
#include "Reelsmith/theme/PlanRow.h"
#include "Reelsmith/theme/QuietButton.h"
#include "Reelsmith/theme/RowDivider.h"
#include "Reelsmith/theme/SectionLabel.h"
#include "Reelsmith/theme/SegmentedTabs.h"
#include "Reelsmith/theme/TextLabel.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {

using reelcore::MusicTrack;

namespace {

// A song "ends early" only when it falls short of the preview by more than this; the margin keeps
// a song exactly 0.05 s short (in decimal seconds that binary numbers cannot hold) on the quiet side.
constexpr double kEarlyEnd = 0.05;
constexpr double kTimeMargin = 1e-9;

// The number in each item is the value itself: a click hands it to setSetting(), and refresh()
// selects by it. Titles are only for show, so a changed number needs its title changed by hand.
QList<SegmentedTabs::Item> presets(MusicPanel::Setting setting) {
    switch (setting) {
    case MusicPanel::Setting::volume:
        return {{0.4, QStringLiteral("Low")}, {0.7, QStringLiteral("Medium")}, {1.0, QStringLiteral("Full")}};
    case MusicPanel::Setting::fadeIn:
        return {{0.0, QStringLiteral("Off")}, {0.5, QStringLiteral("0.5 s")}, {1.0, QStringLiteral("1 s")}};
    case MusicPanel::Setting::fadeOut:
        return {{0.0, QStringLiteral("Off")}, {1.5, QStringLiteral("1.5 s")}, {3.0, QStringLiteral("3 s")}};
    }
    return {};
}

// One of the panel's two forms. The stack that holds them is as tall as the tallest form it is
// asked about, and it asks every form: a form it does not show measures nothing.
class Form : public QWidget {
public:
    // isHidden() tells whether this form itself was hidden, as the stack does with the one not
    // current. isVisible() would not do: it is also false for the current form while the window is
    // not yet shown, and the form would then measure nothing.
    QSize sizeHint() const override { return isHidden() ? QSize(0, 0) : QWidget::sizeHint(); }
    QSize minimumSizeHint() const override { return isHidden() ? QSize(0, 0) : QWidget::minimumSizeHint(); }
    int heightForWidth(int width) const override { return isHidden() ? 0 : QWidget::heightForWidth(width); }
};

// Passing the owner to the constructor installs the layout on it, so the owner deletes it and a
// second call for the same widget would not take effect.
QVBoxLayout* column(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

MusicPanel::MusicPanel(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    QVBoxLayout* layout = column(this, kSpacing);
    forms_ = new QStackedWidget;
    // Both forms exist for the panel's whole life, so switching between them loses no widget and
    // the stored pointers stay valid.
    emptyForm_ = buildEmptyForm();
    songForm_ = buildSongForm();
    forms_->addWidget(emptyForm_);
    forms_->addWidget(songForm_);
    layout->addWidget(forms_);
    TextLabel* footnote =
        PageLayout::paragraph(QStringLiteral("App Store starts previews muted; the song plays for anyone who taps "
                                             "the speaker, and on social feeds. Use music you have the rights to."),
                              Theme::caption(), Theme::tertiary());
    layout->addLayout(PageLayout::inset(footnote));
    layout->addStretch(1);

    // Each signal feeds something refresh() shows: waveform, plan and clips the timing line,
    // source and muting the sound rows, the phase whether the bar can be dragged, and the music
    // nearly all of it.
    for (auto changed : {&AppModel::musicChanged, &AppModel::waveformChanged, &AppModel::planChanged,
                         &AppModel::clipsChanged, &AppModel::sourceChanged, &AppModel::muteRecordingChanged,
                         &AppModel::phaseChanged})
        connect(&model_, changed, this, &MusicPanel::refresh);
    // The signals report later changes only, so the state the model already has is shown here.
    refresh();
}

QWidget* MusicPanel::buildEmptyForm() {
    auto* form = new Form;
    QVBoxLayout* layout = column(form, kSpacing);

    // The card: its rows 16 points in, but the button's title lines up with the texts above it.
    constexpr int kCardPadding = 16;
    auto* content = new QWidget;
    QVBoxLayout* card = column(content, 12);
    // Only top and bottom margins are set on the card; each row brings its own side margins, which
    // lets the button's row start further left than the texts.
    card->setContentsMargins(0, kCardPadding, 0, kCardPadding);

    QHBoxLayout* heading = PageLayout::row(12, kCardPadding, kCardPadding);
    heading->addWidget(new IconTile(QStringLiteral("music.note"), Theme::warn(), 30));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(PageLayout::paragraph(QStringLiteral("A song under the preview"),
                                            Fonts::interfaceFont(14, QFont::DemiBold), Theme::text()));
    titles->addWidget(PageLayout::paragraph(QStringLiteral("Starts with the clip and fades in and out, in every file."),
                                            Theme::caption(), Theme::tertiary()));
    heading->addLayout(titles, 1);
    card->addLayout(heading);

    card->addLayout(PageLayout::inset(
        PageLayout::paragraph(QStringLiteral("Simulator records no sound, so without a song the preview is silent. "
                                             "Pick an .m4a, .mp3, .wav or .aiff file, then drag along it to choose "
                                             "the part that plays."),
                              Theme::caption(), Theme::secondary()),
        kCardPadding, kCardPadding));

    // The menu's command carries ⇧⌘M; the caps here only show it.
    auto* choose = new QuietButton(QStringLiteral("Choose song…"),
                                   {QStringLiteral("⇧"), QStringLiteral("⌘"), QStringLiteral("M")});
    connect(choose, &QAbstractButton::clicked, this, [this] { model_.showMusicPanel(); });
    // kOverhang equals the button's own padding, so starting that much further left puts its title
    // exactly kCardPadding in.
    QHBoxLayout* button = PageLayout::row(0, kCardPadding - PageLayout::kOverhang, kCardPadding);
    button->addWidget(choose);
    button->addStretch(1);
    card->addLayout(button);
    layout->addLayout(PageLayout::inset(new Panel(content, 0)));

    emptySoundRow_ = buildSoundRow(QStringLiteral("Keep what the recording picked up"), emptySoundSwitch_);
    // The card is kept as well as its row, because refresh() hides the card as a whole; hiding the
    // row alone would leave an empty panel.
    emptySoundCard_ = new Panel(emptySoundRow_, 0);
    layout->addLayout(PageLayout::inset(emptySoundCard_));
    return form;
}

QWidget* MusicPanel::buildSongForm() {
    auto* form = new Form;
    QVBoxLayout* layout = column(form, kSpacing);

    // The Remove button reaches into the page's overhang.
    QHBoxLayout* header = PageLayout::row(8, PageLayout::kOverhang, 0);
    header->addWidget(new SectionLabel(QStringLiteral("Music")));
    header->addStretch(1);
    songName_ = PageLayout::line(QString(), Theme::caption().asWritten(), Theme::tertiary());
    // Cutting in the middle keeps both the start of a long file name and its extension readable.
    songName_->setElideMode(Qt::ElideMiddle);
    header->addWidget(songName_);
    auto* change = new QuietButton(QStringLiteral("Change…"));
    connect(change, &QAbstractButton::clicked, this, [this] { model_.showMusicPanel(); });
    header->addWidget(change);
    auto* remove = new QuietButton(QStringLiteral("Remove"));
    connect(remove, &QAbstractButton::clicked, this, [this] {
        // The model holds the waveform apart from the song, so both are cleared. A waveform left
        // behind would go on giving layoutNow() and timing() the length of the removed song.
        model_.setMusic(std::nullopt);
        model_.setWaveform(std::nullopt);
    });
    header->addWidget(remove);
    layout->addLayout(header);

    bar_ = new MusicBar(model_);
    bar_->setFixedHeight(kBarHeight);
    layout->addLayout(PageLayout::inset(bar_));

    QHBoxLayout* timing = PageLayout::row(8);
    range_ = PageLayout::line(QString(), Theme::caption(), Theme::secondary());
    // Digits of equal width keep the text from jittering while a drag changes the times.
    range_->setTabularDigits(true);
    remark_ = PageLayout::line(QString(), Theme::caption(), Theme::tertiary());
    remark_->setTabularDigits(true);
    timing->addWidget(range_);
    timing->addStretch(1);
    timing->addWidget(remark_);
    layout->addLayout(timing);

    auto* settings = new QWidget;
    QVBoxLayout* rows = column(settings, 0);
    rows->addWidget(buildSettingRow(Setting::volume, QStringLiteral("speaker.wave.2.fill"), Theme::warn(),
                                    QStringLiteral("Volume"), QStringLiteral("How loud the song plays")));
    rows->addWidget(new RowDivider);
    rows->addWidget(buildSettingRow(Setting::fadeIn, QStringLiteral("arrow.up.right"), Theme::pass(),
                                    QStringLiteral("Fade in"), QStringLiteral("Comes up from silence at the start")));
    rows->addWidget(new RowDivider);
    rows->addWidget(buildSettingRow(Setting::fadeOut, QStringLiteral("arrow.down.right"), Theme::note(),
                                    QStringLiteral("Fade out"), QStringLiteral("Dies away before the preview loops")));
    // The divider is kept so that it can be hidden together with the sound row below it; otherwise
    // a line would be left under the last setting.
    songSoundDivider_ = new RowDivider;
    rows->addWidget(songSoundDivider_);
    songSoundRow_ = buildSoundRow(QStringLiteral("Mix it in under the song"), songSoundSwitch_);
    rows->addWidget(songSoundRow_);
    layout->addLayout(PageLayout::inset(new Panel(settings, 0)));
    return form;
}

// The tabs are stored under the setting's number, which refresh() uses to find them again.
// presets_ has three slots, so a further Setting needs a larger array as well as its own cases in
// the switches here.
PlanRow* MusicPanel::buildSettingRow(Setting setting, const QString& symbol, const QColor& color,
                                     const QString& title, const QString& detail) {
    auto* tabs = new SegmentedTabs(presets(setting), true);
    presets_[int(setting)] = tabs;
    connect(tabs, &SegmentedTabs::activated, this,
            [this, setting](const QVariant& value) { setSetting(setting, value.toDouble()); });
    return new PlanRow(symbol, color, title, QString(), detail, tabs);
}

// Each form has its own switch, handed back through `toggle`, and both write the same flag in the
// model. refresh() sets both, so they agree whichever form was clicked.
PlanRow* MusicPanel::buildSoundRow(const QString& detail, PillSwitch*& toggle) {
    toggle = new PillSwitch(Theme::pass());
    // On keeps the recording's sound; every write replans, so the plan's audio follows at once.
    connect(toggle, &PillSwitch::clicked, this, [this](bool on) { model_.setMuteRecording(!on); });
    return new PlanRow(QStringLiteral("mic.fill"), Theme::record(), QStringLiteral("Recording's sound"), QString(),
                       detail, toggle);
}

double MusicPanel::setting(Setting setting) const {
    const auto& music = model_.music();
    if (!music) return 0;
    switch (setting) {
    case Setting::volume: return music->volume();
    case Setting::fadeIn: return music->fadeIn();
    case Setting::fadeOut: return music->fadeOut();
    }
    return 0;
}

// The song is rebuilt through its constructor with one value replaced. Volume and the two fades
// are neighbouring numbers in the argument list, so a swapped pair would still compile: the order
// is url, offset, volume, fade-in, fade-out.
void MusicPanel::setSetting(Setting setting, double value) {
    const auto& music = model_.music();
    if (!music) return;
    MusicTrack track = *music;
    switch (setting) {
    case Setting::volume:
        track = MusicTrack(music->url(), music->offset(), value, music->fadeIn(), music->fadeOut());
        break;
    case Setting::fadeIn:
        track = MusicTrack(music->url(), music->offset(), music->volume(), value, music->fadeOut());
        break;
    case Setting::fadeOut:
        track = MusicTrack(music->url(), music->offset(), music->volume(), music->fadeIn(), value);
        break;
    }
    model_.setMusic(track);
}

// A 25 s song at offset 10 under a 20 s preview has 15 s left: the range ends at 25 rather than
// 30, and the remark says the song ends 5 s early. With 60 s of song the range would end at 30 and
// the drag hint would show.
MusicPanel::Timing MusicPanel::timing() const {
    const double preview = model_.plan() ? model_.plan()->duration : model_.clipsLength();
    const double song = model_.waveform() ? model_.waveform()->duration : 0;
    const double offset = model_.music() ? model_.music()->offset() : 0;
    const double end = std::min(song, offset + preview);
    Timing t;
    t.range = QStringLiteral("Song %1 – %2").arg(TimeTexts::timecode(offset), TimeTexts::timecode(end));
    const double rest = song - offset;
    // For a 20 s preview, 19.95 s of song left stays quiet and 19.94 s warns. A length of 0 means
    // no waveform is there to judge by, so it never warns.
    t.warns = song > 0 && preview - kEarlyEnd > rest + kTimeMargin;
    t.remark = t.warns ? QStringLiteral("Song ends %1 early, fading out").arg(TimeTexts::seconds(preview - rest))
                       : QStringLiteral("Drag to pick the part that plays");
    return t;
}

// Chooses by the same test as refresh(), so the row belongs to the form on show.
PlanRow* MusicPanel::soundRow() const { return model_.music() ? songSoundRow_ : emptySoundRow_; }

void MusicPanel::refreshTiming() {
    const Timing t = timing();
    range_->setText(t.range);
    remark_->setText(t.remark);
    remark_->setColor(t.warns ? Theme::warn() : Theme::tertiary());
}

// Sets everything from the model instead of tracking what changed, so it can run after any signal
// and any number of times.
void MusicPanel::refresh() {
    const auto& music = model_.music();
    if (forms_->currentWidget() != (music ? songForm_ : emptyForm_)) {
        forms_->setCurrentWidget(music ? songForm_ : emptyForm_);
        // The switch changed which form is hidden, and with it what both report as their size.
        // Layouts cache size hints, so both forms must announce the change or the stack could keep
        // the old form's height.
        emptyForm_->updateGeometry();
        songForm_->updateGeometry();
    }
    const bool hasSound = model_.source() && model_.source()->hasAudio;
    emptySoundCard_->setVisible(hasSound);
    songSoundDivider_->setVisible(hasSound);
    songSoundRow_->setVisible(hasSound);
    // The switch means keep the sound while the model's flag means mute it, hence the negation.
    emptySoundSwitch_->setOn(!model_.muteRecording());
    songSoundSwitch_->setOn(!model_.muteRecording());
    // Disabling the bar also ends a drag in progress, through its changeEvent().
    bar_->setEnabled(!model_.phase().isExporting());
    // Without a song the old name stays in the label, unseen because its form is hidden.
    if (music) songName_->setText(QString::fromStdString(music->url().filename().string()));
    for (Setting s : {Setting::volume, Setting::fadeIn, Setting::fadeOut}) presets_[int(s)]->setSelection(setting(s));
    refreshTiming();
}

}  // namespace reelsmith
