// The handset application put together: the main queue on the Qt event loop, the window with the
// interface operations, the environment the screens are given, the application delegate and,
// with --demo, the burner-box emulator in-process. Used by main() and by the front-end tests.
// GUI thread only; create after the QApplication.
#pragma once

#include <QString>
#include <memory>

#include "link/Clock.h"
#include "screens/AppDelegate.h"
#include "screens/AppEnvironment.h"
#include "ui/qt/LaunchOptions.h"
#include "ui/qt/QtMainQueue.h"
#include "ui/qt/QtUserInterface.h"

namespace amfield {
namespace emulator {
class BurnerBoxEmulator;
}

class AppWindow;

class AmfieldApplication {
public:
    explicit AmfieldApplication(LaunchOptions options);
    // Cuts the link (timers, transport) before the screens, the emulator and the queue go.
    ~AmfieldApplication();
    AmfieldApplication(const AmfieldApplication&) = delete;
    AmfieldApplication& operator=(const AmfieldApplication&) = delete;

    // Starts the emulator when asked. False with `error` set when it cannot listen.
    bool prepare(QString* error);
    // Shows the window, the splash for the launch block, then the AM state screen (which
    // connects).
    void launch();

    // "1.0.0 build 1": the version the build gave.
    static QString versionText();

    const LaunchOptions& options() const { return options_; }
    QtMainQueue& mainQueue() { return queue_; }
    QtUserInterface& ui() { return *ui_; }
    AppWindow& window();
    AppEnvironment& environment() { return env_; }
    AppDelegate& delegate() { return *delegate_; }
    // The in-process burner box of --demo; nullptr otherwise.
    emulator::BurnerBoxEmulator* emulator() { return emulator_.get(); }

private:
    void blockWithSplash(double seconds);

    LaunchOptions options_;
    QtMainQueue queue_;
    SystemClock clock_;
    std::unique_ptr<emulator::BurnerBoxEmulator> emulator_;
    std::unique_ptr<QtUserInterface> ui_;
    AppEnvironment env_;
    std::unique_ptr<AppDelegate> delegate_;
};

}  // namespace amfield
