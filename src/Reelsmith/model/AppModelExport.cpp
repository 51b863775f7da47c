// The export: the document laid out as render jobs in the output folder, rendered on the task
// pool, its progress and results brought back through the task's future.
#include <QFutureWatcher>

#include <algorithm>
#include <system_error>

#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/model/Prefs.h"

namespace reelsmith {

using namespace reelcore;
namespace fs = std::filesystem;

namespace {

constexpr const char* libraryFolderName = "App Previews";
// The subfolder of an export with translations or fastlane names: "<recording> App Previews".
constexpr const char* batchFolderSuffix = " App Previews";

using Results = ExportTask::Results;

}  // namespace

void AppModel::exportPreview() {
    requireOwnThread();
    // A second run would write the same files; during a take the recording screen must stay.
    if (phase_.isExporting() || fileLoading() || takeInProgress()) return;
    if (!sourceURL_ || !source_ || !plan_) return;

    const std::string base = sourceURL_->stem().string();
    const fs::path folder = outputFolder(*sourceURL_);
    // One language in plain names goes straight into the folder; anything else into a subfolder.
    const bool singleLanguage = !strings_ && !fastlane_;
    // The document's own options, laid out at the selected size in every language.
    BatchLayout layout;
    layout.targets = {target_};
    layout.social = social_;
    layout.fastlane = fastlane_;
    layout.storeLocales = storeLocaleOverrides_;
    layout.output = singleLanguage ? folder : folder / (base + batchFolderSuffix);
    layout.baseName = base;
    layout.inputs = {{*sourceURL_, "recording"}};
    Result<std::vector<RenderJob>> jobs = services_.batch->jobs(options(), layout, *source_, strings_);
    if (!jobs.ok()) {
        if (!jobs.isCancelled()) setErrorMessage(jobs.message());
        return;
    }

    setPhase(Phase::exporting(0));
    setErrorMessage(std::nullopt);
    setBatchResults({});
    exportBasis_ = documentState();
    std::vector<QString> labels;
    for (const RenderJob& job : jobs.value()) labels.push_back(label(job));
    const quint64 ticket = exports_.advance();
    auto task = std::make_shared<ExportTask>(ticket, jobs.value().size());
    setExportTask(task);
    setExportingLabel(labels.empty() ? QString() : labels.front());
    task->follow(services_.batch->run(jobs.value(), *sourceURL_, task->progressHandler(), task->cancelToken()));

    auto* watcher = new QFutureWatcher<Result<Results>>(this);
    connect(watcher, &QFutureWatcherBase::progressValueChanged, this, [this, watcher, ticket, labels] {
        exportProgressed(ticket, watcher->progressValue(), watcher->progressText(), labels);
    });
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, ticket, singleLanguage, output = layout.output] {
                const QFuture<Result<Results>> done = watcher->future();
                watcher->deleteLater();
                exportEnded(ticket, done.resultCount() > 0 ? done.result() : Result<Results>::cancelled(),
                            singleLanguage, output);
            });
    watcher->setFuture(task->future());
}

void AppModel::exportProgressed(quint64 ticket, int value, const QString& text, const std::vector<QString>& labels) {
    if (!exports_.isCurrent(ticket) || !phase_.isExporting()) return;
    if (const auto job = ExportTask::jobIndex(text); job && *job < labels.size()) setExportingLabel(labels[*job]);
    setPhase(Phase::exporting(ExportTask::fraction(value)));
}

void AppModel::exportEnded(quint64 ticket, const Result<Results>& result, bool singleLanguage, const fs::path& output) {
    if (!exports_.isCurrent(ticket)) return;
    if (!result.ok()) {
        setPhase(Phase::editing);
        if (!result.isCancelled()) setErrorMessage(result.message());
        return;
    }
    const Results& results = result.value();
    // The file the editor shows: the first one checked (social versions are not), else the first.
    auto chosen = std::find_if(results.begin(), results.end(), [](const RenderResult& r) { return r.report.has_value(); });
    if (chosen == results.end()) chosen = results.begin();
    setBatchResults(results);
    if (!singleLanguage)
        setOutputURL(output);
    else
        setOutputURL(chosen == results.end() ? std::nullopt
                                             : std::optional<fs::path>(chosen->job.output.lexically_normal()));
    // These files are the document as it was when the export began; they are kept either way,
    // but shown as the document only when it is still the same (a change undone meanwhile is no
    // change).
    savedState_ = exportBasis_;
    if (documentState() == exportBasis_) {
        setOutputReport(chosen == results.end() ? std::nullopt : chosen->report);
        setPhase(Phase::exported);
    } else {
        setOutputReport(std::nullopt);
        setPhase(Phase::editing);
    }
}

void AppModel::abandonExport() {
    if (!phase_.isExporting() || !exportTask_) return;
    exportTask_->cancel();
    exports_.advance();
    setPhase(Phase::editing);
}

void AppModel::setExportTask(std::shared_ptr<ExportTask> task) {
    requireOwnThread();
    if (exportTask_ == task) return;
    exportTask_ = std::move(task);
    emit exportTaskChanged();
}

// MARK: - Folders

fs::path AppModel::libraryFolder() const {
    requireOwnThread();
    const fs::path folder = services_.places->moviesFolder() / libraryFolderName;
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    return folder;
}

fs::path AppModel::outputFolder(const fs::path& recording) const {
    const fs::path folder = recording.parent_path();
    if (Prefs::saveNextToRecording(*services_.settings) && services_.places->isWritable(folder)) return folder;
    return libraryFolder();
}

std::optional<QString> AppModel::fastlaneCommand() const {
    requireOwnThread();
    if (!fastlane_ || !outputURL_ || phase_ != Phase::exported) return std::nullopt;
    return QString::fromStdString(BatchRenderer::fastlaneCommand(outputURL_->string()));
}

void AppModel::revealOutput() {
    requireOwnThread();
    if (outputURL_ && services_.fileManager) services_.fileManager->reveal(*outputURL_);
}

}  // namespace reelsmith
