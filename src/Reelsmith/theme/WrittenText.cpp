/*
 * Gives a font whose text is drawn without contextual alternates, the substitutions some faces
 * apply to neighbouring characters. font() finds the face behind a QFont, and copyOf() reads its
 * tables, disables the feature, renames the face and registers the result with Qt under a family
 * name of its own. The helpers between them read and write the big-endian OpenType structures this
 * needs. Results are remembered per face for the life of the process, failures included, and a
 * face without a copy keeps its families.
 */
#include "Reelsmith/theme/WrittenText.h"

#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QRawFont>
#include <QtEndian>

#include <map>
#include <optional>

namespace reelsmith::WrittenText {

namespace {

// The face colour emoji come from; without it, the toolkit's fallback faces draw them.
const QString kEmoji = QStringLiteral("Noto Color Emoji");
// Marks the family of a copy. font() also looks for it, so that a copy is not copied again.
const QString kSuffix = QStringLiteral(" as written");

// Every table a face may carry that its copy keeps: outlines, metrics, layout, variations, colour
// and the hinting programs.
constexpr const char* kTables[] = {
    "BASE", "CBDT", "CBLC", "CFF ", "CFF2", "COLR", "CPAL", "DSIG", "EBDT", "EBLC", "EBSC", "GDEF", "GPOS",
    "GSUB", "HVAR", "JSTF", "LTSH", "MATH", "MVAR", "OS/2", "PCLT", "STAT", "SVG ", "VDMX", "VORG", "VVAR",
    "avar", "cmap", "cvar", "cvt ", "fpgm", "fvar", "gasp", "glyf", "gvar", "hdmx", "head", "hhea", "hmtx",
    "kern", "loca", "maxp", "meta", "name", "post", "prep", "sbix", "vhea", "vmtx"};

std::optional<quint16> read16(const QByteArray& data, qsizetype at) {
    // Offsets come from the font's own data, so each read is checked against the end and a short
    // table gives no value.
    if (at < 0 || at + 2 > data.size()) return std::nullopt;
    return qFromBigEndian<quint16>(data.constData() + at);
}

void append16(QByteArray& data, quint16 value) {
    char bytes[2];
    qToBigEndian(value, bytes);
    data.append(bytes, 2);
}

void append32(QByteArray& data, quint32 value) {
    char bytes[4];
    qToBigEndian(value, bytes);
    data.append(bytes, 4);
}

// Renames the "calt" feature records of a GSUB table, so that no shaper applies them; whether
// there was one.
bool renameAlternates(QByteArray& gsub) {
    // The GSUB header holds the offset of the feature list at byte 6. The list is a count followed
    // by records of 6 bytes, a tag of 4 and an offset of 2: with the list at 100, record 3 starts
    // at 120.
    const auto list = read16(gsub, 6);
    if (!list) return false;
    const auto count = read16(gsub, *list);
    if (!count) return false;
    bool renamed = false;
    for (quint16 i = 0; i < *count; ++i) {
        const qsizetype tag = *list + 2 + qsizetype(i) * 6;
        if (tag + 6 > gsub.size()) break;
        // The search goes on after a hit, since a face may list the feature several times. The new
        // tag has the same length, so no offset in the table moves.
        if (gsub.mid(tag, 4) == "calt") {
            // A private tag, which no shaper turns on by itself.
            gsub.replace(tag, 4, "Xclt");
            renamed = true;
        }
    }
    return renamed;
}

// A name of the face's name table (a Windows Unicode record, American English first).
QString nameOf(const QByteArray& table, quint16 id) {
    const auto count = read16(table, 2), strings = read16(table, 4);
    if (!count || !strings) return {};
    QString found;
    for (quint16 i = 0; i < *count; ++i) {
        const qsizetype record = 6 + qsizetype(i) * 12;
        const auto platform = read16(table, record), language = read16(table, record + 4),
                   name = read16(table, record + 6), length = read16(table, record + 8),
                   offset = read16(table, record + 10);
        // The offset is the last field of the record; if it could be read, so could the fields
        // before it, which are therefore used unchecked. Platform 3 is Windows.
        if (!offset || *platform != 3 || *name != id) continue;
        const qsizetype start = qsizetype(*strings) + *offset;
        if (start + *length > table.size()) continue;
        QString text;
        for (qsizetype at = start; at + 1 < start + *length; at += 2) text += QChar(*read16(table, at));
        // American English ends the search; otherwise the first name found in another language is
        // kept.
        if (*language == 0x409) return text;
        if (found.isEmpty()) found = text;
    }
    return found;
}

// A name table that calls the face `family`, style `style`.
QByteArray nameTable(const QString& family, const QString& style) {
    const QString full = family + u' ' + style;
    // Family, style, full name, PostScript name without spaces, then the typographic family and
    // style. The ids must ascend, as records in a name table are sorted.
    const std::pair<quint16, QString> names[] = {
        {1, family}, {2, style}, {4, full}, {6, QString(full).remove(u' ')}, {16, family}, {17, style}};
    const quint16 count = quint16(std::size(names));
    QByteArray table, strings;
    append16(table, 0);
    append16(table, count);
    // Where the strings begin: a header of 6 bytes and six records of 12 make 78.
    append16(table, quint16(6 + 12 * count));
    for (const auto& [id, text] : names) {
        QByteArray utf16;
        for (QChar c : text) append16(utf16, c.unicode());
        // strings.size() is the offset of this name because its text is appended only afterwards.
        for (quint16 field : {quint16(3), quint16(1), quint16(0x409), id, quint16(utf16.size()), quint16(strings.size())})
            append16(table, field);
        strings += utf16;
    }
    return table + strings;
}

quint32 checksum(const QByteArray& data) {
    quint32 sum = 0;
    // The sum of big-endian 32-bit words, wrapping on overflow. A last word of fewer than four
    // bytes is filled with zeros.
    for (qsizetype at = 0; at < data.size(); at += 4) {
        char word[4] = {0, 0, 0, 0};
        for (qsizetype i = 0; i < 4 && at + i < data.size(); ++i) word[i] = data[at + i];
        sum += qFromBigEndian<quint32>(word);
    }
    return sum;
}

// The tables as one font file.
QByteArray fontFile(const std::map<QByteArray, QByteArray>& tables) {
    const quint16 count = quint16(tables.size());
    quint16 power = 1, log = 0;
    // Finds the largest power of two not above the count, for the header's search fields: 18
    // tables give 16 and 4, hence 256, 4 and 32. The count must be at least 1.
    while (power * 2 <= count) {
        power *= 2;
        ++log;
    }
    QByteArray file, body;
    // The first value spells "OTTO", the mark of a font with CFF outlines; the other marks
    // TrueType outlines.
    append32(file, tables.contains("CFF ") || tables.contains("CFF2") ? 0x4F54544F : 0x00010000);
    append16(file, count);
    append16(file, quint16(power * 16));
    append16(file, log);
    append16(file, quint16(count * 16 - power * 16));
    const quint32 start = 12 + 16 * quint32(count);
    // The map yields the tags in ascending order, as the table directory requires.
    for (const auto& [tag, data] : tables) {
        file.append(tag);
        append32(file, checksum(data));
        // Offsets count from the start of the file, past the directory. The recorded length leaves
        // out the padding, which puts the next table on a multiple of four.
        append32(file, start + quint32(body.size()));
        append32(file, quint32(data.size()));
        body += data;
        while (body.size() % 4) body.append('\0');
    }
    return file + body;
}

// The family of the copy of `raw`'s face without contextual alternates, made and registered the
// first time; empty when the face has none or no copy could be made.
QString copyOf(const QRawFont& raw) {
    static QMutex mutex;
    static QHash<QString, QString> copies;
    const QString key = raw.familyName() + u'/' + raw.styleName() + u'/' + QString::number(raw.weight()) + u'/' +
                        QString::number(int(raw.style()));
    // Held until the copy is registered, so two threads asking for one face do not both make it.
    QMutexLocker lock(&mutex);
    if (auto it = copies.constFind(key); it != copies.constEnd()) return *it;
    // Stores an empty entry first, so each early return below is remembered as "no copy" and not
    // tried again. The reference stays valid because nothing else is inserted under the lock.
    QString& copy = copies[key];

    std::map<QByteArray, QByteArray> tables;
    for (const char* tag : kTables)
        if (QByteArray data = raw.fontTable(tag); !data.isEmpty()) tables[QByteArray(tag, 4)] = std::move(data);
    auto gsub = tables.find("GSUB");
    if (gsub == tables.end() || !renameAlternates(gsub->second) || !tables.contains("name")) return copy;
    const QString family = raw.familyName() + kSuffix;
    // The typographic style name comes first, then the basic one, then what Qt reports, so that
    // the copy keeps the most specific style.
    QString style = nameOf(tables["name"], 17);
    if (style.isEmpty()) style = nameOf(tables["name"], 2);
    if (style.isEmpty()) style = raw.styleName();
    tables["name"] = nameTable(family, style);
    const int id = QFontDatabase::addApplicationFontFromData(fontFile(tables));
    // Counts as made only if Qt lists it under the expected family; otherwise callers would ask
    // for a font that does not exist.
    if (id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(family)) copy = family;
    return copy;
}

}  // namespace

QFont font(const QFont& font) {
    QFont written = font;
    // A copy replaces the whole list: "A", "B" becomes "A as written" and the emoji face. Without
    // a copy both stay and the emoji face is added at the end, unless it is already there.
    QStringList families = font.families().isEmpty() ? QStringList{font.family()} : font.families();
    if (const QRawFont raw = QRawFont::fromFont(font); raw.isValid() && !raw.familyName().endsWith(kSuffix))
        if (const QString copy = copyOf(raw); !copy.isEmpty()) families = {copy};
    if (!families.contains(kEmoji)) families << kEmoji;
    written.setFamilies(families);
    return written;
}

}  // namespace reelsmith::WrittenText
