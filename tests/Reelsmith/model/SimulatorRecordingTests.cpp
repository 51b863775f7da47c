// Recording the Simulator and the set-up probe: on the fake Simulator service, and once on the real
// one with the fake xcrun.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

#include "model/LibraryFixture.h"
#include "model/LoadFixture.h"
#include "system/FakeXcrun.h"

namespace reelsmith::testing {
namespace {

using namespace reelcore;
using Phase = AppModel::Phase;
namespace fs = std::filesystem;

// The order in the listing matters: the first device is the one recorded, so with the default list
// the calls name UDID-IPHONE.
const SimulatorDevice iPhone{"UDID-IPHONE", "iPhone 16 Pro", "Booted", std::nullopt, "iOS 18.0"};
const SimulatorDevice iPad{"UDID-IPAD", "iPad Air", "Booted", std::nullopt, "iOS 26.1"};

class Recording : public LoadTest {
protected:
    // The movies folder points into a temporary directory, so takes stay out of the user's own.
    // The member is already built when this body runs. With the clock held at 9:41:07 on 4 March
    // 2026, file names can be compared exactly: 2026-03-04T09-41-07.
    Recording() {
        fakes.places->movies = movies.path().toStdString();
        fakes.clock->time = QDateTime(QDate(2026, 3, 4), QTime(9, 41, 7), Qt::UTC);
    }

    fs::path recordings() const { return fs::path(movies.path().toStdString()) / "App Previews" / "Recordings"; }

    // Starts a take and answers the listing (and the status-bar override) with `devices`.
    void start(std::vector<SimulatorDevice> devices = {iPhone, iPad}) {
        auto& simulator = *fakes.simulator;
        // Counted before the start, so that a test can start several takes and each time answer
        // the new requests.
        const size_t listings = simulator.devices.size();
        const size_t cleans = simulator.cleans.size();
        model().startRecording();
        waitForCall(simulator.devices, listings + 1);
        simulator.devices.last().finish(std::move(devices));
        settle();
        // The override is requested only when there is a device and cleaning is on. Without this
        // check last() could answer the request of an earlier take, or find none.
        if (simulator.cleans.size() > cleans) {
            simulator.cleans.last().finish(Done{});
            settle();
        }
    }

    // Keeps only the Simulator's and the recorder's entries, so calls to other services do not
    // disturb comparisons of the order.
    QStringList simulatorCalls() const { return fakes.log->calls().filter(QRegularExpression("^(simulator|recording)")); }

