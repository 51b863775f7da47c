#pragma once

#include "Reelsmith/shell/AppDialog.h"

namespace reelsmith {

class LabelButton;

// What quitting asks when the document has changed since it was last loaded, saved or exported:
// "Save changes before quitting?" with Save… (the default: Return), Don't Save and Cancel
// (Escape, or closing the question).
class QuitQuestion : public AppDialog {
    Q_OBJECT
public:
    enum class Answer { save, dontSave, cancel };

    explicit QuitQuestion(QWidget* parent);

    LabelButton* saveButton() const { return save_; }
    LabelButton* dontSaveButton() const { return dontSave_; }
    LabelButton* cancelButton() const { return cancel_; }

    static QString question() { return QStringLiteral("Save changes before quitting?"); }

signals:
    // Once, when the question closes.
    void answered(Answer answer);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void answer(Answer answer);

    LabelButton* save_;
    LabelButton* dontSave_;
    LabelButton* cancel_;
    bool answered_ = false;
};

}  // namespace reelsmith
