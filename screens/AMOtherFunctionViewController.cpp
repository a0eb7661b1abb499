#include "screens/AMOtherFunctionViewController.h"

#include "protocol/MessageFormat.h"
#include "protocol/ReplyDecoders.h"
#include "screens/AMBurningViewController.h"
#include "screens/AMCheckNodeViewController.h"
#include "screens/ScreenElements.h"
#include "screens/SettingTableViewController.h"

namespace amfield {
namespace {

constexpr const char* kErrorTitle = "错误";

struct ButtonLayout {
    const char* id;
    const char* title;
};

// Outlet names and the titles the operator reads. The MAC button reads the basic information,
// whose text ends with the AM's MAC; the box offers no optical-module alarm query, so the alarm
// button stays disabled.
constexpr ButtonLayout kButtons[] = {
    {"AMInfoUIButton", "Basic Info"},
    {"AMMacUIButton", "MAC Address"},
    {"AMElabelUIButton", "Electronic Label"},
    {"AMCheckUIButton", "Self Check"},
    {"AMDefEncUIButton", "Set Default Key"},
    {"AMDefaultUIButton", "Restore Factory"},
    {"lightVersionButton", "Optical Module Info"},
    {"lightWarningButton", "Optical Module Alarms"},
    {"burningButton", "Burn"},
};

}  // namespace

std::shared_ptr<AMOtherFunctionViewController> AMOtherFunctionViewController::create(
    AppEnvironment& env) {
    auto screen = std::make_shared<AMOtherFunctionViewController>(env);
    screen->becomeSocketDelegate();
    return screen;
}

AMOtherFunctionViewController::AMOtherFunctionViewController(AppEnvironment& env)
    : DelegateScreen(kKind, env) {}

void AMOtherFunctionViewController::viewDidLoad() {
    ScreenModel& v = view();
    v.setTitle("AM" + std::to_string(AMNumber) + " Info");
    v.rightBarButtonTitle = "Setting";
    v.backgroundImage = "bg.png";
    v.add(makeElement("navBarLabel", ElementKind::Label));
    v.add(makeElement("AMTitleLabel", ElementKind::Label, AMTitle));
    for (const ButtonLayout& b : kButtons) {
        v.add(makeElement(b.id, ElementKind::Button, b.title));
    }
    v.setEnabled("lightWarningButton", false);
}

void AMOtherFunctionViewController::viewWillAppear(bool) {
    view().setText("AMTitleLabel", AMTitle);
    updateFonts();
    becomeSocketDelegate();
}

void AMOtherFunctionViewController::updateFonts() {
    std::vector<std::string> ids = {"AMTitleLabel", "navBarLabel"};
    for (const ButtonLayout& b : kButtons)
        ids.push_back(b.id);
    view().setBodyFont(ids);
}

void AMOtherFunctionViewController::buttonPressed(const std::string& id) {
    if (id == "AMInfoUIButton" || id == "AMMacUIButton") {
        readAMInfo();
    } else if (id == "AMElabelUIButton") {
        getElabel();
    } else if (id == "lightVersionButton") {
        sfpManufacture();
    } else if (id == "AMCheckUIButton") {
        getCheckNode();
    } else if (id == "AMDefEncUIButton") {
        setDefaultEncriptkey();
    } else if (id == "AMDefaultUIButton") {
        clearCfg();
    } else if (id == "burningButton") {
        burningAM();
    }
}

// ---- Sending ----

void AMOtherFunctionViewController::showProgress(const std::string& text) {
    if (HUD)
        HUD->hide(true);
    HUD = ui().showHUDAddedToNavigationView(true);
    HUD->setDimBackground(true);
    HUD->setLabelText(text);
    HUD->setDelegate(weakSelf<AMOtherFunctionViewController>());
}

void AMOtherFunctionViewController::hideProgress() {
    requestTimeout_.cancel();
    if (HUD)
        HUD->hide(true);
}

void AMOtherFunctionViewController::startRequestTimeout() {
    auto self = weakSelf<AMOtherFunctionViewController>();
    requestTimeout_.start(*env_.mainQueue, env_.requestTimeoutSeconds, [self] {
        if (auto screen = self.lock())
            screen->requestTimedOut();
    });
}

void AMOtherFunctionViewController::requestTimedOut() {
    checkNodeInProgress_ = false;
    hideProgress();
    UtilWB::showAlertWithTitle(ui(), kRequestTimeoutTitle, kRequestTimeoutMessage);
}

std::optional<int> AMOtherFunctionViewController::channelTypeForRequest() {
    Singleton& s = Singleton::sharedInstance();
    const int port = AMNumber <= 3 ? static_cast<int>(AMNumber) : 0;
    bool* ge = s.isGE(port);
    if (!ge) {
        // The overlay of this request would otherwise stay up with nothing to lift it.
        hideProgress();
        UtilWB::showAlertWithTitle(ui(), kErrorTitle, "PORT错误");
        return std::nullopt;
    }
    if (*s.AM(port) == kPortOffline) {
        hideProgress();
        UtilWB::showAlertWithTitle(ui(), kErrorTitle, "AM" + std::to_string(AMNumber) + "已断开!");
        return std::nullopt;
    }
    return *ge ? 0 : 1;
}

void AMOtherFunctionViewController::sendRequest(
    const std::string& progressText,
    const std::function<std::optional<Bytes>(int channelType)>& build) {
    becomeSocketDelegate();
    showProgress(progressText);
    const auto channelType = channelTypeForRequest();
    if (!channelType)
        return;
    Singleton::sharedInstance().write(build(*channelType), -1, kBodyTag);
    startRequestTimeout();
}

void AMOtherFunctionViewController::readAMInfo() {
    const int port = static_cast<int>(AMNumber);
    sendRequest("Getting basic info, waiting...", [port](int channelType) {
        return MessageFormat::encodeAMInfoPacket(port, channelType);
    });
}

void AMOtherFunctionViewController::getElabel() {
    const int port = static_cast<int>(AMNumber);
    sendRequest("Getting electronic label...", [port](int channelType) {
        return MessageFormat::encodeGetElabelPacket(port, channelType);
    });
}

void AMOtherFunctionViewController::sfpManufacture() {
    becomeSocketDelegate();
    showProgress("Getting Optical Module Info, waiting...");
    Singleton& s = Singleton::sharedInstance();
    const int port = AMNumber <= 3 ? static_cast<int>(AMNumber) : 0;
    if (!s.AM(port)) {
        hideProgress();
        UtilWB::showAlertWithTitle(ui(), kErrorTitle, "PORT错误");
        return;
    }
    if (*s.AM(port) == kPortOffline) {
        hideProgress();
        UtilWB::showAlertWithTitle(ui(), kErrorTitle, "AM" + std::to_string(AMNumber) + "已断开!");
        return;
    }
    s.write(MessageFormat::encodeLightVersionPacket(port), -1, kBodyTag);
    startRequestTimeout();
}

void AMOtherFunctionViewController::getCheckNode() {
    becomeSocketDelegate();
    showProgress("Getting check result, waiting...");
    checkResult.clear();
    CHECKNODENUM = 0;
    checkNodeInProgress_ = true;
    writeCheckNodeQuery();
}

// Steps 3 to 5 for page CHECKNODENUM; an offline AM ends the read-out.
void AMOtherFunctionViewController::writeCheckNodeQuery() {
    const auto channelType = channelTypeForRequest();
    if (!channelType) {
        checkNodeInProgress_ = false;
        return;
    }
    Singleton::sharedInstance().write(MessageFormat::encodeGetCheckNodePacket(
                                          CHECKNODENUM, static_cast<int>(AMNumber), *channelType),
                                      -1, kBodyTag);
    startRequestTimeout();
}

void AMOtherFunctionViewController::setDefaultEncriptkey() {
    const int port = static_cast<int>(AMNumber);
    sendRequest("Setting default key, waiting...", [port](int channelType) {
        return MessageFormat::encodeSetDefaultEncriptkeyPacket(port, channelType);
    });
}

void AMOtherFunctionViewController::clearCfg() {
    restoreFactoryConfirmation_ = std::make_shared<AlertView>(
        "WARNING", "Are you sure you want to restore factory？",
        weakSelf<AMOtherFunctionViewController>(), "NO", std::vector<std::string>{"YES"});
    ui().showAlert(restoreFactoryConfirmation_);
}

void AMOtherFunctionViewController::burningAM() {
    auto screen = AMBurningViewController::create(env_);
    screen->setAMTitle(AMTitle);
    screen->setEsn(esn);
    screen->setAMNumber(AMNumber);
    ui().navigation().pushViewController(screen, true);
}

void AMOtherFunctionViewController::doSetting() {
    ui().navigation().pushViewController(SettingTableViewController::create(env_), true);
}

// ---- Receiving ----

void AMOtherFunctionViewController::handleReply(const Reply& reply) {
    switch (reply.code) {
        case code::kAMInfoReply:
            handleResponseBodyAMInfo(reply.body);
            break;
        case code::kSynTimeReply:
            Singleton::sharedInstance().handleResponseBodySynTime(reply.body);
            break;
        case code::kElabelReply:
            handleResponseBodyRetrieveAMEsn(reply.body);
            break;
        case code::kCheckNodeReply:
            handleResponseBodyGetCheckNode(reply.body);
            break;
        case code::kSetDefaultKeyReply:
            handleResponseBodySetDefaultEncriptkey(reply.body);
            break;
        case code::kClearCfgReply:
            handleResponseBodyClearCfg(reply.body);
            break;
        default:
            break;
    }
}

void AMOtherFunctionViewController::launchDialog(const std::string& title,
                                                 const std::string& message) {
    alertView = std::make_shared<ResultDialogView>(title, message);
    ui().showResultDialog(alertView);
}

void AMOtherFunctionViewController::handleResponseBodyAMInfo(ByteView body) {
    hideProgress();
    auto decoded = decodeAMInfo(body, Singleton::sharedInstance().isCheckCrc);
    if (!decoded) {
        UtilWB::showAlertWithTitle(ui(), decoded.failure().title, decoded.failure().message);
        return;
    }
    resultAMInfo = decoded->resultAMInfo;
    const MacBytes* mac = GlobalVariable::sharedInstance().mac(static_cast<int>(AMNumber));
    launchDialog("Basic Info", amInfoDialogText(resultAMInfo, mac ? *mac : MacBytes{}));
}

void AMOtherFunctionViewController::handleResponseBodyRetrieveAMEsn(ByteView body) {
    hideProgress();
    Singleton& s = Singleton::sharedInstance();
    auto decoded = decodeElabel(body, s.isCheckCrc);
    if (!decoded) {
        UtilWB::showAlertWithTitle(ui(), decoded.failure().title, decoded.failure().message);
        return;
    }
    if (decoded->record)
        s.elabel = *decoded->record;
    // Another status shows the label stored last.
    launchDialog("Electronic Label", elabelText(s.elabel));
}

void AMOtherFunctionViewController::handleResponseBodyLightVersion(ByteView record) {
    hideProgress();
    launchDialog("Optical Module Info",
                 lightVersionText(record.first(std::min(record.size(), kOpticalRecordSize))));
}

void AMOtherFunctionViewController::handleResponseBodyGetCheckNode(ByteView body) {
    if (!checkNodeInProgress_)
        return;  // a late page of a read-out that already ended
    auto page = decodeCheckNodePage(body, Singleton::sharedInstance().isCheckCrc);
    if (!page) {
        checkNodeInProgress_ = false;
        hideProgress();
        UtilWB::showAlertWithTitle(ui(), page.failure().title, page.failure().message);
        return;
    }
    checkResult += page->text;
    switch (page->lastPageFlag) {
        case 1: {
            checkNodeInProgress_ = false;
            auto screen = AMCheckNodeViewController::create(env_);
            screen->AMNumber = AMNumber;
            screen->checkResult = checkResult;
            hideProgress();
            ui().navigation().pushViewController(screen, true);
            break;
        }
        case 0:
            ++CHECKNODENUM;
            writeCheckNodeQuery();
            break;
        default:
            // Neither last nor more to come: nothing would ever lift the overlay.
            checkNodeInProgress_ = false;
            hideProgress();
            UtilWB::showAlertWithTitle(ui(), kErrorTitle, "读AM自检结果的Tag错误!");
            break;
    }
}

void AMOtherFunctionViewController::handleResponseBodySetDefaultEncriptkey(ByteView body) {
    hideProgress();
    Singleton& s = Singleton::sharedInstance();
    const MaintenanceOutcome outcome = decodeSetDefaultKeyResult(body, s.isCheckCrc);
    if (outcome.succeeded) {
        if (bool* ge = s.isGE(static_cast<int>(AMNumber)))
            *ge = false;
    }
    UtilWB::showAlertWithTitle(ui(), outcome.alert.title, outcome.alert.message);
}

void AMOtherFunctionViewController::handleResponseBodyClearCfg(ByteView body) {
    hideProgress();
    Singleton& s = Singleton::sharedInstance();
    const MaintenanceOutcome outcome = decodeClearCfgResult(body, s.isCheckCrc);
    if (outcome.succeeded) {
        if (bool* ge = s.isGE(static_cast<int>(AMNumber)))
            *ge = false;
    }
    UtilWB::showAlertWithTitle(ui(), outcome.alert.title, outcome.alert.message);
}

// ---- Link and AM state ----

void AMOtherFunctionViewController::socketDidDisconnect(AsyncTcpClient* sock,
                                                        const std::optional<TcpError>&) {
    if (!isCurrentSocket(sock))
        return;
    handleBoxConnectFailure();
}

void AMOtherFunctionViewController::handleBoxConnectFailure() {
    checkNodeInProgress_ = false;
    hideProgress();
    boxConnectFailureAlert_ =
        std::make_shared<AlertView>("错误", "无法连接烧录器，请检查您的网络设置！",
                                    weakSelf<AMOtherFunctionViewController>(), "重新连接烧录器");
    ui().showAlert(boxConnectFailureAlert_);
    isUIAlertViewBoxConnectFailure = true;
}

void AMOtherFunctionViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    if (&alert == boxConnectFailureAlert_.get()) {
        boxConnectFailureAlert_.reset();
        if (index == 0 && isUIAlertViewBoxConnectFailure) {
            isUIAlertViewBoxConnectFailure = false;
            Singleton::sharedInstance().isNetworkOffFromInfoOrBurn = true;
            returnToRoot();
        }
        return;
    }
    if (&alert == restoreFactoryConfirmation_.get()) {
        restoreFactoryConfirmation_.reset();
        if (index == 1) {
            const int port = static_cast<int>(AMNumber);
            sendRequest("Restoring factory, waiting...", [port](int channelType) {
                return MessageFormat::encodeClearCfgPacket(port, channelType);
            });
        }
    }
}

void AMOtherFunctionViewController::hudWasHidden(ProgressOverlay& hud) {
    if (&hud == HUD.get())
        HUD.reset();
}

void AMOtherFunctionViewController::retrieveAMStateInfo() {
    Singleton& s = Singleton::sharedInstance();
    const std::uint8_t* state = s.AM(static_cast<int>(AMNumber <= 3 ? AMNumber : 0));
    if (state && *state == kPortOffline)
        returnToRoot();
    view().setNeedsDisplay();
}

void AMOtherFunctionViewController::returnToRoot() {
    // The overlay covers the whole navigation view: it must not outlive this screen.
    checkNodeInProgress_ = false;
    hideProgress();
    ui().navigation().popToRootViewControllerAnimated(true);
}

}  // namespace amfield
