#pragma once

#include <QList>
#include <QWidget>

#include "Reelsmith/model/AppModel.h"

class QVBoxLayout;

namespace reelsmith {

class FitOrScroll;
class LazyRows;
class LocaleRow;
class PillSwitch;
class PlanRow;
class QuietButton;
class RowDivider;
class SectionLabel;

// The languages tab of the side panel: until translations are loaded, a card that offers to load
// them; then a header (how many languages, the file, "Change…") over one row per language the
// next export renders (made only where the list can be seen), shown whole when they fit and
// scrolled otherwise. Below, always, the two
// switches that add outputs to every export: the social 9:16 version and fastlane's folders.
class LanguagesPanel : public QWidget {
    Q_OBJECT
public:
    explicit LanguagesPanel(AppModel& model, QWidget* parent = nullptr);

    // The parts, for the side panel and the tests.
    QWidget* emptyState() const { return empty_; }
    QWidget* header() const { return header_; }
    SectionLabel* countLabel() const { return countLabel_; }
    // The file's name as the header shows it.
    QString fileName() const;
    QuietButton* chooseButton() const { return chooseButton_; }
    QuietButton* changeButton() const { return changeButton_; }
    FitOrScroll* rowsView() const { return rowsView_; }
    // The language rows made (those in sight) in order, and the dividers between them.
    QList<LocaleRow*> rows() const;
    QList<RowDivider*> dividers() const;
    PlanRow* socialRow() const { return socialRow_; }
    PlanRow* fastlaneRow() const { return fastlaneRow_; }
    PillSwitch* socialSwitch() const { return socialSwitch_; }
    PillSwitch* fastlaneSwitch() const { return fastlaneSwitch_; }

private:
    QWidget* makeEmptyState();
    QWidget* makeHeader();
    QWidget* makeSwitches();
    void refreshTranslations();
    void refreshRows();
    void refreshSwitches();

    AppModel& model_;
    QWidget* empty_ = nullptr;
    QWidget* header_ = nullptr;
    SectionLabel* countLabel_ = nullptr;
    QuietButton* chooseButton_ = nullptr;
    QuietButton* changeButton_ = nullptr;
    FitOrScroll* rowsView_ = nullptr;
    LazyRows* rowsColumn_ = nullptr;
    PlanRow* socialRow_ = nullptr;
    PlanRow* fastlaneRow_ = nullptr;
    PillSwitch* socialSwitch_ = nullptr;
    PillSwitch* fastlaneSwitch_ = nullptr;
};

}  // namespace reelsmith
