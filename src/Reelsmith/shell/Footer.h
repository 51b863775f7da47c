#pragma once

#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

#include "Reelcore/system/Updates.h"

namespace reelsmith {

class AppModel;
class PrimaryButton;
class ProgressBar;
class QuietButton;
class TextLabel;
class UrlOpener;

// The bar at the bottom of the window: the file actions on the left (Open, Save, Record), a notice
// about a newer release or the last update check, and the export controls on the right, which
// follow the phase (the export button; the progress bar with Cancel; Show in Folder with Export
// again). Each button holds its own keyboard shortcut (Ctrl for the caps' ⌘): a button that is
// absent is hidden and one that is disabled is disabled, and either way its shortcut does nothing.
class Footer : public QWidget {
    Q_OBJECT
public:
    Footer(AppModel& model, std::shared_ptr<UrlOpener> urls, QWidget* parent = nullptr);

    QuietButton* openButton() const { return open_; }
    QuietButton* saveButton() const { return save_; }
    QuietButton* recordButton() const { return record_; }
    QuietButton* cancelButton() const { return cancel_; }
    QuietButton* revealButton() const { return reveal_; }
    PrimaryButton* exportButton() const { return export_; }
    ProgressBar* progressBar() const { return progress_; }
    // The update link, and the update check's status text in its place.
    QuietButton* updateLink() const { return update_; }
    TextLabel* updateStatus() const { return status_; }

    // The export button's title while editing: "Export", or "Export N files" for the languages
    // the export renders, twice with the social version.
    static QString exportTitle(const AppModel& model);
    // Where the update link leads: the feed's address when it is an absolute https URL with a
    // host; nothing otherwise.
    static std::optional<QUrl> updateAddress(const reelcore::UpdateFeed& feed);
    // The update link's title, "Update to " and the version, the version cut with "…" so that
    // the link is at most `width` points wide.
    QString updateTitle(qreal width) const;

    QSize sizeHint() const override { return {1000, kHeight}; }

    static constexpr int kHeight = 50;
    static constexpr int kPadding = 12;
    static constexpr int kSpacing = 4;
    static constexpr int kStatusPadding = 10;
    static constexpr qreal kProgressWidth = 140;
    // The update link is never wider, however long the feed's version; in a narrower gap between
    // the file actions and the export controls it takes what is left.
    static constexpr qreal kUpdateMaxWidth = 200;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void relayout();

    AppModel& model_;
    std::shared_ptr<UrlOpener> urls_;
    std::optional<QUrl> updateUrl_;
    QString updateVersion_;
    QString updateHelp_;
    QuietButton* open_;
    QuietButton* save_;
    QuietButton* record_;
    QuietButton* update_;
    TextLabel* status_;
    ProgressBar* progress_;
    QuietButton* cancel_;
    QuietButton* reveal_;
    PrimaryButton* export_;
};

}  // namespace reelsmith
