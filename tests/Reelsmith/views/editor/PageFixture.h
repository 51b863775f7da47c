#pragma once

// What the view tests of the side panel's pages share: a model on fakes with a loaded recording,
// captions, taps and songs made to order, ways to find a panel's parts by what they show, and the
// mouse.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <string>

#include "Reelsmith/theme/LabelButton.h"
#include "Reelsmith/theme/TextLabel.h"
#include "model/ModelFixture.h"

namespace reelsmith::test {

inline reelcore::TapMarker tap(double time) {
    reelcore::TapMarker t;
    t.time = time;
    t.x = 0.5;
    t.y = 0.5;
    return t;
}

// A song's waveform: `count` peaks, all at `peak`.
inline reelcore::Waveform waveform(double duration, size_t count = 160, float peak = 1) {
    return reelcore::Waveform{std::vector<float>(count, peak), duration};
}

inline reelcore::MusicTrack song(double offset, double volume = 1, double fadeIn = 0.5, double fadeOut = 1.5) {
    return reelcore::MusicTrack("/songs/A rather long song name for a narrow panel.m4a", offset, volume, fadeIn,
                                fadeOut);
}

// The first child of `root` of type T for which `matches` holds.
template <class T>
T* findChild(const QWidget& root, const std::function<bool(T*)>& matches = {}) {
    const auto all = root.findChildren<T*>();
    const auto found = std::find_if(all.begin(), all.end(), [&](T* w) { return !matches || matches(w); });
    return found == all.end() ? nullptr : *found;
}

// The text of `root` that reads `text`, or nullptr.
inline TextLabel* findText(const QWidget& root, const QString& text) {
    return findChild<TextLabel>(root, [&](TextLabel* t) { return t->text() == text; });
}

// Whether `widget` shows when `root` does.
inline bool shows(const QWidget* widget, const QWidget& root) { return widget && widget->isVisibleTo(&root); }

inline LabelButton* findButton(const QWidget& root, const QString& title) {
    return findChild<LabelButton>(root, [&](LabelButton* b) { return b->title() == title; });
}

// The pointer moves over `widget` with no button down. (QTest moves the system's cursor for that,
// which reaches no widget that is not on a screen.)
inline void hover(QWidget* widget, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// Presses at `from`, moves through `steps` even steps to `to` and releases there.
inline void drag(QWidget* widget, QPoint from, QPoint to, int steps = 4) {
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    for (int i = 1; i <= steps; ++i) QTest::mouseMove(widget, from + (to - from) * i / steps);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}

// A model on fakes; `load` gives it a recording of `duration` seconds with the given clips.
class PageTest : public reelsmith::testing::ModelTest {
protected:
    void loadRecording(std::vector<reelcore::ClipRange> clips, double duration = 30, bool sound = true) {
        load(std::move(clips), reelcore::SourceSummary{{1206, 2622}, duration, sound});
    }

    // Adds to the model's overlays and returns what was added, once the caption checks are done.
    reelcore::Caption add(reelcore::Caption c) {
        reelcore::Overlays overlays = model().overlays();
        overlays.captions.push_back(c);
        model().setOverlays(overlays);
        EXPECT_TRUE(captionChecksDone());
        return c;
    }
    reelcore::TapMarker add(reelcore::TapMarker t) {
        reelcore::Overlays overlays = model().overlays();
        overlays.taps.push_back(t);
        model().setOverlays(overlays);
        return t;
    }
    // The model's caption (tap) with the id of `item`; a default one when there is none.
    reelcore::Caption stored(const reelcore::Caption& item) { return find(model().overlays().captions, item.id); }
    reelcore::TapMarker stored(const reelcore::TapMarker& item) { return find(model().overlays().taps, item.id); }

private:
    template <class Item>
    static Item find(const std::vector<Item>& items, const reelcore::Uuid& id) {
        const auto found = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.id == id; });
        return found == items.end() ? Item{} : *found;
    }
};

}  // namespace reelsmith::test
