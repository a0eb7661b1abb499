// The root screen and the owner of the box connection: one button per port, titled with the ESN
// of the AM online there; connects at creation, polls the box, keeps the AMs discovered and their
// clocks synchronised, and reports a lost connection with the alert whose button reconnects.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "screens/DelegateScreen.h"
#include "ui/Overlays.h"

namespace amfield {

class AMStateInfoViewController : public DelegateScreen, public AlertViewDelegate {
public:
    static constexpr const char* kKind = "AMStateInfoViewController";

    // initWithNibName:bundle:: creates the screen and starts the connection.
    static std::shared_ptr<AMStateInfoViewController> create(AppEnvironment& env);
    explicit AMStateInfoViewController(AppEnvironment& env);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void updateFonts() override;
    void buttonPressed(const std::string& id) override;
    void rightBarButtonPressed() override { doSetting(); }

    // Box connection.
    void socketConnectHost();
    void longConnectToSocket();
    void synchronizeTime();
    void handleBoxConnectFailure();
    void socketDidConnectToHost(AsyncTcpClient* sock, const std::string& host,
                                std::uint16_t port) override;
    void socketDidDisconnect(AsyncTcpClient* sock, const std::optional<TcpError>& error) override;
    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override;

    // Port buttons.
    void QueryAM1() { queryAM(1); }
    void QueryAM2() { queryAM(2); }
    void QueryAM3() { queryAM(3); }
    void doSetting();
    void retrieveAMStateInfo() override;

    // Discovery replies (box messages only).
    void handleResponseBodyRetrieveAMEsn(ByteView body, int AMNumber);
    void handleResponseBodyGetAMMac(ByteView body, int AMNumber);

    std::shared_ptr<ProgressOverlay> HUD;
    std::string AM1Title, AM2Title, AM3Title;

    static std::string buttonId(int port) { return "am" + std::to_string(port) + "Button"; }

protected:
    void handleReply(const Reply& reply) override;

private:
    void startUpConnection();
    void queryAM(int port);
    std::string* title(int port);
};

}  // namespace amfield
