#pragma once

// Reaches into the model where the tests need a state that later workflows (loading, exporting)
// make: a loaded recording, an exported phase, a suspended re-plan.
#include <filesystem>
#include <memory>
#include <optional>

#include <QTimer>

#include "Reelsmith/model/AppModel.h"

namespace reelsmith {

class AppModelTestPeer {
public:
    explicit AppModelTestPeer(AppModel& model) : model_(model) {}

    // Installs a recording as loading does, without reading it: its file, its summary and a still
    // source from the media service; then plans.
    void installRecording(const std::filesystem::path& url, const reelcore::SourceSummary& summary) {
        model_.setSourceURL(url);
        model_.setSource(summary);
        model_.stillSource_ = model_.services().media->stillSource(url);
        model_.replan();
    }

    // A still request waits for its delay.
    bool hasPendingStill() const { return model_.stillTimer_->isActive(); }
    // Ends the wait of the pending still request now.
    void fireStillTimer() {
        if (!hasPendingStill()) return;
        model_.stillTimer_->stop();
        model_.renderStill();
    }

    // How many plans the model has made so far.
    uint64_t plansMade() const { return model_.plansMade_; }

    void setPhase(AppModel::Phase phase) { model_.setPhase(phase); }
    void setFilmstrip(std::vector<FilmstripPicture> pictures) { model_.setFilmstrip(std::move(pictures)); }
    void setOutputReport(std::optional<reelcore::PreflightReport> report) { model_.setOutputReport(std::move(report)); }
    void setReplanSuspended(bool suspended) { model_.replanSuspended_ = suspended; }
    void setStrings(std::optional<reelcore::CaptionStrings> strings) { model_.storeStrings(std::move(strings)); }
    void setStoreLocaleOverrides(std::optional<std::map<std::string, std::string>> overrides) {
        model_.setStoreLocaleOverrides(std::move(overrides));
    }

    // The results of an export, as a finished one leaves them.
    void setExportResults(std::optional<std::filesystem::path> output, std::vector<reelcore::RenderResult> results) {
        model_.setOutputURL(std::move(output));
        model_.setBatchResults(std::move(results));
    }

    void showUpdateStatus(const QString& text) { model_.showUpdateStatus(text); }

private:
    AppModel& model_;
};

}  // namespace reelsmith
