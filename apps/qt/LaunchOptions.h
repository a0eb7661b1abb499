// The application's own command-line options (Qt's own, such as -platform, are taken by
// QApplication before these are read).
//   --demo                 run the burner-box emulator in-process on a free loopback port
//   --box HOST[:PORT]      connect there instead of the Wi-Fi default gateway (port 2222)
//   --fullscreen           fill the screen (the default on eglfs and linuxfb)
//   --lang original|en|zh  the language of this run (otherwise the one chosen in the settings)
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "i18n/Language.h"
#include "link/DefaultGateway.h"

namespace amfield {

struct LaunchOptions {
    bool demo = false;
    std::optional<BoxAddress> box;
    bool fullScreen = false;
    double launchBlockSeconds = 2.0;
    // Where the operator's settings (the text size, the language) are kept; empty: the user's
    // settings.
    QString settingsFile;
    // `--lang`: the language of this run, whatever the settings hold.
    std::optional<Language> language;
};

struct LaunchOptionsResult {
    std::optional<LaunchOptions> options;
    QString message;      // an error, or the help or version text when there are no options
    bool exitOk = false;  // the message is help or version text, not an error
};

LaunchOptionsResult parseLaunchOptions(const QStringList& arguments);

}  // namespace amfield