    QTemporaryDir movies;
};

TEST_F(Recording, NoBootedSimulatorSaysSoAndMakesNothing) {
    AppModel& m = model();
    // An older message is present, so the check shows that it is replaced.
    m.setErrorMessage(QStringLiteral("old"));
    start({});
    EXPECT_EQ(m.errorMessage(), QStringLiteral("No Simulator is running. Boot one in Xcode or Simulator.app first."));
    EXPECT_EQ(m.phase(), Phase::empty);
    // The folders are made only once there is a device to record; a start that comes to nothing
    // leaves no empty folder behind.
    EXPECT_FALSE(fs::exists(fs::path(movies.path().toStdString()) / "App Previews"));

    // A failed listing counts as none.
    m.startRecording();
    waitForCall(fakes.simulator->devices, 2);
    fakes.simulator->devices[1].fail("xcrun: error: unable to find utility \"simctl\"");
    settle();
    EXPECT_EQ(m.errorMessage(), QStringLiteral("No Simulator is running. Boot one in Xcode or Simulator.app first."));
    EXPECT_TRUE(m.bootedDevices().empty());
}

TEST_F(Recording, ATakeOfTheFirstSimulatorWithACleanStatusBar) {
    AppModel& m = model();
    start();
    EXPECT_EQ(m.bootedDevices(), (std::vector<SimulatorDevice>{iPhone, iPad}));
    const fs::path file = recordings() / "iPhone 16 Pro 2026-03-04T09-41-07.mov";
    // The whole sequence is compared, because the order counts: the status bar is overridden
    // before the recorder starts, so the take shows the clean one.
    EXPECT_EQ(simulatorCalls(), (QStringList{"simulator.bootedDevices", "simulator.cleanStatusBar UDID-IPHONE",
                                             "simulator.startRecording UDID-IPHONE " + describe(file)}));
    EXPECT_TRUE(fs::is_directory(recordings()));
    EXPECT_EQ(m.phase(), Phase::recording);
    // Taken from the clock service and not the system's time, which makes it comparable here.
    EXPECT_EQ(m.recordingStarted(), fakes.clock->time);

    // Neither a second start nor an open may orphan the recorder.
    m.startRecording();
    m.open("/work/other.mov");
    EXPECT_EQ(m.errorMessage(), QStringLiteral("Stop the recording before opening a file."));
    // Still the one listing of the first start, so the second was turned away before it asked for
    // anything.
    EXPECT_EQ(fakes.simulator->devices.size(), 1u);
    EXPECT_TRUE(fakes.media->summaries.size() == 0);

    // Stopping twice stops and loads once; the status bar is restored after the load.
    m.stopRecording();
    m.stopRecording();
    // The start time goes as soon as Stop is pressed, while the phase stays until the recorder
    // hands over its movie.
    EXPECT_FALSE(m.recordingStarted());
    EXPECT_EQ(m.phase(), Phase::recording) << "until the load begins";
    ASSERT_EQ(fakes.simulator->recordings.size(), 1u);
    auto& take = *fakes.simulator->recordings[0];
    // One request for two presses. The recorder is still finishing its file at this point and must
    // not be stopped again.
    ASSERT_EQ(take.stops.size(), 1u);
    // The recorder's answer carries the path of the movie, and that path is what the model loads
    // next.
    take.stops[0].finish(file);
    settle();
    EXPECT_EQ(m.phase(), Phase::loading);
    EXPECT_FALSE(simulatorCalls().contains("simulator.clearStatusBar UDID-IPHONE")) << "not before the load";
    answerLoad(0, shortPhoneTake());
    EXPECT_EQ(m.phase(), Phase::editing);
    EXPECT_EQ(m.sourceURL(), file);
    // The whole log is searched, so this also proves that the restore happened once and not once
    // for each press.
    EXPECT_EQ(fakes.log->calls().filter("simulator.clearStatusBar"), QStringList{"simulator.clearStatusBar UDID-IPHONE"});
    EXPECT_EQ(fakes.media->summaries.size(), 1u);

    m.open("/work/other.mov");
    EXPECT_EQ(fakes.media->summaries.size(), 2u) << "files open again after the take";
}

TEST_F(Recording, OnlyStopEndsTheRecordingScreen) {
    AppModel& m = model();
    loadNow("/work/take.mov");
    // Left unanswered on purpose, as request 1, so that it is still under way when the take
    // starts.
    m.load("/work/slow.mov");
    start();
    EXPECT_EQ(m.phase(), Phase::recording);
    // The load that was under way when the take started lands afterwards.
    fakes.media->summaries[1].finish(phoneSummary());
    settle();
    EXPECT_EQ(m.phase(), Phase::recording);
    // The late load is dropped altogether, not just hidden behind the recording screen: the source
    // is still the one from before.
    EXPECT_EQ(m.sourceURL(), fs::path("/work/take.mov"));
    // A recording is loaded, so the running take is what keeps the export from starting; no call
    // reaches the batch service.
    m.exportPreview();
    EXPECT_EQ(m.phase(), Phase::recording);
    EXPECT_TRUE(fakes.log->calls().filter("batch.").isEmpty());
}

TEST_F(Recording, TakeNamesNeverCollideNorLeaveTheFolder) {
    // Made here because opening an output stream does not create missing folders, and the two
    // files below would silently not exist.
    fs::create_directories(recordings());
    std::ofstream(recordings() / "iPhone 16 Pro 2026-03-04T09-41-07.mov") << "earlier take";
    // The plain name and the one ending in 2 are both taken, so the next free number is 3.
    std::ofstream(recordings() / "iPhone 16 Pro 2026-03-04T09-41-07 2.mov") << "earlier take";
    start();
    EXPECT_TRUE(simulatorCalls().contains("simulator.startRecording UDID-IPHONE " +
                                          describe(recordings() / "iPhone 16 Pro 2026-03-04T09-41-07 3.mov")));

    // The first take is still running and would turn a second start away, so the model goes and a
    // new one is made by the next start.
    destroyModel();
    SimulatorDevice odd = iPhone;
    // The slash would lead into another folder and the control character has no place in a name;
    // each becomes a hyphen, giving "QA-Build- 7". The space also ends the hex escape: a 7
    // directly after it would be read as part of it.
    odd.name = "QA/Build\x01 7";
    start({odd});
    EXPECT_TRUE(simulatorCalls().contains("simulator.startRecording UDID-IPHONE " +
                                          describe(recordings() / "QA-Build- 7 2026-03-04T09-41-07.mov")));
}

TEST_F(Recording, WithoutCleaningNoOverrideAndNothingToRestore) {
    // Set before the model is first asked for, so that the model finds the setting from its start.
    fakes.settings->values.insert("cleanStatusBar", false);
    AppModel& m = model();
    start();
    m.stopRecording();
    fakes.simulator->recordings[0]->stops[0].finish(recordings() / "take.mov");
    answerLoad(0, phoneSummary());
    // The filter matches the override as well as the restore, so neither may appear. What was not
    // overridden must not be cleared either.
    EXPECT_TRUE(fakes.log->calls().filter("StatusBar").isEmpty());
}

TEST_F(Recording, FailuresReportAndRestoreTheStatusBar) {
    AppModel& m = model();
    // The override is already in place when the recorder refuses to start, so this path has to
    // undo it too.
    fakes.simulator->startFailure = QStringLiteral("Recording failed: device is locked");
    start();
    EXPECT_EQ(m.errorMessage(), QStringLiteral("Recording failed: device is locked"));
    EXPECT_EQ(m.phase(), Phase::empty);
    EXPECT_EQ(fakes.log->calls().filter("clearStatusBar"), QStringList{"simulator.clearStatusBar UDID-IPHONE"});

    // A take whose movie never came: back to what was there, with the status bar restored.
    fakes.simulator->startFailure.reset();
    start();
    m.stopRecording();
    // The first start failed before there was a recorder, so this take is recording 0.
    fakes.simulator->recordings[0]->stops[0].fail("Recording failed: simctl crashed");
    settle();
    EXPECT_EQ(m.phase(), Phase::empty);
    EXPECT_EQ(m.errorMessage(), QStringLiteral("Recording failed: simctl crashed"));
    // The log was not emptied in between: one restore for the failed start and one for this take.
    EXPECT_EQ(fakes.log->calls().filter("clearStatusBar").size(), 2);
}

TEST_F(Recording, ARecorderThatEndsByItselfEndsTheTakeAtOnce) {
    AppModel& m = model();
    start();
    ASSERT_EQ(m.phase(), Phase::recording);
    // Nobody has asked for a stop yet, so the request awaited below can come only from the model
    // noticing the end.
    EXPECT_EQ(fakes.simulator->recordings[0]->stops.size(), 0u);
    fakes.simulator->recordings[0]->ended = true;
    // Noticed without anyone pressing Stop.
    waitForCall(fakes.simulator->recordings[0]->stops);
    EXPECT_FALSE(m.recordingStarted()) << "the clock stops";
    // The model learns why the recorder ended from the answer to its own stop request, and shows
    // that reason.
    fakes.simulator->recordings[0]->stops[0].fail("Recording failed: the recorder ended with exit status 1");
    settle();
    EXPECT_EQ(m.phase(), Phase::empty);
    EXPECT_EQ(m.errorMessage(), QStringLiteral("Recording failed: the recorder ended with exit status 1"));
    // Restored once, as after a stop by hand.
    EXPECT_EQ(fakes.log->calls().filter("clearStatusBar"), QStringList{"simulator.clearStatusBar UDID-IPHONE"});
}

TEST_F(Recording, ARecordingStartCancelsARunningExport) {
    AppModel& m = model();
    loadNow("/work/take.mov");
    m.exportPreview();
    // Without an export under way the cancelled token below would prove nothing.
    ASSERT_TRUE(m.phase().isExporting());
    start();
    EXPECT_TRUE(fakes.batch->cancelTokens[0].isCancelled());
    EXPECT_EQ(m.phase(), Phase::recording);
    // Cancelling only asks the run to end, so its answer arrives while the take is running and
    // must not switch the phase back.
    fakes.batch->runs[0].finish({});
    settle();
    EXPECT_EQ(m.phase(), Phase::recording) << "the cancelled export's end changes nothing";
}

TEST_F(Recording, AModelThatGoesStopsItsTake) {
    start();
    destroyModel();
    // A model that is going cannot wait for an answer, so it hands the service both jobs in one
    // call: finishing the movie at this path and restoring this device's status bar.
    EXPECT_EQ(fakes.log->calls().filter("AtExit"),
              QStringList{"simulator.finishAtExit " +
                          describe(recordings() / "iPhone 16 Pro 2026-03-04T09-41-07.mov") + " UDID-IPHONE"});
}

TEST_F(Recording, AModelThatGoesWhileATakeStopsRestoresTheStatusBar) {
    start();
    model().stopRecording();  // the recorder is finishing its movie
    destroyModel();
    // The dash stands where the path would be: the recorder has already been told to stop, and
    // only the status bar is left to restore.
    EXPECT_EQ(fakes.log->calls().filter("AtExit"), QStringList{"simulator.finishAtExit - UDID-IPHONE"});
}

TEST_F(Recording, TheSetUpProbeListsIOSRuntimes) {
    AppModel& m = model();
    m.refreshSetup();
    waitForCall(fakes.simulator->runtimeListings);
    const SimulatorRuntime ios{"iOS 18.2", "18.2", "iOS", true, "ios"};
    const SimulatorRuntime watch{"watchOS 11.2", "11.2", "watchOS", true, "watch"};
    const SimulatorRuntime tv{"tvOS 18.2", "18.2", "tvOS", true, "tv"};
    // Has no platform and is still kept, while the runtimes that name another platform are
    // dropped.
    const SimulatorRuntime unnamed{"iOS 17.5", "17.5", std::nullopt, true, "old"};
    fakes.simulator->runtimeListings[0].finish({ios, watch, tv, unnamed});
    // The same refresh also asks for the booted devices, and the two answers arrive separately.
    fakes.simulator->devices[0].finish({iPad});
    settle();
    EXPECT_EQ(m.runtimes(), (std::vector<SimulatorRuntime>{ios, unnamed}));
    EXPECT_FALSE(m.toolsMissing());
    EXPECT_EQ(m.bootedDevices(), std::vector<SimulatorDevice>{iPad});

    m.refreshSetup();
    waitForCall(fakes.simulator->runtimeListings, 2);
    fakes.simulator->runtimeListings[1].fail("No xcrun on PATH");
    fakes.simulator->devices[1].fail("No xcrun on PATH");
    settle();
    // An empty list and not an absent one: the probe ran and found nothing. A model that never
    // probed has no value at all, as the last part of this test shows.
    EXPECT_EQ(m.runtimes(), std::vector<SimulatorRuntime>{});
    EXPECT_TRUE(m.toolsMissing());
    EXPECT_TRUE(m.bootedDevices().empty());

    m.finishIntro();
    EXPECT_FALSE(m.showIntro());
    EXPECT_EQ(fakes.settings->values.value("introSeen"), QVariant(true));

    // A second set of fakes with its own log, so that the calls made above do not count.
    FakeServices screenshots;
    // With true the model leaves the outside world alone: the refresh makes no calls and the
    // devices set by hand stay.
    AppModel snapshot(screenshots.bundle(), true);
    snapshot.setBootedDevices({iPhone});
    snapshot.refreshSetup();
    EXPECT_TRUE(screenshots.log->calls().isEmpty());
    EXPECT_FALSE(snapshot.runtimes());
    EXPECT_EQ(snapshot.bootedDevices(), std::vector<SimulatorDevice>{iPhone});
}

TEST(RecordingWithXcrun, ATakeThroughTheRealSimulatorService) {
    FakeXcrun xcrun;
    const fs::path movie = recording("simulator-take.mov", 320, 240, 1, 10);
    // The real service starts this fake in place of xcrun, and the recorder then delivers this
    // movie, which has to be a real one because the model loads it at the end.
    xcrun.set("FAKE_XCRUN_MOVIE", movie.string());
    QTemporaryDir movies;
    // Declared before the model, so that it is destroyed after it; the model uses the services
    // until it goes.
    RealServices real(movies.path().toStdString());
    AppModel m(real.services, false);

    m.startRecording();
    // Everything runs in real time here, so each state is waited for, and a timeout prints the
    // model's own message.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.phase() == AppModel::Phase::recording; }, patience))
        << m.errorMessage().value_or("").toStdString();
    // The first booted device by name, with its status bar cleaned first.
    ASSERT_EQ(m.bootedDevices().size(), 2u);
    const SimulatorDevice device = m.bootedDevices().front();
    EXPECT_EQ(device.name, "iPad Air 13-inch (M3)");
    // The phase can change before the recorder's command has been logged, hence the wait for three
    // calls: the listing, the override and the recording.
    ASSERT_TRUE(QTest::qWaitFor([&] { return xcrun.calls().size() >= 3; }, patience));
    const auto calls = xcrun.calls();
    EXPECT_EQ(calls[1].at(1), "status_bar");
    EXPECT_EQ(calls[1].at(2), device.udid);
    ASSERT_EQ(calls[2].at(3), "recordVideo");
    const fs::path take = calls[2].back();
    EXPECT_EQ(take.parent_path(), fs::path(movies.path().toStdString()) / "App Previews" / "Recordings");
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix: the device's name and a space come before the time.
    EXPECT_EQ(take.filename().string().rfind("iPad Air 13-inch (M3) ", 0), 0u) << take;
    EXPECT_EQ(take.filename().string().find(':'), std::string::npos) << take;

    m.stopRecording();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.phase() == AppModel::Phase::editing; }, patience))
        << m.errorMessage().value_or("").toStdString();
    EXPECT_EQ(m.sourceURL(), take);
    // Call 3 is the restore. It follows the load, so the editing phase may be reached before it is
    // logged.
    ASSERT_TRUE(QTest::qWaitFor([&] { return xcrun.calls().size() >= 4; }, patience));
    EXPECT_EQ(xcrun.calls()[3], (std::vector<std::string>{"simctl", "status_bar", device.udid, "clear"}));
}

