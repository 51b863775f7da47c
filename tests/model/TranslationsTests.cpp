/*
 * Checks how CaptionStrings::load turns translation files of several formats into one table of
 * locale, key and text. A fixture writes small files to disk, load reads them, and the tests
 * compare the table, the source language and the order of the locales. Bad input surfaces as one
 * of two exception types: StringsError where the input is missing, of the wrong kind or shape, or
 * holds unusable text, and platform::files::ReadError where reading fails or a catalog's JSON is
 * malformed. Messages are compared word for word.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "Reelcore/model/Translations.h"
#include "Reelcore/platform/Files.h"

using namespace reelcore;
namespace fs = std::filesystem;

namespace {

// Each test writes its files into a fresh folder of its own below the build folder.
class Translations : public ::testing::Test {
protected:
    // The folder is named after the running test and emptied first, because leftovers of an
    // earlier run would change what a folder load finds.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::path(TEST_BINARY_DIR) / "translations" / info->name();
        fs::remove_all(root);
        fs::create_directories(root);
    }

    // Creates missing parent folders and returns the full path for load. The length comes from the
    // view, so NUL bytes inside the data reach the file.
    fs::path write(const fs::path& relative, std::string_view bytes) {
        const auto path = root / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return path;
    }

    // Passes when load throws a StringsError equal to the expected one with the same message.
    // ADD_FAILURE records the failure without leaving the loop of a caller, so later cases still
    // run. An exception of an unrelated type is not caught here and fails the test.
    static void expectError(const fs::path& path, const StringsError& expected) {
        SCOPED_TRACE(path.string());
        try {
            (void)CaptionStrings::load(path);
            ADD_FAILURE() << "loaded";
        } catch (const StringsError& error) {
            EXPECT_EQ(error, expected);
            EXPECT_STREQ(error.what(), expected.what());
        }
    }

    fs::path root;
};

// The greeting holds a real line break and real quotation marks, so a format matches this table
// only if its escapes are undone while loading.
const CaptionStrings::Table germanTable{{"de", {{"greeting", "Grüße\n\"Hallo\""}, {"Save", "Sichern"}}}};

// The StringCatalog test lists what these entries yield. A state of needs_review does not hold a
// text back. Plural variations give their "other" text, also below a device variation, so "%lld
// photos" becomes "%lld Fotos" and "nested" becomes "tief". The entries from "no other" to "odd"
// add nothing to the table, and they do not make the load fail.
const char* const catalog = R"({
  "sourceLanguage": "en",
  "version": "1.0",
  "strings": {
    "Save": {"localizations": {"de": {"stringUnit": {"state": "translated", "value": "Sichern"}},
                               "ja": {"stringUnit": {"state": "needs_review", "value": "保存"}}}},
    "%lld photos": {"localizations": {"de": {"variations": {"plural": {
        "one": {"stringUnit": {"value": "%lld Foto"}},
        "other": {"stringUnit": {"value": "%lld Fotos"}}}}}}},
    "nested": {"localizations": {"de": {"variations": {"device": {"other": {"variations": {"plural": {
        "other": {"stringUnit": {"value": "tief"}}}}}}}}}},
    "no other": {"localizations": {"de": {"variations": {"plural": {"one": {"stringUnit": {"value": "x"}}}}}}},
    "no value": {"localizations": {"de": {"stringUnit": {"state": "new"}}, "ja": "text"}},
    "untranslated": {},
    "odd": 7
  }
})";

}  // namespace

TEST_F(Translations, ErrorMessages) {
    EXPECT_STREQ(StringsError::unsupported("txt").what(),
                 "Can't read .txt translations. Use an Xcode String Catalog (.xcstrings), a folder of "
                 ".lproj/.strings files, or JSON.");
    EXPECT_STREQ(StringsError::unreadable("de.json", StringsError::notAJsonTable).what(),
                 "Couldn't read de.json: expected { \"<locale>\": { \"<key>\": \"<text>\" } }.");
    EXPECT_NE(StringsError::unsupported("a"), StringsError::unreadable("a", ""));
}

TEST_F(Translations, LoadFailures) {
    write("notes.TXT", "x");
    write("README", "x");
    // The content is no valid strings file either, yet stringsOutsideLproj is expected: the place
    // of the file is judged before its content.
    write("texts/Localizable.strings", "this is not ; valid");
    write("de.lproj/Localizable.strings", "\"a\" = \"b\";");
    write("empty.lproj/readme.txt", "x");
    write("bad/de.lproj/a.strings", "\"a\" = \"b\";");
    write("bad/fr.lproj/b.strings", "\"a\" = ");
    // Cut-off JSON in a .json file is reported like JSON of the wrong shape, while a malformed
    // .xcstrings file gives a ReadError with line and column.
    write("notJson.json", "{ \"de\": ");
    write("number.json", R"({"de": {"a": 1}})");
    write("list.json", R"([{"de": {"a": "b"}}])");
    write("flat.json", R"({"a": "b"})");
    write("list.xcstrings", "[]");
    write("noStrings.xcstrings", R"({"sourceLanguage": "en"})");
    write("listStrings.xcstrings", R"({"strings": []})");

    // Errors carry the last path component, except that a broken file met while loading a folder
    // of languages keeps its .lproj folder in the name.
    const std::pair<fs::path, StringsError> cases[] = {
        {root / "missing.xcstrings", StringsError::unreadable("missing.xcstrings", StringsError::fileNotFound)},
        {root / "missing" / "de.lproj", StringsError::unreadable("de.lproj", StringsError::fileNotFound)},
        {root / "notes.TXT" / "", StringsError::unreadable("notes.TXT", StringsError::fileNotFound)},
        {root / "notes.TXT", StringsError::unsupported("TXT")},
        {root / "README", StringsError::unsupported("")},
        {root / "texts/Localizable.strings",
         StringsError::unreadable("Localizable.strings", StringsError::stringsOutsideLproj)},
        {root / "de.lproj", StringsError::unreadable("de.lproj", StringsError::noLprojFolders)},
        {root / "empty.lproj" / "", StringsError::unreadable("empty.lproj", StringsError::noLprojFolders)},
        {root / "bad", StringsError::unreadable("fr.lproj/b.strings", StringsError::notAStringsFile)},
        {root / "notJson.json", StringsError::unreadable("notJson.json", StringsError::notAJsonTable)},
        {root / "number.json", StringsError::unreadable("number.json", StringsError::notAJsonTable)},
        {root / "list.json", StringsError::unreadable("list.json", StringsError::notAJsonTable)},
        {root / "flat.json", StringsError::unreadable("flat.json", StringsError::notAJsonTable)},
        {root / "list.xcstrings", StringsError::unreadable("list.xcstrings", StringsError::notACatalog)},
        {root / "noStrings.xcstrings", StringsError::unreadable("noStrings.xcstrings", StringsError::notACatalog)},
        {root / "listStrings.xcstrings",
         StringsError::unreadable("listStrings.xcstrings", StringsError::notACatalog)},
    };
    for (const auto& [path, error] : cases) expectError(path, error);
}

// Caption text from every format meets one rule: valid UTF-8 without NUL characters, which would
// cut a caption short where it is drawn.
TEST_F(Translations, EveryFormatHoldsTextToOneRule) {
    // A binary property list whose one string is an 8-bit "ASCII" string of the byte FF: the
    // dictionary {"k": "\xFF"}, its offset table and its trailer.
    std::string binary = "bplist00";
    binary += std::string("\xD1\x01\x02", 3) + std::string("\x51k", 2) + std::string("\x51\xFF", 2);
    // Offsets from the start of the data: the 8-byte header puts the dictionary at 8, its 3 bytes
    // put the key at 11 (0B), and the key's 2 bytes put the value at 13 (0D). The table itself
    // starts at 15, the 0F that ends the trailer. A longer key or text moves these numbers.
    binary += std::string("\x08\x0B\x0D", 3);
    // NUL bytes are added by count, because appending a plain literal would stop at its first NUL.
    // The trailer comes to 8 + 8 + 8 + 8 = 32 bytes.
    binary += std::string(6, '\0') + std::string("\x01\x01", 2);
    binary += std::string(7, '\0') + "\x03" + std::string(8, '\0') + std::string(7, '\0') + "\x0F";
    write("binary/de.lproj/Localizable.strings", binary);
    // The raw strings put the escape itself into the file, so the NUL exists only after the parser
    // has decoded it.
    write("nul.json", R"({"de": {"plan": "Plane\u0000 deine Woche"}})");
    write("nulKey.json", R"({"de": {"pl\u0000an": "Plane"}})");
    write("nul/de.lproj/Localizable.strings", R"("plan" = "Plane\0 deine Woche";)");

    // Unusable text is reported under the path given to load, here the folder binary and not the
    // file inside. The NUL in the key is spelled out as \x00, since a real one would end the C
    // string that EXPECT_STREQ compares.
    const std::pair<fs::path, StringsError> cases[] = {
        {root / "binary", StringsError::unreadable("binary", "the text of \"k\" for de: it is not valid UTF-8")},
        {root / "nul.json", StringsError::unreadable("nul.json", "the text of \"plan\" for de: it holds a NUL character")},
        {root / "nulKey.json", StringsError::unreadable("nulKey.json", "the key of \"pl\\x00an\" for de: it holds a NUL character")},
        {root / "nul", StringsError::unreadable("nul", "the text of \"plan\" for de: it holds a NUL character")},
    };
    for (const auto& [path, error] : cases) expectError(path, error);
}

TEST_F(Translations, PlatformFailuresNameTheFileAndTheReason) {
    // Columns count from 1: two spaces, the 9 characters of the quoted key, the colon and a space
    // fill 13 columns, the brace is at 14 and the stray comma at 15.
    const auto broken = write("Localizable.xcstrings", "{\n  \"strings\": {,}\n}");
    try {
        (void)CaptionStrings::load(broken);
        ADD_FAILURE() << "loaded";
    } catch (const platform::files::ReadError& error) {
        EXPECT_STREQ(error.what(), "Couldn't read Localizable.xcstrings: invalid JSON at line 2, column 15.");
    }

    // Writing a file below x.strings makes x.strings itself a folder. It is still picked up as a
    // strings file, and reading it fails. The broken catalog in root does not affect the folder
    // load.
    write("de.lproj/x.strings/inner", "");
    try {
        (void)CaptionStrings::load(root);
        ADD_FAILURE() << "loaded";
    } catch (const platform::files::ReadError& error) {
        EXPECT_STREQ(error.what(), "Couldn't read de.lproj/x.strings: is a directory.");
    }
}

// In a folder of languages, a file that cannot be read is named with its language folder: the
// languages' files share their names. A file far too large is refused, not read.
TEST_F(Translations, FilesOfAFolderAreNamedWithTheirLanguage) {
    write("broken/en.lproj/Localizable.strings", "\"a\" = \"b\";");
    write("broken/de.lproj/Localizable.strings", "\"a\" = ");
    write("broken/fr.lproj/Localizable.strings", "\"a\" = \"c\";");
    expectError(root / "broken", StringsError::unreadable("de.lproj/Localizable.strings", StringsError::notAStringsFile));

    write("huge/en.lproj/Localizable.strings", "\"a\" = \"b\";");
    const auto huge = write("huge/ja.lproj/Localizable.strings", "");
    // Extends the empty file to 32 × 2^30 = 34,359,738,368 bytes, or 34.4 GB in decimal units. The
    // cast precedes the shift because 32 << 30 does not fit a 32-bit int. ASSERT stops the test
    // here, as an empty strings file would load without error.
    ASSERT_EQ(::truncate(huge.c_str(), off_t(32) << 30), 0);
    for (const auto& path : {root / "huge", huge}) {
        try {
            (void)CaptionStrings::load(path);
            ADD_FAILURE() << "loaded " << path;
        } catch (const platform::files::ReadError& error) {
            EXPECT_STREQ(error.what(), path == huge ? "Couldn't read Localizable.strings: it is 34.4 GB, more than the 64 MB such a file may hold."
                                                    : "Couldn't read ja.lproj/Localizable.strings: it is 34.4 GB, more than the 64 MB such a file may hold.");
        }
    }
}

TEST_F(Translations, UnreadableFileGivesThePermissionError) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not apply to root";
    const auto locked = write("locked.json", R"({"de": {}})");
    fs::permissions(locked, fs::perms::none);
    try {
        (void)CaptionStrings::load(locked);
        ADD_FAILURE() << "loaded";
    } catch (const platform::files::ReadError& error) {
        EXPECT_EQ(error.name(), "locked.json");
        EXPECT_STREQ(error.what(), "Couldn't read locked.json: permission denied.");
    }
}

TEST_F(Translations, EveryFormatGivesTheSameTable) {
    const std::string strings = "/* German */\n\"greeting\" = \"Grüße\\n\\\"Hallo\\\"\";\nSave = \"Sichern\";\n";
    // The single file is UTF-16 little-endian, as Xcode often writes it.
    std::string utf16 = "\xFF\xFE";
    // Writes the low byte, then the high byte, so ü (U+00FC) becomes FC 00. Characters from
    // U+10000 up would need surrogate pairs, which this loop does not make.
    for (char32_t c : std::u32string(U"\"greeting\" = \"Gr\u00fc\u00dfe\\n\\\"Hallo\\\"\"; // hi\n\"Save\" = \"Sichern\";"))
        utf16 += std::string{char(c & 0xFF), char(c >> 8)};

    const auto json = write("table.json", R"({"de": {"greeting": "Grüße\n\"Hallo\"", "Save": "Sichern"}})");
    const auto single = write("single/de.lproj/Localizable.strings", utf16);
    write("folder/de.lproj/Localizable.strings", strings);
    const auto xcstrings = write("Localizable.xcstrings", R"({"strings": {
        "greeting": {"localizations": {"de": {"stringUnit": {"value": "Grüße\n\"Hallo\""}}}},
        "Save": {"localizations": {"de": {"stringUnit": {"value": "Sichern"}}}}}})");

    for (const auto& path : {json, single, root / "folder", xcstrings}) {
        SCOPED_TRACE(path.string());
        const auto loaded = CaptionStrings::load(path);
        EXPECT_EQ(loaded.table, germanTable);
        // None of the four inputs names a source language: the catalog has no sourceLanguage
        // member and the folder no Base.lproj.
        EXPECT_EQ(loaded.sourceLanguage, std::nullopt);
        EXPECT_EQ(loaded.url, path);
        EXPECT_EQ(loaded.locales(), std::vector<std::string>{"de"});
        EXPECT_EQ(loaded.text("Save", "de"), "Sichern");
        // An unknown locale and an unknown key both give nullopt, with no fallback to the key or
        // another language.
        EXPECT_EQ(loaded.text("Save", "fr"), std::nullopt);
        EXPECT_EQ(loaded.text("Cancel", "de"), std::nullopt);
    }
}

