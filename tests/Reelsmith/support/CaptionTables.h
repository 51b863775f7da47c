#pragma once

#include <string>
#include <vector>

#include "Reelcore/model/Translations.h"

namespace reelsmith::testing {

// A translation table for `locales`: one caption, "Hello", that reads "Hello <locale>" in each.
inline reelcore::CaptionStrings strings(const std::vector<std::string>& locales) {
    reelcore::CaptionStrings s;
    for (const auto& locale : locales) s.table[locale]["Hello"] = "Hello " + locale;
    return s;
}

}  // namespace reelsmith::testing
