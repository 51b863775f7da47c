#pragma once

// The real services: the library, the Simulator's tools, the update feed, QSettings, the system
// clock and the XDG folders. Dialogs and the file manager need widgets or D-Bus; the shell adds
// them to the bundle.
#include <QString>

#include <memory>

#include "Reelsmith/model/Services.h"

namespace reelsmith {

// A bundle of every real service but the dialogs and the file manager, on one new TaskPool.
ModelServices libraryServices();

// The settings below use their file only when it is a regular file that can be read and is of a
// settings file's size (or is not there yet). Otherwise one line on standard error says so, the
// file is left as it is, and the settings live in memory for this run.

// The application's settings (QSettings with the application's organisation and name).
std::shared_ptr<SettingsStore> applicationSettings();
// Settings kept in one INI file, as QSettings writes it.
std::shared_ptr<SettingsStore> settingsFile(const QString& path);

}  // namespace reelsmith
