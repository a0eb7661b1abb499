// The per-AM service page: basic information, electronic label, optical module, self-check,
// default key, factory restore, and the way to the burn screen. Takes the link's replies while it
// or a passive page above it (settings, help, about, self-check result) is in front.
// Main queue only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/ReplyDecoders.h"
#include "screens/AMServiceScreen.h"

namespace amfield {

class AMOtherFunctionViewController : public AMServiceScreen {
public:
    static constexpr const char* kKind = "AMOtherFunctionViewController";

    // initWithNibName:bundle:: creates the screen and makes it the link's reply handler.
    static std::shared_ptr<AMOtherFunctionViewController> create(AppEnvironment& env);
    explicit AMOtherFunctionViewController(AppEnvironment& env);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void updateFonts() override;
    void buttonPressed(const std::string& id) override;

    // Button actions.
    void readAMInfo();
    // The MAC that discovery learned for this AM, in a result dialog; no request.
    void showMacAddress();
    void getElabel();
    void sfpManufacture();
    void getCheckNode();
    void setDefaultEncriptkey();
    void clearCfg();
    void burningAM();

    // Reply handlers.
    void handleReply(const Reply& reply) override;
    void handleResponseBodyAMInfo(ByteView body, bool isCheckCrc);
    void handleResponseBodyRetrieveAMEsn(ByteView body, bool isCheckCrc);
    void handleResponseBodyGetCheckNode(ByteView body, bool isCheckCrc);
    bool takesOpticalModuleReports() const override { return true; }
    void handleResponseBodyLightVersion(ByteView record) override;

    std::shared_ptr<ResultDialogView> alertView;  // the last result dialog shown
    std::string resultAMInfo;
    std::string checkResult;
    std::vector<CheckNode> checkNodes;  // the nodes of checkResult, as values
    std::uint32_t CHECKNODENUM = 0;

protected:
    void operationAbandoned(Abandoned why) override;
    void alertAnswered(AlertView& alert, int index) override;

private:
    // Steps 1 to 5 of every request: reply handler, overlay, channel flag, online check, write.
    // Shows the overlay and writes the request that `build` makes for the channel type; its reply
    // (`replyCode`, or none for the optical-module query) comes back to this screen.
    void sendRequest(const char* operation, const std::string& progressText,
                     std::optional<std::uint8_t> replyCode,
                     const std::function<std::optional<Bytes>(int channelType)>& build);
    // The AM's channel type, or nothing after the refusal alert (bad number, AM offline).
    std::optional<int> channelTypeForRequest();
    // Records what the AM answered, then shows it in a result dialog.
    // An AM-information dialog also keeps the values it shows (`values`).
    void launchDialog(const char* operation, const std::string& title, const std::string& message,
                      const BurnValues* values = nullptr);
    // Records a failed operation, then shows its alert.
    void showFailure(const char* operation, const Failure& failure);
    void writeCheckNodeQuery();
    // The default-key and restore-factory results: the overlay goes, the outcome is shown, and a
    // success takes the AM off its GE link until its next keepalive.
    void handleMaintenanceResult(const char* operation, const MaintenanceOutcome& outcome);

    std::shared_ptr<AlertView> restoreFactoryConfirmation_;
    // A self-check read-out is waiting for its next page; pages outside one are dropped.
    bool checkNodeInProgress_ = false;
    // The operation whose reply is awaited, for its record if it never comes; or null.
    const char* awaited_ = nullptr;
    std::uint64_t awaitedRequest_ = 0;  // the request whose reply is awaited
};

}  // namespace amfield
