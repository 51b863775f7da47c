// What the stage shows is what the export writes, on the real library: for a table of documents
// the stage's options are those of the export's job of the stage's language (but for the social
// layout the stage may show, which is then the social job's), and the stage's still is the picture
// that job's export hands its encoder at the same moment.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "Reelcore/platform/Scaler.h"
#include "Reelcore/platform/YuvImage.h"
#include "model/LibraryFixture.h"
#include "model/ModelFixture.h"
#include "render/RecordingSink.h"
#include "support/CaptionTables.h"

namespace reelsmith::testing {
namespace {

using namespace reelcore;
using reelcore::testing::makeOnce;
using reelcore::testing::packed;
using reelcore::testing::RecordingSink;
using reelcore::testing::renderInto;
namespace fs = std::filesystem;

// A phone's take: 640×1390 (its status bar can be cleaned), 1.2 s at 30 fps, with sound; padded
// to a preview.
fs::path take() {
    reelcore::testing::MovieSpec spec = reelcore::testing::smallSpec("ScreenRecording-stage-export.mov");
    spec.width = 640;
    spec.height = 1390;
    spec.duration = 1.2;
    spec.extraOutputArgs = {"-g", "10", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"};
    return reelcore::testing::movie(spec);
}

fs::path song() {
    return makeOnce("stage-export-song.m4a", {"-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-c:a", "aac"});
}

// The picture an export of `options` hands its encoder as frame `index`, in its own form and as
// straight RGBA; the export stops there.
struct Exported {
    int width = 0, height = 0;
    std::vector<uint8_t> planes;  // packed Y′, Cb, Cr
    platform::PixelBytes rgba;
};
std::optional<Exported> exportedFrame(const fs::path& recording, const ExportOptions& options, size_t index) {
    RecordingSink sink;
    std::optional<Exported> found;
    sink.onPicture = [&](const platform::YuvPlanes& picture, size_t i) {
        if (i != index) return;
        Exported e{picture.width, picture.height, packed(picture), {}};
        e.rgba.resize(size_t(picture.width) * size_t(picture.height) * 4);
        platform::toRgba(picture, e.rgba.data(), ptrdiff_t(picture.width) * 4, 1);
        found = std::move(e);
        throw std::runtime_error("enough");  // the rest of the export is of no use here
    };
    try {
        renderInto(sink, recording, options);
    } catch (const std::exception&) {
        if (!found) throw;
    }
    return found;
}

// The still (in the view's form: premultiplied BGRA, opaque) against the exported picture: equal as
// RGBA (the frame drawn in Y′CbCr, as the export draws it, turned into RGBA for the still), or,
// where the frame is drawn in RGB and then turned into the encoder's form, equal within one level
// in that form.
::testing::AssertionResult samePicture(const StillImage& still, const Exported& exported) {
    if (still.width != exported.width || still.height != exported.height)
        return ::testing::AssertionFailure() << "still " << still.width << "×" << still.height << ", exported "
                                             << exported.width << "×" << exported.height;
    platform::PixelBytes rgba = still.rgba;
    for (size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
    if (rgba == exported.rgba) return ::testing::AssertionSuccess();

    platform::RgbaImage drawn(still.width, still.height);
    for (int y = 0; y < still.height; ++y)
        std::memcpy(drawn.row(y), still.rgba.data() + size_t(y) * size_t(still.width) * 4, size_t(still.width) * 4);
    platform::YuvImage encoded(still.width, still.height);
    platform::Scaler scaler(1);
    if (!scaler.toYuv(drawn, encoded.planes())) return ::testing::AssertionFailure() << "no conversion";
    const std::vector<uint8_t> planes = packed(encoded.planes());
    const bool withinOneLevel = std::equal(planes.begin(), planes.end(), exported.planes.begin(),
                                           [](uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)) <= 1; });
    if (withinOneLevel) return ::testing::AssertionSuccess();
    int64_t pixels = 0;
    for (size_t i = 0; i < rgba.size(); i += 4)
        if (!std::equal(&rgba[i], &rgba[i + 4], &exported.rgba[i])) ++pixels;
    return ::testing::AssertionFailure() << pixels << " pixels differ";
}

struct Case {
    std::string name;
    std::function<void(AppModel&)> setUp;
    // The captions' language of a project opened before this take.
    std::optional<std::string> languageBefore;
};

std::vector<Case> cases() {
    const auto captioned = [](std::optional<std::string> language) {
        return [language](AppModel& m) {
            m.editOverlays([&](Overlays& o) {
                o.captions = {caption("Hello", 0, 1), caption("Plan the week in one tap", 0.1, 1, CaptionPosition::bottom)};
                o.taps = {TapMarker{Uuid::random(), 0.2, 0.5, 0.4}};
                if (language) o.language = language;
            });
        };
    };
    std::vector<Case> all = {
        {"no caption language", captioned(std::nullopt)},
        {"a caption language", captioned("en")},
        {"translations",
         [=](AppModel& m) {
             captioned(std::nullopt)(m);
             m.setStrings(strings({"de", "fr"}));
             m.setPreviewLocale("fr");
         }},
        {"social on, the App Store stage", [=](AppModel& m) { captioned("en")(m); m.setSocial(true); }},
        {"social on, the social stage",
         [=](AppModel& m) {
             captioned("en")(m);
             m.setSocial(true);
             m.setStageLayout(AppModel::StageLayout::social);
         }},
        {"fit", [=](AppModel& m) { captioned(std::nullopt)(m); m.setFit(FitMode::fit); }},
        {"cleaned status bar", [](AppModel& m) { m.setCleanStatusBar(true); }},
        {"a song", [](AppModel& m) { m.setMusic(MusicTrack(song(), 0.5, 0.8, 0.5, 1.5)); }},
        // A project's Japanese captions, then another take opened and a caption typed in Chinese
        // characters, under a Chinese environment: both sides set the captions in Japanese.
        {"a CJK caption in a kept language",
         [](AppModel& m) {
             m.editOverlays([](Overlays& o) { o.captions = {caption("今天直接写骨", 0, 1)}; });
         },
         "ja"},
    };
    for (const PreviewTarget& target : PreviewTarget::all())
        if (target.portrait)
            all.push_back({"target " + target.id, [=](AppModel& m) { captioned(std::nullopt)(m); m.setTarget(target); }});
    return all;
}

// Sets an environment variable for as long as it lives.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnvironment() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

TEST(StageMatchesExport, TheStillIsTheExportedPictureAndTheOptionsTheJobs) {
    // A Chinese environment picks Chinese faces for text without a language (it takes effect when
    // the fonts have not been read in this process yet, as when the test runs on its own).
    const ScopedEnvironment lang("LANG", "zh_CN.UTF-8"), language("LANGUAGE", "zh_CN"),
        pango("PANGO_LANGUAGE", "zh-cn");
    const fs::path recording = take();
    constexpr size_t frame = 6;  // 0.2 s into the preview, which starts at the take's start
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        RealServices real;
        auto batch = std::make_shared<FakeBatchRendering>(std::make_shared<CallLog>());
        batch->layOutJobs = true;
        real.services.batch = batch;
        AppModel m(real.services, false);
        QTemporaryDir folder;
        if (c.languageBefore) {
            const fs::path file = fs::path(folder.path().toStdString()) / "Earlier.preview.json";
            std::ofstream(file) << "{\"source\": \"" << recording.string() << "\", \"language\": \"" << *c.languageBefore
                                << "\"}";
            m.loadProject(file);
            ASSERT_TRUE(QTest::qWaitFor([&] { return m.projectURL() == file; }, patience));
            ASSERT_EQ(m.captionLanguage(), c.languageBefore);
        }
        ASSERT_TRUE(loadAndWait(m, recording)) << m.errorMessage().value_or("").toStdString();
        c.setUp(m);
        ASSERT_TRUE(m.plan()) << m.planError().value_or("").toStdString();
        if (c.languageBefore) {
            EXPECT_EQ(m.overlays().language, c.languageBefore) << "kept across the load";
        }

        const uint64_t before = m.stillGeneration();
        m.setPlayhead(frame / 30.0);
        m.scheduleStill(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m.stillGeneration() > before; }, patience));
        const StillPicture still = m.still();

        m.exportPreview();
        ASSERT_EQ(batch->ranJobs.size(), 1u) << m.errorMessage().value_or("").toStdString();
        const bool social = m.stageLayout() == AppModel::StageLayout::social;
        const auto& jobs = batch->ranJobs.front();
        const auto job = std::find_if(jobs.begin(), jobs.end(), [&](const RenderJob& j) {
            return j.locale == m.previewLocale() && j.isSocial() == social;
        });
        ASSERT_NE(job, jobs.end());
        EXPECT_EQ(m.stageOptions(), job->options);
        batch->runs.last().cancel();
        QCoreApplication::processEvents();

        const auto exported = exportedFrame(recording, job->options, frame);
        ASSERT_TRUE(exported);
        EXPECT_TRUE(samePicture(*still, *exported));
    }
}

}  // namespace
}  // namespace reelsmith::testing
