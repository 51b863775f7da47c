/*
 * Turns loosely typed stored settings into definite answers: each reader checks the stored type
 * before it converts, so a value of an unexpected kind yields the default instead of being
 * coerced.
 */
#include "Reelsmith/model/Prefs.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QVariant>

#include "Reelsmith/model/Services.h"

namespace reelsmith {

namespace Prefs {

std::optional<bool> storedFlag(const SettingsStore& settings, const char* key) {
    const QVariant value = settings.value(QString::fromLatin1(key));
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    // The match is exact and case-sensitive: "TRUE", "1" or a stored number ends as nullopt, and
    // the callers below then answer yes.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == QLatin1String("true")) return true;
        if (text == QLatin1String("false")) return false;
    }
    return std::nullopt;
}

reelcore::FitMode defaultFit(const SettingsStore& settings) {
    const QVariant value = settings.value(QString::fromLatin1(defaultFitKey));
    const bool fit = value.typeId() == QMetaType::QString && value.toString() == QLatin1String("fit");
    return fit ? reelcore::FitMode::fit : reelcore::FitMode::fill;
}

bool saveNextToRecording(const SettingsStore& settings) {
    return storedFlag(settings, saveNextToRecordingKey).value_or(true);
}

bool cleanStatusBar(const SettingsStore& settings) { return storedFlag(settings, cleanStatusBarKey).value_or(true); }

}  // namespace Prefs

namespace Snapshot {

bool isRequested(const QStringList& arguments) {
    return arguments.contains(QLatin1String("-snapshot"));
}

bool isActive() {
    // Evaluated once per process: a call before the application object exists would see an empty
    // argument list and keep false for good.
    static const bool active = isRequested(QCoreApplication::arguments());
    return active;
}

}  // namespace Snapshot

}  // namespace reelsmith
