// Bringing files into the model: recordings to edit, project files, finished movies to check.
// Each load and each project read is numbered, so that of overlapping opens the newest wins and an
// older one's late answers (summary, inspection, filmstrip, failure) never land on its document.
#include <algorithm>
#include <cctype>
#include <utility>

#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/model/LanguageNames.h"
#include "Reelsmith/model/Prefs.h"

namespace reelsmith {

using namespace reelcore;
namespace fs = std::filesystem;

namespace {

constexpr int filmstripPictures = 14;
constexpr int filmstripHeight = 120;

bool isProjectFile(const fs::path& url) {
    std::string extension = url.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".json";
}

}  // namespace

void AppModel::open(const fs::path& url) {
    requireOwnThread();
    if (refuseToOpen()) return;
    if (isProjectFile(url))
        loadProject(url);
    else if (mode_ == Mode::check)
        check(url);
    else
        load(url);
}

void AppModel::fixCheckedFile() {
    requireOwnThread();
    if (checkURL_ && !refuseToOpen()) load(*checkURL_);
}

bool AppModel::refuseToOpen() {
    // Loading would hide the Stop button while the recorder runs on.
    if (takeInProgress()) {
        setErrorMessage(QStringLiteral("Stop the recording before opening a file."));
        return true;
    }
    return refuseDuringExport();
}

bool AppModel::refuseDuringExport() {
    // Loading would abandon the export under way, with its files.
    if (!phase_.isExporting()) return false;
    setErrorMessage(QStringLiteral("Let the export finish, or cancel it, before opening a file."));
    return true;
}

void AppModel::showOpenPanel() {
    requireOwnThread();
    // While an export runs no file could be opened: the dialog does not even show.
    if (!services_.dialogs || refuseDuringExport()) return;
    OpenDialog dialog;
    if (mode_ == Mode::check) {
        dialog.message = QStringLiteral("Choose a preview to check");
        dialog.kinds = {FileKind::movie};
    } else {
        dialog.message = QStringLiteral("Choose a Simulator or iPhone screen recording, or a saved project");
        dialog.kinds = {FileKind::project, FileKind::movie};
    }
    if (auto url = services_.dialogs->chooseToOpen(dialog)) open(*url);
}

// MARK: - Loading a recording

void AppModel::load(const fs::path& url, std::function<void(bool)> then) {
    requireOwnThread();
    const quint64 ticket = loads_.advance();
    const platform::CancelToken work = loadWork_.renew();
    cancelStill();
    abandonExport();
    setMode(Mode::make);
    setPhase(Phase::loading);
    setErrorMessage(std::nullopt);
    setOutputURL(std::nullopt);
    setOutputReport(std::nullopt);
    setBatchResults({});

    whenDone(this, services_.media->summary(url), [this, ticket, work, url, then](Result<SourceSummary> summary) {
        if (!loads_.isCurrent(ticket)) return finishLoad(ticket, then, false);
        if (!summary.ok()) return loadFailed(ticket, then, summary.message());
        whenDone(this, services_.media->inspect(url),
                 [this, ticket, work, url, then, summary = summary.value()](Result<MediaReport> report) {
                     if (!report.ok()) return loadFailed(ticket, then, report.message());
                     if (!loads_.isCurrent(ticket)) return finishLoad(ticket, then, false);
                     installRecording(ticket, work, url, summary, std::move(report.value()), then);
                 });
    });
}

void AppModel::finishLoad(quint64 ticket, const std::function<void(bool)>& then, bool loaded) {
    if (then) then(loaded && loads_.isCurrent(ticket));
}

void AppModel::loadFailed(quint64 ticket, const std::function<void(bool)>& then, const QString& message) {
    if (loads_.isCurrent(ticket)) {
        // The recording loaded before stays, without the results of its last export.
        setPhase(sourceURL_ ? Phase::editing : Phase::empty);
        if (!message.isEmpty()) setErrorMessage(message);
    }
    finishLoad(ticket, then, false);
}

void AppModel::installRecording(quint64 ticket, const platform::CancelToken& work, const fs::path& url,
                                const SourceSummary& summary, MediaReport report,
                                const std::function<void(bool)>& then) {
    setSourceURL(url);
    setSource(summary);
    setSourceReport(std::move(report));
    setStill(nullptr);
    setFilmstrip({});
    stillSource_ = services_.media->stillSource(url);
    setProjectURL(std::nullopt);

    // A fresh document, planned once at the end instead of once per property. The song, the
    // translations, the export switches, the captions' language (a project's, saved with the next
    // project), the stage layout and the tab stay.
    replanSuspended_ = true;
    setTarget(PreviewTarget::suggested(summary.displaySize));
    setFit(Prefs::defaultFit(*services_.settings));
    // A recording shorter than a preview may be is padded.
    setPadShortClips(summary.duration < PreviewRules::durationRange.lowerBound);
    setClips({PreviewExporter::defaultClip(summary.duration)});
    setSelectedClip(std::nullopt);
    setCleanStatusBar(PreviewExporter::isPhoneScreenRecording(url) &&
                      PreviewExporter::canCleanStatusBar(summary.displaySize));
    Overlays fresh;
    fresh.language = overlays_.language;
    setOverlays(std::move(fresh));
    setSelection(std::nullopt);
    setPlayhead(0);
    setMuteRecording(false);
    replanSuspended_ = false;

    replan();
    setPhase(Phase::editing);
    scheduleStill(true);
    savedState_ = documentState();

    // The editor is up; the trim bar's pictures follow when they are made.
    whenCurrent(this, loads_, ticket,
                services_.media->filmstrip(url, summary.duration, filmstripPictures, filmstripHeight, work),
                [this](Result<std::vector<FilmstripPicture>> pictures) {
                    if (pictures.ok()) setFilmstrip(std::move(pictures.value()));
                });
    finishLoad(ticket, then, true);
}

// MARK: - Loading a project

void AppModel::loadProject(const fs::path& url) {
    requireOwnThread();
    // Of two project reads the later one wins, and so does any load started after this read.
    const quint64 read = projects_.advance();
    const quint64 loadBefore = loads_.current();
    whenDone(this, services_.media->loadProject(url), [this, url, read, loadBefore](Result<PreviewProject> project) {
        if (!projects_.isCurrent(read) || !loads_.isCurrent(loadBefore)) return;
        if (!project.ok()) {
            if (!project.isCancelled()) setErrorMessage(project.message());
            return;
        }
        load(project.value().sourceURL(url), [this, url, project = project.value()](bool loaded) {
            // A recording that did not load (or was overtaken) gets nothing of the project.
            if (loaded)
                continueProject(loads_.current(), url, project);
            else
                projectLoad_.reset();
        });
        projectLoad_ = loads_.current();
    });
}

bool AppModel::fileLoading() const {
    // A project is loading until it is applied whole, unless a newer load overtook it.
    return phase_ == Phase::loading || (projectLoad_ && loads_.isCurrent(*projectLoad_));
}

void AppModel::continueProject(quint64 ticket, const fs::path& url, const PreviewProject& project) {
    if (!project.strings) return applyProject(ticket, url, project);
    const fs::path stringsURL = PreviewProject::resolve(*project.strings, url.parent_path());
    whenDone(this, services_.media->loadStrings(stringsURL), [this, ticket, url, project](Result<CaptionStrings> strings) {
        if (!loads_.isCurrent(ticket)) return;
        // Unreadable translations are reported; the rest of the project still applies.
        if (strings.ok())
            setStrings(std::move(strings.value()));
        else if (!strings.isCancelled())
            setErrorMessage(strings.message());
        applyProject(ticket, url, project);
    });
}

void AppModel::applyProject(quint64 ticket, const fs::path& url, const PreviewProject& project) {
    replanSuspended_ = true;
    if (project.targets && !project.targets->empty())
        if (auto target = PreviewTarget::named(project.targets->front())) setTarget(*target);
    if (project.fit) setFit(*project.fit);
    if (project.clips && !project.clips->empty()) {
        setClips(*project.clips);
    } else if (source_) {
        // The clip from `start`; without a duration, the one reelcut cuts (so a start of 10 in
        // 20 s gives 10–25).
        const double start = project.start.value_or(0);
        setClips({project.duration ? ClipRange{start, start + *project.duration}
                                   : PreviewExporter::defaultClip(source_->duration, start)});
    }
    setSelectedClip(std::nullopt);
    if (project.pad) setPadShortClips(*project.pad);
    setOverlays(project.overlays());
    setSocial(project.social.value_or(false));
    setFastlane(project.fastlane.value_or(false));
    setStoreLocaleOverrides(project.storeLocales);
    setMuteRecording(project.muteRecording.value_or(false));
    setCleanStatusBar(project.cleanStatusBar.value_or(false));
    setPlayhead(clips_.empty() ? 0 : clips_.front().start);
    replanSuspended_ = false;
    // Planned before the song goes in, so that its offset is held to this project's preview, not
    // to the default clip the recording loaded with.
    replan();

    if (!project.music) {
        setMusic(std::nullopt);
        setWaveform(std::nullopt);
        return finishProject(url);
    }
    loadSong(project.music->track(url), false, [this, ticket, url](SongOutcome outcome) {
        if (!loads_.isCurrent(ticket)) return;
        // A song that cannot be read is reported and goes; the last document's would be saved
        // into this project otherwise.
        if (outcome == SongOutcome::failed) {
            setMusic(std::nullopt);
            setWaveform(std::nullopt);
        }
        finishProject(url);
    });
}

void AppModel::finishProject(const fs::path& url) {
    replan();
    overlaysDidChange();
    setProjectURL(url);
    projectLoad_.reset();
    savedState_ = documentState();
}

// MARK: - Checking a finished movie

void AppModel::check(const fs::path& url) {
    requireOwnThread();
    setMode(Mode::check);
    setErrorMessage(std::nullopt);
    // Of two checks under way, the later one's report is the one shown.
    const quint64 ticket = checks_.advance();
    whenCurrent(this, checks_, ticket, services_.media->inspect(url), [this, ticket, url](Result<MediaReport> report) {
        if (!report.ok()) {
            if (!report.isCancelled()) setErrorMessage(report.message());
            return;
        }
        whenCurrent(this, checks_, ticket, services_.media->preflight(report.value()),
                    [this, url](Result<PreflightReport> verdict) {
                        if (!verdict.ok()) {
                            if (!verdict.isCancelled()) setErrorMessage(verdict.message());
                            return;
                        }
                        setCheckReport(std::move(verdict.value()));
                        setCheckURL(url);
                    });
    });
}

// MARK: - Job labels

QString AppModel::label(const RenderJob& job) {
    const QString target = QString::fromStdString(job.target.name);
    if (!job.locale) return target;
    return languageName(*job.locale) + QStringLiteral(" · ") + target;
}

}  // namespace reelsmith
