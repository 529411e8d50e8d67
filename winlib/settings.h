// What the tools' own windows keep between runs (the Line window's columns,
// splitter and size; later the Ports dialog's choices): one file per user,
// shared by the four programs. The programs' own windows keep nothing.
#pragma once

#include <QSettings>

#include <memory>

namespace winlib {

// The tools' settings: organisation "Velmar", application "velmar-tools",
// an INI file in the user's configuration folder on every system, so that
// QSettings::setPath can send it elsewhere (tests, headless sessions).
std::unique_ptr<QSettings> ToolSettings();

// Sends the tools' settings to a folder of the caller's for the rest of the
// process (the user's own are then neither read nor written). Call before
// the first ToolSettings().
void KeepToolSettingsIn(const QString& folder);

}  // namespace winlib
