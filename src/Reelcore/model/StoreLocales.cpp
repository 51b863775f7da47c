/*
 * Holds the App Store Connect language codes with their English names and maps loosely written
 * language tags onto them. One table feeds the rest: the code list is taken from its keys, name
 * lookup reads it directly, and tag matching searches the list. Table and list are built on first
 * use and kept, so the references handed out stay valid. A tag is first tried as a code in its own
 * right and only then taken apart into language, script and region.
 */
#include "Reelcore/model/StoreLocales.h"

#include <algorithm>

#include "Reelcore/platform/TextUtil.h"

namespace reelcore::AppStoreLocale {

const std::map<std::string, std::string>& names() {
    static const std::map<std::string, std::string> table{
        {"ar-SA", "Arabic"},
        {"bn-BD", "Bengali"},
        {"ca", "Catalan"},
        {"cs", "Czech"},
        {"da", "Danish"},
        {"de-DE", "German"},
        {"el", "Greek"},
        {"en-AU", "English (Australia)"},
        {"en-CA", "English (Canada)"},
        {"en-GB", "English (U.K.)"},
        {"en-US", "English (U.S.)"},
        {"es-ES", "Spanish (Spain)"},
        {"es-MX", "Spanish (Mexico)"},
        {"fi", "Finnish"},
        {"fr-CA", "French (Canada)"},
        {"fr-FR", "French"},
        {"gu-IN", "Gujarati"},
        {"he", "Hebrew"},
        {"hi", "Hindi"},
        {"hr", "Croatian"},
        {"hu", "Hungarian"},
        {"id", "Indonesian"},
        {"it", "Italian"},
        {"ja", "Japanese"},
        {"kn-IN", "Kannada"},
        {"ko", "Korean"},
        {"ml-IN", "Malayalam"},
        {"mr-IN", "Marathi"},
        {"ms", "Malay"},
        {"nl-NL", "Dutch"},
        {"no", "Norwegian"},
        {"or-IN", "Oriya"},
        {"pa-IN", "Punjabi"},
        {"pl", "Polish"},
        {"pt-BR", "Portuguese (Brazil)"},
        {"pt-PT", "Portuguese (Portugal)"},
        {"ro", "Romanian"},
        {"ru", "Russian"},
        {"sk", "Slovak"},
        {"sl-SI", "Slovenian"},
        {"sv", "Swedish"},
        {"ta-IN", "Tamil"},
        {"te-IN", "Telugu"},
        {"th", "Thai"},
        {"tr", "Turkish"},
        {"uk", "Ukrainian"},
        {"ur-PK", "Urdu"},
        {"vi", "Vietnamese"},
        {"zh-Hans", "Chinese (Simplified)"},
        {"zh-Hant", "Chinese (Traditional)"},
    };
    return table;
}

const std::vector<std::string>& codes() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> v;
        for (const auto& [code, _] : names()) v.push_back(code);  // std::map keeps plain byte order
        return v;
    }();
    return list;
}

std::optional<std::string> name(std::string_view code) {
    auto it = names().find(std::string(code));
    if (it == names().end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> code(std::string_view tag) {
    std::string t(tag);
    std::replace(t.begin(), t.end(), '_', '-');
    // A tag that is already a code wins in any letter case and comes back in the table's spelling:
    // "PT_br" gives "pt-BR".
    for (const auto& c : codes())
        if (platform::text::equalsIgnoringCase(c, t)) return c;

    std::vector<std::string> parts;
    for (auto& p : platform::text::split(t, '-'))
        if (!p.empty()) parts.push_back(std::move(p));
    if (parts.empty()) return std::nullopt;

    const std::string language = platform::text::asciiLower(parts[0]);
    if (language.empty()) return std::nullopt;
    std::optional<std::string> script, region;
    // Parts are told apart by length alone, the first of each kind winning: four characters make a
    // script, two or three a region, and other lengths are ignored. "es-419" gets region "419",
    // which is not "ES", and so ends as "es-MX".
    for (size_t i = 1; i < parts.size(); ++i) {
        const size_t characters = platform::text::utf8Length(parts[i]);
        if (!script && characters == 4) script = platform::text::asciiLower(parts[i]);
        if (!region && (characters == 2 || characters == 3)) region = platform::text::asciiUpper(parts[i]);
    }

    // The codes spelled out in these language rules are returned without a lookup, so each has to
    // be a key of names().
    if (language == "en") {
        if (!region) return "en-US";
        if (*region == "AU" || *region == "CA" || *region == "GB" || *region == "US") return "en-" + *region;
        if (*region == "UK") return "en-GB";
        return "en-US";
    }
    // An absent region compares unequal to "CA", so plain "fr" gives "fr-FR".
    if (language == "fr") return region == "CA" ? "fr-CA" : "fr-FR";
    if (language == "es") return (!region || *region == "ES") ? "es-ES" : "es-MX";
    if (language == "pt") return region == "PT" ? "pt-PT" : "pt-BR";
    if (language == "zh") {
        if (script == "hant") return "zh-Hant";
        if (region == "TW" || region == "HK" || region == "MO") return "zh-Hant";
        return "zh-Hans";
    }
    if (language == "nb" || language == "nn") return "no";
    if (language == "iw") return "he";
    if (language == "in") return "id";
    // Any other language takes its code whatever the region: "de-AT" gives "de-DE". The hyphen in
    // the prefix keeps a language from matching the start of a longer one.
    for (const auto& c : codes())
        if (c == language || c.starts_with(language + "-")) return c;
    return std::nullopt;
}

}  // namespace reelcore::AppStoreLocale
