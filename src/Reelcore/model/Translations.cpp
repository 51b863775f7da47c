/*
 * Loads caption translations from four kinds of source into one table of locale, key and text, and
 * answers lookups in it. CaptionStrings::load picks the reader: a folder goes to the .lproj
 * reader, a file is chosen by its extension. Each reader fills the table and, where its format
 * tells, the source language; load then checks the texts and records where they came from.
 * Failures leave as StringsError or ReadError carrying a name fit for the user, and no partly
 * filled result is returned.
 */
#include "Reelcore/model/Translations.h"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Reelcore/model/JsonCoding.h"
#include "Reelcore/platform/TextUtil.h"
#include "Reelcore/platform/Files.h"
#include "Reelcore/platform/PropertyList.h"

namespace reelcore {

namespace fs = std::filesystem;
using nlohmann::json;

StringsError::StringsError(Kind kind, std::string subject, std::string reason)
    : kind_(kind), subject_(std::move(subject)), reason_(std::move(reason)) {
    // Built once here because what() is noexcept and returns a pointer into this string. It reads
    // the members, as the parameters have been moved from by now.
    message_ = kind_ == Kind::unsupported
                   ? "Can't read ." + platform::text::escapedControls(subject_) +
                         " translations. Use an Xcode String Catalog (.xcstrings), a folder of .lproj/.strings "
                         "files, or JSON."
                   : "Couldn't read " + platform::text::escapedControls(subject_) + ": " + reason_ + ".";
}

StringsError StringsError::unsupported(std::string extension) {
    return StringsError(Kind::unsupported, std::move(extension), "");
}

StringsError StringsError::unreadable(std::string name, std::string reason) {
    return StringsError(Kind::unreadable, std::move(name), std::move(reason));
}

std::vector<std::string> CaptionStrings::locales() const {
    std::vector<std::string> result;
    if (sourceLanguage) result.push_back(*sourceLanguage);
    // An absent source language compares unequal to every locale, so the whole table is listed; a
    // present one is skipped here because it already stands first.
    for (const auto& [locale, texts] : table)
        if (locale != sourceLanguage) result.push_back(locale);
    return result;
}

std::optional<std::string> CaptionStrings::text(const std::string& key, const std::string& locale) const {
    auto texts = table.find(locale);
    // Looked up with find, so asking for an unknown locale or key adds nothing to the table. A
    // missing entry gives nullopt, which callers can tell from a stored empty text.
    if (texts == table.end()) return std::nullopt;
    auto entry = texts->second.find(key);
    if (entry == texts->second.end()) return std::nullopt;
    return entry->second;
}

namespace {

// The extension of a file name without its dot ("" for none and for hidden names like ".strings").
std::string extensionOf(const std::string& name) {
    // The extension comes with its dot, "Localizable.strings" giving ".strings"; a name ending in
    // a dot gives just ".", which becomes empty.
    auto extension = fs::path(name).extension().string();
    return extension.empty() ? extension : extension.substr(1);
}

// A .strings file of any property-list form, as a dictionary of texts; `name` is the file's name
// in messages.
std::map<std::string, std::string> readStringsFile(const fs::path& path, const std::string& name) {
    std::string bytes;
    try {
        bytes = platform::files::readAll(path);
    } catch (const platform::files::ReadError& error) {
        // Thrown again under the caller's name, so that a file in a language folder is reported as
        // "de.lproj/Localizable.strings" rather than by its bare name.
        throw platform::files::ReadError(name, error.reason());
    }
    try {
        return platform::PropertyList::stringTable(bytes);
    } catch (const platform::PropertyList::FormatError&) {
        throw StringsError::unreadable(name, StringsError::notAStringsFile);
    }
}

CaptionStrings loadJsonTable(const fs::path& path) {
    const std::string bytes = platform::files::readAll(path);
    const auto fail = [&] {
        return StringsError::unreadable(platform::files::lastComponent(path), StringsError::notAJsonTable);
    };
    // With exceptions turned off, malformed JSON yields a discarded value, which is not an object
    // and so fails the next test like any other wrong shape.
    const json document = json::parse(bytes, nullptr, false);
    if (!document.is_object()) throw fail();
    CaptionStrings strings;
    for (const auto& [locale, texts] : document.items()) {
        if (!texts.is_object()) throw fail();
        // Creates the locale even when it has no texts, so an empty object still shows up in
        // locales().
        auto& map = strings.table[locale];
        for (const auto& [key, value] : texts.items()) {
            if (!value.is_string()) throw fail();
            map[key] = value.get<std::string>();
        }
    }
    return strings;
}

CaptionStrings loadSingleStringsFile(const fs::path& path) {
    std::error_code error;
    // Made absolute so that a bare "Localizable.strings", given while working inside de.lproj,
    // still has a parent folder to take the locale from. If that fails, the path is used as given.
    auto absolute = fs::absolute(path, error);
    if (error) absolute = path;
    const std::string folder = absolute.lexically_normal().parent_path().filename().string();
    constexpr std::string_view suffix = ".lproj";
    if (!folder.ends_with(suffix))
        throw StringsError::unreadable(platform::files::lastComponent(path), StringsError::stringsOutsideLproj);
    CaptionStrings strings;
    // Cuts the suffix off the folder's name: "de.lproj" has 8 characters, less 6 leaves "de".
    strings.table[folder.substr(0, folder.size() - suffix.size())] =
        readStringsFile(path, platform::files::lastComponent(path));
    return strings;
}

// The "._name" files that macOS writes beside every file it copies to a disk without its own
// metadata ("AppleDouble"); they hold that metadata, never translations.
bool isAppleDouble(const fs::path& entry) { return entry.filename().native().starts_with("._"); }

CaptionStrings loadLprojFolders(const fs::path& path) {
    CaptionStrings strings;
    std::vector<fs::path> files;
    for (const auto& entry : platform::files::listFolder(path)) {
        if (entry.extension().native() != ".lproj" || isAppleDouble(entry)) continue;
        const std::string locale = entry.stem().string();
        for (const auto& file : platform::files::listFolder(entry)) {
            if (file.extension().native() != ".strings" || isAppleDouble(file)) continue;
            // Named with its language folder: the languages' files often share one name.
            auto texts = readStringsFile(file, entry.filename().string() + "/" + file.filename().string());
            files.push_back(file);
            // Reached only after a file was read, so a language folder without .strings files adds
            // no locale. Files of one language share this map, and on a repeated key the file read
            // later wins.
            auto& map = strings.table[locale];
            for (auto& [key, text] : texts) map.insert_or_assign(key, std::move(text));
        }
    }
    if (strings.table.empty())
        throw StringsError::unreadable(platform::files::lastComponent(path), StringsError::noLprojFolders);
    if (strings.table.count("Base")) strings.sourceLanguage = "Base";
    strings.files = std::move(files);
    return strings;
}

// The translated text of one localisation: its string unit, else the "other" case of its first
// variation kind that has one (nested variations included).
std::optional<std::string> catalogValue(const json& localization) {
    // Walks down one level per round without recursion. A plural entry with no string unit of its
    // own leads through "variations", "plural" and "other" to the unit below, whose value is
    // returned. A unit without a string value does not end the search; its variations are tried
    // next.
    const json* node = &localization;
    for (;;) {
        auto unit = node->find("stringUnit");
        if (unit != node->end() && unit->is_object()) {
            auto value = unit->find("value");
            if (value != unit->end() && value->is_string()) return value->get<std::string>();
        }
        auto variations = node->find("variations");
        if (variations == node->end() || !variations->is_object()) return std::nullopt;
        const json* other = nullptr;
        // The JSON object keeps its keys sorted, so "device" is looked at before "plural" whatever
        // their order in the file.
        for (const auto& kind : *variations) {
            if (!kind.is_object()) continue;
            auto it = kind.find("other");
            if (it != kind.end() && it->is_object()) {
                other = &*it;
                break;
            }
        }
        if (!other) return std::nullopt;
        node = other;
    }
}

CaptionStrings loadCatalog(const fs::path& path) {
    const std::string bytes = platform::files::readAll(path);
    const std::string name = platform::files::lastComponent(path);
    json document;
    try {
        document = JsonCoding::parse(bytes);
    } catch (const JsonCoding::DecodeError& error) {
        // The parser knows only the bytes, so the file's name is added here.
        throw platform::files::ReadError(name, error.description());
    }
    auto entries = document.is_object() ? document.find("strings") : document.end();
    if (!document.is_object() || entries == document.end() || !entries->is_object())
        throw StringsError::unreadable(name, StringsError::notACatalog);

    CaptionStrings strings;
    auto source = document.find("sourceLanguage");
    if (source != document.end() && source->is_string()) strings.sourceLanguage = source->get<std::string>();
    for (const auto& [key, entry] : entries->items()) {
        // Odd or incomplete entries are passed over instead of failing the catalog, unlike in the
        // JSON table reader. A key without localizations simply has no text in the table.
        if (!entry.is_object()) continue;
        auto localizations = entry.find("localizations");
        if (localizations == entry.end() || !localizations->is_object()) continue;
        for (const auto& [locale, localization] : localizations->items()) {
            if (!localization.is_object()) continue;
            // The locale is created only along with a text, so a language with no usable value
            // stays out of locales().
            if (auto value = catalogValue(localization)) strings.table[locale][key] = std::move(*value);
        }
    }
    return strings;
}

}  // namespace

CaptionStrings CaptionStrings::load(const fs::path& url) {
    const std::string name = platform::files::lastComponent(url);
    std::error_code error;
    const auto status = fs::status(url, error);
    // Tested before the general error below, because a missing file can come with an error code as
    // well and should be reported as not found.
    if (status.type() == fs::file_type::not_found || error == std::errc::no_such_file_or_directory ||
        error == std::errc::not_a_directory)
        throw StringsError::unreadable(name, StringsError::fileNotFound);
    if (error) throw platform::files::ReadError(name, platform::files::reason(error));

    CaptionStrings strings;
    // A folder is read as .lproj folders whatever its own name ends in.
    if (fs::is_directory(status)) {
        strings = loadLprojFolders(url);
    } else {
        const std::string extension = extensionOf(name);
        // Lower case is for choosing the reader only; the error message shows the extension as the
        // user wrote it.
        const std::string lower = platform::text::asciiLower(extension);
        if (lower == "xcstrings")
            strings = loadCatalog(url);
        else if (lower == "json")
            strings = loadJsonTable(url);
        else if (lower == "strings")
            strings = loadSingleStringsFile(url);
        else
            throw StringsError::unsupported(extension);
        // These formats are read from a single file; the folder reader has already filled in its
        // own list.
        strings.files = {url};
    }
    // Every source of caption text meets the same rule, whatever its format let through (a
    // binary property list's 8-bit strings, a NUL written as an escape).
    for (const auto& [locale, texts] : strings.table)
        for (const auto& [key, text] : texts)
            for (const std::string* part : {&key, &text})
                if (auto problem = platform::text::textProblem(*part))
                    throw StringsError::unreadable(
                        name, "the " + std::string(part == &key ? "key" : "text") + " of \"" +
                                  platform::text::escapedControls(platform::text::validUtf8(key)) + "\" for " +
                                  platform::text::escapedControls(platform::text::validUtf8(locale)) + ": " + *problem);
    // Reached only when every key and text has passed the check above; a single bad one rejects
    // the whole load.
    strings.url = url;
    return strings;
}

}  // namespace reelcore
