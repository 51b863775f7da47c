/*
 * Fills in the table of factories from which the root view makes its screens. No widget is made
 * here: each lambda runs when the view calls it, with the model to show and the parent that then
 * owns the new widget under Qt's rules. The editor has a table of its own, for its picture and
 * side pages, which is wrapped into a single factory for the root view.
 */
#include "Reelsmith/app/Screens.h"

#include "Reelsmith/editor/BatchResultsList.h"
#include "Reelsmith/editor/CaptionsPanel.h"
#include "Reelsmith/editor/CheckList.h"
#include "Reelsmith/editor/CheckView.h"
#include "Reelsmith/editor/EditorView.h"
#include "Reelsmith/editor/LanguagesPanel.h"
#include "Reelsmith/editor/MusicPanel.h"
#include "Reelsmith/editor/PreviewPlayer.h"

#include "Reelsmith/shell/IntroView.h"
#include "Reelsmith/shell/RecordingView.h"

namespace reelsmith {

RootView::Screens applicationScreens() {
    RootView::Screens screens;
    screens.recording = [](AppModel& model, QWidget* parent) -> QWidget* { return new RecordingView(model, parent); };
    screens.intro = [](AppModel& model, QWidget* parent) -> QWidget* { return new IntroView(model, parent); };
    screens.check = [](AppModel& model, QWidget* parent) -> QWidget* { return new CheckView(model, parent); };
    EditorView::Parts editor;
    editor.picture = &PreviewPlayer::forStage;
    editor.pages.captions = [](AppModel& model, QWidget* parent) -> QWidget* { return new CaptionsPanel(model, parent); };
    editor.pages.languages = [](AppModel& model, QWidget* parent) -> QWidget* { return new LanguagesPanel(model, parent); };
    editor.pages.music = [](AppModel& model, QWidget* parent) -> QWidget* { return new MusicPanel(model, parent); };
    editor.pages.batchResults = [](AppModel& model, QWidget* parent) -> QWidget* {
        return new BatchResultsList(model, parent);
    };
    editor.pages.checkList = [](AppModel& model, QWidget* parent) -> QWidget* { return CheckList::forExport(model, parent); };
    // The parts are moved into the factory, so each of them has to be set above this line.
    screens.editor = EditorView::factory(std::move(editor));
    return screens;
}

}  // namespace reelsmith
