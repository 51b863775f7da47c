#include "Reelsmith/model/LanguageNames.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace reelsmith {

namespace {

QString fromIcu(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// Keys are mostly language tags ("pt-BR"); .lproj folders also use ICU's own form ("pt_BR").
icu::Locale readLocale(const std::string& key) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(key, status);
    if (U_SUCCESS(status) && !locale.isBogus() && *locale.getLanguage() != '\0') return locale;
    return icu::Locale(key.c_str());
}

}  // namespace

QString languageName(const std::string& key) {
    if (key == "Base") return QStringLiteral("Base");
    const QString fallback = QString::fromStdString(key);
    const icu::Locale locale = readLocale(key);
    if (locale.isBogus() || *locale.getLanguage() == '\0') return fallback;

    // For a language it does not know, ICU names the language by its code ("xx", "qq (Unknown
    // Region)"): that is no name.
    icu::UnicodeString language;
    locale.getDisplayLanguage(icu::Locale::getEnglish(), language);
    if (fromIcu(language).compare(QString::fromLatin1(locale.getLanguage()), Qt::CaseInsensitive) == 0) return fallback;

    icu::UnicodeString name;
    locale.getDisplayName(icu::Locale::getEnglish(), name);
    return name.isEmpty() ? fallback : fromIcu(name);
}

}  // namespace reelsmith
