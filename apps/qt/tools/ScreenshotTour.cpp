/*
 * Drives the running application through a fixed tour against the in-process burner box emulator
 * and saves a PNG of the window at each stage. run checks that the output folder and the emulator
 * are there, then steps walks the phone-sized screens and hands off to wideWindow, largestText,
 * siteCommissioning and siteDashboard in turn. Every stage follows one pattern: press a control by
 * its element id, poll with waitFor until the expected screen or modal is on top, settle, then
 * shoot; the first false ends the tour. Reply delays, reply faults and latency set on the emulator
 * hold fleeting states long enough to be captured. All waiting spins nested event loops on the
 * calling thread.
 */
#include "apps/qt/tools/ScreenshotTour.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>

#include "apps/qt/AlertPanel.h"
#include "apps/qt/AmfieldApplication.h"
#include "apps/qt/AppWindow.h"
#include "apps/qt/NavigationBar.h"
#include "apps/qt/PortButton.h"
#include "apps/qt/ProgressHud.h"
#include "apps/qt/ResultDialogPanel.h"
#include "apps/qt/ScreenWidget.h"
#include "apps/qt/SplashScreen.h"
#include "apps/qt/Theme.h"
#include "commissioning/RecordStore.h"
#include "emulator/AmProfile.h"
#include "emulator/BurnerBoxEmulator.h"
#include "protocol/MessageFormat.h"
#include "screens/SitePlanViewController.h"

