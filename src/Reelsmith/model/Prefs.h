#pragma once

// The user's preferences as the model reads them, each at the moment it is needed, so that a
// change in the settings window counts from the next use on; and the screenshot launch flag.
#include <QString>
#include <QStringList>

#include <optional>

#include "Reelcore/model/ExportOptions.h"

namespace reelsmith {

class SettingsStore;

namespace Prefs {

// The keys, as the settings window writes them.
inline constexpr const char* defaultFitKey = "defaultFit";
inline constexpr const char* saveNextToRecordingKey = "saveNextToRecording";
inline constexpr const char* cleanStatusBarKey = "cleanStatusBar";
inline constexpr const char* introSeenKey = "introSeen";
inline constexpr const char* lastUpdateCheckKey = "lastUpdateCheck";

// The fit of a newly loaded recording: "fit" gives fit; any other value, or none, fill.
reelcore::FitMode defaultFit(const SettingsStore& settings);
// Exports go next to the recording (when its folder is writable); yes unless stored as no.
bool saveNextToRecording(const SettingsStore& settings);
// The Simulator's status bar is cleaned while recording; yes unless stored as no. (Not the
// document's own status-bar cleaning of rendered frames.)
bool cleanStatusBar(const SettingsStore& settings);

// A stored yes/no: a Boolean, or the text "true" or "false" (QSettings writes Booleans to its file
// as text). Anything else, or nothing, is no yes/no.
std::optional<bool> storedFlag(const SettingsStore& settings, const char* key);

}  // namespace Prefs

namespace Snapshot {

// Whether these launch arguments ask for the screenshot mode: one of them is exactly "-snapshot".
bool isRequested(const QStringList& arguments);
// Whether this process runs in the screenshot mode; worked out from the application's arguments
// on the first call (so after the application object exists) and kept.
bool isActive();

}  // namespace Snapshot

}  // namespace reelsmith
