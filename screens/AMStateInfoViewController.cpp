#include "screens/AMStateInfoViewController.h"

#include "screens/AMOtherFunctionViewController.h"
#include "screens/ScreenElements.h"
#include "screens/SettingTableViewController.h"
#include "screens/SitePlanViewController.h"
#include "site/OperatorTexts.h"

namespace amfield {

std::shared_ptr<AMStateInfoViewController> AMStateInfoViewController::create(AppEnvironment& env) {
    auto screen = std::make_shared<AMStateInfoViewController>(env);
    screen->startUpConnection();
    return screen;
}

AMStateInfoViewController::AMStateInfoViewController(AppEnvironment& env)
    : DelegateScreen(kKind, env) {}

void AMStateInfoViewController::startUpConnection() {
    becomeReplyHandler();
    link().cutOffSocket();
    socketConnectHost();
}

void AMStateInfoViewController::socketConnectHost() {
    becomeReplyHandler();
    // A new connection: nothing is known of the ports until its first report.
    reported_ = false;
    showCaptions();
    if (!link().socketConnectHost())
        handleBoxConnectFailure();
}

void AMStateInfoViewController::handleBoxConnectFailure() {
    ui().showAlert(std::make_shared<AlertView>(env_.tr(kErrorTitle), env_.tr(kLinkLostMessage),
                                               weakSelf<AMStateInfoViewController>(),
                                               env_.tr(kReconnectButton)));
}

void AMStateInfoViewController::alertViewClickedButtonAtIndex(AlertView&, int) {
    link().cutOffSocket();
    socketConnectHost();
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
}

void AMStateInfoViewController::viewWillAppear(bool) {
    updateFonts();
    becomeReplyHandler();
    // Reports that came while another screen was in front: show what is held now.
    if (reported_)
        retrieveAMStateInfo();
    Singleton& s = singleton();
    if (s.isNetworkOffFromInfoOrBurn) {
        s.isNetworkOffFromInfoOrBurn = false;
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
    for (int port = 1; port <= 3; ++port) {
        if (id == buttonId(port))
            queryAM(port);
    }
}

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

void AMStateInfoViewController::showPlanMarks() {
    for (int port = 1; port <= 3; ++port) {
        std::string mark;
        if (singleton().isOnline(port) && *singleton().isAMEsn(port)) {
            if (const PlanRow* row = env_.site.rowFor(text::field(*globalVariable().esn(port)))) {
                mark = row->texts.deviceName.empty() ? env_.tr("Plan: line %1", row->line)
                                                     : env_.tr("Plan: %1", row->texts.deviceName);
            }
        }
        view().setDetail(buttonId(port), mark);
    }
}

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
    return *singleton().isAMEsn(port) ? env_.tr("AM ONLINE") : env_.tr("READING ESN…");
}

void AMStateInfoViewController::showCaptions() {
    for (int port = 1; port <= 3; ++port)
        view().setCaption(buttonId(port), portCaption(port));
}

void AMStateInfoViewController::retrieveAMStateInfo() {
    reported_ = true;
    showCaptions();
    showPlanMarks();
    Singleton& s = singleton();
    GlobalVariable& g = globalVariable();
    ScreenModel& v = view();
    for (int port = 1; port <= 3; ++port) {
        const std::string id = buttonId(port);
        const bool online = *s.AM(port) == kPortOnline;
        if (online && *s.isAMEsn(port)) {
            const std::string t = env_.tr("PORT%1 ESN: %2", port, text::field(*g.esn(port)));
            if (!v.isEnabled(id))
                v.setEnabled(id, true);
            v.setText(id, t);
            *title(port) = t;
        }
        // Port 1 goes back to "Offline" until its ESN arrives; ports 2 and 3 only when offline.
        const bool showOffline = port == 1 ? (!*s.isAMEsn(port) || !online) : !online;
        if (showOffline) {
            v.setText(id, env_.tr("PORT%1 Offline", port));
            if (v.isEnabled(id))
                v.setEnabled(id, false);
        }
    }
    v.setNeedsDisplay();
}

void AMStateInfoViewController::queryAM(int port) {
    if (!singleton().isOnline(port)) {
        UtilWB::showAlertWithTitle(ui(), env_.tr("注意"),
                                   env_.tr("PORT%1已断开, 请稍后查询!", port));
        view().setEnabled(buttonId(port), false);
        return;
    }
    auto screen = AMOtherFunctionViewController::create(env_);
    screen->setAMTitle(*title(port));
    screen->setAMNumber(static_cast<std::uint32_t>(port));
    ui().navigation().pushViewController(screen, true);
}

void AMStateInfoViewController::doSetting() {
    ui().navigation().pushViewController(SettingTableViewController::create(env_), true);
}

}  // namespace amfield
