/*
 * Reads and writes one boolean under a fixed key, opening the settings anew through openSettings
 * for each call.
 */
#include "apps/qt/BurnPaceSetting.h"

#include "apps/qt/SettingsFile.h"

namespace amfield {

namespace {
constexpr char kKey[] = "burn/oneAtATime";
}  // namespace

bool BurnPaceSetting::oneAtATime() const {
    return openSettings(file_)->value(QLatin1String(kKey), false).toBool();
}

void BurnPaceSetting::saveOneAtATime(bool on) const {
    auto settings = openSettings(file_);
    settings->setValue(QLatin1String(kKey), on);
    settings->sync();
}

}  // namespace amfield
