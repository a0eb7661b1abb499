#include "apps/qt/AmfieldApplication.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QScreen>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <thread>

#include "apps/common/LanguageCatalogues.h"
#include "apps/qt/AppWindow.h"
#include "apps/qt/RecordsPushDialog.h"

namespace amfield {

AmfieldApplication::AmfieldApplication(LaunchOptions options)
    : options_(std::move(options)),
      languageSetting_(options_.settingsFile),
      textSize_(options_.settingsFile),
      recordsSetting_(options_.settingsFile),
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
    stampRecords();
}

void AmfieldApplication::stampRecords() {
    if (options_.operatorName)
        recordsSetting_.saveOperatorName(*options_.operatorName);
    RecordOrigin& origin = handset_->environment().site.origin;
    origin.handset = recordsSetting_.handsetId();
    origin.operatorName = recordsSetting_.operatorName();
    AppEnvironment& env = handset_->environment();
    env.editOperator = [this] { editOperator(); };
    env.pushRecords = [this] { showPushDialog(); };
}

void AmfieldApplication::editOperator() {
    const Translator& language = window().translator();
    bool ok = false;
    const QString name = QInputDialog::getText(
        &window(), QString::fromStdString(language.tr("Operator")),
        QString::fromStdString(language.tr("The operator's name, written into every record:")),
        QLineEdit::Normal, QString::fromStdString(recordsSetting_.operatorName()), &ok);
    if (!ok)
        return;
    const std::string operatorName = name.simplified().toStdString();
    recordsSetting_.saveOperatorName(operatorName);
    handset_->environment().site.origin.operatorName = operatorName;
}

void AmfieldApplication::showPushDialog() {
    const RecordStore* records = handset_->environment().site.records();
    if (!records)
        return;
    RecordsPushDialog dialog(&window(), window().translator(), pushJob_, recordsSetting_,
                             records->path());
    dialog.exec();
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

bool AmfieldApplication::prepare(QString* error, int* exitStatus) {
    auto fail = [error, exitStatus](const std::string& why, int status = 2) {
        if (error)
            *error = QString::fromStdString(why);
        if (exitStatus)
            *exitStatus = status;
        return false;
    };
    if (!languageError_.isEmpty())
        return fail(languageError_.toStdString());
    if (options_.demo) {
        auto started = handset_->startDemoBox();
        if (!started)
            return fail("cannot start the demo burner box: " + started.failure().message, 1);
    }
    if (options_.planFile) {
        if (auto problem = handset_->loadPlan(*options_.planFile))
            return fail(*problem);
    }
    if (options_.traceFile) {
        auto problem = handset_->startTrace(*options_.traceFile, [this](const std::string& why) {
            const Translator& language = window().translator();
            ui_->showAlertWithTitle(language.tr("Trace"),
                                    language.tr("The trace stopped: %1", why));
        });
        if (problem)
            return fail(*problem);
    }
    if (options_.keepRecords)
        recordsProblem_ = handset_->openRecords(options_.recordsPath);
    environment().choosePlanFile = [this] { return choosePlanFile(); };
    return true;
}

std::optional<std::string> AmfieldApplication::choosePlanFile() {
    const QString path = QFileDialog::getOpenFileName(
        &window(), QString::fromStdString(window().translator().tr("Open Site Plan")), QString(),
        QString::fromStdString(window().translator().tr("Site plans (*.csv);;All files (*)")));
    if (path.isEmpty())
        return std::nullopt;
    return path.toStdString();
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
    // The keyboard's focus, the focus rings and the window's shortcuts need an active window;
    // without a window manager (a handheld's kiosk X server) nothing else would activate it.
    w.activateWindow();
    handset_->launch();
    w.hideSplash();
    if (recordsProblem_)
        ui_->showAlertWithTitle(
            window().translator().tr("Records"),
            window().translator().tr("Running without records: %1", *recordsProblem_));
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
