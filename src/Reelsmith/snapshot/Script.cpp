// The screenshot script: which screens, in which order, in which states.
#include <QTemporaryDir>
#include <QVariant>

#include <cmath>
#include <map>
#include <memory>

#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/model/LibraryServices.h"
#include "Reelsmith/snapshot/DemoData.h"
#include "Reelsmith/snapshot/DemoSong.h"
#include "Reelsmith/snapshot/Snapshot.h"

namespace reelsmith::Snapshot {

namespace {

using namespace reelcore;

// The pictures must not depend on the user's preferences (a default fit of "fit" would change
// them), and the mode must not change them: the models read an empty store that keeps what is set
// only in memory.
class MemorySettings : public SettingsStore {
public:
    QVariant value(const QString& key) const override {
        const auto found = values_.find(key);
        return found == values_.end() ? QVariant() : found->second;
    }
    void setValue(const QString& key, const QVariant& value) override { values_[key] = value; }

private:
    std::map<QString, QVariant> values_;
};

// The loads, checks and songs of the script have no limit of their own; this one only keeps a
// model that never answers from holding the run forever.
constexpr int kWorkWaitMs = 120'000;
constexpr int kFirstExportWaitMs = 120'000;
constexpr int kBatchExportWaitMs = 300'000;

// When the run ends, for whatever reason: the models have gone (they are declared after it), and
// the pool's work that they left is waited for, so that no task outlives the services.
struct PoolDrain {
    std::shared_ptr<TaskPool> pool;
    ~PoolDrain() {
        pool->stillLane().waitForDone();
        pool->general().waitForDone();
    }
};

double toFrame(double seconds) { return std::round(seconds * 30) / 30; }

class Script {
public:
    Script(const Arguments& arguments, const RootView::Screens& screens) : arguments_(arguments), screens_(screens) {
        services_ = libraryServices();
        services_.settings = std::make_shared<MemorySettings>();
    }

    void run();

private:
    using Model = std::unique_ptr<AppModel>;

    // A model with the demo phone as its booted device (or none).
    Model newModel(bool withDevice = true) {
        auto model = std::make_unique<AppModel>(services_, true);
        if (withDevice) model->setBootedDevices({DemoData::device()});
        return model;
    }

    // A new model with the recording loaded and its first still there.
    Model loadedModel() {
        Model model = newModel();
        std::optional<bool> loaded;
        model->load(*arguments_.recording, [&loaded](bool done) { loaded = done; });
        waitUntil([&] { return loaded.has_value(); }, QDeadlineTimer(kWorkWaitMs));
        // A recording that cannot be loaded ends the run at once, with the load's own message.
        if (!*loaded)
            throw Failure(model->errorMessage().value_or(QStringLiteral("the recording could not be loaded")).toStdString());
        AppModel& m = *model;
        waitUntil([&] { return m.still() != nullptr; }, QDeadlineTimer(kStillWaitMs));
        // The model hands the editor over before the trim bar's pictures are made; the screenshots
        // show them. A filmstrip that cannot be made stays empty, and the script goes on without.
        try {
            waitUntil([&] { return !m.filmstrip().empty(); }, QDeadlineTimer(kStillWaitMs));
        } catch (const Failure&) {
        }
        return model;
    }

    void check(AppModel& model, const std::filesystem::path& movie) {
        model.check(movie);
        waitUntil([&] { return model.checkReport() || model.errorMessage(); }, QDeadlineTimer(kWorkWaitMs));
    }

    void exportAndWait(AppModel& model, int limitMs) {
        model.exportPreview();
        waitUntil([&] { return model.phase() == AppModel::Phase::exported || model.errorMessage(); },
                  QDeadlineTimer(limitMs));
    }

    void shoot(AppModel& model, const char* name) {
        render(model, screens_, QString::fromUtf8(name), arguments_.outputFolder);
    }

    void clipTools(AppModel& model);

