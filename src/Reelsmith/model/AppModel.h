#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

class QTimer;

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Reelcore/model/ExportOptions.h"
#include "Reelcore/model/MediaInspector.h"
#include "Reelcore/model/Overlays.h"
#include "Reelcore/model/Planner.h"
#include "Reelcore/model/Preflight.h"
#include "Reelcore/model/PreviewSpec.h"
#include "Reelcore/model/Translations.h"
#include "Reelcore/platform/Geometry.h"
#include "Reelcore/platform/Uuid.h"
#include "Reelcore/render/BatchRenderer.h"
#include "Reelcore/render/CaptionCheck.h"
#include "Reelcore/render/FrameGeometry.h"
#include "Reelcore/render/Thumbnails.h"
#include "Reelcore/system/Simulator.h"
#include "Reelcore/system/Updates.h"
#include "Reelsmith/model/ClipEditing.h"
#include "Reelsmith/model/ExportTask.h"
#include "Reelsmith/model/Services.h"
#include "Reelsmith/model/Tasks.h"

namespace reelsmith {

class AppModelTestPeer;
class StageTransport;

// The windowed application's one model: the open document (recording, clips, captions, taps,
// song, translations), the state of the window (mode, phase, side-panel tab, playhead, selection,
// stage layout) and the results of its work (plan, caption checks, still, exports, checks).
//
// Every stored property has a getter, a setter and an argument-less change signal. A setter
// stores the value, emits the signal only when the value really changed, and then runs the
// property's reaction before it returns (some reactions run on every set, some only on a change).
// Views connect to the signals of what they show and never poll.
//
// The model lives on the main thread: every public member checks that it is called there, in
// every build, and stops the program otherwise. Slow work runs on the services' pools and its
// answers come back to the main thread; an answer that is late or was superseded is dropped.
// Destroying the model cancels its work; nothing that finishes afterwards touches it.
class AppModel : public QObject {
    Q_OBJECT

public:
    // What the main area does: make a preview from a recording, or check a finished file.
    enum class Mode { make, check };
    static constexpr std::array<Mode, 2> allModes{Mode::make, Mode::check};

    // The side panel's tab.
    enum class Panel { clip, captions, languages, music };
    static constexpr std::array<Panel, 4> allPanels{Panel::clip, Panel::captions, Panel::languages, Panel::music};

    // Which frame the stage previews.
    enum class StageLayout { appStore, social };
    static constexpr std::array<StageLayout, 2> allStageLayouts{StageLayout::appStore, StageLayout::social};

    // The raw values are the case names ("make", "captions", "appStore", …).
    static QString rawValue(Mode mode);
    static QString rawValue(Panel panel);
    static QString rawValue(StageLayout layout);
    static std::optional<Mode> modeFromRawValue(const QString& text);
    static std::optional<Panel> panelFromRawValue(const QString& text);
    static std::optional<StageLayout> stageLayoutFromRawValue(const QString& text);

    // The editor's phase; exporting carries the fraction done (0 … 1).
    class Phase {
    public:
        enum class Kind { exporting, empty, loading, editing, exported, recording };

        constexpr Phase() = default;
        static constexpr Phase exporting(double fraction) { return Phase(Kind::exporting, fraction); }
        static const Phase empty;
        static const Phase loading;
        static const Phase editing;
        static const Phase exported;
        static const Phase recording;

        constexpr Kind kind() const { return kind_; }
        // The fraction done while exporting; 0 in every other phase.
        constexpr double fraction() const { return fraction_; }
        constexpr bool isExporting() const { return kind_ == Kind::exporting; }

        // Equal when the same case and, for exporting, the same fraction.
        friend constexpr bool operator==(const Phase&, const Phase&) = default;

    private:
        constexpr Phase(Kind kind, double fraction) : kind_(kind), fraction_(fraction) {}
        Kind kind_ = Kind::empty;
        double fraction_ = 0;
    };

    // The selected caption or tap, by id.
    struct Selection {
        enum class Kind { caption, tap };
        Kind kind = Kind::caption;
        reelcore::Uuid id;

        static Selection caption(reelcore::Uuid id) { return {Kind::caption, id}; }
        static Selection tap(reelcore::Uuid id) { return {Kind::tap, id}; }
        friend bool operator==(const Selection&, const Selection&) = default;
    };

