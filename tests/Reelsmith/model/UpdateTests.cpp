// The update check on a fake feed and clock, and the running build and version.
#include <gtest/gtest.h>

#include "model/LoadFixture.h"

namespace reelsmith::testing {
namespace {

using namespace reelcore;
using namespace std::chrono_literals;

// Only a label here: the fake never fetches it, it just records it in the request, where the first
// test looks for it.
const QString feed = QStringLiteral("https://updates.example/reelsmith.json");
// What the fake hands back when a test says a release was found. The test decides the outcome of a
// check through answer(), not a comparison of these numbers.
const UpdateFeed release("1.3.0", 50, "https://updates.example/Reelsmith-1.3.0.tar.gz");

class Updates : public LoadTest {
protected:
    // The 50 ms status wait lets the tests sit out the real timer that clears the status text,
    // well inside their 2000 ms limits.
    Updates() {
        fakes.build.updateFeedURL = feed;
        fakes.clock->statusWait = 50ms;
    }

    // Whole seconds of the fake clock, the form in which the time of the last check is stored, so
    // the two compare exactly.
    qint64 now() const { return fakes.clock->time.toSecsSinceEpoch(); }
    // Counts the requests made so far, answered ones included: the manual test sees 2 after the
    // first has been answered.
    size_t requests() const { return fakes.updates->checks.size(); }
    // Answers the newest request.
    void answer(std::optional<UpdateFeed> found) {
        // Needs at least one request made before it; settle() then lets the queued answer reach
        // the model.
        fakes.updates->checks.last().finish(std::move(found));
        settle();
    }
};

TEST_F(Updates, AnAutomaticCheckRunsAtMostOnceADay) {
    AppModel& m = model();
    m.checkForUpdates(false);
    ASSERT_EQ(requests(), 1u) << "first launch";
    EXPECT_EQ(fakes.updates->checks[0].what(), "updates.newer 42 " + feed + " 10");
    EXPECT_EQ(fakes.settings->values.value("lastUpdateCheck").toLongLong(), now());
    answer(std::nullopt);
    EXPECT_FALSE(m.updateStatus()) << "an automatic check that finds nothing says nothing";

    struct Case {
        qint64 since;
        bool asks;
    };
    // The limit is strict: exactly 86,400 s after the last check is still too early, and one
    // second more asks again. Each case overwrites the stored time, so none depends on the time an
    // earlier one left.
    for (const Case c : {Case{86'400, false}, Case{3'600, false}, Case{86'401, true}}) {
        fakes.settings->values.insert("lastUpdateCheck", QString::number(now() - c.since));  // as QSettings reads it back
        // The first launch's request is already in the list, so only the difference tells whether
        // this case asked.
        const size_t before = requests();
        m.checkForUpdates(false);
        EXPECT_EQ(requests() - before, c.asks ? 1u : 0u) << c.since << " s after the last";
    }
}

TEST_F(Updates, AManualCheckAlwaysAsksAndSaysWhenNothingIsNewer) {
    AppModel& m = model();
    m.checkForUpdates(false);
    answer(release);
    EXPECT_EQ(m.availableUpdate(), release);
    EXPECT_FALSE(m.updateStatus());

    // Without this minute the stored time would equal the automatic check's, and the expectation
    // below would pass even if a manual check stored nothing. A minute is also far less than a
    // day, so only a manual check gets through.
    fakes.clock->time = fakes.clock->time.addSecs(60);
    m.checkForUpdates(true);
    ASSERT_EQ(requests(), 2u);
    EXPECT_EQ(fakes.settings->values.value("lastUpdateCheck").toLongLong(), now()) << "manual checks count too";
    answer(std::nullopt);
    EXPECT_FALSE(m.availableUpdate()) << "a check that finds nothing removes the earlier find";
    EXPECT_EQ(m.updateStatus(), QStringLiteral("Reelsmith 1.2.3 is the latest"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m.updateStatus(); }, 2000)) << "the text goes after a while";

    // A failed request counts as nothing newer.
    m.checkForUpdates(true);
    fakes.updates->checks.last().fail("timed out");
    settle();
    EXPECT_EQ(m.updateStatus(), QStringLiteral("Reelsmith 1.2.3 is the latest"));

    // A newer release found by hand shows as the release, not as a text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.updateStatus(); }, 2000));
    m.checkForUpdates(true);
    answer(release);
    EXPECT_EQ(m.availableUpdate(), release);
    EXPECT_FALSE(m.updateStatus());
}

TEST_F(Updates, ANewerTextOutlivesTheOlderTimer) {
    AppModel& m = model();
    peer().showUpdateStatus("first");
    // The first text's timer was started with 50 ms. The second gets an hour, so within the 300 ms
    // below only the first can run out, and a timer that cleared whatever text it found would
    // remove "second".
    fakes.clock->statusWait = 1h;
    peer().showUpdateStatus("second");
    QTest::qWait(300);
    EXPECT_EQ(m.updateStatus(), QStringLiteral("second")) << "the first timer has run out and left it";
}

TEST_F(Updates, WithoutAFeedOrForScreenshotsNothingIsAsked) {
    struct Case {
        const char* name;
        QString feed;
        bool snapshot;
        bool manual;
        std::optional<QString> status;
    };
    // A missing or unusable feed is explained only to someone who asked by hand. Screenshot mode
    // stays silent even then, although its feed is valid.
    const Case cases[] = {
        {"no feed, automatic", "", false, false, std::nullopt},
        {"no feed, manual", "", false, true, "Updates aren't set up in this build"},
        {"no address in the text", "::not an address", false, true, "Updates aren't set up in this build"},
        {"screenshot mode", feed, true, false, std::nullopt},
        {"screenshot mode, manual", feed, true, true, std::nullopt},
    };
    for (const auto& c : cases) {
        // Fresh services for each case, so the empty log covers the model's construction as well
        // as the check. They are declared before the model and therefore outlive it.
        FakeServices services;
        services.build.updateFeedURL = c.feed;
        AppModel m(services.bundle(), c.snapshot);
        m.checkForUpdates(c.manual);
        EXPECT_TRUE(services.log->calls().isEmpty()) << c.name;
        EXPECT_FALSE(services.settings->values.contains("lastUpdateCheck")) << c.name;
        EXPECT_EQ(m.updateStatus(), c.status) << c.name;
    }
}

TEST(RunningBuild, IsAWholeNumberOrZero) {
    struct Case {
        const char* text;
        int64_t build;
    };
    // The whole text has to be one number with at most one sign: "+7" gives 7, but " 42" and "42a"
    // give 0 rather than 42. The twenty nines exceed the 64-bit range and also give 0, not a
    // clamped value.
    const Case cases[] = {{"42", 42},  {"1.2", 0},  {"+7", 7},   {"-3", -3},  {"", 0},
                          {"99999999999999999999", 0}, {"+-5", 0}, {" 42", 0}, {"42a", 0}, {"-", 0}};
    for (const auto& c : cases) {
        FakeServices services;
        services.build.build = c.text;
        AppModel m(services.bundle(), false);
        EXPECT_EQ(m.currentBuild(), c.build) << '"' << c.text << '"';
    }
    FakeServices services;
    services.build.version = "";
    // The temporary model is gone at the end of this statement; the next one is built from the
    // changed version.
    EXPECT_EQ(AppModel(services.bundle(), false).currentVersion(), "dev");
    services.build.version = "0.4.1";
    EXPECT_EQ(AppModel(services.bundle(), false).currentVersion(), "0.4.1");
}

}  // namespace
}  // namespace reelsmith::testing
