/*
 * Drives the root screen. create() subscribes it to site changes and auto-burn events, then opens
 * the box connection. Each box report goes through retrieveAMStateInfo, which sets reported_,
 * refreshes captions and plan states, and enables a port button only while its AM is online with a
 * known ESN. Pressing such a button opens the other-functions screen for that port. The
 * records-off question and the link-failure alert share one answer handler: the question is
 * recognised by its pointer, and any other answer reconnects.
 */
#include "screens/AMStateInfoViewController.h"

#include <filesystem>

#include "commissioning/UtcTime.h"
#include "screens/AMOtherFunctionViewController.h"
#include "screens/ScreenElements.h"
#include "screens/SettingTableViewController.h"
#include "screens/SitePlanViewController.h"
#include "site/OperatorTexts.h"

namespace amfield {

// The change callback holds only a weak pointer, so the site session does not keep the screen
// alive. The listener uses the shared_ptr aliasing constructor: it shares ownership with screen
// but points at its AutoBurn::Listener base.
std::shared_ptr<AMStateInfoViewController> AMStateInfoViewController::create(AppEnvironment& env) {
    auto screen = std::make_shared<AMStateInfoViewController>(env);
    std::weak_ptr<AMStateInfoViewController> weak = screen;
    env.site.onChange(screen, [weak] {
        if (auto s = weak.lock())
            s->showPlanStates();
    });
    env.autoBurn.addListener(
        std::shared_ptr<AutoBurn::Listener>(screen, static_cast<AutoBurn::Listener*>(&*screen)));
    screen->startUpConnection();
    return screen;
}

AMStateInfoViewController::AMStateInfoViewController(AppEnvironment& env)
    : DelegateScreen(kKind, env) {}

void AMStateInfoViewController::startUpConnection() {
    socketConnectHost();
}

void AMStateInfoViewController::socketConnectHost() {
    // Taking the reply-handler role before reconnecting lets the first report of the new
    // connection reach this screen.
    becomeReplyHandler();
    // A new connection: nothing is known of the ports until its first report.
    reported_ = false;
    showCaptions();
    // The link cuts the old connection off and makes the new one; it never reconnects by itself.
    if (!link().reconnect())
        handleBoxConnectFailure();
}

void AMStateInfoViewController::handleBoxConnectFailure() {
    ui().showAlert(std::make_shared<AlertView>(env_.tr(kErrorTitle), env_.tr(kLinkLostMessage),
                                               weakSelf<AMStateInfoViewController>(),
                                               env_.tr(kReconnectButton)));
}

// Index 1 is the "Burn" button: it allows burning without records for the run and turns auto mode
// on. Cancel only refreshes the plan line.
void AMStateInfoViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    if (&alert == recordsOffQuestion_.get()) {
        recordsOffQuestion_.reset();
        if (index == 1) {
            env_.site.burnWithoutRecords = true;
            env_.autoBurn.setEnabled(true);
        }
        showPlanStates();
        return;
    }
    socketConnectHost();
}

// Auto mode goes on at once when records are kept or the operator already accepted burning without
// them. Otherwise the question is shown and its answer handled in alertViewClickedButtonAtIndex.
void AMStateInfoViewController::turnAutoOn() {
    if (env_.site.records() || env_.site.burnWithoutRecords) {
        env_.autoBurn.setEnabled(true);
        return;
    }
    recordsOffQuestion_ = std::make_shared<AlertView>(
        env_.tr("Records"), env_.tr("Records are off: burn without keeping a record?"),
        weakSelf<AMStateInfoViewController>(), env_.tr("Cancel"),
        std::vector<std::string>{env_.tr("Burn")});
    ui().showAlert(recordsOffQuestion_);
}

void AMStateInfoViewController::discoveryReplyFailed(const Failure& failure) {
    UtilWB::showAlertWithTitle(ui(), failure.title, failure.message);
}

void AMStateInfoViewController::viewDidLoad() {
    ScreenModel& v = view();
    v.setTitle(env_.tr("AM State"));
    v.rightBarButtonTitle = env_.tr("Setting");
    v.backgroundImage = "bg.png";
    v.heading = env_.tr("Burner box ports");
    v.hint = env_.tr("Tap a port whose AM is online to service it.");
    // Port buttons start disabled; retrieveAMStateInfo enables one once its AM is online with an
    // ESN.
    for (int port = 1; port <= 3; ++port) {
        Element button;
        button.id = buttonId(port);
        button.kind = ElementKind::Button;
        button.text = env_.tr("PORT%1", port);
        button.enabled = false;
        button.role = ElementRole::PortCard;
        button.badge = std::to_string(port);
        button.caption = portCaption(port);
        v.add(button);
    }
    v.add(makeElement(kBurnByFileButton, ElementKind::Button, env_.tr("Burn by File")));
    showPlanStates();
}

