// The per-AM service page: basic information, electronic label, optical module, self-check,
// default key, factory restore, and the way to the burn screen. Takes the transport's callbacks
// while it or a passive page above it (settings, help, about, self-check result) is in front.
// Main queue only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "protocol/GlobalVariable.h"
#include "screens/DelegateScreen.h"
#include "screens/RequestTimeout.h"
#include "ui/Overlays.h"

namespace amfield {

class AMOtherFunctionViewController : public DelegateScreen,
                                      public AlertViewDelegate,
                                      public ProgressOverlayDelegate {
public:
    static constexpr const char* kKind = "AMOtherFunctionViewController";

    // initWithNibName:bundle:: creates the screen and makes it the transport's delegate.
    static std::shared_ptr<AMOtherFunctionViewController> create(AppEnvironment& env);
    explicit AMOtherFunctionViewController(AppEnvironment& env);

    void setAMTitle(std::string title) { AMTitle = std::move(title); }
    void setEsn(EsnBytes* bytes) { esn = bytes; }
    void setAMNumber(std::uint32_t number) { AMNumber = number; }

    std::uint32_t AMNumber = 0;
    std::string AMTitle;
    EsnBytes* esn = nullptr;  // the AM's ESN in GlobalVariable; handed on to the burn screen

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void updateFonts() override;
    void buttonPressed(const std::string& id) override;
    void rightBarButtonPressed() override { doSetting(); }

    // Button actions.
    void readAMInfo();
    void getElabel();
    void sfpManufacture();
    void getCheckNode();
    void setDefaultEncriptkey();
    void clearCfg();
    void burningAM();
    void doSetting();

    // Reply handlers.
    void handleResponseBodyAMInfo(ByteView body);
    void handleResponseBodyRetrieveAMEsn(ByteView body);
    void handleResponseBodyGetCheckNode(ByteView body);
    void handleResponseBodySetDefaultEncriptkey(ByteView body);
    void handleResponseBodyClearCfg(ByteView body);
    void handleResponseBodyLightVersion(ByteView record) override;

    void handleBoxConnectFailure();
    void socketDidDisconnect(AsyncTcpClient* sock, const std::optional<TcpError>& error) override;
    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override;
    void hudWasHidden(ProgressOverlay& hud) override;
    void retrieveAMStateInfo() override;

    std::shared_ptr<ProgressOverlay> HUD;
    std::shared_ptr<ResultDialogView> alertView;  // the last result dialog shown
    bool isUIAlertViewBoxConnectFailure = false;
    std::string resultAMInfo;
    std::string checkResult;
    std::uint32_t CHECKNODENUM = 0;

protected:
    void handleReply(const Reply& reply) override;
    bool handlesOpticalModuleReports() const override { return true; }

private:
    // Steps 1 to 5 of every request: delegate, overlay, channel flag, online check, write.
    void sendRequest(const std::string& progressText,
                     const std::function<std::optional<Bytes>(int channelType)>& build);
    // The AM's channel type, or nothing after the refusal alert (bad number, AM offline).
    std::optional<int> channelTypeForRequest();
    void showProgress(const std::string& text);
    void hideProgress();
    void startRequestTimeout();
    void requestTimedOut();
    void launchDialog(const std::string& title, const std::string& message);
    void writeCheckNodeQuery();
    void returnToRoot();

    RequestTimeout requestTimeout_;
    std::shared_ptr<AlertView> restoreFactoryConfirmation_;
    std::shared_ptr<AlertView> boxConnectFailureAlert_;
    // A self-check read-out is waiting for its next page; pages outside one are dropped.
    bool checkNodeInProgress_ = false;
};

}  // namespace amfield
