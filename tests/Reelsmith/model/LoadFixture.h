#pragma once

// Loading on fake services: the test answers the summary, the inspection, the project file, the
// translations and the song's waveform, each in its turn.
#include <QTest>

#include <filesystem>
#include <string>

#include "model/ModelFixture.h"

namespace reelsmith::testing {

// An inspection report of a recording.
inline reelcore::MediaReport recordingReport(const std::filesystem::path& url, double duration = 30) {
    reelcore::MediaReport report;
    report.url = url;
    report.duration = duration;
    report.videoTrackCount = 1;
    return report;
}

// A 9 s take of a phone whose status bar can be cleaned.
inline reelcore::SourceSummary shortPhoneTake() { return reelcore::SourceSummary{{1180, 2556}, 9, true}; }

class LoadTest : public ModelTest {
protected:
    // Waits until the fake has been called `count` times in all.
    template <class Calls>
    static void waitForCall(Calls& calls, size_t count = 1) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return calls.size() >= count; }, 2000)) << "call " << count << " never came";
    }
    // Lets the model take the answers already given.
    static void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    // Answers load number `index` (counting the summaries asked for) with a recording.
    void answerLoad(size_t index, reelcore::SourceSummary summary) {
        auto& media = *fakes.media;
        waitForCall(media.summaries, index + 1);
        const QString prefix = QStringLiteral("media.summary ");
        const auto url = std::filesystem::path(media.summaries[index].what().mid(prefix.size()).toStdString());
        const size_t inspections = media.inspections.size();
        media.summaries[index].finish(summary);
        waitForCall(media.inspections, inspections + 1);
        media.inspections.last().finish(recordingReport(url, summary.duration));
        settle();
    }

    // Opens `url` as a recording and answers it at once.
    void loadNow(const std::filesystem::path& url, reelcore::SourceSummary summary = phoneSummary()) {
        const size_t index = fakes.media->summaries.size();
        model().load(url);
        answerLoad(index, summary);
    }

    // Answers waveform request `index` with a song of `duration` seconds.
    void answerSong(size_t index, double duration) {
        waitForCall(fakes.media->waveforms, index + 1);
        fakes.media->waveforms[index].finish(reelcore::Waveform{{0.5f, 1.0f}, duration});
        settle();
    }
};

}  // namespace reelsmith::testing