void AMStateInfoViewController::viewWillAppear(bool) {
    updateFonts();
    becomeReplyHandler();
    // Reports that came while another screen was in front: show what is held now.
    if (reported_)
        retrieveAMStateInfo();
    // The flag is cleared before the alert, so one give-up is reported only once.
    if (env_.isNetworkOffFromInfoOrBurn) {
        env_.isNetworkOffFromInfoOrBurn = false;
        handleBoxConnectFailure();
    }
}

void AMStateInfoViewController::updateFonts() {
    view().setBodyFont({buttonId(1), buttonId(2), buttonId(3), kBurnByFileButton});
}

void AMStateInfoViewController::buttonPressed(const std::string& id) {
    if (id == kBurnByFileButton) {
        burningbyFile();
        return;
    }
    if (id == kAutoSwitch) {
        if (env_.autoBurn.enabled())
            env_.autoBurn.setEnabled(false);
        else
            turnAutoOn();
        showPlanStates();
        return;
    }
    // An id matching none of the three port buttons does nothing.
    for (int port = 1; port <= 3; ++port) {
        if (id == buttonId(port))
            queryAM(port);
    }
}

// With no plan loaded, the plan screen opens only after a file is chosen and loads. Without a
// picker the operator is told how to start with a plan; a cancelled pick or a failed load stays
// here.
void AMStateInfoViewController::burningbyFile() {
    if (!env_.site.plan()) {
        if (!env_.choosePlanFile) {
            UtilWB::showAlertWithTitle(ui(), env_.tr("Site Plan"),
                                       env_.tr("No site plan is loaded: start with --plan FILE."));
            return;
        }
        auto path = env_.choosePlanFile();
        if (!path || !loadPlanFile(env_, *path))
            return;
    }
    ui().navigation().pushViewController(SitePlanViewController::create(env_), true);
}

void AMStateInfoViewController::showPlanStates() {
    // Nothing is drawn before the view exists; viewDidLoad calls this again once it does.
    if (!isViewLoaded())
        return;
    ScreenModel& v = view();
    const SitePlan* plan = env_.site.plan();
    // The summary label and auto switch are inserted once, before port 1's button, the first time
    // a plan exists. They are not removed afterwards.
    if (plan && !v.find(kAutoSwitch)) {
        // Whole before they are inserted: a front end draws an element as it is inserted.
        Element autoSwitch = makeElement(kAutoSwitch, ElementKind::Button);
        autoSwitch.role = ElementRole::Switch;
        v.insertBefore(buttonId(1), makeElement(kPlanSummaryLabel, ElementKind::Label));
        v.insertBefore(buttonId(1), std::move(autoSwitch));
    }
    if (plan) {
        // The plan's file name without its directory, then the session's count text, e.g.
        // "plan.csv — " followed by that count.
        v.setText(kPlanSummaryLabel, std::filesystem::path(plan->source).filename().string() +
                                         " — " + env_.site.countText(env_.translator));
        const bool on = env_.autoBurn.enabled();
        v.setText(kAutoSwitch, on ? env_.tr("Auto burn: on") : env_.tr("Auto burn: off"));
        v.setValue(kAutoSwitch, on ? 1 : 0);
    }
    // The link identifies an AM between two of the box's reports: the card's caption says so with
    // its state in the plan rather than "READING ESN…" until the next report.
    if (reported_)
        showCaptions();
    for (int port = 1; port <= 3; ++port) {
        const PortPlanState state = portPlanState(port);
        v.setDetail(buttonId(port), state.text);
        v.setTone(buttonId(port), state.tone);
    }
}

