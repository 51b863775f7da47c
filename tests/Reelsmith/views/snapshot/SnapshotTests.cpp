// The screenshot mode's parts inside the test process: the wait, the trace line and the demo song.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <numeric>

#include "Reelcore/render/Thumbnails.h"
#include "Reelsmith/snapshot/DemoData.h"
#include "Reelsmith/snapshot/DemoSong.h"
#include "Reelsmith/snapshot/Snapshot.h"
#include "model/ModelFixture.h"
#include "support/Ffprobe.h"

namespace reelsmith::testing {
namespace {

using Snapshot::Failure;
using Snapshot::waitUntil;

TEST(SnapshotWait, AConditionThatHoldsEndsTheWaitWithoutRunningTheEventLoop) {
    bool loopRan = false;
    // A zero timer fires on the first pass through the event loop, so the flag staying false shows
    // that the wait processed no events.
    QTimer::singleShot(0, [&] { loopRan = true; });
    int checks = 0;
    // An expired deadline as well: the condition counts first.
    waitUntil([&] { return ++checks > 0; }, QDeadlineTimer(0));
    EXPECT_EQ(checks, 1);
    EXPECT_FALSE(loopRan);
    // Lets the pending timer fire while loopRan still exists; left queued, it could fire in a
    // later test and write through a dead reference.
    QCoreApplication::processEvents();
}

// The condition can never hold, since checks only grows from 0, so the exception is the only way
// out of the wait.
TEST(SnapshotWait, AnExpiredDeadlineThrowsAfterOneLook) {
    int checks = 0;
    try {
        waitUntil([&] { return ++checks < 0; }, QDeadlineTimer(0));
        FAIL() << "the wait returned";
    } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(), "timed out waiting for the preview");
    }
    EXPECT_EQ(checks, 1);
}

