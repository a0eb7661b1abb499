// What amfield starts with: the options of its command line (apps/common/HandsetOptions.h, shared
// with amfield-cli; Qt's own, such as -platform, are taken by QApplication before these are read)
// and what the front-end tests and tools set besides.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "apps/common/HandsetOptions.h"

namespace amfield {

struct LaunchOptions : HandsetOptions {
    double launchBlockSeconds = 2.0;
    // Where the operator's settings (the text size, the language) are kept; empty: the user's
    // settings.
    QString settingsFile;
    // Records are kept by the program (at `records`, or the default place); the front-end tests
    // build their options without them.
    bool keepRecords = false;
};

struct LaunchOptionsResult {
    std::optional<LaunchOptions> options;
    QString message;      // an error, or the help or version text when there are no options
    bool exitOk = false;  // the message is help or version text, not an error
};

// `arguments` as QApplication leaves them (the program's name first). --help-all prints the help
// with Qt's options and ends the program.
LaunchOptionsResult parseLaunchOptions(const QStringList& arguments);

}  // namespace amfield
