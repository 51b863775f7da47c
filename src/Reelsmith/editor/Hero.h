#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace reelsmith {

class AppModel;
class GlowSource;

// The side panel's headline: one large line that tells where the work stands (the preview's
// length, an export's progress, its verdict) over a subtitle (the file, the plan's error, what is
// being exported), with a glow of the state's colour behind it.
//
// A new preview length counts up from the old one, on a spring, when the user changed it (a click,
// a key, a drag); every other change shows at once.
//
// The subtitle is drawn as written. Too long for its room, a file's name loses its middle on its
// one line (its extension stays); a message (the plan's error, which says what to change) wraps at
// its spaces onto a second line, which then loses its end. Hovering a cut subtitle shows it whole.
class Hero : public QWidget {
    Q_OBJECT
public:
    explicit Hero(AppModel& model, QWidget* parent = nullptr);

    static QString title(const AppModel& model);
    static QString subtitle(const AppModel& model);
    static QColor color(const AppModel& model);

    // What is drawn now (while counting, a length between the old and the new one).
    QString shownTitle() const;
    const QString& shownSubtitle() const { return subtitle_; }
    // The subtitle's lines as drawn at the present width, and where they are.
    QStringList subtitleLines() const;
    QRectF subtitleRect() const;
    bool isCounting() const;
    GlowSource* glowSource() const { return glows_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    static constexpr qreal kSpacing = 4;
    // A message's lines at most.
    static constexpr int kMessageLines = 2;
    static constexpr qreal kGlowSize = 180;
    static constexpr qreal kGlowShift = -40;
    static constexpr qreal kTracking = -1;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refresh();
    void placeGlow();
    // The subtitle's lines at `width`; `cut` tells whether the subtitle lost characters.
    QStringList subtitleLines(qreal width, bool* cut = nullptr) const;

    AppModel& model_;
    GlowSource* glows_;
    QVariantAnimation* counter_;
    QString title_;
    QString subtitle_;
    // The subtitle names a file.
    bool subtitleIsName_ = false;
    QColor color_;
    // The preview length the title shows, when it shows one.
    std::optional<double> length_;
};

}  // namespace reelsmith