    // One row of the languages panel: a translation locale with its App Store code, how many of
    // the visible captions it translates, and its caption issues.
    struct LocaleSummary {
        std::string locale;
        std::optional<std::string> storeLocale;
        int translated = 0;
        int total = 0;
        std::vector<reelcore::CaptionIssue> issues;

        const std::string& id() const { return locale; }
        // The issues whose status is warn, in their order.
        std::vector<reelcore::CaptionIssue> warnings() const;
        friend bool operator==(const LocaleSummary&, const LocaleSummary&) = default;
    };

    // A new model with every property at its initial value: nothing is planned, checked or
    // rendered and no task starts. `snapshotMode`: the program runs in the screenshot mode (no
    // welcome screen, no set-up probe, no update check).
    AppModel(ModelServices services, bool snapshotMode, QObject* parent = nullptr);
    ~AppModel() override;
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    const ModelServices& services() const { return services_; }
    bool isSnapshotMode() const { return snapshotMode_; }

    // MARK: Stored properties (getters)

    Mode mode() const { return read(mode_); }
    const Phase& phase() const { return read(phase_); }
    const std::optional<QString>& errorMessage() const { return read(errorMessage_); }
    Panel panel() const { return read(panel_); }
    const std::optional<std::filesystem::path>& sourceURL() const { return read(sourceURL_); }
    const std::optional<reelcore::SourceSummary>& source() const { return read(source_); }
    const std::optional<reelcore::MediaReport>& sourceReport() const { return read(sourceReport_); }
    const std::vector<FilmstripPicture>& filmstrip() const { return read(filmstrip_); }
    const StillPicture& still() const { return read(still_); }
    // Raised by one each time a new still is stored (after `still`).
    uint64_t stillGeneration() const { return read(stillGeneration_); }
    const reelcore::PreviewTarget& target() const { return read(target_); }
    reelcore::FitMode fit() const { return read(fit_); }
    const std::vector<reelcore::ClipRange>& clips() const { return read(clips_); }
    const std::optional<size_t>& selectedClip() const { return read(selectedClip_); }
    bool padShortClips() const { return read(padShortClips_); }
    const reelcore::Overlays& overlays() const { return read(overlays_); }
    double playhead() const { return read(playhead_); }
    const std::optional<Selection>& selection() const { return read(selection_); }
    StageLayout stageLayout() const { return read(stageLayout_); }
    bool isPlaying() const { return read(playing_); }
    const std::optional<reelcore::MusicTrack>& music() const { return read(music_); }
    const std::optional<reelcore::Waveform>& waveform() const { return read(waveform_); }
    bool muteRecording() const { return read(muteRecording_); }
    // Clean the status bar in the rendered frames.
    bool cleanStatusBar() const { return read(cleanStatusBar_); }
    const std::optional<reelcore::UpdateFeed>& availableUpdate() const { return read(availableUpdate_); }
    const std::optional<QString>& updateStatus() const { return read(updateStatus_); }
    const std::optional<reelcore::CaptionStrings>& strings() const { return read(strings_); }
    const std::optional<std::string>& previewLocale() const { return read(previewLocale_); }
    bool social() const { return read(social_); }
    bool fastlane() const { return read(fastlane_); }
    // App Store codes per locale, as a loaded project sets them.
    const std::optional<std::map<std::string, std::string>>& storeLocaleOverrides() const {
        return read(storeLocaleOverrides_);
    }
    // The language the captions are written in, as a project names it: held in the overlays, the
    // one place the stage, the checks and the export read it from, and written back on save.
    const std::optional<std::string>& captionLanguage() const { return read(overlays_).language; }
    const std::vector<reelcore::CaptionIssue>& captionIssues() const { return read(captionIssues_); }
    const std::vector<LocaleSummary>& localeSummaries() const { return read(localeSummaries_); }
    const std::optional<reelcore::ExportPlan>& plan() const { return read(plan_); }
    const std::optional<QString>& planError() const { return read(planError_); }
    const std::optional<std::filesystem::path>& outputURL() const { return read(outputURL_); }
    const std::optional<reelcore::PreflightReport>& outputReport() const { return read(outputReport_); }
    const std::vector<reelcore::RenderResult>& batchResults() const { return read(batchResults_); }
    const QString& exportingLabel() const { return read(exportingLabel_); }
    const std::optional<std::filesystem::path>& checkURL() const { return read(checkURL_); }
    const std::optional<reelcore::PreflightReport>& checkReport() const { return read(checkReport_); }
    const std::optional<std::filesystem::path>& projectURL() const { return read(projectURL_); }
    bool showIntro() const { return read(showIntro_); }
    // Absent until the installed runtimes have been listed once.
    const std::optional<std::vector<reelcore::SimulatorRuntime>>& runtimes() const { return read(runtimes_); }
    bool toolsMissing() const { return read(toolsMissing_); }
    const std::vector<reelcore::SimulatorDevice>& bootedDevices() const { return read(bootedDevices_); }
    const std::optional<QDateTime>& recordingStarted() const { return read(recordingStarted_); }

