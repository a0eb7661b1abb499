/*
 * Reads and writes the records settings as strings under three keys. The settings are opened
 * afresh for each read or write, and each write is synced at once.
 */
#include "apps/qt/RecordsSetting.h"

#include "apps/qt/SettingsFile.h"

#include <memory>

#include "commissioning/Uuid.h"

namespace amfield {
namespace {

constexpr char kHandsetKey[] = "records/handset";
constexpr char kOperatorKey[] = "records/operator";
constexpr char kServerKey[] = "records/server";

// A key never written reads as an empty string.
std::string load(const QString& file, const char* key) {
    return openSettings(file)->value(QLatin1String(key)).toString().toStdString();
}

void save(const QString& file, const char* key, const std::string& value) {
    auto settings = openSettings(file);
    settings->setValue(QLatin1String(key), QString::fromStdString(value));
    settings->sync();
}

}  // namespace

std::string RecordsSetting::handsetId() const {
    std::string id = load(file_, kHandsetKey);
    if (id.empty()) {
        // If randomUuid yields nothing, the id stays empty and nothing is saved. The next call
        // then tries to make one again, instead of keeping an empty id.
        id = randomUuid().value_or("");
        if (!id.empty())
            save(file_, kHandsetKey, id);
    }
    return id;
}

std::string RecordsSetting::operatorName() const {
    return load(file_, kOperatorKey);
}

void RecordsSetting::saveOperatorName(const std::string& name) const {
    save(file_, kOperatorKey, name);
}

std::string RecordsSetting::server() const {
    return load(file_, kServerKey);
}

void RecordsSetting::saveServer(const std::string& conninfo) const {
    save(file_, kServerKey, conninfo);
}

}  // namespace amfield
