/*
 * Opens the per-user amfield settings when `file` is empty, and otherwise the INI file at that
 * path.
 */
#include "apps/qt/SettingsFile.h"

namespace amfield {

std::unique_ptr<QSettings> openSettings(const QString& file) {
    if (file.isEmpty())
        return std::make_unique<QSettings>(QStringLiteral("amfield"), QStringLiteral("amfield"));
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

}  // namespace amfield
