#pragma once

#include <QFont>
#include <QPointF>
#include <QString>

#include <memory>

class QPainter;

namespace reelsmith {

// One line of text laid out as written: shaped with the face's kerning, marks and ligatures, but
// without its contextual alternates (the interface face turns the x of 1920x1080 into ×, an arrow
// of -> into →). Characters the face lacks are drawn by the toolkit from its fallback faces; a line
// that runs right to left is left to the toolkit whole. Measures are in the pixels of `font`, the
// engine font of a Font (see Fonts.h), with `tracking` pixels after every character.
class WrittenText {
public:
    WrittenText(const QFont& font, const QString& text, qreal tracking = 0);
    ~WrittenText();
    WrittenText(WrittenText&&) noexcept;
    WrittenText& operator=(WrittenText&&) noexcept;

    qreal width() const;
    // Draws the line with its baseline's start at `origin`, in the painter's pen.
    void draw(QPainter& painter, QPointF origin) const;

private:
    struct Line;
    static std::shared_ptr<const Line> layOut(const QFont& font, const QString& text, qreal tracking);

    std::shared_ptr<const Line> line_;
};

}  // namespace reelsmith
