// amfield: the handset application. apps/common/HandsetOptions.cpp lists the options.
#include <QApplication>
#include <QIcon>
#include <cstdio>

#include "apps/qt/AmfieldApplication.h"
#include "apps/qt/Theme.h"

// The order below matters: the application name and version are set first, the options are then
// parsed, and only after that are the theme, the application object and the event loop brought up.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("amfield"));
    QApplication::setApplicationVersion(amfield::AmfieldApplication::versionText());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/amfield.png")));
    QGuiApplication::setDesktopFileName(QStringLiteral("amfield"));

    // When no options come back, parsing still ends the program: its message goes to stdout with
    // exit code 0 if exitOk is set, and otherwise to stderr with exit code 2.
    const amfield::LaunchOptionsResult parsed =
        amfield::parseLaunchOptions(QApplication::arguments());
    if (!parsed.options) {
        std::fputs(qPrintable(parsed.message), parsed.exitOk ? stdout : stderr);
        return parsed.exitOk ? 0 : 2;
    }
    const amfield::LaunchOptions options = *parsed.options;

    amfield::Theme::install(app);
    amfield::AmfieldApplication application(options);
    QString error;
    // status starts at 1, so a failed prepare that leaves it untouched still exits non-zero.
    int status = 1;
    if (!application.prepare(&error, &status)) {
        std::fprintf(stderr, "amfield: %s\n", qPrintable(error));
        return status;
    }
    // launch starts the application's work, and exec then runs the event loop until the program
    // quits; its return value becomes the exit code.
    application.launch();
    return QApplication::exec();
}
