#include "Reelsmith/editor/CaptionTexts.h"

namespace reelsmith::CaptionTexts {

QString shown(std::string_view text) {
    if (text.size() <= kShownBytes) return QString::fromUtf8(text.data(), qsizetype(text.size()));
    size_t cut = kShownBytes;
    // Back to the start of a character: continuation bytes are 10xxxxxx.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return QString::fromUtf8(text.data(), qsizetype(cut)) + QChar(0x2026);
}

}  // namespace reelsmith::CaptionTexts
