#include "apps/qt/LanguageSetting.h"

#include <QSettings>
#include <memory>

namespace amfield {
namespace {

constexpr char kKey[] = "display/language";

std::unique_ptr<QSettings> open(const QString& file) {
    if (file.isEmpty())
        return std::make_unique<QSettings>(QStringLiteral("amfield"), QStringLiteral("amfield"));
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

}  // namespace

Language LanguageSetting::load() const {
    const QString code = open(file_)->value(QLatin1String(kKey)).toString();
    return languageOfCode(code.toStdString()).value_or(Language::Original);
}

void LanguageSetting::save(Language language) const {
    auto settings = open(file_);
    settings->setValue(QLatin1String(kKey), QString::fromUtf8(languageCode(language)));
    settings->sync();
}

}  // namespace amfield
