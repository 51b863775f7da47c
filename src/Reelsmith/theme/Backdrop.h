#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

class QPainter;

namespace reelsmith {

// A soft halo behind a screen's content (Painting::paintGlow): its centre, colour and size in
// points.
struct Glow {
    QPointF centre;
    QColor color;
    qreal size = 0;
    friend bool operator==(const Glow&, const Glow&) = default;
};

class GlowSource;

// A widget that paints the window's backdrop and, into it, the halos of the screens in front of
// it. Blending a large halo costs milliseconds; drawn once into an opaque backdrop image, a
// screen that repaints part of itself (a clock, a spinner, the player) costs a plain copy.
class GlowHost {
public:
    virtual ~GlowHost() = default;
    // `source` has new halos, or moved, or was shown or hidden.
    virtual void glowSourceChanged(GlowSource* source) = 0;
};

// The halos that a screen wants behind it, in the screen's own coordinates. Under a GlowHost the
// host paints them; shown without one (in a test, on its own) the screen paints them itself
// through paintUnhosted() at the start of its paintEvent.
class GlowSource : public QObject {
    Q_OBJECT
public:
    explicit GlowSource(QWidget* owner);

    QWidget* owner() const { return owner_; }
    const QList<Glow>& glows() const { return glows_; }
    void setGlows(QList<Glow> glows);
    // The host among the owner's ancestors, if any.
    GlowHost* host() const;
    // Paints the halos when no host does.
    void paintUnhosted(QPainter& painter) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tellHost();

    QWidget* owner_;
    QList<Glow> glows_;
};

// The window's backdrop as one opaque image per size, pixel ratio and set of halos: the gradient
// (Painting::paintBackdrop) with the halos painted over it.
class BackdropImage {
public:
    // Paints the backdrop filling `size` points at the painter's origin. The image is made again
    // only when the size, the painter's pixel ratio or the halos differ from the last call.
    void paint(QPainter& painter, QSizeF size, const QList<Glow>& glows);
    // How many times an image has been made, for tests of the cache.
    int imagesMade() const { return made_; }

private:
    QImage image_;
    QSizeF size_;
    qreal scale_ = 0;
    QList<Glow> glows_;
    int made_ = 0;
};

// The halos of the visible sources that `host` (a widget) hosts, in the host's coordinates.
QList<Glow> hostedGlows(QWidget* host, const QList<QPointer<GlowSource>>& sources);

}  // namespace reelsmith