    // MARK: Setters of the properties that views set

    void setMode(Mode mode);
    void setErrorMessage(std::optional<QString> message);
    void setPanel(Panel panel);
    void setTarget(reelcore::PreviewTarget target);
    void setFit(reelcore::FitMode fit);
    void setClips(std::vector<reelcore::ClipRange> clips);
    void setSelectedClip(std::optional<size_t> index);
    void setPadShortClips(bool pad);
    void setOverlays(reelcore::Overlays overlays);
    // Changes the overlays in place: always tells the views and reacts, even when `edit` changed
    // nothing.
    void editOverlays(const std::function<void(reelcore::Overlays&)>& edit);
    void setPlayhead(double seconds);
    void setSelection(std::optional<Selection> selection);
    void setStageLayout(StageLayout layout);
    void setPlaying(bool playing);
    void setMusic(std::optional<reelcore::MusicTrack> music);
    void setWaveform(std::optional<reelcore::Waveform> waveform);
    void setMuteRecording(bool mute);
    void setCleanStatusBar(bool clean);
    void setPreviewLocale(std::optional<std::string> locale);
    void setSocial(bool social);
    void setFastlane(bool fastlane);
    void setShowIntro(bool show);
    // The screenshot mode also sets these.
    void setRuntimes(std::optional<std::vector<reelcore::SimulatorRuntime>> runtimes);
    void setToolsMissing(bool missing);
    void setBootedDevices(std::vector<reelcore::SimulatorDevice> devices);
    void setAvailableUpdate(std::optional<reelcore::UpdateFeed> update);

    // Puts the model into any phase, for the screenshot mode; nothing else happens.
    void setForSnapshot(Phase phase, std::optional<QDateTime> recordingStarted);

    // MARK: Derived values

    // The timeline the editor draws and edits on: the plan's (with its held tail), else the clips'
    // with nothing held.
    reelcore::ClipTimeline timeline() const;
    // The document as export options: the one mapping from the model's state that the stage, its
    // still, the caption checks, the live preview and every export job start from. The App Store
    // version at the selected target, the captions as written in their own language.
    reelcore::ExportOptions options() const;
    // The options of what the stage shows: options() in the preview language, as the export's job
    // of that language has them. The one difference from the export: while the stage shows the
    // social layout, they are the social version's.
    reelcore::ExportOptions stageOptions() const;
    // The stage's plan (of stageOptions()), worked out once after each change that can alter it and
    // kept. While the clips cannot be exported (too short or too long together, a clip past the
    // recording's end, …) the stage still shows them: the plan is then made of what of them can be
    // shown, up to the longest preview, its end held up to the shortest. Absent without a recording,
    // or when no clip has anything to show.
    const std::optional<reelcore::ExportPlan>& stagePlan() const;
    // Where the recording lies in the stage's frame; absent without a recording or a plan for it.
    std::optional<reelcore::FrameGeometry> stageGeometry() const;
    // The total length of the clips, seconds.
    double clipsLength() const;
    // The targets the recording can be made into: all of them, or for a portrait recording those
    // with a portrait size.
    std::vector<reelcore::PreviewTarget> availableTargets() const;
    // The languages an export renders; an absent entry is the captions as written. Never empty.
    std::vector<std::optional<std::string>> exportLocales() const;
    // The caption's warnings in the preview language, found by its id.
    std::vector<reelcore::CaptionIssue> issues(const reelcore::Uuid& captionID) const;
    // Whether caption checks are under way whose results are not stored yet. They run on the
    // pool after every change of the plan or the overlays; a newer run replaces an older one, and
    // each stores `captionIssues` and `localeSummaries` together when it is done.
    bool isCheckingCaptions() const;
    // The App Store code for a translation locale: the loaded project's, else the usual one.
    std::optional<std::string> storeLocale(const std::string& locale) const;

