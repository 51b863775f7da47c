/*
 * Supplies the factories through which RootView makes its recording, welcome and check screens.
 * Nothing is built until RootView calls one, which passes itself as the new widget's parent.
 */
#include "Reelsmith/shell/Screens.h"

#include "Reelsmith/editor/CheckView.h"

#include "Reelsmith/shell/IntroView.h"
#include "Reelsmith/shell/RecordingView.h"

namespace reelsmith {

RootView::Screens applicationScreens() {
    RootView::Screens screens;
    screens.recording = [](AppModel& model, QWidget* parent) -> QWidget* { return new RecordingView(model, parent); };
    screens.intro = [](AppModel& model, QWidget* parent) -> QWidget* { return new IntroView(model, parent); };
    screens.check = [](AppModel& model, QWidget* parent) -> QWidget* { return new CheckView(model, parent); };
    return screens;
}

}  // namespace reelsmith