AMStateInfoViewController::PortPlanState AMStateInfoViewController::portPlanState(int port) {
    Singleton& s = singleton();
    // Empty text with a Plain tone when there is no plan or the AM is not online with an ESN.
    if (!env_.site.plan() || !s.isOnline(port) || !s.isAMEsn(port))
        return {};
    const std::string esn = text::field(*globalVariable().esn(port));
    const PlanRow* row = env_.site.rowFor(esn);
    if (!row) {
        if (const PlanRejection* rejected = env_.site.rejectionFor(esn))
            return {env_.tr("Plan: line %1 rejected: never burned", rejected->line),
                    ElementTone::Muted};
        return {env_.tr("Not in plan: never burned"), ElementTone::Muted};
    }
    // The row is named by its device name, or by its plan line when that name is empty.
    const std::string name = row->texts.deviceName.empty()
                                 ? env_.tr("Plan: line %1", row->line)
                                 : env_.tr("Plan: %1", row->texts.deviceName);
    const auto status = env_.site.status(*row, s, globalVariable());
    switch (status.state) {
        case SiteSession::RowState::Burning:
            // status.stored is shown out of a fixed 7.
            return {env_.tr("%1 · burning %2/7", name, status.stored), ElementTone::Working};
        case SiteSession::RowState::Verified:
            return {status.alreadySet
                        ? env_.tr("%1 · already set %2", name, localTimeOfDay(status.timeMs))
                        : env_.tr("%1 · verified %2", name, localTimeOfDay(status.timeMs)),
                    ElementTone::Good};
        // Online and Failed with an alert show the failure, with the re-plug hint while auto mode
        // waits on this port. Without an alert they fall through to pending.
        case SiteSession::RowState::Online:
        case SiteSession::RowState::Failed:
            if (!status.alert.empty()) {
                return {env_.autoBurn.waitingForRetry(port)
                            ? env_.tr("%1 · failed: %2 (re-plug or retry)", name, status.alert)
                            : env_.tr("%1 · failed: %2", name, status.alert),
                        ElementTone::Bad};
            }
            [[fallthrough]];
        case SiteSession::RowState::Pending:
            return {env_.tr("%1 · pending", name), ElementTone::Plain};
    }
    // Reached only for a value outside the enum.
    return {};
}

// Null for any port outside 1..3; callers here pass only ports from the 1..3 loops.
std::string* AMStateInfoViewController::title(int port) {
    switch (port) {
        case 1:
            return &AM1Title;
        case 2:
            return &AM2Title;
        case 3:
            return &AM3Title;
        default:
            return nullptr;
    }
}

std::string AMStateInfoViewController::portCaption(int port) {
    if (!reported_)
        return env_.tr("SEARCHING…");
    if (!singleton().isOnline(port))
        return env_.tr("NO AM");
    return singleton().isAMEsn(port) ? env_.tr("AM ONLINE") : env_.tr("READING ESN…");
}

void AMStateInfoViewController::showCaptions() {
    for (int port = 1; port <= 3; ++port)
        view().setCaption(buttonId(port), portCaption(port));
}

// Marking the connection as reported first makes the captions leave "SEARCHING…".
void AMStateInfoViewController::retrieveAMStateInfo() {
    reported_ = true;
    showCaptions();
    showPlanStates();
    const Singleton& s = singleton();
    GlobalVariable& g = globalVariable();
    ScreenModel& v = view();
    for (int port = 1; port <= 3; ++port) {
        const std::string id = buttonId(port);
        const bool online = s.AM(port) == kPortOnline;
        // The ESN title is also stored in AMnTitle, which queryAM passes to the service screen.
        if (online && s.isAMEsn(port)) {
            const std::string t = env_.tr("PORT%1 ESN: %2", port, text::field(*g.esn(port)));
            if (!v.isEnabled(id))
                v.setEnabled(id, true);
            v.setText(id, t);
            *title(port) = t;
        }
        // Port 1 goes back to "Offline" until its ESN arrives; ports 2 and 3 only when offline.
        const bool showOffline = port == 1 ? (!s.isAMEsn(port) || !online) : !online;
        if (showOffline) {
            v.setText(id, env_.tr("PORT%1 Offline", port));
            if (v.isEnabled(id))
                v.setEnabled(id, false);
        }
    }
    v.setNeedsDisplay();
}

void AMStateInfoViewController::queryAM(int port) {
    // An AM that went offline since the last report is refused, and its button stays disabled
    // until a report re-enables it.
    if (!singleton().isOnline(port)) {
        UtilWB::showAlertWithTitle(ui(), env_.tr("注意"),
                                   env_.tr("PORT%1已断开, 请稍后查询!", port));
        view().setEnabled(buttonId(port), false);
        return;
    }
    auto screen = AMOtherFunctionViewController::create(env_);
    screen->setAMTitle(*title(port));
    // setAMNumber also takes the auto-burn hold on this port for as long as the service screen
    // lives.
    screen->setAMNumber(static_cast<std::uint32_t>(port));
    ui().navigation().pushViewController(screen, true);
}

void AMStateInfoViewController::doSetting() {
    ui().navigation().pushViewController(SettingTableViewController::create(env_), true);
}

}  // namespace amfield
