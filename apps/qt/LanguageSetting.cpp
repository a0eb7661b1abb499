/*
 * Stores the language as its code under one settings key; load turns a missing or unrecognised
 * code into Original, and save writes the code out at once.
 */
#include "apps/qt/LanguageSetting.h"

#include "apps/qt/SettingsFile.h"

#include <memory>

namespace amfield {
namespace {

constexpr char kKey[] = "display/language";

}  // namespace

Language LanguageSetting::load() const {
    const QString code = openSettings(file_)->value(QLatin1String(kKey)).toString();
    return languageOfCode(code.toStdString()).value_or(Language::Original);
}

void LanguageSetting::save(Language language) const {
    auto settings = openSettings(file_);
    settings->setValue(QLatin1String(kKey), QString::fromUtf8(languageCode(language)));
    settings->sync();
}

}  // namespace amfield
