// The real services on the real library, with small movies made by ffmpeg.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>

#include "Reelsmith/model/LibraryServices.h"
#include "support/MovieFixtures.h"

namespace reelsmith::testing {
namespace {

using namespace reelcore;

// Waits for a future on the test's thread; the services' futures finish on their own pools.
template <class T>
Result<T> wait(QFuture<Result<T>> future) {
    // This blocks without running the thread's event loop, so it suits only futures that need
    // nothing delivered to this thread in order to finish.
    future.waitForFinished();
    return future.result();
}

// GoogleTest builds the fixture anew for each test, so each one gets its own set of services.
class LibraryServices : public ::testing::Test {
protected:
    ModelServices services = libraryServices();
};

TEST_F(LibraryServices, ReadRecordingsAndRenderStills) {
    const auto movie = reelcore::testing::movie(reelcore::testing::smallSpec("services-small.mov"));

    const auto summary = wait(services.media->summary(movie));
    ASSERT_TRUE(summary.ok()) << summary.message().toStdString();
    EXPECT_EQ(summary.value().displaySize, (PixelSize{320, 240}));
    EXPECT_TRUE(summary.value().hasAudio);

    // The preflight works on the inspection's report, not on the movie's path, so the inspection
    // has to succeed first.
    const auto report = wait(services.media->inspect(movie));
    ASSERT_TRUE(report.ok());
    const auto preflight = wait(services.media->preflight(report.value()));
    ASSERT_TRUE(preflight.ok());
    // ok() says only that the check could run, while passed() is its verdict. A movie of the wrong
    // size therefore gives a good result with a failed verdict.
    EXPECT_FALSE(preflight.value().passed()) << "320×240 is no App Store size";

    ExportOptions options;
    options.target = PreviewTarget::iPhone;
    options.padShortClips = true;
    const ExportPlan plan = PreviewExporter::plan(summary.value(), options);
    auto stills = services.media->stillSource(movie);
    const auto still = stills->render(0.5, plan, options, {}, platform::CancelToken());
    ASSERT_TRUE(still.ok()) << still.message().toStdString();
    // With an empty view size the still comes at the full output size of the plan.
    EXPECT_EQ(still.value()->width, plan.outputSize.width);
    EXPECT_EQ(still.value()->height, plan.outputSize.height);
    // For a view: the size it shows it at.
    const auto shown = stills->render(0.5, plan, options, {960, 1000}, platform::CancelToken());
    ASSERT_TRUE(shown.ok()) << shown.message().toStdString();
    EXPECT_EQ(plan.outputSize, PixelSize(1920, 886)) << "a landscape take";
    // The view of 960×1000 is limited by its width: 960 / 1920 = 0.5, and 886 × 0.5 = 443, well
    // within the 1000 allowed.
    EXPECT_EQ(shown.value()->width, 960);
    EXPECT_EQ(shown.value()->height, 443);

    const auto strip = wait(services.media->filmstrip(movie, summary.value().duration, 3, 40, platform::CancelToken()));
    ASSERT_TRUE(strip.ok());
    // This has to stop the test on failure, as the next check reads the first picture.
    ASSERT_EQ(strip.value().size(), 3u);
    EXPECT_EQ(strip.value()[0]->height(), 40);
}

TEST_F(LibraryServices, CancelledCallsEndCancelled) {
    const auto movie = reelcore::testing::movie(reelcore::testing::smallSpec("services-small.mov"));
    // The token is cancelled before any call is made, so the outcome does not depend on how
    // quickly the work would have finished.
    platform::CancelToken cancelled;
    cancelled.cancel();
    const auto strip = wait(services.media->filmstrip(movie, 1, 3, 40, cancelled));
    EXPECT_TRUE(strip.isCancelled()) << strip.message().toStdString();
    const auto waveform = wait(services.media->waveform(movie, 16, cancelled));
    EXPECT_TRUE(waveform.isCancelled()) << waveform.message().toStdString();
    const auto update = wait(services.updates->newer(1, "https://127.0.0.1:9/feed.json", 30, cancelled));
    EXPECT_TRUE(update.isCancelled());

    ExportOptions options;
    options.padShortClips = true;
    // The summary is written by hand, so the plan needs no reading of the movie and the render is
    // the only call here that can be cancelled.
    const ExportPlan plan = PreviewExporter::plan(SourceSummary{{320, 240}, 1, true}, options);
    const auto still = services.media->stillSource(movie)->render(0.5, plan, options, {}, cancelled);
    EXPECT_TRUE(still.isCancelled()) << still.message().toStdString();
}

TEST_F(LibraryServices, FailuresCarryTheLibrarysMessage) {
    const auto missing = std::filesystem::path(TEST_BINARY_DIR) / "no-such-recording.mov";
    const auto summary = wait(services.media->summary(missing));
    EXPECT_FALSE(summary.ok());
    // A missing file and a cancelled call are different outcomes, so a failure must not report
    // itself as cancelled.
    EXPECT_FALSE(summary.isCancelled());
    EXPECT_FALSE(summary.message().isEmpty());

    ExportOptions options;
    options.padShortClips = true;
    // The plan comes from an invented summary because a missing movie has none to read. The still
    // source is handed out even for such a path, and the failure shows only when it renders.
    const ExportPlan plan = PreviewExporter::plan(SourceSummary{{886, 1920}, 1, false}, options);
    const auto still = services.media->stillSource(missing)->render(0, plan, options, {}, platform::CancelToken());
    EXPECT_FALSE(still.ok());
    EXPECT_FALSE(still.message().isEmpty());
}

TEST(BuildInfo, TheEnvironmentOverridesTheBuildsValues) {
    qputenv("REELSMITH_BUILD", "77");
    qputenv("REELSMITH_UPDATE_FEED_URL", "");
    // With its variable unset, the version still has to be filled from elsewhere.
    qunsetenv("REELSMITH_VERSION");
    const BuildInfo info = BuildInfo::current();
    EXPECT_EQ(info.build, QStringLiteral("77"));
    EXPECT_TRUE(info.updateFeedURL.isEmpty());
    EXPECT_FALSE(info.version.isEmpty());
    qunsetenv("REELSMITH_BUILD");
}

TEST(Places, TheMoviesFolderIsTheXdgVideosFolder) {
    QTemporaryDir folder;
    const QByteArray old = qgetenv("XDG_VIDEOS_DIR");
    qputenv("XDG_VIDEOS_DIR", folder.path().toUtf8());
    // The services are made after the variable is set, so this holds whether they read it when
    // they are made or when they are asked.
    EXPECT_EQ(libraryServices().places->moviesFolder(), std::filesystem::path(folder.path().toStdString()));
    qputenv("XDG_VIDEOS_DIR", old);
}

}  // namespace
}  // namespace reelsmith::testing
