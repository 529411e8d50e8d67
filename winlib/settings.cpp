#include "settings.h"

namespace winlib {

std::unique_ptr<QSettings> ToolSettings()
{
    // INI rather than the native store (the registry on Windows): one format
    // everywhere, and a file that setPath can move.
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Velmar", "velmar-tools");
}

void KeepToolSettingsIn(const QString& folder)
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    // The system-wide file is read under the user's; keep it out as well.
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, folder + "/system");
}

}  // namespace winlib
