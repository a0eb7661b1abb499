// The application's settings (QSettings) that every kept choice lives in: the user's settings of
// amfield, or an explicit file (the tests and tools use a file of their own). GUI thread only.
#pragma once

#include <QSettings>
#include <QString>
#include <memory>

namespace amfield {

// `file` empty: the user's settings of the application.
std::unique_ptr<QSettings> openSettings(const QString& file);

}  // namespace amfield
