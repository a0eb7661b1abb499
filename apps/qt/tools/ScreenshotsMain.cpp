// amfield-screenshots: starts the handset against its in-process burner box, visits every screen
// and saves one PNG per screen into DIR (scripts/screenshots.sh). A tool of the project, not part
// of the product. With --lang the handset runs in that language and each file name starts with
// it ("zh-01-am-state.png").
//   amfield-screenshots DIR [--lang original|en|zh] [Qt options such as -platform offscreen]
#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "apps/qt/AmfieldApplication.h"
#include "apps/qt/AppWindow.h"
#include "apps/qt/Theme.h"
#include "apps/qt/tools/ScreenshotTour.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    std::optional<amfield::Language> language;
    if (arguments.size() == 4 && arguments.at(2) == QLatin1String("--lang"))
        language = amfield::languageOfCode(arguments.at(3).toStdString());
    if ((arguments.size() != 2 && arguments.size() != 4) || (arguments.size() == 4 && !language)) {
        std::fputs("usage: amfield-screenshots DIR [--lang original|en|zh]\n", stderr);
        return 2;
    }
    amfield::Theme::install(app);
    amfield::LaunchOptions options;
    options.demo = true;
    options.launchBlockSeconds = 0;
    // Settings of its own: the pictures show the default text size, whatever the user chose.
    QTemporaryDir settings;
    options.settingsFile = settings.filePath(QStringLiteral("amfield.conf"));
    // The language given, or the original texts: whatever the settings hold.
    options.language = language.value_or(amfield::Language::Original);
    const QString prefix =
        language ? QString::fromUtf8(amfield::languageCode(*language)) + QLatin1Char('-')
                 : QString();
    amfield::AmfieldApplication application(options);
    QString error;
    if (!application.prepare(&error)) {
        std::fprintf(stderr, "amfield-screenshots: %s\n", qPrintable(error));
        return 1;
    }
    application.window().resize(amfield::AppWindow::kPhoneWidth, amfield::AppWindow::kPhoneHeight);
    application.launch();
    int result = 1;
    QTimer::singleShot(0, [&] {
        amfield::ScreenshotTour tour(application, arguments.at(1), prefix);
        result = tour.run() ? 0 : 1;
        QApplication::exit(result);
    });
    QApplication::exec();
    return result;
}
