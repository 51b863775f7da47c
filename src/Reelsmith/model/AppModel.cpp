// The model's stored properties: initial values, the setters with their change reactions, and the
// reactions themselves (re-planning, the overlay refresh and keeping the playhead on the preview).
#include "Reelsmith/model/AppModel.h"

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <utility>

#include "Reelsmith/model/Prefs.h"
#include "Reelsmith/model/StageTransport.h"

namespace reelsmith {

using namespace reelcore;

namespace {

// Compares against rawValue() of each listed case, so both directions share one spelling. The
// match is exact and case-sensitive, and unknown text gives nothing. A case left out of the array
// is not found, even if rawValue() names it.
template <class E, size_t N>
std::optional<E> fromRawValue(const std::array<E, N>& all, const QString& text) {
    for (E value : all)
        if (AppModel::rawValue(value) == text) return value;
    return std::nullopt;
}

}  // namespace

// MARK: - Nested types

QString AppModel::rawValue(Mode mode) {
    switch (mode) {
        case Mode::make: return QStringLiteral("make");
        case Mode::check: return QStringLiteral("check");
    }
    // Only a value outside the enum gets here; the switch has no default, so compilers can warn
    // about a case that was added but not named.
    return {};
}

QString AppModel::rawValue(Panel panel) {
    switch (panel) {
        case Panel::clip: return QStringLiteral("clip");
        case Panel::captions: return QStringLiteral("captions");
        case Panel::languages: return QStringLiteral("languages");
        case Panel::music: return QStringLiteral("music");
    }
    return {};
}

QString AppModel::rawValue(StageLayout layout) {
    switch (layout) {
        case StageLayout::appStore: return QStringLiteral("appStore");
        case StageLayout::social: return QStringLiteral("social");
    }
    return {};
}

std::optional<AppModel::Mode> AppModel::modeFromRawValue(const QString& text) { return fromRawValue(allModes, text); }
std::optional<AppModel::Panel> AppModel::panelFromRawValue(const QString& text) {
    return fromRawValue(allPanels, text);
}
std::optional<AppModel::StageLayout> AppModel::stageLayoutFromRawValue(const QString& text) {
    return fromRawValue(allStageLayouts, text);
}

std::vector<CaptionIssue> AppModel::LocaleSummary::warnings() const {
    std::vector<CaptionIssue> result;
    std::copy_if(issues.begin(), issues.end(), std::back_inserter(result),
                 [](const CaptionIssue& issue) { return issue.status == CheckResult::Status::warn; });
    return result;
}

// MARK: - Life

AppModel::AppModel(ModelServices services, bool snapshotMode, QObject* parent)
    : QObject(parent), services_(std::move(services)), snapshotMode_(snapshotMode) {
    // A setting that was never stored reads as not seen, so the welcome screen shows on a first
    // start, except in snapshot mode.
    const bool introSeen = Prefs::storedFlag(*services_.settings, Prefs::introSeenKey).value_or(false);
    showIntro_ = !introSeen && !snapshotMode_;
    stillTimer_ = new QTimer(this);
    // Fires once per start, so each delayed still needs its own start. The model is the timer's
    // parent and deletes it.
    stillTimer_->setSingleShot(true);
    connect(stillTimer_, &QTimer::timeout, this, &AppModel::renderStill);
    transport_ = std::make_unique<StageTransport>(*this);
}

// Work still under way finds its request superseded, and its answer has nowhere to land.
AppModel::~AppModel() {
    // The transport was built on a reference to this model, so it goes first, while all the
    // model's members still exist.
    transport_.reset();
    stillRequests_.advance();
    // Nothing of it would land now: the work under way stops instead of keeping the pool busy.
    stillWork_.cancel();
    captionCheckWork_.cancel();
    loadWork_.cancel();
    songWork_.cancel();
    updateWork_.cancel();
    finishWorkAtExit();
}

void AppModel::requireOwnThread() const {
    // Unlike an assertion this also ends release builds, so a call from a wrong thread cannot go
    // on to race with the main thread.
    if (QThread::currentThread() != thread()) qFatal("AppModel used off the main thread");
}

template <class T, class React>
void AppModel::assign(T& field, T value, void (AppModel::*changed)(), React react) {
    requireOwnThread();
    // Compared before the move, since afterwards the old value is gone.
    const bool isChange = !(field == value);
    if (isChange) {
        // Stored before the signal, so a slot that reads the property back gets the new value.
        field = std::move(value);
        emit(this->*changed)();
    }
    // Runs after the views were told, and also when the value stayed the same; a reaction that
    // should skip that case must test the flag.
    react(isChange);
}

// MARK: - Setters with reactions

void AppModel::setMode(Mode mode) { assign(mode_, mode, &AppModel::modeChanged); }

void AppModel::setErrorMessage(std::optional<QString> message) {
    assign(errorMessage_, std::move(message), &AppModel::errorMessageChanged);
}

void AppModel::setPanel(Panel panel) {
    // Kept aside because panel_ already holds the new tab when the reaction runs.
    const Panel old = panel_;
    assign(panel_, panel, &AppModel::panelChanged, [&](bool) {
        // Choosing a tab, even the current one, ends the exported phase but keeps the report, as
        // the document itself has not changed.
        leaveExported(false);
        // Only leaving the clip tab moves the playhead; switching between the other tabs leaves it
        // where it is.
        if (old == Panel::clip && panel != Panel::clip) snapPlayheadIntoClips();
    });
}

void AppModel::setTarget(PreviewTarget target) {
    // Setting the same target again still replans, so with a recording loaded it also ends an
    // exported phase and drops its report.
    assign(target_, std::move(target), &AppModel::targetChanged, [this](bool) { replan(); });
}

void AppModel::setFit(FitMode fit) {
    assign(fit_, fit, &AppModel::fitChanged, [this](bool) { replan(); });
}

void AppModel::setClips(std::vector<ClipRange> clips) {
    assign(clips_, std::move(clips), &AppModel::clipsChanged, [this](bool changed) {
        if (!changed) return;
        // An index past the new end is dropped before planning: with clip 2 selected and the list
        // cut to two clips, 2 >= 2 clears the selection. A smaller index stays, even if another
        // clip now sits there.
        if (selectedClip_ && *selectedClip_ >= clips_.size()) setSelectedClip(std::nullopt);
        replan();
    });
}

void AppModel::setSelectedClip(std::optional<size_t> index) {
    assign(selectedClip_, index, &AppModel::selectedClipChanged);
}

void AppModel::setPadShortClips(bool pad) {
    assign(padShortClips_, pad, &AppModel::padShortClipsChanged, [this](bool) { replan(); });
}

void AppModel::setOverlays(Overlays overlays) {
    assign(overlays_, std::move(overlays), &AppModel::overlaysChanged, [this](bool) { overlaysDidChange(); });
}

void AppModel::editOverlays(const std::function<void(Overlays&)>& edit) {
    requireOwnThread();
    // Works on the stored overlays themselves, without a copy or a comparison, which is why no
    // change flag exists here and the signal goes out unconditionally.
    edit(overlays_);
    emit overlaysChanged();
    overlaysDidChange();
}

void AppModel::setPlayhead(double seconds) {
    assign(playhead_, seconds, &AppModel::playheadChanged, [this](bool changed) {
        // Asks for a delayed still, so a drag that sets many positions keeps replacing its own
        // request instead of rendering each one.
        if (changed) scheduleStill(false);
    });
}

void AppModel::setSelection(std::optional<Selection> selection) {
    assign(selection_, selection, &AppModel::selectionChanged);
}

void AppModel::setStageLayout(StageLayout layout) {
    // Cleared before the signal, because the stage's plan depends on the layout and a slot may ask
    // for it at once; clearing it later would hand that slot the old layout's plan.
    stagePlanMade_ = false;
    assign(stageLayout_, layout, &AppModel::stageLayoutChanged, [this](bool) { scheduleStill(true); });
}

void AppModel::setPlaying(bool playing) {
    assign(playing_, playing, &AppModel::playingChanged, [this, playing](bool) {
        // Stopping asks for a still without the delay, so the stage soon shows the frame at the
        // playhead; starting asks for none here.
        if (!playing) scheduleStill(true);
    });
}

void AppModel::setMusic(std::optional<MusicTrack> music) {
    // Setting an equal song does nothing, so an exported phase and its report survive it.
    assign(music_, std::move(music), &AppModel::musicChanged, [this](bool changed) {
        if (changed) replan();
    });
}

void AppModel::setWaveform(std::optional<Waveform> waveform) {
    assign(waveform_, std::move(waveform), &AppModel::waveformChanged);
}

void AppModel::setMuteRecording(bool mute) {
    assign(muteRecording_, mute, &AppModel::muteRecordingChanged, [this](bool) { replan(); });
}

void AppModel::setCleanStatusBar(bool clean) {
    assign(cleanStatusBar_, clean, &AppModel::cleanStatusBarChanged, [this](bool changed) {
        if (changed) replan();
    });
}

void AppModel::setPreviewLocale(std::optional<std::string> locale) {
    assign(previewLocale_, std::move(locale), &AppModel::previewLocaleChanged, [this](bool) { overlaysDidChange(); });
}

void AppModel::setSocial(bool social) {
    assign(social_, social, &AppModel::socialChanged, [this, social](bool) {
        // The social layout cannot stay on the stage once the option is off. Switching the option
        // on leaves the layout alone.
        if (!social) setStageLayout(StageLayout::appStore);
    });
}

void AppModel::setFastlane(bool fastlane) { assign(fastlane_, fastlane, &AppModel::fastlaneChanged); }

void AppModel::setShowIntro(bool show) { assign(showIntro_, show, &AppModel::showIntroChanged); }

void AppModel::setRuntimes(std::optional<std::vector<SimulatorRuntime>> runtimes) {
    assign(runtimes_, std::move(runtimes), &AppModel::runtimesChanged);
}

void AppModel::setToolsMissing(bool missing) { assign(toolsMissing_, missing, &AppModel::toolsMissingChanged); }

void AppModel::setBootedDevices(std::vector<SimulatorDevice> devices) {
    assign(bootedDevices_, std::move(devices), &AppModel::bootedDevicesChanged);
}

void AppModel::setAvailableUpdate(std::optional<UpdateFeed> update) {
    assign(availableUpdate_, std::move(update), &AppModel::availableUpdateChanged);
}

void AppModel::setForSnapshot(Phase phase, std::optional<QDateTime> recordingStarted) {
    // Both setters have no reaction, so no planning, check or still follows from here.
    setPhase(phase);
    setRecordingStarted(std::move(recordingStarted));
}

// MARK: - Setters of what the model writes

void AppModel::setPhase(Phase phase) { assign(phase_, phase, &AppModel::phaseChanged); }

void AppModel::setSourceURL(std::optional<std::filesystem::path> url) {
    assign(sourceURL_, std::move(url), &AppModel::sourceURLChanged);
}

void AppModel::setSource(std::optional<SourceSummary> source) {
    assign(source_, std::move(source), &AppModel::sourceChanged);
}

void AppModel::setSourceReport(std::optional<MediaReport> report) {
    assign(sourceReport_, std::move(report), &AppModel::sourceReportChanged);
}

void AppModel::setFilmstrip(std::vector<FilmstripPicture> pictures) {
    assign(filmstrip_, std::move(pictures), &AppModel::filmstripChanged);
}

void AppModel::setStill(StillPicture still) { assign(still_, std::move(still), &AppModel::stillChanged); }

void AppModel::setStillGeneration(uint64_t generation) {
    assign(stillGeneration_, generation, &AppModel::stillGenerationChanged);
}

void AppModel::setUpdateStatus(std::optional<QString> status) {
    assign(updateStatus_, std::move(status), &AppModel::updateStatusChanged);
}

void AppModel::storeStrings(std::optional<CaptionStrings> strings) {
    assign(strings_, std::move(strings), &AppModel::stringsChanged, [this](bool changed) {
        // The checks get an immutable copy that they can go on reading on the pool while strings_
        // is replaced here. It is made only on a real change, and is null without translations.
        if (changed) sharedStrings_ = strings_ ? std::make_shared<const CaptionStrings>(*strings_) : nullptr;
    });
}

void AppModel::setStoreLocaleOverrides(std::optional<std::map<std::string, std::string>> overrides) {
    assign(storeLocaleOverrides_, std::move(overrides), &AppModel::storeLocaleOverridesChanged);
}

void AppModel::storeCaptionChecks(quint64 ticket, CaptionChecks checks) {
    requireOwnThread();
    // Everything is in place before any view hears of it: a view told of the issues may read the
    // summaries, and the other way round.
    captionChecksStored_ = ticket;
    // This lookup has no signal of its own and is replaced on every run, even when the issues turn
    // out equal.
    warningsByCaption_ = std::move(checks.warnings);
    // Both comparisons come before either move, and both moves before either signal. Equal results
    // are not stored again and emit nothing.
    const bool issuesChanged = !(captionIssues_ == checks.issues);
    const bool summariesChanged = !(localeSummaries_ == checks.summaries);
    if (issuesChanged) captionIssues_ = std::move(checks.issues);
    if (summariesChanged) localeSummaries_ = std::move(checks.summaries);
    if (issuesChanged) emit captionIssuesChanged();
    if (summariesChanged) emit localeSummariesChanged();
}

void AppModel::setPlan(std::optional<ExportPlan> plan) { assign(plan_, std::move(plan), &AppModel::planChanged); }

void AppModel::setPlanError(std::optional<QString> error) {
    assign(planError_, std::move(error), &AppModel::planErrorChanged);
}

void AppModel::setOutputURL(std::optional<std::filesystem::path> url) {
    assign(outputURL_, std::move(url), &AppModel::outputURLChanged);
}

void AppModel::setOutputReport(std::optional<PreflightReport> report) {
    assign(outputReport_, std::move(report), &AppModel::outputReportChanged);
}

void AppModel::setBatchResults(std::vector<RenderResult> results) {
    assign(batchResults_, std::move(results), &AppModel::batchResultsChanged);
}

void AppModel::setExportingLabel(QString label) {
    assign(exportingLabel_, std::move(label), &AppModel::exportingLabelChanged);
}

void AppModel::setCheckURL(std::optional<std::filesystem::path> url) {
    assign(checkURL_, std::move(url), &AppModel::checkURLChanged);
}

void AppModel::setCheckReport(std::optional<PreflightReport> report) {
    assign(checkReport_, std::move(report), &AppModel::checkReportChanged);
}

void AppModel::setProjectURL(std::optional<std::filesystem::path> url) {
    assign(projectURL_, std::move(url), &AppModel::projectURLChanged);
}

void AppModel::setRecordingStarted(std::optional<QDateTime> started) {
    assign(recordingStarted_, std::move(started), &AppModel::recordingStartedChanged);
}

// MARK: - Reactions

void AppModel::leaveExported(bool clearReport) {
    // Any other phase stays as it is, so an edit cannot turn loading, recording or a running
    // export into editing.
    if (phase_ != Phase::exported) return;
    setPhase(Phase::editing);
    // Dropped when the document changed, since the report describes a file made from its earlier
    // state.
    if (clearReport) setOutputReport(std::nullopt);
}

void AppModel::replan() {
    // Whatever re-plans the export may change the stage's plan too.
    stagePlanMade_ = false;
    // The stage's plan was already marked stale above, so even a suspended or recording-less call
    // makes the next request for it work it out anew.
    if (replanSuspended_ || !source_) return;
    leaveExported(true);
    try {
        // planFor() throws before setPlan() is entered, so a failure never leaves a half-made
        // plan. Past this block exactly one of plan and planError is set.
        setPlan(planFor(options()));
        setPlanError(std::nullopt);
    } catch (const std::exception& e) {
        setPlan(std::nullopt);
        setPlanError(QString::fromUtf8(e.what()));
    }
    // Runs after a failed plan too: the checks then store empty results, so issues of the former
    // plan do not linger.
    refreshCaptionChecks();
    scheduleStill(false);
}

void AppModel::overlaysDidChange() {
    // The plan is left alone, as captions do not call for a new one; only the exported phase, the
    // checks and the still follow the change.
    if (replanSuspended_) return;
    leaveExported(true);
    refreshCaptionChecks();
    scheduleStill(false);
}

void AppModel::snapPlayheadIntoClips() {
    const ClipTimeline line = timeline();
    // A playhead already inside a clip keeps its exact position.
    if (line.clipIndex(playhead_)) return;
    // One frame before the end: the last frame the preview shows.
    const double limit = std::max(line.duration() - 1.0 / 30, 0.0);
    // Goes to preview time, is capped, and comes back as recording time. With a 20-second preview
    // the cap is about 19.967; a preview shorter than a frame caps at 0 rather than below it.
    setPlayhead(line.recordingTime(std::min(line.previewTime(playhead_), limit)));
}

// MARK: - Derived values

ClipTimeline AppModel::timeline() const {
    requireOwnThread();
    // Without a plan, as before loading or after a planning error, the raw clips still give the
    // editor a timeline.
    return plan_ ? plan_->timeline() : ClipTimeline{clips_, 0};
}

ExportPlan AppModel::planFor(const ExportOptions& options) const {
    // Counted before planning, so attempts that throw count as well.
    ++plansMade_;
    // Needs a loaded recording: source_ is dereferenced unchecked, so callers test it first, as
    // replan() does.
    return PreviewExporter::plan(*source_, options);
}

std::optional<ExportPlan> AppModel::tryPlanFor(const ExportOptions& options) const {
    try {
        // For callers that can do without a plan: the error text is lost here, whereas replan()
        // keeps it in planError.
        return planFor(options);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

ExportOptions AppModel::options() const {
    requireOwnThread();
    ExportOptions o;
    o.target = target_;
    o.fit = fit_;
    o.padShortClips = padShortClips_;
    o.overlays = overlays_;
    // Stays the App Store layout even while the stage shows the social one; stageOptions()
    // accounts for that difference.
    o.layout = OutputLayout::appStore();
    o.music = music_;
    o.muteRecording = muteRecording_;
    o.cleanStatusBar = cleanStatusBar_;
    o.encoding = EncodingSettings::appStore;
    // One clip is a start and a duration; any other number of clips goes as the clip list, and so
    // does one that ends before it starts, so that the planner names the clip as it does for the
    // command line.
    if (clips_.size() == 1 && !(clips_.front().end < clips_.front().start)) {
        // A clip from 4 to 19 becomes start 4 and duration 15. One of zero length also goes this
        // way, with duration 0.
        o.start = clips_.front().start;
        o.duration = clips_.front().end - clips_.front().start;
    } else {
        // An empty list lands here too, as does a lone clip from 10 to 4, whose duration would
        // otherwise be −6.
        o.clips = clips_;
    }
    return o;
}

}  // namespace reelsmith
