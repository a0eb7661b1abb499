/*
 * Keeps the recent plans as one string list under a single settings key. Each add reads, edits and
 * writes the whole list back at once; each load filters out files that no longer exist.
 */
#include "apps/qt/RecentPlans.h"

#include "apps/qt/SettingsFile.h"

#include <QFileInfo>
#include <memory>

namespace amfield {
namespace {

constexpr char kKey[] = "plans/recent";

}  // namespace

QStringList RecentPlans::load() const {
    QStringList existing;
    // The filtered list is not written back. Entries for missing files stay stored and still count
    // against kKept in add until newer plans push them out.
    for (const QString& path : openSettings(file_)->value(QLatin1String(kKey)).toStringList()) {
        if (QFileInfo(path).isFile())
            existing << path;
    }
    return existing;
}

void RecentPlans::add(const QString& path) const {
    auto settings = openSettings(file_);
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList paths = settings->value(QLatin1String(kKey)).toStringList();
    // Moving a path to the front, for example: [a, b, c] plus b gives [a, c], then [b, a, c]. With
    // 8 entries stored, a new ninth path drops the oldest.
    paths.removeAll(absolute);
    paths.prepend(absolute);
    while (paths.size() > kKept)
        paths.removeLast();
    settings->setValue(QLatin1String(kKey), paths);
    settings->sync();
}

}  // namespace amfield
