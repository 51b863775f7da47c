#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include "Reelcore/render/LivePreview.h"

namespace reelsmith {

class PreviewPlayer;

// Shows a preview player's newest frame, the whole picture fitted into the view on black (bars
// where the aspect ratios differ); without a frame it paints nothing, and what lies below shows. Tells the player its size in device pixels, so frames come
// drawn at the size they are shown.
class PlayerView : public QWidget {
    Q_OBJECT
public:
    // `player` may be null: the view then shows what setFrame gives it.
    explicit PlayerView(PreviewPlayer* player, QWidget* parent = nullptr);

    void setFrame(reelcore::LivePreviewPlayback::FramePtr frame);
    const reelcore::LivePreviewPlayback::FramePtr& frame() const { return frame_; }
    // Where the picture lies in the view, for a frame of the given aspect ratio (width / height).
    static QRectF fitted(const QRectF& bounds, double aspect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void tellSize();
    bool hasPicture() const;

    QPointer<PreviewPlayer> player_;  // may go before the view
    reelcore::LivePreviewPlayback::FramePtr frame_;
};

}  // namespace reelsmith
