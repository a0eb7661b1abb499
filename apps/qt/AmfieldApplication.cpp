#include "apps/qt/AmfieldApplication.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <thread>

#include "apps/common/LanguageCatalogues.h"
#include "apps/qt/AppWindow.h"

namespace amfield {

AmfieldApplication::AmfieldApplication(LaunchOptions options)
    : options_(std::move(options)),
      languageSetting_(options_.settingsFile),
      textSize_(options_.settingsFile),
      ui_(std::make_unique<QtUserInterface>(queue_)),
      handset_(std::make_unique<HandsetApplication>(queue_, *ui_, clock_)) {
    if (options_.box)
        handset_->environment().link.boxOverride = options_.box;
    AppDelegate& delegate = handset_->delegate();
    delegate.launchBlockSeconds = options_.launchBlockSeconds;
    delegate.blockMainThread = [this](double seconds) { blockWithSplash(seconds); };
    window().setTextSizeStep(textSize_.load());
    QObject::connect(&window(), &AppWindow::textSizeChanged, &window(),
                     [this](int step) { textSize_.save(step); });
    chooseLanguage();
}

void AmfieldApplication::chooseLanguage() {
    const Language language = options_.language.value_or(languageSetting_.load());
    auto loaded = loadTranslator(language);
    if (!loaded.translator) {
        const QString why = QString::fromStdString(loaded.error);
        if (options_.language)
            languageError_ = QStringLiteral("--lang: ") + why;
        else
            std::fprintf(stderr,
                         "amfield: the language chosen in the settings: %s; showing the "
                         "original texts\n",
                         qPrintable(why));
        loaded.translator = Translator();
    }
    const Language inUse = loaded.translator->catalogue() ? language : Language::Original;
    window().setTranslator(*loaded.translator);
    handset_->setLanguage(inUse, std::move(*loaded.translator));
    AppEnvironment& env = handset_->environment();
    env.languageSetting =
        AppEnvironment::LanguageSetting{[this] { return languageSetting_.load(); },
                                        [this](Language chosen) { languageSetting_.save(chosen); }};
}

AmfieldApplication::~AmfieldApplication() {
    handset_.reset();
    ui_.reset();
}

QString AmfieldApplication::versionText() {
    return QString::fromStdString(HandsetApplication::versionText());
}

AppWindow& AmfieldApplication::window() {
    return ui_->window();
}

bool AmfieldApplication::prepare(QString* error) {
    if (!languageError_.isEmpty()) {
        if (error)
            *error = languageError_;
        return false;
    }
    if (!options_.demo)
        return true;
    auto started = handset_->startDemoBox();
    if (!started) {
        if (error)
            *error = QStringLiteral("cannot start the demo burner box: ") +
                     QString::fromStdString(started.failure().message);
        return false;
    }
    return true;
}

void AmfieldApplication::launch() {
    AppWindow& w = window();
    const QString platform = QGuiApplication::platformName();
    if (options_.fullScreen || platform == QLatin1String("eglfs") ||
        platform == QLatin1String("linuxfb")) {
        // Without a window manager (a kiosk X server) nothing would enlarge the window.
        if (const QScreen* screen = w.screen())
            w.setGeometry(screen->geometry());
        w.showFullScreen();
    } else {
        w.show();
    }
    handset_->launch();
    w.hideSplash();
}

void AmfieldApplication::blockWithSplash(double seconds) {
    AppWindow& w = window();
    w.showSplash(QStringLiteral("v") + versionText());
    // Paint the splash before the main thread blocks: wait (briefly) for the window to be
    // exposed, then paint synchronously.
    QElapsedTimer waited;
    waited.start();
    while (w.windowHandle() && !w.windowHandle()->isExposed() && waited.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    w.repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace amfield
