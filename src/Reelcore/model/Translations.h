#pragma once

#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace reelcore {

// Why a translation file could not be loaded; `what()` is the message the user sees.
class StringsError : public std::exception {
public:
    enum class Kind { unsupported, unreadable };

    // The reasons of `unreadable`, exactly as shown.
    static constexpr const char* fileNotFound = "file not found";
    static constexpr const char* notACatalog = "not a String Catalog";
    static constexpr const char* notAJsonTable = "expected { \"<locale>\": { \"<key>\": \"<text>\" } }";
    static constexpr const char* stringsOutsideLproj = "a .strings file needs to sit in a <locale>.lproj folder";
    static constexpr const char* notAStringsFile = "not a valid .strings file";
    static constexpr const char* noLprojFolders = "no <locale>.lproj/*.strings files inside";

    // A file of a kind that holds no translations; `extension` as written, without the dot.
    static StringsError unsupported(std::string extension);
    // `name` is the file or folder's last path component.
    static StringsError unreadable(std::string name, std::string reason);

    Kind kind() const { return kind_; }
    // The extension (unsupported) or the name (unreadable).
    const std::string& subject() const { return subject_; }
    const std::string& reason() const { return reason_; }
    const char* what() const noexcept override { return message_.c_str(); }

    friend bool operator==(const StringsError& a, const StringsError& b) {
        return a.kind_ == b.kind_ && a.subject_ == b.subject_ && a.reason_ == b.reason_;
    }

private:
    StringsError(Kind kind, std::string subject, std::string reason);
    Kind kind_;
    std::string subject_;
    std::string reason_;
    std::string message_;
};

// Translated caption texts: for each locale, the text of each caption key.
struct CaptionStrings {
    using Table = std::map<std::string, std::map<std::string, std::string>>;

    // The captions' own language: a caption without an entry in it is not untranslated.
    std::optional<std::string> sourceLanguage;
    Table table;
    // The file or folder it was loaded from.
    std::optional<std::filesystem::path> url;
    // Every file it was read from (each .strings file of a folder); not compared. A render never
    // writes over one of them.
    std::vector<std::filesystem::path> files;

    friend bool operator==(const CaptionStrings& a, const CaptionStrings& b) {
        return a.sourceLanguage == b.sourceLanguage && a.table == b.table && a.url == b.url;
    }

    // Reads a String Catalog (.xcstrings), a folder of <locale>.lproj folders, a .strings file inside
    // a <locale>.lproj folder, or a JSON table { locale: { key: text } }. Throws StringsError, or
    // platform::files::ReadError when something that exists cannot be read (and for a catalog that is not JSON).
    // In a folder, AppleDouble entries ("._de.lproj", "._Localizable.strings") are skipped.
    static CaptionStrings load(const std::filesystem::path& url);

    // The source language first (even without entries), then the table's locales in ascending order.
    std::vector<std::string> locales() const;
    // The table's text for the key in the locale, as stored (also when empty).
    std::optional<std::string> text(const std::string& key, const std::string& locale) const;
};

}  // namespace reelcore