namespace amfield {

namespace {
// The limit for most waits; the plan burn and PORT1's slowed burn pass 60 s or 30 s instead.
constexpr int kStepTimeoutMs = 15000;
// The pause after a screen change before a shot; the wide and large-text burn forms add 300 ms
// more to it.
constexpr int kTransitionSettleMs = 450;
// Reply codes whose answers are held back through setReplyFault, so that the burn's bar and the
// self-check overlay stay up long enough to be shot.
constexpr int kTpid2BurnReplyCode = 105;
constexpr int kCheckNodeReplyCode = 133;
}  // namespace

// prefix_ goes in front of every file name shoot writes, and in front of the splash file as well.
ScreenshotTour::ScreenshotTour(AmfieldApplication& app, const QString& directory, QString prefix)
    : app_(app), dir_(directory), prefix_(std::move(prefix)) {}

bool ScreenshotTour::run() {
    if (!dir_.exists() && !QDir().mkpath(dir_.path())) {
        std::fprintf(stderr, "screenshots: cannot create %s\n", qPrintable(dir_.path()));
        return false;
    }
    // Without the in-process emulator there is no box to inject faults into, so the tour refuses
    // to start.
    if (!app_.emulator()) {
        std::fprintf(stderr, "screenshots: needs the in-process burner box (--demo)\n");
        return false;
    }
    const bool ok = steps();
    // Runs whether or not steps succeeded: a step that fails after setting a delay returns before
    // its own clear, and without this the box would keep it.
    app_.emulator()->clearFaults();
    return ok;
}

// The phone-sized tour. Each block presses one control, waits for what it should bring up and
// shoots it; any false ends the tour at once.
bool ScreenshotTour::steps() {
    AppWindow& w = app_.window();
    emulator::BurnerBoxEmulator& box = *app_.emulator();

    {
        // The splash is built on its own at the window's size and grabbed off screen; the
        // enclosing scope destroys it before the tour begins.
        const QString tagline =
            QString::fromStdString(w.translator().tr("AM commissioning and service"));
        SplashScreen splash(QStringLiteral("v") + AmfieldApplication::versionText(), tagline,
                            nullptr);
        splash.resize(w.size());
        if (!splash.grab().save(dir_.filePath(prefix_ + QStringLiteral("00-splash.png"))))
            return false;
    }

    // True only once the AM state screen is on top and all three port cards exist and are enabled.
    auto portsOnline = [&] {
        ScreenWidget* top = w.topScreen();
        if (!top || !topIs("AMStateInfoViewController"))
            return false;
        for (const char* id : {"am1Button", "am2Button", "am3Button"}) {
            QWidget* b = top->elementWidget(id);
            if (!b || !b->isEnabled())
                return false;
        }
        return true;
    };
    if (!waitFor(portsOnline, kStepTimeoutMs, "three AMs online") || !shoot("01-am-state.png"))
        return false;

    if (!press("am1Button") || !waitFor([&] { return topIs("AMOtherFunctionViewController"); },
                                        kStepTimeoutMs, "the other-functions screen"))
        return false;
    settle(kTransitionSettleMs);
    if (!shoot("02-other-functions.png"))
        return false;

    // The basic-information dialog is a ResultDialogPanel modal rather than a screen, so the wait
    // checks topModal; answerTopModal(0) then presses its first button.
    if (!press("AMInfoUIButton") ||
        !waitFor([&] { return qobject_cast<ResultDialogPanel*>(w.topModal()) != nullptr; },
                 kStepTimeoutMs, "the basic-information dialog") ||
        !shoot("03-basic-info.png") || !answerTopModal(0))
        return false;

    if (!press("AMCheckUIButton") || !waitFor([&] { return topIs("AMCheckNodeViewController"); },
                                              kStepTimeoutMs, "the check result"))
        return false;
    settle(kTransitionSettleMs);
    // The table, then the AM's own text behind "Details".
    if (!shoot("04-check-result.png") || !press("checkDetailsButton"))
        return false;
    settle(kTransitionSettleMs);
    if (!shoot("27-check-details.png") || !pressBack() ||
        !waitFor([&] { return topIs("AMOtherFunctionViewController"); }, kStepTimeoutMs,
                 "back to other functions"))
        return false;
    settle(kTransitionSettleMs);

    if (!press("burningButton") || !waitFor([&] { return topIs("AMBurningViewController"); },
                                            kStepTimeoutMs, "the burn screen"))
        return false;
    // The form fills from the AM's basic information.
    waitFor(
        [&] {
            auto* ip = qobject_cast<QLineEdit*>(w.topScreen()->elementWidget("ipAddrTextField"));
            return ip && !ip->text().isEmpty();
        },
        3000, nullptr);
    // The fill wait has no name and its result is ignored: if nothing arrives within 3 s, the tour
    // goes on and types every field itself anyway.
    settle(kTransitionSettleMs);
    // Fixed values overwrite whatever came from the AM, so every run shows the same form.
    type("ipAddrTextField", QStringLiteral("192.168.10.21"));
    type("tpid1TextField", QStringLiteral("33024"));
    type("tpid2TextField", QStringLiteral("34984"));
    type("pevlanTextField", QStringLiteral("100"));
    type("cevlanTextField", QStringLiteral("200"));
    type("devNameTextView", QStringLiteral("OLT-Hall3-Rack2"));
    type("portNameTextView", QStringLiteral("GE0/0/1"));
    // Focus goes to the first field before the shot, and the short settle lets it repaint.
    if (QWidget* field = w.topScreen()->elementWidget("ipAddrTextField"))
        field->setFocus();
    settle(100);
    if (!shoot("05-burn-form.png"))
        return false;

    // Hold the last reply back so that the bar can be seen on its way.
    emulator::ReplyFault delay;
    delay.kind = emulator::ReplyFault::Kind::Delay;
    delay.delaySeconds = 2.5;
    // With the last reply held for 2.5 s, the bar passes 0.8 while that reply is still pending,
    // which is the state the wait below looks for.
    box.setReplyFault(kTpid2BurnReplyCode, delay);
    if (!press("burningButton") ||
        !waitFor(
            [&] {
                ProgressHud* hud = w.visibleProgressOverlay();
                return hud && hud->showsBar() && hud->barFraction() > 0.8;
            },
            kStepTimeoutMs, "the burn's progress bar") ||
        !shoot("06-burn-progress.png"))
        return false;
    if (!waitFor([&] { return alertShown("OK", "Burn Succeed!"); }, kStepTimeoutMs,
                 "Burn Succeed!"))
        return false;
    // The delay is removed only after the success alert, so the read-back and later burns run at
    // normal speed.
    box.clearReplyFault(kTpid2BurnReplyCode);
    if (!shoot("07-burn-succeed.png") || !answerTopModal(0))
        return false;
    settle(600);  // the read-back verifies quietly

    // 5000 is entered to provoke the rejection alert. alertShown looks its title up as the
    // translation key "错误!".
    type("pevlanTextField", QStringLiteral("5000"));
    if (!press("burningButton") ||
        !waitFor([&] { return alertShown("错误!"); }, kStepTimeoutMs, "the rejected field") ||
        !shoot("08-form-error.png") || !answerTopModal(0))
        return false;
    // The earlier value goes back so that the form holds valid values again.
    type("pevlanTextField", QStringLiteral("100"));

    if (!pressRightButton() || !waitFor([&] { return topIs("SettingTableViewController"); },
                                        kStepTimeoutMs, "the settings menu"))
        return false;
    settle(kTransitionSettleMs);
    // The tour relies on the order elementIds returns: row 0 of the settings table leads to help
    // and row 1 to about, and row 2 opens the records later.
    if (!shoot("09-settings.png") || !pressRow(0) ||
        !waitFor([&] { return topIs("HelpViewController"); }, kStepTimeoutMs, "help"))
        return false;
    settle(kTransitionSettleMs);
    if (!shoot("10-help.png") || !pressBack() ||
        !waitFor([&] { return topIs("SettingTableViewController"); }, kStepTimeoutMs,
                 "back to settings"))
        return false;
    settle(kTransitionSettleMs);
    if (!pressRow(1) ||
        !waitFor([&] { return topIs("AbhoutViewController"); }, kStepTimeoutMs, "about"))
        return false;
    settle(kTransitionSettleMs);
    if (!shoot("11-about.png") || !pressBack() ||
        !waitFor([&] { return topIs("SettingTableViewController"); }, kStepTimeoutMs,
                 "back to settings"))
        return false;
    settle(kTransitionSettleMs);
    // The tour keeps settings of its own: choosing here changes nothing for the user.
    if (!press("languageRow") || !waitFor([&] { return topIs("LanguageViewController"); },
                                          kStepTimeoutMs, "the language page"))
        return false;
    settle(kTransitionSettleMs);
    if (!shoot("26-language.png"))
        return false;

    // The link failure is shot from the root screen, so backToRoot first leaves the language page.
    if (!backToRoot())
        return false;
    // CloseNow drops the box's stream, and the wait expects the app's connection-failure alert in
    // answer.
    box.injectStreamFault(emulator::StreamFault::CloseNow);
    if (!waitFor([&] { return alertShown("错误", "无法连接烧录器，请检查您的网络设置！"); },
                 kStepTimeoutMs, "the link-failure alert") ||
        !shoot("12-link-failure.png"))
        return false;
    // Its button reconnects.
    answerTopModal(0);
    // The tour goes on only once all three ports are back, so the later parts start from the same
    // root state.
    if (!waitFor(portsOnline, kStepTimeoutMs, "the reconnection"))
        return false;
    // Each part starts and ends at the AM state screen, and && stops at the first part that fails.
    return wideWindow() && largestText() && siteCommissioning() && siteDashboard();
}

// Writes the CSV into folder_ and, if the site has no record store yet, gives it one there; then
// it loads the plan through loadPlanFile. A short or failed write returns false before anything is
// loaded.
bool ScreenshotTour::loadPlan(const QString& name, const QByteArray& csv) {
    const QString path = folder_.filePath(name);
    QFile plan(path);
    if (!plan.open(QIODevice::WriteOnly) || plan.write(csv) != csv.size())
        return false;
    plan.close();
    AppEnvironment& env = app_.environment();
    // The record store is opened only once. If RecordStore::open fails, the plan still loads, only
    // without records.
    if (!env.site.records()) {
        auto records =
            RecordStore::open(folder_.filePath(QStringLiteral("records.sqlite")).toStdString());
        if (records)
            env.site.setRecords(std::move(records.value()));
    }
    return loadPlanFile(env, path.toStdString());
}

bool ScreenshotTour::siteCommissioning() {
    // Five rows: the first row's note is quoted because it holds a comma, and the last row ends
    // with an empty note.
    if (!loadPlan(QStringLiteral("north-site.csv"),
                  "esn,ip,tpid1,tpid2,pevlan,cevlan,device_name,port_name,note\n"
                  "ESN-AM1-0001,192.168.10.11,33024,34984,101,201,North-AM1,GE0/0/1,"
                  "\"Rack A, shelf 1\"\n"
                  "ESN-AM2-0001,192.168.10.12,33024,34984,102,202,North-AM2,GE0/0/2,"
                  "Rack A shelf 2\n"
                  "ESN-AM3-0001,192.168.10.13,33024,34984,103,203,North-AM3,GE0/0/3,"
                  "Rack A shelf 3\n"
                  "ESN-AM4-0001,192.168.10.14,33024,34984,104,204,North-AM4,GE0/0/4,"
                  "next week\n"
                  "ESN-AM5-0001,192.168.10.300,33024,34984,105,205,North-AM5,GE0/0/5,\n"))
        return false;
    settle(kTransitionSettleMs);
    // The root screen is shot with the plan loaded, and then burningbyFileUIButton opens the plan
    // screen.
    if (!shoot("21-plan-marked-ports.png") || !press("burningbyFileUIButton") ||
        !waitFor([&] { return topIs("SitePlanViewController"); }, kStepTimeoutMs,
                 "the plan screen"))
        return false;
    settle(kTransitionSettleMs);
    // smallPhone also captures the plan at 320×568 and then restores the size.
    if (!shoot("22-plan.png") || !smallPhone("29-small-plan.png"))
        return false;
    // Pressing burnPlanButton should end in a "Site Plan" summary alert; this wait allows 60 s
    // instead of the usual 15 s.
    if (!press("burnPlanButton") ||
        !waitFor([&] { return alertShown("Site Plan"); }, 60000, "the plan burn's summary"))
        return false;
    settle(kTransitionSettleMs);
    if (!shoot("23-plan-burned.png") || !answerTopModal(0))
        return false;
    if (!pressRightButton() || !waitFor([&] { return topIs("SettingTableViewController"); },
                                        kStepTimeoutMs, "the settings menu"))
        return false;
    settle(kTransitionSettleMs);
    if (!pressRow(2) ||
        !waitFor([&] { return topIs("RecordsViewController"); }, kStepTimeoutMs, "the records"))
        return false;
    settle(kTransitionSettleMs);
    // The export's alert is shot at the small size too, before its first button dismisses it.
    if (!shoot("24-records.png") || !press("exportButton") ||
        !waitFor([&] { return alertShown("Records"); }, kStepTimeoutMs, "the export") ||
        !smallPhone("30-small-export.png") || !answerTopModal(0))
        return false;
    // Row 0 of the records list should open that record's details as a ResultDialogPanel.
    if (!pressRow(0) ||
        !waitFor(
            [&] { return qobject_cast<ResultDialogPanel*>(app_.window().topModal()) != nullptr; },
            kStepTimeoutMs, "a record's details") ||
        !shoot("25-record-details.png") || !answerTopModal(0))
        return false;
    return backToRoot();
}

// Loads a second plan, fills the ports through the emulator and shoots the port cards as pending,
// burning, verified and failed.
bool ScreenshotTour::siteDashboard() {
    emulator::BurnerBoxEmulator& box = *app_.emulator();
    if (!loadPlan(QStringLiteral("south-site.csv"),
                  "esn,ip,tpid1,tpid2,pevlan,cevlan,device_name,port_name\n"
                  "ESN-SITE-0001,192.168.20.11,33024,34984,301,401,South-AM1,GE0/1/1\n"
                  "ESN-SITE-0002,192.168.20.12,33024,34984,302,402,South-AM2,GE0/1/2\n"
                  "ESN-SITE-0003,192.168.20.13,33024,34984,303,403,South-AM3,GE0/1/3\n"
                  "ESN-SITE-0004,192.168.20.14,33024,34984,304,404,South-AM4,GE0/1/4\n"))
        return false;
    // The technician swaps in the next AMs: two of the plan's and a spare that is not in it.
    for (int number : {1, 2, 9})
        box.queueAm(emulator::siteAmProfile(number));
    for (int port = 1; port <= 3; ++port)
        box.swap(port);
    // Finds port N's card by the id "amNButton" on whatever screen is on top; it is null when
    // there is no screen or the element is not a PortButton.
    const auto card = [&](int port) -> PortButton* {
        ScreenWidget* top = app_.window().topScreen();
        return top ? qobject_cast<PortButton*>(
                         top->elementWidget("am" + std::to_string(port) + "Button"))
                   : nullptr;
    };
    // A card counts as showing an AM when it is enabled, its text ends with the ESN, its tone
    // matches and its detail line is not empty.
    const auto shows = [&](int port, const char* esn, ElementTone tone) {
        PortButton* c = card(port);
        return c && c->isEnabled() && c->text().endsWith(QLatin1String(esn)) && c->tone() == tone &&
               !c->detail().isEmpty();
    };
    if (!waitFor(
            [&] {
                return shows(1, "ESN-SITE-0001", ElementTone::Plain) &&
                       shows(2, "ESN-SITE-0002", ElementTone::Plain) &&
                       shows(3, "ESN-SITE-0009", ElementTone::Muted);
            },
            kStepTimeoutMs, "the site's AMs on the ports") ||
        !shoot("32-dashboard-pending.png"))
        return false;

    // Auto mode: the AM on PORT2 refuses its port name and waits for a re-plug or a retry; the
    // one on PORT1, plugged in again meanwhile, is caught in the middle of its burn.
    box.unplug(1);
    // Result code 1 on the ifname reply is what the wait below expects to turn PORT2's card Bad;
    // PORT1 is unplugged first, before auto mode is switched on.
    emulator::ReplyFault refused;
    refused.kind = emulator::ReplyFault::Kind::ResultCode;
    refused.value = 1;
    box.setReplyFault(code::kIfnameReply, refused);
    if (!waitFor([&] { return card(1) && !card(1)->isEnabled(); }, kStepTimeoutMs,
                 "PORT1 unplugged") ||
        !press("autoSwitch") ||
        !waitFor([&] { return shows(2, "ESN-SITE-0002", ElementTone::Bad); }, kStepTimeoutMs,
                 "PORT2's burn to fail"))
        return false;
    // The fault is cleared before PORT1 returns. A 400 ms AM latency slows the new burn enough to
    // catch its card Working with "3/7" in the detail.
    box.clearReplyFault(code::kIfnameReply);
    box.setAmLatency(std::chrono::milliseconds(400));
    box.plug(1);
    const bool caught = waitFor(
                            [&] {
                                return shows(1, "ESN-SITE-0001", ElementTone::Working) &&
                                       card(1)->detail().contains(QLatin1String("3/7"));
                            },
                            30000, "PORT1's burn under way") &&
                        shoot("33-dashboard-burning.png");
    const bool verified =
        caught && waitFor([&] { return shows(1, "ESN-SITE-0001", ElementTone::Good); }, 30000,
                          "PORT1 verified");
    // The latency goes back to zero before either result is checked, so the box runs at full speed
    // whether or not PORT1 was caught.
    box.setAmLatency(std::chrono::milliseconds(0));
    if (!verified || !shoot("34-dashboard-verified-failed.png"))
        return false;

    // The plan screen lists the same states, with the failed AM's retry button.
    if (!press("burningbyFileUIButton") || !waitFor([&] { return topIs("SitePlanViewController"); },
                                                    kStepTimeoutMs, "the plan screen"))
        return false;
    settle(kTransitionSettleMs);
    // planAutoSwitch is pressed after the shot, before the tour returns to the root.
    if (!shoot("35-plan-retry.png") || !press("planAutoSwitch"))
        return false;
    return backToRoot();
}

// Shoots one picture at 320×568. The previous size is put back even when the shot fails, and the
// result is returned afterwards.
bool ScreenshotTour::smallPhone(const char* name) {
    AppWindow& w = app_.window();
    const QSize phone = w.size();
    w.resize(320, 568);
    settle(kTransitionSettleMs);
    const bool shot = shoot(name);
    w.resize(phone);
    settle(kTransitionSettleMs);
    return shot;
}

// Opens PORT1's other-functions screen from the root; the wide and large-text parts both start
// here.
bool ScreenshotTour::openPort() {
    if (!press("am1Button") || !waitFor([&] { return topIs("AMOtherFunctionViewController"); },
                                        kStepTimeoutMs, "the other-functions screen"))
        return false;
    settle(kTransitionSettleMs);
    return true;
}

// Presses back at most four times, settling after each press, and stops early once the AM state
// screen is on top. pressBack's result is ignored, so the final wait alone decides success.
bool ScreenshotTour::backToRoot() {
    for (int i = 0; i < 4 && !topIs("AMStateInfoViewController"); ++i) {
        pressBack();
        settle(kTransitionSettleMs);
    }
    return waitFor([&] { return topIs("AMStateInfoViewController"); }, kStepTimeoutMs,
                   "back to the AM state screen");
}

// Shoots the root screen and the burn form at 1280×800, then goes back to the root and the phone
// size.
bool ScreenshotTour::wideWindow() {
    AppWindow& w = app_.window();
    const QSize phone = w.size();
    w.resize(1280, 800);
    settle(kTransitionSettleMs);
    if (!shoot("13-wide-am-state.png") || !openPort() || !press("burningButton") ||
        !waitFor([&] { return topIs("AMBurningViewController"); }, kStepTimeoutMs,
                 "the burn screen"))
        return false;
    settle(kTransitionSettleMs + 300);
    if (!shoot("14-wide-burn-form.png") || !backToRoot())
        return false;
    w.resize(phone);
    settle(kTransitionSettleMs);
    return true;
}

// Repeats the key screens at Theme's largest text step, and sets step 0 again once back at the
// root.
bool ScreenshotTour::largestText() {
    AppWindow& w = app_.window();
    emulator::BurnerBoxEmulator& box = *app_.emulator();
    w.setTextSizeStep(Theme::largestTextSizeStep());
    settle(kTransitionSettleMs);
    if (!shoot("15-largest-text-am-state.png") || !openPort() ||
        !shoot("16-largest-text-other-functions.png"))
        return false;
    if (!press("AMElabelUIButton") ||
        !waitFor([&] { return qobject_cast<ResultDialogPanel*>(w.topModal()) != nullptr; },
                 kStepTimeoutMs, "the electronic-label dialog") ||
        !shoot("17-largest-text-electronic-label.png") || !answerTopModal(0))
        return false;

    // The self-check read-out, held at its first page so that the overlay can be seen.
    emulator::ReplyFault delay;
    delay.kind = emulator::ReplyFault::Kind::Delay;
    delay.delaySeconds = 1.5;
    // The check-node reply is held for 1.5 s so that the progress overlay stays up for its shot;
    // the result screen is awaited before the delay is removed.
    box.setReplyFault(kCheckNodeReplyCode, delay);
    if (!press("AMCheckUIButton") ||
        !waitFor([&] { return w.visibleProgressOverlay() != nullptr; }, kStepTimeoutMs,
                 "the self-check overlay") ||
        !shoot("18-largest-text-self-check-progress.png"))
        return false;
    if (!waitFor([&] { return topIs("AMCheckNodeViewController"); }, kStepTimeoutMs,
                 "the check result"))
        return false;
    box.clearReplyFault(kCheckNodeReplyCode);
    settle(kTransitionSettleMs);
    if (!shoot("28-largest-text-check-result.png") || !pressBack() ||
        !waitFor([&] { return topIs("AMOtherFunctionViewController"); }, kStepTimeoutMs,
                 "back to other functions"))
        return false;
    settle(kTransitionSettleMs);

    if (!press("burningButton") || !waitFor([&] { return topIs("AMBurningViewController"); },
                                            kStepTimeoutMs, "the burn screen"))
        return false;
    settle(kTransitionSettleMs + 300);
    if (!shoot("19-largest-text-burn-form.png"))
        return false;
    // CEVLAN gets 5000 here, and then 200 again, just as PEVLAN did in the phone tour.
    type("cevlanTextField", QStringLiteral("5000"));
    if (!press("burningButton") ||
        !waitFor([&] { return alertShown("错误!"); }, kStepTimeoutMs, "the rejected field") ||
        !shoot("20-largest-text-form-error.png") || !answerTopModal(0))
        return false;
    type("cevlanTextField", QStringLiteral("200"));
    if (!backToRoot())
        return false;
    w.setTextSizeStep(0);
    return true;
}

// Checks ready before each pause, so a condition that is already true returns at once. Between
// checks it settles for 20 ms so that timers, the emulator and repaints keep running. With
// timeoutMs 15000 it gives up after at most about 750 polls. A null what makes the timeout silent.
bool ScreenshotTour::waitFor(const std::function<bool()>& ready, int timeoutMs, const char* what) {
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
        if (clock.elapsed() > timeoutMs) {
            if (what)
                std::fprintf(stderr, "screenshots: gave up waiting for %s\n", what);
            return false;
        }
        settle(20);
    }
    return true;
}