    Arguments arguments_;
    const RootView::Screens& screens_;
    ModelServices services_;
};

void Script::run() {
    // The demo song lives in a folder of this run's own, not under a fixed name in the shared
    // temporary folder, and goes with it, after the work that may still read it.
    QTemporaryDir songFolder;
    PoolDrain drain{services_.tasks};

    {
        Model model = newModel();
        shoot(*model, "01-empty");
    }
    {
        Model model = newModel();
        model->setShowIntro(true);
        model->setRuntimes(std::vector<SimulatorRuntime>{DemoData::runtime()});
        model->setToolsMissing(false);
        shoot(*model, "00-intro");
    }
    {
        Model model = newModel(false);
        model->setShowIntro(true);
        model->setRuntimes(std::vector<SimulatorRuntime>{});
        model->setToolsMissing(false);
        shoot(*model, "00-intro-no-runtime");
    }
    {
        Model model = newModel();
        model->setForSnapshot(AppModel::Phase::recording, services_.clock->now().addMSecs(-17'400));
        shoot(*model, "02-recording");
    }
    {
        Model model = newModel();
        model->setMode(AppModel::Mode::check);
        shoot(*model, "06-check-empty");
    }
    if (!arguments_.recording) return;
    const std::filesystem::path recording = *arguments_.recording;

    Model a = loadedModel();
    shoot(*a, "03-editing");
    a->setAvailableUpdate(DemoData::update());
    shoot(*a, "23-update-available");
    a->setAvailableUpdate(std::nullopt);
    {
        Model b = loadedModel();
        b->setForSnapshot(AppModel::Phase::exporting(0.62), std::nullopt);
        shoot(*b, "04-exporting");
    }
    exportAndWait(*a, kFirstExportWaitMs);
    shoot(*a, "05-exported");
    {
        Model c = newModel();
        check(*c, recording);
        shoot(*c, "07-check-fail");
    }
    if (a->outputReport()) {
        Model d = newModel();
        check(*d, a->outputReport()->media.url);
        shoot(*d, "08-check-pass");
    }
    a.reset();
    {
        Model e = loadedModel();
        e->setErrorMessage(QString::fromUtf8(SimulatorError::noBootedDevice().what()));
        shoot(*e, "09-error");
    }
    {
        Model f = loadedModel();
        f->setOverlays(DemoData::demoOverlays());
        f->setPanel(AppModel::Panel::captions);
        f->setSelection(AppModel::Selection::caption(f->overlays().captions.front().id));
        settle(*f, 3);
        shoot(*f, "10-captions");
    }
    Model g = loadedModel();
    g->setOverlays(DemoData::demoOverlays());
    g->setStrings(DemoData::demoStrings());
    g->setPreviewLocale("de");
    settle(*g, 9.1);
    shoot(*g, "11-languages");
    {
        Model h = loadedModel();
        h->setPanel(AppModel::Panel::languages);
        shoot(*h, "12-languages-empty");
    }
    g->setSocial(true);
    g->setStageLayout(AppModel::StageLayout::social);
    g->setPreviewLocale("ja");
    settle(*g, 3.1);
    shoot(*g, "13-social");
    {
        Model i = loadedModel();
        i->setPanel(AppModel::Panel::music);
        shoot(*i, "15-music-empty");
        if (!songFolder.isValid())
            throw Failure(QStringLiteral("couldn't make a folder for the demo song: %1")
                              .arg(songFolder.errorString().toLower())
                              .toStdString());
        const QString song = songFolder.filePath(QStringLiteral("Reelsmith demo song.wav"));
        DemoSong::writeDemoSong(song);
        i->setMusic(MusicTrack(song.toStdString(), 18.5, 1, 0.5, 1.5), true);
        AppModel& m = *i;
        waitUntil([&] { return m.waveform() || m.errorMessage(); }, QDeadlineTimer(kWorkWaitMs));
        shoot(*i, "16-music");
        i->setPanel(AppModel::Panel::clip);
        shoot(*i, "17-clip-with-music");
    }
    {
        Model j = loadedModel();
        // Three clips, one in each third of the recording, 6 s long at most.
        const double third = j->source() ? j->source()->duration / 3 : 20.0 / 3;
        const double length = std::min(third - 0.8, 6.0);
        std::vector<ClipRange> clips;
        for (int n = 0; n < 3; ++n) {
            const double start = toFrame(n * third + 0.4);
            clips.push_back(ClipRange{start, toFrame(start + length)});
        }
        j->setClips(clips);
        j->setSelectedClip(1);
        settle(*j, j->clips()[1].start + 0.4 * length);
        shoot(*j, "18-clips");

        // A caption on each clip, the middle one across the cut between the second and third.
        const std::vector<ClipRange> k = j->clips();
        Overlays overlays;
        overlays.captions = {
            DemoData::caption("Plan the week in one tap", k[0].start + 0.5, k[0].end - 1, CaptionPosition::top),
            DemoData::caption("Across the cut", k[1].end - 1.5, k[2].start + 1.5, CaptionPosition::bottom),
            DemoData::caption("Share it", k[2].start + 2.5, k[2].end - 0.5, CaptionPosition::top),
        };
        overlays.taps = {DemoData::tap(k[1].start + 1, 0.5, 0.5)};
        overlays.style = CaptionStyle::light;
        j->setOverlays(overlays);
        j->setPanel(AppModel::Panel::captions);
        j->setSelection(AppModel::Selection::caption(j->overlays().captions[1].id));
        settle(*j, k[2].start + 0.6);
        shoot(*j, "19-clips-captions");
    }
    {
        Model k = loadedModel();
        clipTools(*k);
        settle(*k, 9);
        shoot(*k, "20-clips-tools");
    }
    g->setStageLayout(AppModel::StageLayout::appStore);
    g->setFastlane(true);
    exportAndWait(*g, kBatchExportWaitMs);
    shoot(*g, "14-batch-exported");
}

// The clip tools one after the other on the recording's default clip, each followed by a trace
// line of the clips it left.
void Script::clipTools(AppModel& model) {
    struct Step {
        std::optional<double> playhead;
        std::function<void()> operation;
        const char* label;
    };
    const std::vector<Step> steps{
        {std::nullopt, [] {}, "loaded"},
        {6, [&] { model.splitClip(); }, "split at 6"},
        {13, [&] { model.setClipEdge(false); }, "end at 13"},
        {std::nullopt, [&] { model.moveClip(1, 8); }, "slide clip 2 to 8"},
        {16, [&] { model.addClip(); }, "add at 16"},
        {15.5, [&] { model.setClipEdge(false); }, "end of clip 2 out in the gap, 15.5"},
        {2, [&] { model.setClipEdge(true); }, "start at 2"},
        {17, [&] { model.removeClip(); }, "remove clip under 17"},
        {0.5, [&] { model.setClipEdge(true); }, "start back at 0.5"},
        {16.5, [&] { model.addClip(); }, "add at 16.5"},
    };
    for (const Step& step : steps) {
        if (step.playhead) model.setPlayhead(*step.playhead);
        step.operation();
        log(model, QString::fromUtf8(step.label));
    }
}

}  // namespace

void run(const Arguments& arguments, const RootView::Screens& screens) {
    Script script(arguments, screens);
    script.run();
}

}  // namespace reelsmith::Snapshot