    // MARK: Clip editing (recording seconds; each operation writes the clips at most once)

    // Where clip `index` (a valid index) may lie.
    reelcore::TimeRange clipLimits(size_t index) const;
    bool canSplitClip() const;
    void splitClip();
    // The clip Add would insert at the playhead, if any.
    std::optional<reelcore::ClipRange> newClipRange() const;
    void addClip();
    bool canRemoveClip() const;
    void removeClip();
    std::optional<size_t> edgeTarget(bool atStart) const;
    bool canSetClipEdge(bool atStart) const;
    void setClipEdge(bool atStart);
    // For the trim bar's drags; an index outside the clips does nothing.
    void resizeClip(size_t index, double start, double end);
    void moveClip(size_t index, double start);
    // Moves the playhead by whole frames (back for a negative count).
    void step(int frames);

    // MARK: Captions and taps

    // A caption at the playhead, selected, on the captions tab.
    void addCaption();
    // A tap at a point of the stage's frame (output pixels, top-left origin), when the point lies
    // on the recording's picture.
    void addTap(reelcore::PointD point);
    void deleteSelection();
    // Selects the caption and brings the playhead into it when it is not showing.
    void select(const reelcore::Caption& caption);

    // MARK: The still

    // Asks for a still of the stage at the playhead, rendered after the clock's still delay unless
    // `immediately`. A newer request supersedes it, and so does one that cannot render (no
    // recording, playing, no plan for the stage). The reactions ask by themselves; loading and the
    // screenshot mode ask at once.
    void scheduleStill(bool immediately);
    // The room the stage gives its picture, in device pixels: stills are drawn at the largest size
    // of the output's shape that fits in it, in the form the view paints (empty: at the output
    // size). A change asks for a still at the new size.
    void setStagePixels(reelcore::PixelSize room);
    reelcore::PixelSize stagePixels() const { return read(stagePixels_); }
    // The decoder of the last still when it stands at recording time `time`, for the stage's
    // playback to start from (StillSource::handOver); nothing otherwise. Never waits.
    StandingDecoder takeStillDecoder(double time);

    // MARK: The stage's transport

    // Playing the stage: play, stop, the loop and the mapping between preview and recording time.
    StageTransport& transport() const { return *transport_; }

    // MARK: Opening, loading and checking files

    // Opens a file the user named (a drop, the open dialog, the command line): a project file
    // (extension json, any case) as a project, otherwise a movie to check in check mode or a
    // recording to edit. Refused, with a message, while a Simulator take or an export runs.
    void open(const std::filesystem::path& url);
    // Makes the recording at `url` the document, with a fresh document state; the song, the
    // translations and the export switches stay. Returns at once; `then` learns on the main thread
    // whether this load became the document (false also when a newer load overtook it). The newest
    // load wins: an older one's late answers are dropped.
    void load(const std::filesystem::path& url, std::function<void(bool loaded)> then = {});
    // Reads a project file, loads its recording and applies the project.
    void loadProject(const std::filesystem::path& url);
    // Inspects a finished movie and checks it against the App Store's rules; the document stays.
    void check(const std::filesystem::path& url);
    // The open dialog, then open(); while an export runs, refused before any dialog shows.
    void showOpenPanel();
    // Edits the checked movie: loads it as the recording. Nothing before a successful check;
    // refused as open() is.
    void fixCheckedFile();
    // The name of one render job in progress texts and result lists: "German · iPhone", or the
    // target's name alone for a job without a language.
    static QString label(const reelcore::RenderJob& job);

    // MARK: Project, translations and song

