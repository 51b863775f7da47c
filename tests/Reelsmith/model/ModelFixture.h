#pragma once

#include <gtest/gtest.h>

#include <QTest>

#include <cmath>
#include <memory>
#include <string>

#include "Reelsmith/model/AppModel.h"
#include "model/AppModelTestPeer.h"
#include "model/FakeServices.h"

namespace reelsmith::testing {

// A recording's summary the tests load: a 30 s portrait phone recording with sound.
inline reelcore::SourceSummary phoneSummary(double duration = 30) {
    return reelcore::SourceSummary{{1206, 2622}, duration, true};
}

// n thirtieths of a second: the frame grid the editing operations snap to.
constexpr double frames(double n) { return n / 30; }

// Times compared on the frame grid's scale.
inline ::testing::AssertionResult sameTime(double expected, double actual) {
    if (std::abs(expected - actual) <= 1e-9) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << expected << " s, got " << actual << " s";
}

// A caption reading `text` from `start` to `end` seconds.
inline reelcore::Caption caption(const std::string& text, double start, double end,
                                 reelcore::CaptionPosition position = reelcore::CaptionPosition::top) {
    reelcore::Caption c;
    c.text = text;
    c.start = start;
    c.end = end;
    c.position = position;
    return c;
}

// A model on fakes, destroyed before the fakes' threads are joined.
class ModelTest : public ::testing::Test {
protected:
    ModelTest() { fakes.settings->values.clear(); }
    ~ModelTest() override {
        fakes.releaseStills();
        model_.reset();
    }

    AppModel& model() {
        if (!model_) model_ = std::make_unique<AppModel>(fakes.bundle(), snapshotMode);
        return *model_;
    }
    AppModelTestPeer peer() { return AppModelTestPeer(model()); }
    // Waits (generously) for the caption checks under way to store their results.
    bool captionChecksDone() { return QTest::qWaitFor([&] { return !model().isCheckingCaptions(); }, 60000); }
    void destroyModel() { model_.reset(); }

    // A 30 s recording (or the given summary) loaded, with the given clips, planned.
    void load(std::vector<reelcore::ClipRange> clips = {{0, 30}}, reelcore::SourceSummary summary = phoneSummary()) {
        model().setClips(std::move(clips));
        peer().installRecording("/recordings/ScreenRecording.mov", summary);
    }

    FakeServices fakes;
    bool snapshotMode = false;

private:
    std::unique_ptr<AppModel> model_;
};

}  // namespace reelsmith::testing
