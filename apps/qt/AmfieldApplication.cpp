/*
 * Connects the Qt front end to the handset core. The constructor loads text size, language, burn
 * pace and records settings from one settings file and installs callbacks into the handset's
 * environment. prepare() starts the handset and keeps what the start reported; launch() shows the
 * window, launches the handset, then reports the records problem or turns auto mode on from that
 * stored state, so prepare() must run first. The destructor drops the handset before the user
 * interface it was built on.
 */
#include "apps/qt/AmfieldApplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QScreen>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <thread>

#include "apps/qt/AppWindow.h"
#include "apps/qt/PlanFileChooser.h"
#include "apps/qt/RecentPlans.h"
#include "apps/qt/RecordsPushDialog.h"

namespace amfield {

AmfieldApplication::AmfieldApplication(LaunchOptions options)
    : options_(std::move(options)),
      languageSetting_(options_.settingsFile),
      textSize_(options_.settingsFile),
      burnPace_(options_.settingsFile),
      recordsSetting_(options_.settingsFile),
      ui_(std::make_unique<QtUserInterface>(queue_)),
      handset_(std::make_unique<HandsetApplication>(queue_, *ui_, clock_)) {
    AppDelegate& delegate = handset_->delegate();
    delegate.launchBlockSeconds = options_.launchBlockSeconds;
    // The handset's delegate calls this to hold the main thread for a number of seconds behind the
    // splash.
    delegate.blockMainThread = [this](double seconds) { blockWithSplash(seconds); };
    window().setTextSizeStep(textSize_.load());
    QObject::connect(&window(), &AppWindow::textSizeChanged, &window(),
                     [this](int step) { textSize_.save(step); });
    // The settings menu's language page changes the language of the next start.
    handset_->environment().languageSetting =
        AppEnvironment::LanguageSetting{[this] { return languageSetting_.load(); },
                                        [this](Language chosen) { languageSetting_.save(chosen); }};
    // One AM at a time: --one-at-a-time for this run, or the choice kept under Setting.
    options_.oneAtATime = options_.oneAtATime || burnPace_.oneAtATime();
    // Saves the choice for later starts; options_ for this run is not changed here.
    handset_->environment().storeOneAtATime = [this](bool on) { burnPace_.saveOneAtATime(on); };
    stampRecords();
}

void AmfieldApplication::stampRecords() {
    // The command-line name is saved first, so the name read back below includes it.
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
    // simplified() trims and collapses inner whitespace: "  night   shift " becomes "night shift".
    const std::string operatorName = name.simplified().toStdString();
    recordsSetting_.saveOperatorName(operatorName);
    // Only records written from now on carry the new name.
    handset_->environment().site.origin.operatorName = operatorName;
}

void AmfieldApplication::showPushDialog() {
    const RecordStore* records = handset_->environment().site.records();
    // Without an open record store there is nothing to push.
    if (!records)
        return;
    RecordsPushDialog dialog(&window(), window().translator(), pushJob_, recordsSetting_,
                             records->path());
    dialog.exec();
}

AmfieldApplication::~AmfieldApplication() {
    // The handset holds a reference to the user interface, so it goes first.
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
    StartUp how;
    how.language = languageSetting_.load();
    how.openRecords = options_.keepRecords;
    how.traceStopped = [this](const std::string& why) {
        const Translator& language = window().translator();
        ui_->showAlertWithTitle(language.tr("Trace"), language.tr("The trace stopped: %1", why));
    };
    const auto started = handset_->start(options_, how);
    // The window shows the texts in the language the handset took, whatever happened after.
    window().setTranslator(environment().translator);
    if (!started) {
        if (error)
            *error = QString::fromStdString(started.failure().message);
        if (exitStatus)
            *exitStatus = started.failure().exitStatus;
        return false;
    }
    // A language problem is only reported on standard error; the start goes on.
    if (started->languageProblem)
        std::fprintf(stderr,
                     "amfield: the language chosen in the settings: %s; showing the original "
                     "texts\n",
                     started->languageProblem->c_str());
    recordsProblem_ = started->recordsProblem;
    autoNeedsConsent_ = started->autoNeedsConsent;
    if (options_.plan)
        RecentPlans(options_.settingsFile).add(QString::fromStdString(*options_.plan));
    // The plan chooser is installed only after a successful start.
    environment().choosePlanFile = [this] { return choosePlanFile(); };
    return true;
}

std::optional<std::string> AmfieldApplication::choosePlanFile() {
    const RecentPlans recent(options_.settingsFile);
    const QStringList plans = recent.load();
    // The folder of the plan opened last, else the one amfield was started in.
    const QString folder =
        plans.isEmpty() ? QDir::currentPath() : QFileInfo(plans.front()).absolutePath();
    const auto path = PlanFileChooser::choose(&window(), window().translator(), plans, folder);
    if (!path)
        return std::nullopt;
    recent.add(*path);
    return path->toStdString();
}

void AmfieldApplication::launch() {
    AppWindow& w = window();
    const QString platform = QGuiApplication::platformName();
    // Full screen when asked, or on the eglfs and linuxfb platforms.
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
    // The splash is hidden only after the handset's launch has returned.
    handset_->launch();
    w.hideSplash();
    if (recordsProblem_)
        ui_->showAlertWithTitle(
            window().translator().tr("Records"),
            window().translator().tr("Running without records: %1", *recordsProblem_));
    // Turning auto on is left to the root screen, when there is one.
    if (autoNeedsConsent_) {
        if (auto root = handset_->root())
            root->turnAutoOn();
    }
}

void AmfieldApplication::blockWithSplash(double seconds) {
    AppWindow& w = window();
    w.showSplash(QStringLiteral("v") + versionText());
    // Paint the splash before the main thread blocks: wait (briefly) for the window to be
    // exposed, then paint synchronously.
    QElapsedTimer waited;
    waited.start();
    // Waits up to 1000 ms, handling events in slices of 20 ms, for the window to be exposed.
    while (w.windowHandle() && !w.windowHandle()->isExposed() && waited.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // repaint() paints at once instead of scheduling a paint.
    w.repaint();
    // User input is excluded, so taps made during the splash are not handled now.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The sleep blocks the main thread: nothing is handled or painted until it ends.
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace amfield