    // The document as a project file saved at `savedAt` (paths relative to its folder where they
    // lie inside it); nothing without a recording.
    std::optional<reelcore::PreviewProject> project(const std::filesystem::path& savedAt) const;
    // The save dialog, then writes the project; nothing without a recording. `then` learns on the
    // main thread whether the project was written (false also when the dialog was cancelled).
    void saveProject(std::function<void(bool saved)> then = {});
    // Whether the document differs from what it was when it was last loaded, saved or exported
    // (its clips, size, captions, taps, song, translations, switches); nothing loaded is no change.
    bool hasUnsavedChanges() const;
    // The open dialog for translations, then setStrings() with what it read.
    void showStringsPanel();
    // Installs translations (nothing: removes them), picks the preview language, shows the
    // languages tab and refreshes the caption checks and the still.
    void setStrings(std::optional<reelcore::CaptionStrings> strings);
    // The open dialog for a song, then setMusic(track, true) with the default song settings.
    void showMusicPanel();
    // Reads the song's waveform, then installs the song (its offset lowered so the song lasts the
    // preview) and, with `reveal`, shows the music tab. Of two songs still loading, the one chosen
    // last stays. (setMusic(track) sets the song as it is, without reading it.)
    void setMusic(reelcore::MusicTrack track, bool reveal);
    // The latest song offset at which the song lasts the whole preview (never below 0); the song's
    // length defaults to the waveform's.
    double maxMusicOffset(std::optional<double> songLength = std::nullopt) const;

    // MARK: Export and output folders

    // Renders the document at the selected size into every language of its translations (and,
    // with `social`, a social version of each) in the output folder, then checks the files.
    // Returns at once; the run is `exportTask`. Nothing without a recording and a plan, nothing
    // while an export runs (a second one would write the same files), a file loads (its results
    // would land on the new document) or a Simulator take runs.
    void exportPreview();
    // The running or last export; cancelling it is how the user stops one.
    const std::shared_ptr<ExportTask>& exportTask() const { return read(exportTask_); }
    // The command that uploads a fastlane export; nothing unless one just finished.
    std::optional<QString> fastlaneCommand() const;
    // Shows the exported file or folder in the file manager.
    void revealOutput();
    // "App Previews" in the Movies folder, made when missing (a failure to make it shows later,
    // when something is written there).
    std::filesystem::path libraryFolder() const;

    // MARK: Simulator recording and set-up

    // Records the first booted Simulator into the library's "Recordings" folder, with a clean
    // status bar when the user prefers. Returns at once; ignored while a take starts or runs.
    void startRecording();
    // Ends the take and loads it as the recording; nothing without a running take.
    void stopRecording();
    // Lists the booted Simulators into `bootedDevices`.
    void refreshDevices();
    // The welcome screen's probe: the booted Simulators and the installed iOS runtimes. Nothing in
    // the screenshot mode.
    void refreshSetup();
    // Hides the welcome screen for good.
    void finishIntro();

    // MARK: Updates and the running version

    // Asks the update feed for a newer release; an automatic check at most once a day, a manual
    // one always, and a manual one says so when there is nothing newer. Returns at once.
    void checkForUpdates(bool manual);
    // The running build's number (0 when it is no whole number) and its version ("dev" unset).
    int64_t currentBuild() const;
    QString currentVersion() const;

signals:
    void modeChanged();
    void phaseChanged();
    void errorMessageChanged();
    void panelChanged();
    void sourceURLChanged();
    void sourceChanged();
    void sourceReportChanged();
    void filmstripChanged();
    void stillChanged();
    void stillGenerationChanged();
    void targetChanged();
    void fitChanged();
    void clipsChanged();
    void selectedClipChanged();
    void padShortClipsChanged();
    void overlaysChanged();
    void playheadChanged();
    void selectionChanged();
    void stageLayoutChanged();
    void playingChanged();
    void musicChanged();
    void waveformChanged();
    void muteRecordingChanged();
    void cleanStatusBarChanged();
    void availableUpdateChanged();
    void updateStatusChanged();
    void stringsChanged();
    void previewLocaleChanged();
    void socialChanged();
    void fastlaneChanged();
    void storeLocaleOverridesChanged();
    void captionIssuesChanged();
    void localeSummariesChanged();
    void planChanged();
    void planErrorChanged();
    void outputURLChanged();
    void outputReportChanged();
    void batchResultsChanged();
    void exportingLabelChanged();
    void checkURLChanged();
    void checkReportChanged();
    void projectURLChanged();
    void showIntroChanged();
    void runtimesChanged();
    void toolsMissingChanged();
    void bootedDevicesChanged();
    void recordingStartedChanged();
    void exportTaskChanged();
    // addCaption() made caption `id` (selected, on the captions tab): the views open it for typing.
    void captionAdded(const reelcore::Uuid& id);

private:
    friend class AppModelTestPeer;