TEST(SnapshotWait, AnswersArriveWhileItWaits) {
    bool answered = false;
    // The answer comes from a timer, so it can arrive only if the wait runs the event loop between
    // its checks. The 10 s deadline is just an upper bound.
    QTimer::singleShot(120, [&] { answered = true; });
    waitUntil([&] { return answered; }, QDeadlineTimer(10'000));
    EXPECT_TRUE(answered);
}

class SnapshotLog : public ModelTest {};

TEST_F(SnapshotLog, WithoutClipsTheListIsEmptyAndNothingIsActive) {
    model().setClips({});
    // With no clips, both the active index and the text after the separator are missing; the
    // trailing space is part of the expected line.
    EXPECT_EQ(Snapshot::logLine(model(), QStringLiteral("loaded")).toStdString(), "  loaded: [] active - · ");
}

TEST_F(SnapshotLog, NamesTheClipUnderThePlayheadAndThePlannedLength) {
    // The clips last 6 s and 9 s, together the 15.00 s expected below. Playhead 21 falls inside
    // 20.4–29.4, hence index 1.
    load({{0.4, 6.4}, {20.4, 29.4}});
    model().setPlayhead(21);
    const QString line = Snapshot::logLine(model(), QStringLiteral("loaded"));
    ASSERT_TRUE(model().plan()) << model().planError().value_or(QString()).toStdString();
    EXPECT_EQ(line.toStdString(), "  loaded: [0.40–6.40, 20.40–29.40] active 1 · 15.00 s");
    // Between the clips the selected clip counts.
    model().setPlayhead(10);
    // Selects the other clip than the one active above, so the 0 cannot be left over from the
    // playhead at 21.
    model().setSelectedClip(0);
    EXPECT_TRUE(Snapshot::logLine(model(), QStringLiteral("x")).startsWith(QStringLiteral("  x: [0.40–6.40, 20.40–29.40] active 0 ")));
}

TEST(SnapshotDemoData, TheOverlaysAndStringsAreBuiltOnce) {
    const auto& overlays = DemoData::demoOverlays();
    // Equal addresses show that both calls return the same object, not merely equal ones.
    EXPECT_EQ(&overlays, &DemoData::demoOverlays());
    ASSERT_EQ(overlays.captions.size(), 3u);
    EXPECT_EQ(overlays.taps.size(), 3u);
    EXPECT_NE(overlays.captions[0].id, overlays.captions[1].id);
    const auto& strings = DemoData::demoStrings();
    EXPECT_EQ(strings.locales(), (std::vector<std::string>{"en", "de", "ja", "tr"}));
    // QString counts UTF-16 units, so umlauts count once here, not twice as in UTF-8 bytes.
    EXPECT_EQ(QString::fromStdString(*strings.text("caption.plan", "de")).size(), 119);
    EXPECT_FALSE(strings.text("caption.share", "ja"));
    EXPECT_EQ(DemoData::update().url.rfind("https://example.com/", 0), 0u);
}

// The demo song's sample at time t, as its description gives it.
double expectedSample(double t) {
    // The envelope: 0.25 up to 12 s, then a ramp that gives 0.5 at 17 s and nears 0.75 at 22 s,
    // where it steps to 0.85. It dips to 0.3 from 48 s to 54 s and ends at 0.75.
    const double e = t < 12 ? 0.25 : t < 22 ? 0.25 + 0.05 * (t - 12) : t < 48 ? 0.85 : t < 54 ? 0.3 : 0.75;
    // Position within a half-second beat, from 0 up to 1; the pulse below falls from 1 at each
    // beat towards about 0.35.
    const double f = 2 * t - std::floor(2 * t);
    const double p = 0.35 + 0.65 * std::exp(-6 * f);
    const double w = 0.8 + 0.2 * std::sin(0.9 * t);
    const double s = std::sin(1382.300767579509 * t);
    // The order of the products and the rounding to float matter, because the test compares the
    // result for exact equality.
    return double(float((((w * e) * p) * s) * 0.9));
}

// Reads the bits as little-endian whatever the host's byte order, and copies them with memcpy
// because a pointer cast would break the aliasing rules.
float floatAt(const QByteArray& bytes, qsizetype offset) {
    const uint32_t bits = qFromLittleEndian<uint32_t>(bytes.constData() + offset);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

TEST(SnapshotDemoSong, IsSeventySecondsOfStereoFloatWithItsShape) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Reelsmith demo song.wav"));
    // An older file is replaced.
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Longer than the finished song, so a writer that did not truncate would leave a tail and
        // fail the size check below.
        old.write(QByteArray(20'000'000, 'x'));
    }
    DemoSong::writeDemoSong(path);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const qsizetype data = bytes.indexOf("data");
    ASSERT_GT(data, 0);
    EXPECT_EQ(bytes.mid(0, 4), "RIFF");
    EXPECT_EQ(qFromLittleEndian<uint16_t>(bytes.constData() + 20), 3);  // IEEE float
    const qsizetype fact = bytes.indexOf("fact");
    ASSERT_GT(fact, 0);
    // The frame count follows the chunk's 4-byte name and 4-byte size: 70 s × 22050 = 1,543,500.
    // At 8 bytes a frame, that makes the 12,348,000 bytes of data.
    EXPECT_EQ(qFromLittleEndian<uint32_t>(bytes.constData() + fact + 8), 1'543'500u);
    EXPECT_EQ(qFromLittleEndian<uint32_t>(bytes.constData() + data + 4), 12'348'000u);
    const qsizetype samples = data + 8;
    EXPECT_EQ(bytes.size(), samples + 12'348'000);
    // The RIFF size leaves out its own first 8 bytes, the name and the size field.
    EXPECT_EQ(qFromLittleEndian<uint32_t>(bytes.constData() + 4), uint32_t(bytes.size() - 8));

    EXPECT_EQ(floatAt(bytes, samples), 0.0f);
    const qsizetype at30 = samples + qsizetype(30 * 22050) * 8;
    EXPECT_EQ(double(floatAt(bytes, at30)), expectedSample(30.0));
    for (qsizetype frame : {qsizetype(1), qsizetype(661'500), qsizetype(1'543'499)})
        EXPECT_EQ(floatAt(bytes, samples + frame * 8), floatAt(bytes, samples + frame * 8 + 4)) << "frame " << frame;

    const auto probe = reelcore::testing::ffprobe({"-show_streams", "-show_format"}, path.toStdString());
    ASSERT_EQ(probe["streams"].size(), 1u);
    const auto& stream = probe["streams"][0];
    EXPECT_EQ(stream["codec_name"], "pcm_f32le");
    EXPECT_EQ(reelcore::testing::number(stream["sample_rate"]), 22050);
    EXPECT_EQ(stream["channels"], 2);
    EXPECT_NEAR(reelcore::testing::number(probe["format"]["duration"]), 70.0, 1e-6);

    // The waveform shows the envelope: quiet, rising, loud, a dip, loud again.
    const auto waveform = reelcore::Waveform::load(path.toStdString(), 160);
    EXPECT_NEAR(waveform.duration, 70.0, 1e-3);
    ASSERT_EQ(waveform.peaks.size(), 160u);
    const double binSeconds = 70.0 / 160;
    // Averages only the bins that lie wholly inside the range, so a neighbouring section's level
    // does not leak in. A bin is 0.4375 s, so 0–12 s takes 27 of them. The range must hold at
    // least one whole bin, or the division yields NaN.
    auto mean = [&](double from, double to) {
        double sum = 0;
        int count = 0;
        for (size_t i = 0; i < waveform.peaks.size(); ++i)
            if (i * binSeconds >= from && (i + 1) * binSeconds <= to) sum += waveform.peaks[i], ++count;
        return sum / count;
    };
    const double quiet = mean(0, 12), early = mean(12, 17), late = mean(17, 22), loud = mean(22, 48),
                 dip = mean(48, 54), end = mean(54, 70);
    // The limits leave room around the envelope's ratios to the loud part: 0.25/0.85 ≈ 0.29 for
    // the quiet start, 0.3/0.85 ≈ 0.35 for the dip and 0.75/0.85 ≈ 0.88 for the end.
    EXPECT_LT(quiet, 0.4 * loud);
    EXPECT_LT(quiet, early);
    EXPECT_LT(early, late);
    EXPECT_LT(late, loud);
    EXPECT_LT(dip, 0.45 * loud);
    EXPECT_GT(end, 0.75 * loud);
}

}  // namespace
}  // namespace reelsmith::testing
