/*
 * Implements what the per-AM service screens share: a progress overlay held in HUD and guarded by
 * a request time limit, the link-failure alert whose answer returns to the root screen, the port
 * checks before a request, and a record for each operation. Each way an operation ends without its
 * reply (timeout, lost link, offline AM) first calls operationAbandoned, so the subclass can
 * record it. It then lifts the overlay, which also cancels the time limit. The time-limit callback
 * holds only a weak pointer, so it does nothing once the screen is gone.
 */
#include "screens/AMServiceScreen.h"

#include "screens/SettingTableViewController.h"

namespace amfield {

namespace {
constexpr const char* kRecordsTitle = N_("Records");
}  // namespace

// Gives each reason the same translated text the operator sees in its alert, so a record matches
// what was shown. Offline reuses offlineMessage so the AM number appears. The empty return after
// the switch is reached only for a value outside the enum.
std::string AMServiceScreen::abandonedText(Abandoned why) const {
    switch (why) {
        case Abandoned::Timeout:
            return env_.tr(kRequestTimeoutMessage);
        case Abandoned::LinkLost:
            return env_.tr(kLinkLostMessage);
        case Abandoned::Offline:
            return offlineMessage();
    }
    return {};
}

void AMServiceScreen::doSetting() {
    ui().navigation().pushViewController(SettingTableViewController::create(env_), true);
}

// The port is checked first, so a number outside 1..3 (port 0) is never passed to isOnline.
// nullopt means a request may be sent.
std::optional<std::string> AMServiceScreen::unreachableMessage() {
    if (port() == 0)
        return env_.tr("PORT错误");
    if (!singleton().isOnline(port()))
        return offlineMessage();
    return std::nullopt;
}

// Any overlay still held is hidden first. hudWasHidden clears HUD only while it is still that old
// overlay, so the new one assigned here stays in place.
ProgressOverlay& AMServiceScreen::showProgress(const std::string& text, Cover cover) {
    if (HUD)
        HUD->hide(true);
    // Cover::Screen attaches the overlay to this screen's view. NavigationView covers the whole
    // navigation view, including the bar.
    HUD = cover == Cover::Screen ? ui().showHUDAddedToView(*this, true)
                                 : ui().showHUDAddedToNavigationView(true);
    HUD->setDimBackground(true);
    HUD->setLabelText(text);
    HUD->setDelegate(weakSelf<AMServiceScreen>());
    return *HUD;
}

// Cancelling the timer here means that a reply which hides the overlay also stops requestTimedOut
// from firing later.
void AMServiceScreen::hideProgress() {
    requestTimeout_.cancel();
    if (HUD)
        HUD->hide(true);
}

void AMServiceScreen::showError(const std::string& message) {
    UtilWB::showAlertWithTitle(ui(), env_.tr(kErrorTitle), message);
}

// Only a weak pointer is captured, so a screen popped before the limit runs out is not kept alive
// and nothing is called on it.
void AMServiceScreen::startRequestTimeout() {
    auto self = weakSelf<AMServiceScreen>();
    requestTimeout_.start(env_.mainQueue(), env_.requestTimeoutSeconds, [self] {
        if (auto screen = self.lock())
            screen->requestTimedOut();
    });
}

// The subclass is told before the overlay goes. The alert is skipped when showsOutcomeAlerts
// returns false.
void AMServiceScreen::requestTimedOut() {
    operationAbandoned(Abandoned::Timeout);
    hideProgress();
    if (showsOutcomeAlerts())
        UtilWB::showAlertWithTitle(ui(), env_.tr(kRequestTimeoutTitle),
                                   env_.tr(kRequestTimeoutMessage));
}

// A late callback from an earlier, replaced overlay leaves the current one alone.
void AMServiceScreen::hudWasHidden(ProgressOverlay& hud) {
    if (&hud == HUD.get())
        HUD.reset();
}

// The alert is kept in boxConnectFailureAlert_ so its answer can be told apart from the subclass's
// own alerts. The flag marks it as pending.
void AMServiceScreen::handleBoxConnectFailure() {
    operationAbandoned(Abandoned::LinkLost);
    hideProgress();
    boxConnectFailureAlert_ =
        std::make_shared<AlertView>(env_.tr(kErrorTitle), env_.tr(kLinkLostMessage),
                                    weakSelf<AMServiceScreen>(), env_.tr(kReconnectButton));
    ui().showAlert(boxConnectFailureAlert_);
    isUIAlertViewBoxConnectFailure = true;
}

// Answers to other alerts go to alertAnswered. For this alert, index 0 sets
// isNetworkOffFromInfoOrBurn and pops to the root. On viewWillAppear the AM state screen sees that
// flag and shows its own link-failure alert, whose button reconnects.
void AMServiceScreen::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    if (&alert != boxConnectFailureAlert_.get()) {
        alertAnswered(alert, index);
        return;
    }
    boxConnectFailureAlert_.reset();
    if (index == 0 && isUIAlertViewBoxConnectFailure) {
        isUIAlertViewBoxConnectFailure = false;
        env_.isNetworkOffFromInfoOrBurn = true;
        returnToRoot();
    }
}

// Only kPortOffline for this port leaves the screen; any other state just redraws.
void AMServiceScreen::retrieveAMStateInfo() {
    if (singleton().AM(port()) == kPortOffline)
        amWentOffline();
    view().setNeedsDisplay();
}

void AMServiceScreen::amWentOffline() {
    operationAbandoned(Abandoned::Offline);
    returnToRoot();
}

void AMServiceScreen::returnToRoot() {
    // An overlay over the whole navigation view must not outlive this screen.
    hideProgress();
    ui().navigation().popToRootViewControllerAnimated(true);
}

// When the port is invalid, offline or has no ESN yet, the previous ESN and MAC are kept, so
// records written after the AM drops still name it.
void AMServiceScreen::rememberAM() {
    if (port() == 0 || !singleton().isOnline(port()) || !singleton().isAMEsn(port()))
        return;
    amEsn_ = text::field(*globalVariable().esn(port()));
    amMac_ = text::mac(*globalVariable().mac(port()));
}

// entry.box is the socket host, a colon, then the socket port. An unset host gives ":" followed by
// the port.
void AMServiceScreen::recordOperation(const char* operation, std::string details,
                                      const char* outcome, const std::string& alert) {
    RecordEntry entry;
    entry.box =
        singleton().socketHost().value_or("") + ":" + std::to_string(singleton().socketPort());
    entry.port = port();
    entry.esn = amEsn_;
    entry.mac = amMac_;
    entry.operation = operation;
    entry.details = std::move(details);
    entry.outcome = outcome;
    entry.alert = alert;
    // A returned value is the reason writing failed. The posted task captures only the
    // UserInterface pointer and already translated strings, not the screen.
    if (auto problem = env_.site.record(entry)) {
        // Raised after the outcome, which the caller shows next in this same task.
        UserInterface* ui = env_.ui;
        env_.mainQueue().post([ui, title = env_.tr(kRecordsTitle),
                               message = env_.tr("The record could not be written: %1", *problem)] {
            ui->showAlertWithTitle(title, message);
        });
    }
}

}  // namespace amfield