    // Stops the program when called off the model's thread.
    void requireOwnThread() const;
    template <class T>
    const T& read(const T& field) const {
        requireOwnThread();
        return field;
    }

    // Stores `value`, emits `changed` when it differs from the old value, then calls
    // `react(changed)`.
    template <class T, class React>
    void assign(T& field, T value, void (AppModel::*changed)(), React react);
    template <class T>
    void assign(T& field, T value, void (AppModel::*changed)()) {
        assign(field, std::move(value), changed, [](bool) {});
    }

    // Setters of what only the model writes.
    void setPhase(Phase phase);
    void setSourceURL(std::optional<std::filesystem::path> url);
    void setSource(std::optional<reelcore::SourceSummary> source);
    void setSourceReport(std::optional<reelcore::MediaReport> report);
    void setFilmstrip(std::vector<FilmstripPicture> pictures);
    void setStill(StillPicture still);
    void setStillGeneration(uint64_t generation);
    void setUpdateStatus(std::optional<QString> status);
    void storeStrings(std::optional<reelcore::CaptionStrings> strings);
    void setStoreLocaleOverrides(std::optional<std::map<std::string, std::string>> overrides);
    // The results of one run of the caption checks, stored together.
    struct CaptionChecks {
        std::vector<reelcore::CaptionIssue> issues;
        std::vector<LocaleSummary> summaries;
        // The warnings of `issues` by caption, in their order.
        std::unordered_map<reelcore::Uuid, std::vector<reelcore::CaptionIssue>> warnings;
    };
    // Stores the results of check run `ticket`, then tells the views.
    void storeCaptionChecks(quint64 ticket, CaptionChecks checks);
    void setPlan(std::optional<reelcore::ExportPlan> plan);
    void setPlanError(std::optional<QString> error);
    void setOutputURL(std::optional<std::filesystem::path> url);
    void setOutputReport(std::optional<reelcore::PreflightReport> report);
    void setBatchResults(std::vector<reelcore::RenderResult> results);
    void setExportingLabel(QString label);
    void setCheckURL(std::optional<std::filesystem::path> url);
    void setCheckReport(std::optional<reelcore::PreflightReport> report);
    void setProjectURL(std::optional<std::filesystem::path> url);
    void setRecordingStarted(std::optional<QDateTime> started);

    // MARK: Reactions

    // Plans the App Store version anew (unless re-planning is suspended or nothing is loaded),
    // then refreshes the caption checks and asks for a still.
    void replan();
    // After a change of the captions, taps, style or preview language: refreshes the caption
    // checks and asks for a still; the plan stays.
    void overlaysDidChange();
    // Moves a playhead that rests between clips onto the preview's timeline.
    void snapPlayheadIntoClips();
    // An exported phase goes back to editing (optionally dropping the export's report).
    void leaveExported(bool clearReport);
    // Starts the caption checks of the current plan and overlays on the pool, replacing any still
    // under way; without a plan, stores empty results at once.
    void refreshCaptionChecks();
    // The run of refreshCaptionChecks() numbered `ticket`.
    void startCaptionChecks(quint64 ticket, const reelcore::platform::CancelToken& cancel);
    void cancelStill();
    void renderStill();
    // Readies the still's decoder for playing from the still just stored (StillSource::keepWarm).
    void keepStillWarm();
    // Plans `options` for the recording; every plan the model makes goes through here.
    reelcore::ExportPlan planFor(const reelcore::ExportOptions& options) const;
    // planFor(), or nothing when the options cannot be planned.
    std::optional<reelcore::ExportPlan> tryPlanFor(const reelcore::ExportOptions& options) const;

    ClipEditing::ClipState clipState() const;
    void apply(const std::optional<ClipEditing::ClipEdit>& edit);
    // Puts the playhead shortly into a caption that runs from `start` to `end`.
    void showCaption(double start, double end);

    ModelServices services_;
    bool snapshotMode_ = false;

