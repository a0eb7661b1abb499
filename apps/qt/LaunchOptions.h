// The application's own command-line options (Qt's own, such as -platform, are taken by
// QApplication before these are read).
//   --demo                 run the burner-box emulator in-process on a free loopback port
//   --box HOST[:PORT]      connect there instead of the Wi-Fi default gateway (port 2222)
//   --fullscreen           fill the screen (the default on eglfs and linuxfb)
//   --plan FILE            load this site plan at start
//   --records PATH         keep the records there instead of the default place
//   --trace FILE           write every frame sent and received to this trace
//   --lang original|en|zh  the language of this run (otherwise the one chosen in the settings)
//   --operator NAME        who works the handset, written into the records and remembered
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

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
    // Records are kept by the program (at `recordsPath`, or the default place); the front-end
    // tests build their options without them.
    bool keepRecords = false;
    std::optional<std::string> recordsPath;
    std::optional<std::string> planFile;
    std::optional<std::string> traceFile;
    // `--lang`: the language of this run, whatever the settings hold.
    std::optional<Language> language;
    // `--operator`: the operator's name, saved in the settings for the next runs too.
    std::optional<std::string> operatorName;
};

struct LaunchOptionsResult {
    std::optional<LaunchOptions> options;
    QString message;      // an error, or the help or version text when there are no options
    bool exitOk = false;  // the message is help or version text, not an error
};

LaunchOptionsResult parseLaunchOptions(const QStringList& arguments);

}  // namespace amfield