TEST_F(Translations, PropertyListStringsFiles) {
    const auto xml = write("xml/de.lproj/Localizable.strings", R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>greeting</key>
	<string>Grüße
"Hallo"</string>
	<key>Save</key>
	<string>Sichern</string>
</dict>
</plist>
)");
    EXPECT_EQ(CaptionStrings::load(xml).table, germanTable);

    // A binary property list { "a": "é" }: a dictionary, an ASCII key, a UTF-16 value, the offset table
    // and the trailer.
    const char binary[] = "bplist00\xD1\x01\x02\x51\x61\x61\x00\xE9\x08\x0B\x0D"
                          "\0\0\0\0\0\0\x01\x01\0\0\0\0\0\0\0\x03\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x10";
    // The size is passed because a view made from the pointer alone would end at the first NUL in
    // the data. The subtracted 1 is the literal's own terminator.
    const auto bin = write("bin/fr.lproj/x.strings", std::string_view(binary, sizeof binary - 1));
    EXPECT_EQ(CaptionStrings::load(bin).table, (CaptionStrings::Table{{"fr", {{"a", "\u00e9"}}}}));

    // The same list with the UTF-16 text U+0000 as the key: refused, not a failed assertion in libplist.
    const char nulKey[] = "bplist00\xD1\x02\x01\x51\x61\x61\x00\x00\x08\x0B\x0D"
                          "\0\0\0\0\0\0\x01\x01\0\0\0\0\0\0\0\x03\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x10";
    // The dictionary's two references are swapped, 02 01 in place of 01 02, so the UTF-16 text
    // becomes the key and "a" the value.
    const auto nul = write("nul/fr.lproj/x.strings", std::string_view(nulKey, sizeof nulKey - 1));
    expectError(nul, StringsError::unreadable("x.strings", StringsError::notAStringsFile));

    const auto wrongShape = write("arr/de.lproj/x.strings", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>a</key><integer>3</integer></dict></plist>)");
    expectError(wrongShape, StringsError::unreadable("x.strings", StringsError::notAStringsFile));
    const auto brokenXml = write("broken/de.lproj/x.strings", "<plist><dict><key>a</key>");
    expectError(brokenXml, StringsError::unreadable("x.strings", StringsError::notAStringsFile));
}

