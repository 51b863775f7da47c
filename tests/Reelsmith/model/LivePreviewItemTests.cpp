/*
 * Has the real media service build a live preview item from a short movie, checks that it carries
 * the given plan and sample rate, and then checks that a missing movie ends in a failed result.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "Reelcore/model/SourceInfo.h"
#include "model/LibraryFixture.h"

using namespace reelsmith;
using namespace reelsmith::testing;

namespace {

TEST(LivePreviewItemService, BuildsTheItemOffTheMainThreadAtTheOutputsRate) {
    RealServices real;
    const auto movie = recording("live-item.mp4", 180, 320, 2, 30);
    reelcore::ExportOptions options;
    options.clips = {{0.5, 1.5}};
    options.padShortClips = true;
    const reelcore::ExportPlan plan = reelcore::PreviewExporter::plan(movie, options);

    auto future = real.services.media->livePreviewItem(movie, plan, options, 48'000, 0, {}, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, patience));
    const Result<PlayerItem> item = future.result();
    ASSERT_TRUE(item.ok()) << item.message().toStdString();
    EXPECT_EQ(item.value()->sound().sampleRate, 48'000);
    EXPECT_EQ(item.value()->plan(), plan);
    // The clip from 0.5 to 1.5 s lasts one second, which is 48,000 frames at this rate; the bound
    // tolerates slightly fewer.
    EXPECT_GT(item.value()->sound().frameCount(), 47'000);  // the kept second of sound

    // The plan of the good movie is used again, so the path is what makes this fail.
    auto missing = real.services.media->livePreviewItem("/nonexistent/take.mov", plan, options, 44'100, 0, {}, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return missing.isFinished(); }, patience));
    EXPECT_FALSE(missing.result().ok());
}

}  // namespace
