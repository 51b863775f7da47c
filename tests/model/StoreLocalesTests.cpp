/*
 * Checks the table of App Store language codes and the mapping from a language tag to one of them.
 * The mapping accepts either separator and any case, falls back to a default code for the language
 * when the region has none of its own, and gives nothing for tags it can't place.
 */
#include <gtest/gtest.h>

#include "Reelcore/model/StoreLocales.h"

using namespace reelcore;

TEST(AppStoreLocale, TableIsSortedAndComplete) {
    const auto& codes = AppStoreLocale::codes();
    EXPECT_EQ(codes.size(), 50u);
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    EXPECT_EQ(codes.front(), "ar-SA");
    EXPECT_EQ(codes.back(), "zh-Hant");
    EXPECT_EQ(AppStoreLocale::name("en-GB"), "English (U.K.)");
    // Names are looked up by the exact code, unlike tags, where "EN-GB" still finds en-GB.
    EXPECT_EQ(AppStoreLocale::name("en-gb"), std::nullopt);
}

TEST(AppStoreLocale, CodeForTag) {
    struct Case { const char* tag; const char* code; };
    // The region can outweigh the script: zh-Hans-HK gives zh-Hant. A script between language and
    // region is skipped, so en-Latn-AU still reaches en-AU.
    const Case cases[] = {
        {"en", "en-US"},        {"en-IN", "en-US"},      {"en-Latn", "en-US"},    {"en_gb", "en-GB"},
        {"EN-GB", "en-GB"},     {"en-UK", "en-GB"},      {"en-Latn-AU", "en-AU"}, {"fr-BE", "fr-FR"},
        {"fr_CA", "fr-CA"},     {"es-419", "es-MX"},     {"es-AR", "es-MX"},      {"es", "es-ES"},
        {"pt", "pt-BR"},        {"pt-AO", "pt-BR"},      {"pt-PT", "pt-PT"},      {"zh", "zh-Hans"},
        {"zh-CN", "zh-Hans"},   {"zh-Hans", "zh-Hans"},  {"zh-TW", "zh-Hant"},    {"zh-MO", "zh-Hant"},
        {"zh_Hant_TW", "zh-Hant"}, {"zh-Hans-HK", "zh-Hant"}, {"nb", "no"},       {"nn", "no"},
        {"nb-NO", "no"},        {"iw", "he"},            {"in", "id"},            {"de-AT", "de-DE"},
        {"de", "de-DE"},        {"ja-JP", "ja"},         {"ar", "ar-SA"},         {"sr", nullptr},
        {"Base", nullptr},      {"", nullptr},           {"--", nullptr},         {"_", nullptr},
    };
    for (const auto& c : cases) {
        auto got = AppStoreLocale::code(c.tag);
        // A null code stands for no result and must not reach std::string, which can't be built
        // from a null pointer.
        if (c.code)
            EXPECT_EQ(got, std::optional<std::string>(c.code)) << c.tag;
        else
            EXPECT_EQ(got, std::nullopt) << c.tag;
    }
}

// A script is four characters and a region two or three: characters, not bytes.
TEST(AppStoreLocale, CodeForTagMeasuresPartsInCharacters) {
    struct Case { const char* tag; const char* code; };
    // Only the first region counts: in "en-ÄÖ-GB" that is ÄÖ, so GB is ignored and the default
    // en-US results.
    const Case cases[] = {
        {"es-\u00c4\u00d6", "es-MX"},            // a two-character region, four bytes
        {"es-\u00c4", "es-ES"},                   // one character is no region, two bytes
        {"pt-\u00c4\u00d6-PT", "pt-BR"},         // the first region is the non-ASCII one
        {"en-\u00c4\u00d6-GB", "en-US"},
        {"zh-\u00c4\u00d6-TW", "zh-Hans"},
        {"zh-\u00c4\u00d6\u00dc\u00df-TW", "zh-Hant"},  // a four-character script that is not hant
    };
    for (const auto& c : cases) EXPECT_EQ(AppStoreLocale::code(c.tag), std::optional<std::string>(c.code)) << c.tag;
}

