#include "screens/AMServiceScreen.h"

#include "screens/SettingTableViewController.h"

namespace amfield {

void AMServiceScreen::doSetting() {
    ui().navigation().pushViewController(SettingTableViewController::create(env_), true);
}

std::optional<std::string> AMServiceScreen::unreachableMessage() {
    if (port() == 0)
        return env_.tr("PORT错误");
    if (!singleton().isOnline(port()))
        return offlineMessage();
    return std::nullopt;
}

ProgressOverlay& AMServiceScreen::showProgress(const std::string& text, Cover cover) {
    if (HUD)
        HUD->hide(true);
    HUD = cover == Cover::Screen ? ui().showHUDAddedToView(*this, true)
                                 : ui().showHUDAddedToNavigationView(true);
    HUD->setDimBackground(true);
    HUD->setLabelText(text);
    HUD->setDelegate(weakSelf<AMServiceScreen>());
    return *HUD;
}

void AMServiceScreen::hideProgress() {
    requestTimeout_.cancel();
    if (HUD)
        HUD->hide(true);
}

void AMServiceScreen::showError(const std::string& message) {
    UtilWB::showAlertWithTitle(ui(), env_.tr("错误"), message);
}

void AMServiceScreen::startRequestTimeout() {
    auto self = weakSelf<AMServiceScreen>();
    requestTimeout_.start(env_.mainQueue(), env_.requestTimeoutSeconds, [self] {
        if (auto screen = self.lock())
            screen->requestTimedOut();
    });
}

void AMServiceScreen::requestTimedOut() {
    operationAbandoned();
    hideProgress();
    UtilWB::showAlertWithTitle(ui(), env_.tr(kRequestTimeoutTitle),
                               env_.tr(kRequestTimeoutMessage));
}

void AMServiceScreen::hudWasHidden(ProgressOverlay& hud) {
    if (&hud == HUD.get())
        HUD.reset();
}

void AMServiceScreen::handleBoxConnectFailure() {
    operationAbandoned();
    hideProgress();
    boxConnectFailureAlert_ = std::make_shared<AlertView>(
        env_.tr("错误"), env_.tr("无法连接烧录器，请检查您的网络设置！"),
        weakSelf<AMServiceScreen>(), env_.tr("重新连接烧录器"));
    ui().showAlert(boxConnectFailureAlert_);
    isUIAlertViewBoxConnectFailure = true;
}

void AMServiceScreen::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    if (&alert != boxConnectFailureAlert_.get()) {
        alertAnswered(alert, index);
        return;
    }
    boxConnectFailureAlert_.reset();
    if (index == 0 && isUIAlertViewBoxConnectFailure) {
        isUIAlertViewBoxConnectFailure = false;
        singleton().isNetworkOffFromInfoOrBurn = true;
        returnToRoot();
    }
}

void AMServiceScreen::retrieveAMStateInfo() {
    const std::uint8_t* state = singleton().AM(port());
    if (state && *state == kPortOffline)
        returnToRoot();
    view().setNeedsDisplay();
}

void AMServiceScreen::returnToRoot() {
    // An overlay over the whole navigation view must not outlive this screen.
    operationAbandoned();
    hideProgress();
    ui().navigation().popToRootViewControllerAnimated(true);
}

}  // namespace amfield
