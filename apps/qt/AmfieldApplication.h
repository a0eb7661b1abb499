// The Qt front end of the handset: the main queue on the Qt event loop, the window with the
// interface operations, and the handset itself (HandsetApplication: environment, delegate, demo
// box, ordered shutdown). Used by main() and by the front-end tests. The operator's text size is
// taken from the settings at the start and saved whenever it changes. The operator's language is
// the one --lang names, otherwise the one kept in the settings, which the settings menu's language
// page changes for the next start. GUI thread only; create after the QApplication.
#pragma once

#include <QString>
#include <memory>

#include "apps/common/HandsetApplication.h"
#include "apps/qt/BurnPaceSetting.h"
#include "apps/qt/LanguageSetting.h"
#include "apps/qt/LaunchOptions.h"
#include "apps/qt/QtMainQueue.h"
#include "apps/qt/QtUserInterface.h"
#include "apps/qt/RecordsSetting.h"
#include "apps/qt/TextSizeSetting.h"
#include "link/Clock.h"
#include "site/RecordsPushJob.h"

namespace amfield {

class AppWindow;

class AmfieldApplication {
public:
    explicit AmfieldApplication(LaunchOptions options);
    // The handset shuts down (link, screens, demo box) before the window and the queue go.
    ~AmfieldApplication();
    AmfieldApplication(const AmfieldApplication&) = delete;
    AmfieldApplication& operator=(const AmfieldApplication&) = delete;

    // The handset's start-up (HandsetApplication::start, as amfield-cli's): the language (--lang,
    // else the one in the settings), the demo box or the box named, the site plan, the trace and
    // the records. False with `error` and `exitStatus` set when the program cannot go on; records
    // that cannot be opened do not stop it: the operator is told at launch.
    bool prepare(QString* error, int* exitStatus = nullptr);
    // Shows the window, the splash for the launch block, then the AM state screen (which
    // connects).
    void launch();

    // "1.0.0 build 1": the version the build gave.
    static QString versionText();

    const LaunchOptions& options() const { return options_; }
    QtMainQueue& mainQueue() { return queue_; }
    QtUserInterface& ui() { return *ui_; }
    AppWindow& window();
    AppEnvironment& environment() { return handset_->environment(); }
    AppDelegate& delegate() { return handset_->delegate(); }
    // The in-process burner box of --demo; nullptr otherwise.
    emulator::BurnerBoxEmulator* emulator() { return handset_->demoBox(); }

private:
    void blockWithSplash(double seconds);
    // The handset id and the operator, from the settings (and --operator), into the records; and
    // the settings' "Operator" row and the records' "Push to server…".
    void stampRecords();
    void editOperator();
    void showPushDialog();
    std::optional<std::string> choosePlanFile();

    LaunchOptions options_;
    LanguageSetting languageSetting_;
    TextSizeSetting textSize_;
    BurnPaceSetting burnPace_;
    RecordsSetting recordsSetting_;
    QtMainQueue queue_;
    SystemClock clock_;
    std::unique_ptr<QtUserInterface> ui_;
    // Declared after the queue it posts to: it goes (waiting for its worker) before the queue.
    RecordsPushJob pushJob_{queue_};
    std::unique_ptr<HandsetApplication> handset_;
    std::optional<std::string> recordsProblem_;
    // --auto with the records off: asked once the window is up.
    bool autoNeedsConsent_ = false;
};

}  // namespace amfield