    Mode mode_ = Mode::make;
    Phase phase_ = Phase::empty;
    std::optional<QString> errorMessage_;
    Panel panel_ = Panel::clip;
    std::optional<std::filesystem::path> sourceURL_;
    std::optional<reelcore::SourceSummary> source_;
    std::optional<reelcore::MediaReport> sourceReport_;
    std::vector<FilmstripPicture> filmstrip_;
    StillPicture still_;
    uint64_t stillGeneration_ = 0;
    reelcore::PreviewTarget target_ = reelcore::PreviewTarget::iPhone;
    reelcore::FitMode fit_ = reelcore::FitMode::fill;
    std::vector<reelcore::ClipRange> clips_{reelcore::ClipRange{0, 30}};
    std::optional<size_t> selectedClip_;
    bool padShortClips_ = false;
    reelcore::Overlays overlays_;
    double playhead_ = 0;
    std::optional<Selection> selection_;
    StageLayout stageLayout_ = StageLayout::appStore;
    bool playing_ = false;
    std::optional<reelcore::MusicTrack> music_;
    std::optional<reelcore::Waveform> waveform_;
    bool muteRecording_ = false;
    bool cleanStatusBar_ = false;
    std::optional<reelcore::UpdateFeed> availableUpdate_;
    std::optional<QString> updateStatus_;
    std::optional<reelcore::CaptionStrings> strings_;
    std::optional<std::string> previewLocale_;
    bool social_ = false;
    bool fastlane_ = false;
    std::optional<std::map<std::string, std::string>> storeLocaleOverrides_;
    std::vector<reelcore::CaptionIssue> captionIssues_;
    std::vector<LocaleSummary> localeSummaries_;
    std::unordered_map<reelcore::Uuid, std::vector<reelcore::CaptionIssue>> warningsByCaption_;
    std::optional<reelcore::ExportPlan> plan_;
    std::optional<QString> planError_;
    std::optional<std::filesystem::path> outputURL_;
    std::optional<reelcore::PreflightReport> outputReport_;
    std::vector<reelcore::RenderResult> batchResults_;
    QString exportingLabel_;
    std::optional<std::filesystem::path> checkURL_;
    std::optional<reelcore::PreflightReport> checkReport_;
    std::optional<std::filesystem::path> projectURL_;
    bool showIntro_ = false;
    std::optional<std::vector<reelcore::SimulatorRuntime>> runtimes_;
    bool toolsMissing_ = false;
    std::vector<reelcore::SimulatorDevice> bootedDevices_;
    std::optional<QDateTime> recordingStarted_;

    // While set (during loading), the reactions that re-plan or refresh the overlays only store.
    bool replanSuspended_ = false;

    // The still: the loaded recording's source, the request waiting for its delay, and the number
    // of the newest request.
    struct StillRequest {
        quint64 ticket = 0;
        double time = 0;
        reelcore::ExportPlan plan;
        reelcore::ExportOptions options;
        reelcore::PixelSize room;
    };
    std::shared_ptr<StillSource> stillSource_;
    std::optional<StillRequest> pendingStill_;
    QTimer* stillTimer_ = nullptr;
    Generation stillRequests_;
    // Stops the still under way once a newer request (or none) takes its place.
    LatestWork stillWork_;
    reelcore::PixelSize stagePixels_;

    // The stage's plan while it is not `plan` (the social layout, or clips that cannot be
    // exported), made when first asked for after a change; and how many plans the model has made.
    mutable std::optional<reelcore::ExportPlan> stagePlan_;
    mutable bool stagePlanMade_ = false;
    mutable uint64_t plansMade_ = 0;
    std::unique_ptr<StageTransport> transport_;

    // MARK: Opening, loading, project and song

    enum class SongOutcome { installed, failed, superseded };
    // Tells the caller of load() how it ended.
    void finishLoad(quint64 ticket, const std::function<void(bool)>& then, bool loaded);
    void loadFailed(quint64 ticket, const std::function<void(bool)>& then, const QString& message);
    // `work`: the load's token, which its filmstrip takes.
    void installRecording(quint64 ticket, const reelcore::platform::CancelToken& work, const std::filesystem::path& url,
                          const reelcore::SourceSummary& summary, reelcore::MediaReport report,
                          const std::function<void(bool)>& then);
    // The steps of loadProject() after its recording loaded as load `ticket`.
    void continueProject(quint64 ticket, const std::filesystem::path& url, const reelcore::PreviewProject& project);
    void applyProject(quint64 ticket, const std::filesystem::path& url, const reelcore::PreviewProject& project);
    void finishProject(const std::filesystem::path& url);
    void loadSong(reelcore::MusicTrack track, bool reveal, std::function<void(SongOutcome)> done);
    // Whether a recording or a project is being loaded.
    bool fileLoading() const;

