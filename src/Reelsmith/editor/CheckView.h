#pragma once

#include <QWidget>

#include "Reelsmith/model/AppModel.h"

namespace reelsmith {

class CheckList;
class PrimaryButton;

// The check mode's main area. Until a file is checked, the drop prompt for a finished preview;
// then the verdict ("Ready to upload" or "2 problems") over the file's name and the sizes it is
// accepted for, with a green or red glow, "Fix in editor" (Ctrl+F) when a file with a picture
// failed, and the report's list. The column is at most 680 points wide, at the top centre; the
// list scrolls under the header when it does not fit.
class CheckView : public QWidget {
    Q_OBJECT
public:
    explicit CheckView(AppModel& model, QWidget* parent = nullptr);

    // "Ready to upload", or the number of failures: "1 problem", "3 problems".
    static QString title(const reelcore::PreflightReport& report);
    // "<file> · <target names>", or "<file> · no accepted size".
    static QString subtitle(const reelcore::PreflightReport& report);
    // "Fix in editor" applies: the file failed and has a picture to edit.
    static bool canFix(const reelcore::PreflightReport& report);

    // The parts, for the root view and the tests.
    QWidget* prompt() const { return prompt_; }
    QWidget* reportView() const { return report_; }
    QWidget* header() const;
    PrimaryButton* fixButton() const { return fixButton_; }
    CheckList* list() const { return list_; }
    QString titleText() const;
    QString subtitleText() const;
    // The subtitle as drawn at the header's width (a long file name cut in its middle, its
    // extension and the sizes whole; hovering shows it whole), and where, in the header's points.
    QString subtitleLine() const;
    QRectF subtitleRect() const;

    static constexpr int kMaxWidth = 680;
    static constexpr int kHorizontal = 32;
    static constexpr int kVertical = 24;
    static constexpr int kSpacing = 18;

private:
    void refresh();

    AppModel& model_;
    QWidget* prompt_ = nullptr;
    QWidget* report_ = nullptr;
    PrimaryButton* fixButton_ = nullptr;
    CheckList* list_ = nullptr;
};

}  // namespace reelsmith
