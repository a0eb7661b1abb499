// amfield-screenshots: starts the handset against its in-process burner box, visits every screen
// and saves one PNG per screen into DIR (scripts/screenshots.sh). A tool of the project, not part
// of the product.
//   amfield-screenshots DIR [Qt options such as -platform offscreen]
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
    if (arguments.size() != 2) {
        std::fputs("usage: amfield-screenshots DIR\n", stderr);
        return 2;
    }
    amfield::Theme::install(app);
    amfield::LaunchOptions options;
    options.demo = true;
    options.launchBlockSeconds = 0;
    // Settings of its own: the pictures show the default text size, whatever the user chose.
    QTemporaryDir settings;
    options.settingsFile = settings.filePath(QStringLiteral("amfield.conf"));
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
        amfield::ScreenshotTour tour(application, arguments.at(1));
        result = tour.run() ? 0 : 1;
        QApplication::exit(result);
    });
    QApplication::exec();
    return result;
}