    // What a save or an export is made of: the document as a project file (its paths as seen from
    // the recording's folder) and the translations.
    struct DocumentState {
        std::optional<reelcore::PreviewProject> project;
        std::optional<reelcore::CaptionStrings> strings;
        friend bool operator==(const DocumentState&, const DocumentState&) = default;
    };
    DocumentState documentState() const;

    // Numbers of the newest load, project read, check and song, so that only the newest of each
    // writes.
    Generation loads_;
    Generation projects_;
    Generation checks_;
    Generation songs_;
    // The load whose recording a project is being applied to, until the project is complete.
    std::optional<quint64> projectLoad_;
    // The document as it was last loaded, saved or exported.
    DocumentState savedState_;
    // Stop the filmstrip of a load that a newer one replaced, and the waveform of a song that a
    // newer one replaced.
    LatestWork loadWork_;
    LatestWork songWork_;
    // Stops an update check under way when the model goes.
    LatestWork updateWork_;
    // The caption checks: the number of the newest run, the one whose results were stored last,
    // and the token that stops a run once a newer one (or the model's end) makes it useless.
    Generation captionChecks_;
    quint64 captionChecksStored_ = 0;
    LatestWork captionCheckWork_;
    // The translations as the checks share them with the pool, made once per change.
    std::shared_ptr<const reelcore::CaptionStrings> sharedStrings_;

    // MARK: Export, Simulator and updates

    // A project named after its recording: the recording's name without its extension, then this.
    static constexpr const char* projectSuffix = ".preview.json";
    std::filesystem::path outputFolder(const std::filesystem::path& recording) const;
    void setExportTask(std::shared_ptr<ExportTask> task);
    // The current export's progress and end, as its future reports them.
    void exportProgressed(quint64 ticket, int value, const QString& text, const std::vector<QString>& labels);
    void exportEnded(quint64 ticket, const Result<std::vector<reelcore::RenderResult>>& result, bool singleLanguage,
                     const std::filesystem::path& outputFolder);
    // Cancels a running export whose results would land on another document or take.
    void abandonExport();
    void beginTake(const std::string& device, const std::filesystem::path& file);
    // Clears the status-bar override this model made, if any.
    void restoreStatusBar();
    // Whether a Simulator take is starting, running or stopping: no file may be opened meanwhile.
    bool takeInProgress() const;
    // Says why, and is true, while a take is in progress or an export runs: no file opens then.
    bool refuseToOpen();
    // The same for an export alone.
    bool refuseDuringExport();
    void showUpdateStatus(const QString& text);
    // Stops what must not outlive the model: a running export, a running take.
    void finishWorkAtExit();

    std::shared_ptr<ExportTask> exportTask_;
    Generation exports_;
    // What the current export was made from.
    DocumentState exportBasis_;
    std::shared_ptr<ScreenRecording> recording_;
    // Looks while a take runs whether its recorder ended by itself.
    QTimer* recorderWatch_ = nullptr;
    bool takeStarting_ = false;
    bool takeStopping_ = false;
    // The device whose status bar this model overrode and must restore.
    std::optional<std::string> statusBarDevice_;
};

inline constexpr AppModel::Phase AppModel::Phase::empty{Kind::empty, 0};
inline constexpr AppModel::Phase AppModel::Phase::loading{Kind::loading, 0};
inline constexpr AppModel::Phase AppModel::Phase::editing{Kind::editing, 0};
inline constexpr AppModel::Phase AppModel::Phase::exported{Kind::exported, 0};
inline constexpr AppModel::Phase AppModel::Phase::recording{Kind::recording, 0};

}  // namespace reelsmith

template <>
struct std::hash<reelsmith::AppModel::Selection> {
    size_t operator()(const reelsmith::AppModel::Selection& s) const noexcept {
        return std::hash<reelcore::Uuid>()(s.id) * 2 + size_t(s.kind);
    }
};
