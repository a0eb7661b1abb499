#include "screens/AMStateInfoViewController.h"

#include "link/TimeSynchronisation.h"
#include "protocol/GlobalVariable.h"
#include "protocol/MessageFormat.h"
#include "screens/AMOtherFunctionViewController.h"
#include "screens/SettingTableViewController.h"

namespace amfield {

std::shared_ptr<AMStateInfoViewController> AMStateInfoViewController::create(AppEnvironment& env) {
    auto screen = std::make_shared<AMStateInfoViewController>(env);
    screen->startUpConnection();
    return screen;
}

AMStateInfoViewController::AMStateInfoViewController(AppEnvironment& env)
    : DelegateScreen(kKind, env) {}

void AMStateInfoViewController::startUpConnection() {
    Singleton& s = Singleton::sharedInstance();
    becomeSocketDelegate();
    s.SocketOfflineByWho = 1;
    s.cutOffSocket();
    s.SocketOfflineByWho = 0;
    socketConnectHost();
}

void AMStateInfoViewController::socketConnectHost() {
    Singleton& s = Singleton::sharedInstance();
    s.resetForConnectionAttempt();
    std::uint16_t port = kBoxPort;
    if (env_.boxOverride) {
        s.socketHost = env_.boxOverride->host;
        port = env_.boxOverride->port;
    } else {
        s.socketHost = env_.gatewayLookup ? env_.gatewayLookup() : std::nullopt;
    }
    s.socketPort = port;
    // Drop the previous transport first: it closes before the new one exists.
    s.socket.reset();
    s.socket = std::make_shared<AsyncTcpClient>(delegateHandle(), env_.mainQueue);
    TcpError error;
    if (!s.socket->connectToHost(s.socketHost.value_or(""), s.socketPort,
                                 env_.connectTimeoutSeconds, &error)) {
        handleBoxConnectFailure();
    }
}

void AMStateInfoViewController::socketDidConnectToHost(AsyncTcpClient* sock, const std::string&,
                                                       std::uint16_t) {
    if (!isCurrentSocket(sock))
        return;
    Singleton& s = Singleton::sharedInstance();
    auto self = weakSelf<AMStateInfoViewController>();
    s.connectTimer = env_.mainQueue->scheduleRepeating(env_.pollIntervalSeconds, [self] {
        if (auto screen = self.lock())
            screen->longConnectToSocket();
    });
    s.connectTimer->fire();
    s.synchronizeTimer = env_.mainQueue->scheduleRepeating(env_.synchronizeIntervalSeconds, [self] {
        if (auto screen = self.lock())
            screen->synchronizeTime();
    });
    s.synchronizeTimer->fire();
    queueHeaderRead(*sock);
}

void AMStateInfoViewController::longConnectToSocket() {
    Singleton::sharedInstance().write(MessageFormat::encodeAMStatePacket(),
                                      env_.pollWriteTimeoutSeconds, 0);
}

void AMStateInfoViewController::synchronizeTime() {
    amfield::synchronizeTime(*env_.clock);
}

void AMStateInfoViewController::socketDidDisconnect(AsyncTcpClient* sock,
                                                    const std::optional<TcpError>&) {
    if (!isCurrentSocket(sock))
        return;
    handleBoxConnectFailure();
}

void AMStateInfoViewController::handleBoxConnectFailure() {
    if (HUD)
        HUD->hide(true);
    ui().showAlert(std::make_shared<AlertView>("错误", "无法连接烧录器，请检查您的网络设置！",
                                               weakSelf<AMStateInfoViewController>(),
                                               "重新连接烧录器"));
}

void AMStateInfoViewController::alertViewClickedButtonAtIndex(AlertView&, int) {
    Singleton& s = Singleton::sharedInstance();
    s.SocketOfflineByWho = 1;
    s.cutOffSocket();
    s.SocketOfflineByWho = 0;
    socketConnectHost();
}

void AMStateInfoViewController::viewDidLoad() {
    ScreenModel& v = view();
    v.setTitle("AM State");
    v.rightBarButtonTitle = "Setting";
    v.backgroundImage = "bg.png";
    for (int port = 1; port <= 3; ++port) {
        Element button;
        button.id = buttonId(port);
        button.kind = ElementKind::Button;
        button.text = "PORT" + std::to_string(port);
        button.enabled = false;
        v.add(button);
    }
}

void AMStateInfoViewController::viewWillAppear(bool) {
    updateFonts();
    becomeSocketDelegate();
    Singleton& s = Singleton::sharedInstance();
    if (s.isNetworkOffFromInfoOrBurn) {
        s.isNetworkOffFromInfoOrBurn = false;
        handleBoxConnectFailure();
    }
}

void AMStateInfoViewController::updateFonts() {
    view().setBodyFont({buttonId(1), buttonId(2), buttonId(3)});
}

void AMStateInfoViewController::buttonPressed(const std::string& id) {
    for (int port = 1; port <= 3; ++port) {
        if (id == buttonId(port))
            queryAM(port);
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

void AMStateInfoViewController::retrieveAMStateInfo() {
    Singleton& s = Singleton::sharedInstance();
    auto& g = GlobalVariable::sharedInstance();
    ScreenModel& v = view();
    for (int port = 1; port <= 3; ++port) {
        const std::string id = buttonId(port);
        const bool online = *s.AM(port) == kPortOnline;
        if (online && *s.isAMEsn(port)) {
            const std::string t =
                "PORT" + std::to_string(port) + " ESN: " + text::field(*g.esn(port));
            if (!v.isEnabled(id))
                v.setEnabled(id, true);
            v.setText(id, t);
            *title(port) = t;
        }
        // Port 1 goes back to "Offline" until its ESN arrives; ports 2 and 3 only when offline.
        const bool showOffline = port == 1 ? (!*s.isAMEsn(port) || !online) : !online;
        if (showOffline) {
            v.setText(id, "PORT" + std::to_string(port) + " Offline");
            if (v.isEnabled(id))
                v.setEnabled(id, false);
        }
    }
    v.setNeedsDisplay();
}

void AMStateInfoViewController::queryAM(int port) {
    Singleton& s = Singleton::sharedInstance();
    if (*s.AM(port) != kPortOnline) {
        if (HUD)
            HUD->hide(true);
        UtilWB::showAlertWithTitle(ui(), "注意",
                                   "PORT" + std::to_string(port) + "已断开, 请稍后查询!");
        view().setEnabled(buttonId(port), false);
        return;
    }
    auto screen = AMOtherFunctionViewController::create(env_);
    screen->setAMTitle(*title(port));
    screen->setEsn(GlobalVariable::sharedInstance().esn(port));
    screen->setAMNumber(static_cast<std::uint32_t>(port));
    ui().navigation().pushViewController(screen, true);
}

void AMStateInfoViewController::doSetting() {
    ui().navigation().pushViewController(SettingTableViewController::create(env_), true);
}

void AMStateInfoViewController::handleReply(const Reply& reply) {
    Singleton& s = Singleton::sharedInstance();
    switch (reply.code) {
        case code::kSynTimeReply:
            s.handleResponseBodySynTime(reply.body);
            break;
        case code::kElabelReply:
            if (reply.viaBoxMessage)
                handleResponseBodyRetrieveAMEsn(reply.body, reply.port);
            break;
        case code::kGetAMMacReply:
            if (reply.viaBoxMessage)
                handleResponseBodyGetAMMac(reply.body, reply.port);
            break;
        default:
            break;
    }
}

void AMStateInfoViewController::handleResponseBodyRetrieveAMEsn(ByteView body, int AMNumber) {
    Singleton& s = Singleton::sharedInstance();
    auto decoded = decodeElabel(body, s.isCheckCrc);
    if (!decoded) {
        UtilWB::showAlertWithTitle(ui(), decoded.failure().title, decoded.failure().message);
        return;
    }
    if (!decoded->record)
        return;  // label status other than 1
    s.elabel = *decoded->record;
    if (EsnBytes* esn = GlobalVariable::sharedInstance().esn(AMNumber)) {
        *esn = barCodeOf(s.elabel);
        *s.isAMEsn(AMNumber) = true;
    }
    s.write(MessageFormat::encodeGetAMMacPacket(AMNumber, 1), -1, 1);
}

void AMStateInfoViewController::handleResponseBodyGetAMMac(ByteView body, int AMNumber) {
    Singleton& s = Singleton::sharedInstance();
    auto decoded = decodePortMac(body, s.isCheckCrc);
    if (!decoded)
        return;
    if (!*decoded) {
        UtilWB::showAlertWithTitle(ui(), decoded->failure().title, decoded->failure().message);
        return;
    }
    MacBytes* mac = GlobalVariable::sharedInstance().mac(AMNumber);
    if (!mac)
        return;
    *mac = decoded->value();
    s.sendCA(AMNumber);
}

}  // namespace amfield