// A nested event loop quit by a single-shot timer: unlike a sleep, the GUI and the emulator keep
// working during the pause.
void ScreenshotTour::settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A 60 ms settle first lets pending repaints land. grab then renders the window, the image is
// saved under dir_ with prefix_, and each written path is printed to stdout.
bool ScreenshotTour::shoot(const char* name) {
    settle(60);
    const QString path = dir_.filePath(prefix_ + QString::fromLatin1(name));
    if (!app_.window().grab().save(path)) {
        std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("screenshots: %s\n", qPrintable(path));
    return true;
}

// Only an enabled QAbstractButton on the top screen counts; a missing or disabled one prints a
// message and returns false.
bool ScreenshotTour::press(const std::string& id) {
    ScreenWidget* top = app_.window().topScreen();
    auto* button = top ? qobject_cast<QAbstractButton*>(top->elementWidget(id)) : nullptr;
    if (!button || !button->isEnabled()) {
        std::fprintf(stderr, "screenshots: no button %s to press\n", id.c_str());
        return false;
    }
    button->click();
    return true;
}

// Indexes the top screen's Row-kind element ids, where 0 is the first id elementIds returns; an
// index outside the list prints a message.
bool ScreenshotTour::pressRow(int row) {
    ScreenWidget* top = app_.window().topScreen();
    const auto ids = top ? top->elementIds(ElementKind::Row) : std::vector<std::string>{};
    if (row < 0 || row >= static_cast<int>(ids.size())) {
        std::fprintf(stderr, "screenshots: no row %d\n", row);
        return false;
    }
    return press(ids[static_cast<std::size_t>(row)]);
}

// Clicks only while the button is visible; a hidden one returns false without a message, just as
// pressBack does.
bool ScreenshotTour::pressRightButton() {
    QPushButton* b = app_.window().navigationBar()->rightButton();
    if (!b->isVisible())
        return false;
    b->click();
    return true;
}

bool ScreenshotTour::pressBack() {
    QPushButton* b = app_.window().navigationBar()->backButton();
    if (!b->isVisible())
        return false;
    b->click();
    return true;
}

// Presses the top modal's button at index, then settles 50 ms so that its effects can run before
// the next check.
bool ScreenshotTour::answerTopModal(int index) {
    ModalPanel* modal = app_.window().topModal();
    if (!modal || index >= static_cast<int>(modal->buttons().size()))
        return false;
    modal->buttons()[static_cast<std::size_t>(index)]->click();
    settle(50);
    return true;
}

// Screens are told apart by their objectName, and the name must match exactly.
bool ScreenshotTour::topIs(const char* kind) const {
    ScreenWidget* top = app_.window().topScreen();
    return top && top->objectName() == QLatin1String(kind);
}

// title and message are translation keys looked up with env.tr, so the match holds in the current
// language; a null message matches any text.
bool ScreenshotTour::alertShown(const char* title, const char* message) const {
    const AppEnvironment& env = app_.environment();
    auto* alert = qobject_cast<AlertPanel*>(app_.window().topModal());
    return alert && alert->title() == QString::fromStdString(env.tr(title)) &&
           (!message || alert->message() == QString::fromStdString(env.tr(message)));
}

// Sets line edits and plain-text edits directly, without key events; any other kind of widget is
// left untouched.
void ScreenshotTour::type(const std::string& id, const QString& text) {
    QWidget* w = app_.window().topScreen()->elementWidget(id);
    if (auto* line = qobject_cast<QLineEdit*>(w))
        line->setText(text);
    else if (auto* area = qobject_cast<QPlainTextEdit*>(w))
        area->setPlainText(text);
}

}  // namespace amfield
