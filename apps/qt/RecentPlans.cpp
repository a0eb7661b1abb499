#include "apps/qt/RecentPlans.h"

#include <QFileInfo>
#include <QSettings>
#include <memory>

namespace amfield {
namespace {

constexpr char kKey[] = "plans/recent";

std::unique_ptr<QSettings> open(const QString& file) {
    if (file.isEmpty())
        return std::make_unique<QSettings>(QStringLiteral("amfield"), QStringLiteral("amfield"));
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

}  // namespace

QStringList RecentPlans::load() const {
    QStringList existing;
    for (const QString& path : open(file_)->value(QLatin1String(kKey)).toStringList()) {
        if (QFileInfo(path).isFile())
            existing << path;
    }
    return existing;
}

void RecentPlans::add(const QString& path) const {
    auto settings = open(file_);
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList paths = settings->value(QLatin1String(kKey)).toStringList();
    paths.removeAll(absolute);
    paths.prepend(absolute);
    while (paths.size() > kKept)
        paths.removeLast();
    settings->setValue(QLatin1String(kKey), paths);
    settings->sync();
}

}  // namespace amfield
