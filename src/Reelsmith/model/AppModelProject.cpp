// The document as a project file, and the translations and the song laid over it.
#include <algorithm>
#include <utility>

#include "Reelsmith/model/AppModel.h"

namespace reelsmith {

using namespace reelcore;
namespace fs = std::filesystem;

namespace {

constexpr int waveformBins = 160;

QString fileName(const fs::path& path) { return QString::fromStdString(path.filename().string()); }

}  // namespace

// MARK: - The project file

std::optional<PreviewProject> AppModel::project(const fs::path& savedAt) const {
    // Called from documentState() as well as from saving, so it changes nothing in the model. What
    // it leaves out, such as the playhead and the selection, never counts as an unsaved change.
    requireOwnThread();
    if (!sourceURL_) return std::nullopt;
    // The recording and the translations are written relative to this folder, so the same document
    // saved elsewhere gives a different project.
    const fs::path folder = savedAt.parent_path();
    PreviewProject p(PreviewProject::relativePath(*sourceURL_, folder));
    p.targets = std::vector<std::string>{target_.id};
    // One clip is a start and the preview's length (padding included); any other number of clips
    // goes as the list.
    if (clips_.size() == 1) {
        // A clip from 10 to 14 s whose plan is padded to 15 s is written as start 10, duration 15.
        // Without a plan the clip's own length stands in.
        p.start = clips_.front().start;
        p.duration = plan_ ? plan_->duration : clips_.front().length();
    } else {
        p.clips = clips_;
    }
    p.fit = fit_;
    p.pad = padShortClips_;
    p.captionStyle = overlays_.style;
    p.captions = overlays_.captions;
    p.taps = overlays_.taps;
    // Translations without a file of their own cannot be named here; documentState() carries them
    // separately.
    if (strings_ && strings_->url) p.strings = PreviewProject::relativePath(*strings_->url, folder);
    p.social = social_;
    // Switches that are off stay unset, which applyProject() reads back as false.
    if (fastlane_) p.fastlane = true;
    p.storeLocales = storeLocaleOverrides_;
    p.language = overlays_.language;
    if (music_) p.music = PreviewProject::Music(*music_, savedAt);
    if (muteRecording_) p.muteRecording = true;
    if (cleanStatusBar_) p.cleanStatusBar = true;
    return p;
}

// A snapshot compared by value. The translations go beside the project because the project holds
// only their path, not their contents.
AppModel::DocumentState AppModel::documentState() const {
    if (!sourceURL_) return {};
    // Any name in the recording's folder: only the same document must give the same project.
    return {project(sourceURL_->parent_path() / projectSuffix), strings_};
}

// An edit that is undone again leaves nothing unsaved, since whole documents are compared rather
// than a flag being set.
bool AppModel::hasUnsavedChanges() const {
    requireOwnThread();
    return sourceURL_ && documentState() != savedState_;
}

// `then` hears false before this returns if there is no recording, no dialog service or no chosen
// file; otherwise it hears the result once the write has ended.
void AppModel::saveProject(std::function<void(bool)> then) {
    requireOwnThread();
    const auto finish = [then](bool saved) {
        if (then) then(saved);
    };
    if (!sourceURL_ || !services_.dialogs) return finish(false);
    SaveDialog dialog;
    dialog.message = QStringLiteral("Render it again any time with: reelcut render <file>");
    if (projectURL_) {
        dialog.suggestedName = fileName(*projectURL_);
        dialog.folder = projectURL_->parent_path();
    } else {
        dialog.suggestedName = QString::fromStdString(sourceURL_->stem().string() + projectSuffix);
        dialog.folder = sourceURL_->parent_path();
    }
    dialog.kinds = {FileKind::project};
    const auto chosen = services_.dialogs->chooseToSave(dialog);
    if (!chosen) return finish(false);
    // Built only now because its relative paths depend on the chosen place. project() is empty
    // only without a recording, which was ruled out above.
    whenDone(this, services_.media->writeProject(*project(*chosen), *chosen),
             [this, url = *chosen, written = documentState(), finish](Result<Done> done) {
                 if (done.ok()) {
                     setProjectURL(url);
                     savedState_ = written;
                 } else if (!done.isCancelled()) {
                     setErrorMessage(done.message());
                 }
                 finish(done.ok());
             });
}

// MARK: - Translations

void AppModel::showStringsPanel() {
    requireOwnThread();
    if (!services_.dialogs) return;
    const auto chosen = services_.dialogs->chooseToOpen(
        {QStringLiteral("Choose a String Catalog (.xcstrings), a folder of .lproj folders, or a JSON table"),
         {FileKind::strings, FileKind::folder}});
    if (!chosen) return;
    whenDone(this, services_.media->loadStrings(*chosen), [this](Result<CaptionStrings> strings) {
        if (strings.ok())
            setStrings(std::move(strings.value()));
        else if (!strings.isCancelled())
            setErrorMessage(strings.message());
    });
}

// Passing nothing removes the translations and the preview language with them.
void AppModel::setStrings(std::optional<CaptionStrings> strings) {
    requireOwnThread();
    // The stage starts on the captions' own language when the translations name it, else on their
    // first language.
    std::optional<std::string> preview;
    // With source language "en" and locales "de" and "fr", the stage starts on "de". This is
    // worked out before the translations are moved away below.
    if (strings) {
        const std::vector<std::string> locales = strings->locales();
        const auto& source = strings->sourceLanguage;
        if (source && std::find(locales.begin(), locales.end(), *source) != locales.end())
            preview = *source;
        else if (!locales.empty())
            preview = locales.front();
    }
    storeStrings(std::move(strings));
    setPreviewLocale(std::move(preview));
    setPanel(Panel::languages);
    overlaysDidChange();
}

// MARK: - The song

void AppModel::showMusicPanel() {
    requireOwnThread();
    if (!services_.dialogs) return;
    const auto chosen =
        services_.dialogs->chooseToOpen({QStringLiteral("Choose a song to play under the preview"), {FileKind::audio}});
    if (!chosen) return;
    setMusic(MusicTrack(*chosen, 0, 1.0, MusicTrack::defaultFadeIn, MusicTrack::defaultFadeOut), true);
}

// The song in the model stays until the new one's waveform has been read; loadSong() then installs
// it.
void AppModel::setMusic(MusicTrack track, bool reveal) {
    requireOwnThread();
    loadSong(std::move(track), reveal, {});
}

// A failure leaves the previous song in place, so a caller that must not keep it, such as
// applyProject(), clears it on `failed`. A cancelled read that is still current also counts as
// failed, but shows no message.
void AppModel::loadSong(MusicTrack track, bool reveal, std::function<void(SongOutcome)> done) {
    const quint64 ticket = songs_.advance();
    whenDone(this, services_.media->waveform(track.url(), waveformBins, songWork_.renew()),
             [this, ticket, track, reveal, done = std::move(done)](Result<Waveform> waveform) {
                 auto tell = [&](SongOutcome outcome) {
                     if (done) done(outcome);
                 };
                 // A song chosen later is the one that stays, whichever finishes first.
                 if (!songs_.isCurrent(ticket)) return tell(SongOutcome::superseded);
                 if (!waveform.ok()) {
                     if (!waveform.isCancelled()) setErrorMessage(waveform.message());
                     return tell(SongOutcome::failed);
                 }
                 // The new song's length is passed in because waveform_ still belongs to the old
                 // one. With a 40 s song and a 25 s preview, an offset of 20 becomes 15.
                 const double offset = std::min(track.offset(), maxMusicOffset(waveform.value().duration));
                 setWaveform(std::move(waveform.value()));
                 setMusic(MusicTrack(track.url(), offset, track.volume(), track.fadeIn(), track.fadeOut()));
                 if (reveal) setPanel(Panel::music);
                 // Told last, so that finishProject() records a saved state that already includes
                 // this song.
                 tell(SongOutcome::installed);
             });
}

// The latest start that still fills the preview: 60 s of song under 20 s gives 40. A song shorter
// than the preview, or no song length at all, gives 0.
double AppModel::maxMusicOffset(std::optional<double> songLength) const {
    requireOwnThread();
    const double song = songLength ? *songLength : waveform_ ? waveform_->duration : 0;
    const double preview = plan_ ? plan_->duration : clipsLength();
    return std::max(song - preview, 0.0);
}

}  // namespace reelsmith
