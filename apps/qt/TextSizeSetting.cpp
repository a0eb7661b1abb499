#include "apps/qt/TextSizeSetting.h"

#include <QSettings>
#include <memory>

namespace amfield {

namespace {
constexpr char kKey[] = "display/textSizeStep";

std::unique_ptr<QSettings> open(const QString& file) {
    if (file.isEmpty())
        return std::make_unique<QSettings>(QStringLiteral("amfield"), QStringLiteral("amfield"));
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}
}  // namespace

int TextSizeSetting::load() const {
    bool ok = false;
    const int step = open(file_)->value(QLatin1String(kKey), 0).toInt(&ok);
    return ok ? step : 0;
}

void TextSizeSetting::save(int step) const {
    auto settings = open(file_);
    settings->setValue(QLatin1String(kKey), step);
    settings->sync();
}

}  // namespace amfield