TEST_F(Translations, SingleStringsFileTakesItsLocaleFromTheFolder) {
    const auto base = write("Base.lproj/Main.strings", "");
    const auto loaded = CaptionStrings::load(base);
    EXPECT_EQ(loaded.table, (CaptionStrings::Table{{"Base", {}}}));
    // Loaded as a single file, Base is an ordinary locale. It becomes the source language when a
    // folder containing Base.lproj is loaded.
    EXPECT_EQ(loaded.sourceLanguage, std::nullopt);
    EXPECT_EQ(loaded.locales(), std::vector<std::string>{"Base"});

    // The strings extension is accepted in capitals, whereas the .lproj ending of the folder is
    // not.
    const auto upper = write("pt-BR.lproj/x.STRINGS", "a = b;");
    EXPECT_EQ(CaptionStrings::load(upper).table, (CaptionStrings::Table{{"pt-BR", {{"a", "b"}}}}));
    const auto wrongCase = write("de.LPROJ/x.strings", "a = b;");
    expectError(wrongCase, StringsError::unreadable("x.strings", StringsError::stringsOutsideLproj));
}

TEST_F(Translations, FolderOfLprojFolders) {
    // A folder is loaded as a folder of languages even if its name ends in .json.
    const auto folder = root / "Resources.json";
    write("Resources.json/fr.lproj/Localizable.strings", "Save = Enregistrer;");
    write("Resources.json/Base.lproj/Localizable.strings", "Save = Save;");
    // Files of one language merge in name order and the later one wins, so Save comes from
    // B.strings. B is written first, so merging in order of creation would give "Sichern" and fail
    // the test.
    write("Resources.json/de.lproj/B.strings", "Save = \"Speichern\"; Open = \"Öffnen\";");
    write("Resources.json/de.lproj/A.strings", "Save = \"Sichern\"; Quit = \"Beenden\";");
    write("Resources.json/de.lproj/notes.txt", "ignored");
    // A strings file without entries still makes es a locale, whereas it.lproj, which has no
    // strings file, does not become one.
    write("Resources.json/es.lproj/Empty.strings", "/* nothing yet */");
    write("Resources.json/it.lproj/readme.md", "no strings here");
    write("Resources.json/ja.LPROJ/Localizable.strings", "Save = x;");
    write("Resources.json/stray.strings", "Save = x;");

    const auto loaded = CaptionStrings::load(folder);
    EXPECT_EQ(loaded.sourceLanguage, "Base");
    EXPECT_EQ(loaded.url, folder);
    EXPECT_EQ(loaded.locales(), (std::vector<std::string>{"Base", "de", "es", "fr"}));
    EXPECT_EQ(loaded.table.at("de"),
              (std::map<std::string, std::string>{{"Save", "Speichern"}, {"Open", "Öffnen"}, {"Quit", "Beenden"}}));
    EXPECT_TRUE(loaded.table.at("es").empty());
}