TEST(RecordingWithXcrun, ARecorderThatEndsByItselfWithoutAWordIsReportedInWords) {
    FakeXcrun xcrun;
    // It writes nothing and says nothing: it ends after a second with exit status 1.
    xcrun.set("FAKE_XCRUN_RECORD_SECONDS", "1");
    QTemporaryDir movies;
    RealServices real(movies.path().toStdString());
    AppModel m(real.services, false);
    m.startRecording();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.phase() == AppModel::Phase::recording; }, patience))
        << m.errorMessage().value_or("").toStdString();
    // No stop is requested in this test; the model has to leave the recording phase by its own
    // watching.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.phase() != AppModel::Phase::recording; }, patience));
    // No recording was loaded before the take, so the model falls back to its empty state.
    EXPECT_EQ(m.phase(), AppModel::Phase::empty);
    EXPECT_EQ(m.errorMessage(), QStringLiteral("Recording failed: the recorder ended with exit status 1"));
}

TEST(RecordingWithXcrun, ATakeStillRunningWhenTheModelGoesIsFinishedAndItsStatusBarCleared) {
    FakeXcrun xcrun;
    // Plain text will do as the movie, since the model is gone before it could load it.
    xcrun.set("FAKE_XCRUN_MOVIE", xcrun.file("take.mov", "take").string());
    QTemporaryDir movies;
    RealServices real(movies.path().toStdString());
    // Held by pointer so that the model can be destroyed in the middle of the test while the
    // services live on.
    auto m = std::make_unique<AppModel>(real.services, false);
    m->startRecording();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->phase() == AppModel::Phase::recording; }, patience))
        << m->errorMessage().value_or("").toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return xcrun.calls().size() >= 3; }, patience)) << "the recorder is ready";
    // The path and the device are read from the recorder's command now, to be compared after the
    // model has gone.
    const fs::path take = xcrun.calls()[2].back();
    const std::string device = xcrun.calls()[2].at(2);
    // The take is still running, so this is what has to stop the recorder and restore the status
    // bar.
    m.reset();

    // The services' pool outlives the model here; at the program's end its last owner waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return xcrun.calls().size() >= 4; }, patience));
    EXPECT_EQ(xcrun.calls()[3], (std::vector<std::string>{"simctl", "status_bar", device, "clear"}));
    EXPECT_TRUE(fs::exists(take)) << "the recorder was stopped, so it wrote the movie";
}

}  // namespace
}  // namespace reelsmith::testing
