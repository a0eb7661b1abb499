/*
 * Assembles the handset application: the constructor fills the environment with the queue, clock,
 * Qt interface and gateway lookup, then creates the delegate and routes its launch block to a
 * splash-painting wait. In demo mode, prepare must run before launch, because it starts the
 * emulator and points the box override at the emulator's port. Launch shows the window and then
 * starts the delegate. The destructor cuts the shared link state first, then drops the delegate
 * and the interface, and stops the emulator last.
 */
#include "ui/qt/AmfieldApplication.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWindow>
#include <chrono>
#include <thread>

#include "emulator/BurnerBoxEmulator.h"
#include "link/Singleton.h"
#include "ui/qt/AppWindow.h"

#ifndef AMFIELD_VERSION
// Fallbacks for builds that do not define the version or build number, so versionText always has
// text.
#define AMFIELD_VERSION "0.0.0"
#endif
#ifndef AMFIELD_BUILD_NUMBER
#define AMFIELD_BUILD_NUMBER "0"
#endif

namespace amfield {

AmfieldApplication::AmfieldApplication(LaunchOptions options)
    : options_(std::move(options)), ui_(std::make_unique<QtUserInterface>(queue_)) {
    env_.mainQueue = &queue_;
    env_.ui = ui_.get();
    env_.clock = &clock_;
    env_.gatewayLookup = [] { return systemGatewayLookup(); };
    env_.boxOverride = options_.box;
    env_.shortVersion = AMFIELD_VERSION;
    env_.buildNumber = AMFIELD_BUILD_NUMBER;
    delegate_ = std::make_unique<AppDelegate>(env_);
    delegate_->launchBlockSeconds = options_.launchBlockSeconds;
    delegate_->blockMainThread = [this](double seconds) { blockWithSplash(seconds); };
}

// The link's timers and socket are released while SocketOfflineByWho is 1, and the field is reset
// to 0 afterwards; all of this happens before the delegate and the window they may report to are
// destroyed.
AmfieldApplication::~AmfieldApplication() {
    Singleton& s = Singleton::sharedInstance();
    s.SocketOfflineByWho = 1;
    s.cutOffSocket();
    s.socket.reset();
    s.connectTimer.reset();
    s.synchronizeTimer.reset();
    s.SocketOfflineByWho = 0;
    delegate_.reset();
    ui_.reset();
    if (emulator_)
        emulator_->stop();
}

QString AmfieldApplication::versionText() {
    return QStringLiteral(AMFIELD_VERSION " build " AMFIELD_BUILD_NUMBER);
}

AppWindow& AmfieldApplication::window() {
    return ui_->window();
}

bool AmfieldApplication::prepare(QString* error) {
    // Without demo mode there is nothing to start, and emulator() stays nullptr.
    if (!options_.demo)
        return true;
    emulator_ = std::make_unique<emulator::BurnerBoxEmulator>();
    emulator::BurnerBoxEmulator::Options o;
    o.listenAddress = "127.0.0.1";
    o.port = 0;  // a free port
    auto started = emulator_->start(o);
    if (!started) {
        if (error)
            *error = QStringLiteral("cannot start the demo burner box: ") +
                     QString::fromStdString(started.failure().message);
        // On failure the emulator is dropped, so emulator() returns nullptr and the destructor
        // does not stop it.
        emulator_.reset();
        return false;
    }
    env_.boxOverride = BoxAddress{"127.0.0.1", started.value()};
    return true;
}

void AmfieldApplication::launch() {
    AppWindow& w = window();
    const QString platform = QGuiApplication::platformName();
    // Full screen on request, or on the eglfs and linuxfb platforms, which draw straight to the
    // display.
    if (options_.fullScreen || platform == QLatin1String("eglfs") ||
        platform == QLatin1String("linuxfb"))
        w.showFullScreen();
    else
        w.show();
    // The delegate may block here through blockWithSplash; the splash is hidden only after it
    // returns.
    delegate_->applicationDidFinishLaunchingWithOptions();
    w.hideSplash();
}

void AmfieldApplication::blockWithSplash(double seconds) {
    AppWindow& w = window();
    w.showSplash(QStringLiteral("v") + versionText());
    // Paint the splash before the main thread blocks: wait (briefly) for the window to be
    // exposed, then paint synchronously.
    QElapsedTimer waited;
    waited.start();
    // Waits at most 1000 ms, in event slices of up to 20 ms, for the window to be exposed; a
    // window with no native handle skips the wait.
    while (w.windowHandle() && !w.windowHandle()->isExposed() && waited.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    w.repaint();
    // User input is left queued, so taps during the block are not handled until the event loop
    // runs again.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The sleep holds the GUI thread; zero or negative seconds skip it.
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace amfield