TEST_F(Translations, StringCatalog) {
    const auto path = write("App.XCSTRINGS", catalog);
    const auto loaded = CaptionStrings::load(path);
    EXPECT_EQ(loaded.sourceLanguage, "en");
    // The source language en leads although the table has no texts for it, and the other locales
    // follow in sorted order.
    EXPECT_EQ(loaded.locales(), (std::vector<std::string>{"en", "de", "ja"}));
    EXPECT_EQ(loaded.table, (CaptionStrings::Table{
                                {"de", {{"Save", "Sichern"}, {"%lld photos", "%lld Fotos"}, {"nested", "tief"}}},
                                {"ja", {{"Save", "保存"}}}}));

    const auto noSource = write("NoSource.xcstrings", R"({"sourceLanguage": 3, "strings": {}})");
    const auto empty = CaptionStrings::load(noSource);
    EXPECT_EQ(empty.sourceLanguage, std::nullopt);
    EXPECT_TRUE(empty.locales().empty());
}

TEST(CaptionStrings, LocalesPutTheSourceFirstAndSortByScalarValues) {
    // After the source language fr the order goes by code point: Z (5A) comes before d (64) and z
    // (7A), and é (E9) comes last.
    const CaptionStrings strings{"fr", {{"de", {}}, {"zh-Hans", {}}, {"fr", {}}, {"Zu", {}}, {"é", {}}}, {}};
    EXPECT_EQ(strings.locales(), (std::vector<std::string>{"fr", "Zu", "de", "zh-Hans", "é"}));
}
