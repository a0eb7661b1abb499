/*
 * Reads and writes one integer key, the text-size step, opening the settings afresh for each call.
 */
#include "apps/qt/TextSizeSetting.h"

#include "apps/qt/SettingsFile.h"

#include <memory>

namespace amfield {

namespace {
constexpr char kKey[] = "display/textSizeStep";

}  // namespace

int TextSizeSetting::load() const {
    bool ok = false;
    const int step = openSettings(file_)->value(QLatin1String(kKey), 0).toInt(&ok);
    // A stored value that does not convert to an integer reads as step 0.
    return ok ? step : 0;
}

void TextSizeSetting::save(int step) const {
    auto settings = openSettings(file_);
    settings->setValue(QLatin1String(kKey), step);
    settings->sync();
}

}  // namespace amfield
