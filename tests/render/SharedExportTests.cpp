/*
 * Checks that rendering several versions of one recording in a single pass gives each version
 * exactly what it gets when rendered alone. Projects are turned into export options, and each set
 * of options is paired with a sink that writes what it receives into a record owned by the test.
 * The first test renders a batch together, then each of its versions singly, and compares plans,
 * picture digests, times and sound, as well as the decoding counts. The second checks which
 * combinations of versions are refused.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Reelcore/model/Project.h"
#include "Reelcore/model/SourceInfo.h"
#include "Reelcore/model/Translations.h"
#include "Reelcore/render/BatchRenderer.h"
#include "Reelcore/render/Exporter.h"
#include "render/RecordingSink.h"
#include "support/MovieFixtures.h"
#include "support/Captions.h"
#include "support/QuickExport.h"

using namespace reelcore;
using namespace reelcore::testing;
namespace fs = std::filesystem;

namespace {

using testsupport::quick;

using testsupport::keyedCaption;

// A phone-like take: 60 fps (half its pictures are never shown), tall enough for its status bar
// to be cleaned, 1.6 s long with sound.
fs::path phoneTake() {
    MovieSpec spec = smallSpec("shared-take.mp4");
    // 1430 is more than twice 660, the tall shape that status bar cleaning asks for; at 1320 or
    // less the versions with `cleanStatusBar` would no longer exercise it.
    spec.width = 660;
    spec.height = 1430;
    spec.fps = 60;
    spec.duration = 1.6;
    return movie(spec);
}

// What a sink is handed, each picture as a digest of its bytes.
struct Capture {
    // Digests keep whole exports cheap to hold and compare. `std::hash` promises equal results
    // only within one run of the program, so they must not be stored as expected values.
    std::vector<size_t> pictures;
    std::vector<double> times;
    std::vector<int16_t> sound;
    bool finished = false;
    bool aborted = false;
};

// The results live in a `Capture` outside the sink because the sink itself is handed over to the
// renderer; the `Capture` has to outlive it.
class CaptureSink : public FrameSink {
public:
    explicit CaptureSink(Capture& capture) : capture_(capture) {}
    void appendPicture(const platform::YuvPlanes& picture, double time) override {
        // Packing drops the padding at the row ends, so the digest depends on the picture alone
        // and not on how its buffer is laid out. `bytes_` is reused from picture to picture.
        pack(picture, bytes_);
        capture_.pictures.push_back(
            std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(bytes_.data()), bytes_.size())));
        capture_.times.push_back(time);
    }
    void appendSound(const int16_t* samples, size_t frames) override {
        std::lock_guard lock(mutex_);
        // A frame is two interleaved samples, so 100 frames append 200 values.
        capture_.sound.insert(capture_.sound.end(), samples, samples + frames * 2);
    }
    void finish() override { capture_.finished = true; }
    void abort() noexcept override { capture_.aborted = true; }

private:
    Capture& capture_;
    std::vector<uint8_t> bytes_;
    std::mutex mutex_;
};

// The factory holds `capture` by reference: it must stay alive and at the same address until the
// render has returned.
PreviewExporter::Version capturing(const ExportOptions& options, Capture& capture) {
    return {options, [&capture](const ExportPlan&, unsigned) { return std::make_unique<CaptureSink>(capture); }, {}};
}

// The versions of a project, as the batch lays them out.
std::vector<ExportOptions> versionsOf(const PreviewProject& project, const CaptionStrings* strings) {
    std::vector<ExportOptions> options;
    // Only the options of each job are kept, since the pictures and sound go to a capturing sink
    // and not to a file.
    for (const RenderJob& job : BatchRenderer::jobs(project, fixtureDir() / "shared.preview.json",
                                                    PreviewExporter::summary(phoneTake()), strings))
        options.push_back(job.options);
    return options;
}

}  // namespace

TEST(SharedExport, EveryVersionGetsThePicturesAndSoundItGetsAlone) {
    CaptionStrings strings;
    strings.table["de"] = {{"plan", "Plane deine Woche"}, {"done", "Fertig"}};
    strings.table["ja"] = {{"plan", "一週間を計画しよう"}, {"done", "完了"}};

    const auto project = [](std::vector<std::string> targets) {
        PreviewProject p(phoneTake().string());
        p.targets = std::move(targets);
        p.pad = true;
        // A caption fades in while the picture moves, one comes while it holds, and a tap.
        p.captions = {{keyedCaption("plan", "Plan your week", 0.1, 1.0, CaptionPosition::top),
                       keyedCaption("done", "Done", 1.2, 3.0, CaptionPosition::bottom)}};
        p.taps = {{TapMarker{Uuid::random(), 0.6, 0.5, 0.4}}};
        return p;
    };
    PreviewProject twoSizes = project({"iphone-4.7", "ipad-9.7"});
    twoSizes.cleanStatusBar = true;
    PreviewProject withSocial = project({"iphone-4.7"});
    withSocial.social = true;
    // Two clips and the held tail after them, from the middle of the take.
    PreviewProject cut = project({"iphone-4.7"});
    // The clips skip 0.8 to 1.0 s and keep 0.5 s each, so 1.0 s of the 1.6 s take is used.
    cut.clips = {{ClipRange{0.3, 0.8}, ClipRange{1.0, 1.5}}};
    cut.cleanStatusBar = true;

    const struct {
        const char* name;
        std::vector<ExportOptions> versions;
    } batches[] = {
        {"two languages in one size", versionsOf(project({"iphone-4.7"}), &strings)},
        {"one language in two sizes", versionsOf(twoSizes, nullptr)},
        {"social and App Store together", versionsOf(withSocial, &strings)},
        {"a padded cut", versionsOf(cut, &strings)},
    };
    for (const auto& batch : batches) {
        SCOPED_TRACE(batch.name);
        // With a single version there would be nothing to share, and the comparison below would
        // prove nothing.
        ASSERT_GE(batch.versions.size(), 2u);
        // Sized in full before the loop, because each version refers to its element; growing the
        // vector later would move the elements away.
        std::vector<Capture> together(batch.versions.size());
        std::vector<PreviewExporter::Version> versions;
        for (size_t i = 0; i < batch.versions.size(); ++i) versions.push_back(capturing(batch.versions[i], together[i]));
        PreviewExporter::ExportCounts shared;
        const auto plans = PreviewExporter::renderTogether(phoneTake(), versions, {}, quick(), &shared);
        ASSERT_EQ(plans.size(), versions.size());
        EXPECT_EQ(shared.decoders, 1);

        for (size_t i = 0; i < batch.versions.size(); ++i) {
            SCOPED_TRACE(i);
            Capture alone;
            PreviewExporter::ExportCounts own;
            // The single render takes the same route with a list of one, so a difference can only
            // come from the sharing.
            EXPECT_EQ(PreviewExporter::renderTogether(phoneTake(), {capturing(batch.versions[i], alone)}, {}, quick(),
                                                      &own)
                          .front(),
                      plans[i]);
            // Decoded once for all of them: as many frames as for one, but for the frame or two the
            // decoder runs ahead of where the versions end.
            EXPECT_NEAR(double(shared.decodedFrames), double(own.decodedFrames), 2);
            EXPECT_TRUE(together[i].finished && !together[i].aborted);
            // Stops here on unequal counts, as the loop below indexes both lists by the same `f`.
            ASSERT_EQ(together[i].pictures.size(), alone.pictures.size());
            ASSERT_EQ(int64_t(alone.pictures.size()), plans[i].frameCount);
            for (size_t f = 0; f < alone.pictures.size(); ++f)
                ASSERT_EQ(together[i].pictures[f], alone.pictures[f]) << "picture " << f;
            EXPECT_EQ(together[i].times, alone.times);
            EXPECT_TRUE(together[i].sound == alone.sound);
        }
    }
}

TEST(SharedExport, RefusesVersionsThatShowOtherFramesOrWriteOneFile) {
    ExportOptions options;
    options.target = *PreviewTarget::named("iphone-4.7");
    options.padShortClips = true;
    ExportOptions later = options;
    // Only the start differs, which is enough to make the two versions need different frames of
    // the recording.
    later.start = 0.5;
    Capture a, b;
    EXPECT_THROW(PreviewExporter::renderTogether(phoneTake(), {capturing(options, a), capturing(later, b)}),
                 std::invalid_argument);
    EXPECT_FALSE(a.finished || b.finished);

    const fs::path file = fixtureDir() / "shared-one-file.mp4";
    EXPECT_THROW(PreviewExporter::exportTogether(phoneTake(), {{file, options, {}}, {file, options, {}}}),
                 std::invalid_argument);
    // The refusal has to come before any output is created, so no file may be left at the path.
    EXPECT_FALSE(fs::exists(file));
}
