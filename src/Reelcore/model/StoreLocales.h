#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace reelcore::AppStoreLocale {

// App Store Connect's locale codes with their English names.
const std::map<std::string, std::string>& names();
// All codes, sorted by plain character order.
const std::vector<std::string>& codes();
// Exact, case-sensitive lookup.
std::optional<std::string> name(std::string_view code);
// The App Store Connect code a language tag (de, en_GB, zh-Hant, …) belongs to.
std::optional<std::string> code(std::string_view tag);

}  // namespace reelcore::AppStoreLocale
