#include "Reelsmith/theme/WrittenText.h"

#include <hb-ot.h>
#include <hb.h>

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QRawFont>

#include <cmath>
#include <utility>
#include <vector>

namespace reelsmith {

namespace {

// A HarfBuzz face read from the toolkit's copy of a font's tables; one per face and style.
struct Face {
    explicit Face(const QRawFont& raw) {
        auto* tables = new QRawFont(raw);
        face = hb_face_create_for_tables(
            [](hb_face_t*, hb_tag_t tag, void* data) -> hb_blob_t* {
                if (tag == 0) return nullptr;
                const char name[4] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
                auto* table = new QByteArray(static_cast<QRawFont*>(data)->fontTable(name));
                if (table->isEmpty()) {
                    delete table;
                    return nullptr;
                }
                return hb_blob_create(table->constData(), unsigned(table->size()), HB_MEMORY_MODE_READONLY, table,
                                      [](void* bytes) { delete static_cast<QByteArray*>(bytes); });
            },
            tables, [](void* data) { delete static_cast<QRawFont*>(data); });
    }
    ~Face() { hb_face_destroy(face); }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    hb_face_t* face;
};

// The font at one size, with its face.
struct SizedFont {
    QRawFont raw;
    std::shared_ptr<Face> face;
    hb_font_t* font = nullptr;
    ~SizedFont() { hb_font_destroy(font); }
};

std::shared_ptr<SizedFont> sizedFont(const QFont& qfont) {
    thread_local QHash<QString, std::shared_ptr<Face>> faces;
    thread_local QHash<QString, std::shared_ptr<SizedFont>> fonts;
    const QString key = qfont.key();
    if (auto it = fonts.constFind(key); it != fonts.constEnd()) return *it;
    auto sized = std::make_shared<SizedFont>();
    sized->raw = QRawFont::fromFont(qfont);
    if (!sized->raw.isValid()) return nullptr;
    const QString faceKey = sized->raw.familyName() + u'/' + sized->raw.styleName();
    std::shared_ptr<Face>& face = faces[faceKey];
    if (!face) face = std::make_shared<Face>(sized->raw);
    sized->face = face;
    sized->font = hb_font_create(face->face);
    hb_ot_font_set_funcs(sized->font);
    // Positions in 1/64 pixel.
    const int scale = int(std::lround(sized->raw.pixelSize() * 64));
    hb_font_set_scale(sized->font, scale, scale);
    fonts.insert(key, sized);
    return sized;
}

// The code point at `at` and the index after it.
std::pair<char32_t, qsizetype> codePoint(const QString& text, qsizetype at) {
    const QChar c = text[at];
    if (c.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        return {QChar::surrogateToUcs4(c, text[at + 1]), at + 2};
    return {c.unicode(), at + 1};
}

bool runsRightToLeft(const QString& text) {
    for (qsizetype at = 0; at < text.size();) {
        const auto [c, next] = codePoint(text, at);
        at = next;
        switch (QChar::direction(c)) {
            case QChar::DirR:
            case QChar::DirAL:
            case QChar::DirRLE:
            case QChar::DirRLO:
            case QChar::DirRLI: return true;
            default: break;
        }
    }
    return false;
}

// Whether `ucs4` goes with the character before it rather than on its own.
bool attaches(char32_t ucs4) {
    const QChar::Category category = QChar::category(ucs4);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
           category == QChar::Mark_Enclosing || ucs4 == 0x200D || (ucs4 >= 0xFE00 && ucs4 <= 0xFE0F);
}

}  // namespace

struct WrittenText::Line {
    struct Piece {
        qreal x = 0;
        // Shaped in the face itself…
        QGlyphRun glyphs;
        // …or left to the toolkit (characters the face lacks).
        QString text;
    };
    QFont font;
    std::vector<Piece> pieces;
    qreal width = 0;
};

WrittenText::WrittenText(const QFont& font, const QString& text, qreal tracking) {
    // Painting lays out the same few lines again and again.
    thread_local QHash<QString, std::shared_ptr<const Line>> laidOut;
    const QString key = font.key() + u'/' + QString::number(tracking) + u'\n' + text;
    if (auto it = laidOut.constFind(key); it != laidOut.constEnd()) {
        line_ = *it;
        return;
    }
    if (laidOut.size() > 2048) laidOut.clear();
    line_ = layOut(font, text, tracking);
    laidOut.insert(key, line_);
}

WrittenText::~WrittenText() = default;
WrittenText::WrittenText(WrittenText&&) noexcept = default;
WrittenText& WrittenText::operator=(WrittenText&&) noexcept = default;

qreal WrittenText::width() const { return line_->width; }

void WrittenText::draw(QPainter& painter, QPointF origin) const {
    painter.save();
    painter.setFont(line_->font);
    for (const Line::Piece& piece : line_->pieces) {
        if (piece.text.isEmpty())
            painter.drawGlyphRun(origin + QPointF(piece.x, 0), piece.glyphs);
        else
            painter.drawText(origin + QPointF(piece.x, 0), piece.text);
    }
    painter.restore();
}

std::shared_ptr<const WrittenText::Line> WrittenText::layOut(const QFont& font, const QString& text, qreal tracking) {
    auto line = std::make_shared<Line>();
    line->font = font;
    const std::shared_ptr<SizedFont> sized = sizedFont(font);
    const QFontMetricsF metrics(font);
    auto byToolkit = [&](const QString& piece) {
        line->pieces.push_back(Line::Piece{line->width, {}, piece});
        line->width += metrics.horizontalAdvance(piece);
    };
    if (text.isEmpty()) return line;
    if (!sized || runsRightToLeft(text)) {
        byToolkit(text);
        return line;
    }

    // Runs of what the face has, and of what it lacks.
    struct Run {
        qsizetype start;
        qsizetype length;
        bool inFace;
    };
    std::vector<Run> runs;
    for (qsizetype at = 0; at < text.size();) {
        const auto [c, next] = codePoint(text, at);
        const bool inFace = sized->raw.supportsCharacter(c) || (attaches(c) && !runs.empty() && runs.back().inFace);
        if (!runs.empty() && (runs.back().inFace == inFace || attaches(c)))
            runs.back().length = next - runs.back().start;
        else
            runs.push_back(Run{at, next - at, inFace});
        at = next;
    }

    static const hb_feature_t noAlternates{HB_TAG('c', 'a', 'l', 't'), 0, HB_FEATURE_GLOBAL_START,
                                           HB_FEATURE_GLOBAL_END};
    hb_buffer_t* buffer = hb_buffer_create();
    for (const Run& run : runs) {
        if (!run.inFace) {
            byToolkit(text.mid(run.start, run.length));
            continue;
        }
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.utf16()), int(text.size()),
                            unsigned(run.start), int(run.length));
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(sized->font, buffer, &noAlternates, 1);
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        QList<quint32> indexes;
        QList<QPointF> points;
        indexes.reserve(qsizetype(count));
        points.reserve(qsizetype(count));
        qreal x = 0;
        for (unsigned i = 0; i < count; ++i) {
            indexes << infos[i].codepoint;
            points << QPointF(x + positions[i].x_offset / 64.0, -positions[i].y_offset / 64.0);
            x += positions[i].x_advance / 64.0;
            // Tracking goes after each character, as the toolkit adds it: after a cluster's last glyph.
            if (tracking != 0 && (i + 1 == count || infos[i + 1].cluster != infos[i].cluster)) x += tracking;
        }
        QGlyphRun glyphs;
        glyphs.setRawFont(sized->raw);
        glyphs.setGlyphIndexes(indexes);
        glyphs.setPositions(points);
        line->pieces.push_back(Line::Piece{line->width, glyphs, {}});
        line->width += x;
    }
    hb_buffer_destroy(buffer);
    return line;
}

}  // namespace reelsmith
