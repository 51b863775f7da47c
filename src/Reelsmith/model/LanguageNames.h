#pragma once

#include <QString>

#include <string>

namespace reelsmith {

// The English name of a translation's language key, as the languages panel and the export's job
// labels show it: "Base" for "Base"; otherwise the English display name of the key read as a
// locale identifier ("de" German, "pt-BR" Portuguese (Brazil), "zh-Hans" Chinese (Simplified));
// the key itself when no language of that name is known.
QString languageName(const std::string& key);

}  // namespace reelsmith
