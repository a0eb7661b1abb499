// What the two per-AM service screens (other functions, burn) share: the AM they work on, the
// progress overlay of a request with its time limit, the link-failure alert and its answer,
// leaving for the AM state screen when the AM goes offline, and the checks of the AM's port
// before a request. Main queue only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "commissioning/Record.h"
#include "screens/DelegateScreen.h"
#include "screens/RequestTimeout.h"
#include "site/OperatorTexts.h"
#include "ui/Overlays.h"

namespace amfield {

class AMServiceScreen : public DelegateScreen,
                        public AlertViewDelegate,
                        public ProgressOverlayDelegate {
public:
    AMServiceScreen(std::string kind, AppEnvironment& env) : DelegateScreen(std::move(kind), env) {}

    void setAMTitle(std::string title) { AMTitle = std::move(title); }
    // The AM is the operator's while its screens are open: auto mode leaves it alone.
    void setAMNumber(std::uint32_t number) {
        AMNumber = number;
        hold_ = env_.autoBurn.holdPort(port());
    }

    std::uint32_t AMNumber = 0;
    std::string AMTitle;
    std::shared_ptr<ProgressOverlay> HUD;
    bool isUIAlertViewBoxConnectFailure = false;

    void rightBarButtonPressed() override { doSetting(); }
    void doSetting();

    // The link broke: the overlay goes, the alert whose button returns to the AM state screen.
    void handleBoxConnectFailure();
    void linkDidFail(const std::optional<TcpError>&) override { handleBoxConnectFailure(); }
    // After every AM state report: leaves for the AM state screen when this AM went offline.
    void retrieveAMStateInfo() override;
    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override;
    void hudWasHidden(ProgressOverlay& hud) override;
    // A reply is awaited under its time limit.
    bool awaitingReply() const { return requestTimeout_.isRunning(); }

protected:
    // The AM number as a port 1..3, or 0.
    int port() const { return AMNumber >= 1 && AMNumber <= 3 ? static_cast<int>(AMNumber) : 0; }
    int channelType() { return singleton().channelType(port()); }
    // Why no request can go to the AM now: "PORT错误" for a number outside 1..3, "AMn已断开!" when
    // the AM is offline; nothing when it can.
    std::optional<std::string> unreachableMessage();
    std::string offlineMessage() const { return env_.tr(kOfflineMessage, AMNumber); }

    enum class Cover { Screen, NavigationView };
    // A new overlay, replacing the last one: over this screen only (the bar stays usable, and it
    // leaves with the screen), or over the whole navigation view.
    ProgressOverlay& showProgress(const std::string& text, Cover cover);
    // Lifts the overlay and ends the wait for a reply.
    void hideProgress();
    // (Re)starts the time limit of the reply awaited; requestTimedOut() when it runs out.
    void startRequestTimeout();
    void cancelRequestTimeout() { requestTimeout_.cancel(); }
    void showError(const std::string& message);

    // The operation in progress ends without its reply: the time limit ran out or the link went
    // (the alert is about to be shown), or the screen is left (the AM went offline).
    enum class Abandoned { Timeout, LinkLost, Offline };
    virtual void operationAbandoned(Abandoned why) {}
    // The operator's words for why, for the records (the alert as it is shown).
    std::string abandonedText(Abandoned why) const;
    // An alert of the screen's own was answered (not the link-failure alert).
    virtual void alertAnswered(AlertView& alert, int index) {}
    // The AM went offline: the screen leaves for the AM state screen.
    virtual void amWentOffline();
    // The time-limit alert is shown (false while something other than the operator drives the
    // screen and shows the outcome itself).
    virtual bool showsOutcomeAlerts() const { return true; }
    void returnToRoot();

    // Notes the AM's ESN and MAC while it is online, for the records of what is done to it.
    void rememberAM();
    const std::string& amEsn() const { return amEsn_; }
    // Appends a record of an operation on this AM before its outcome is shown; when it cannot be
    // written, the operator is told right after the outcome.
    void recordOperation(const char* operation, std::string details, const char* outcome,
                         const std::string& alert);

private:
    void requestTimedOut();

    RequestTimeout requestTimeout_;
    std::unique_ptr<AutoBurn::Hold> hold_;
    std::shared_ptr<AlertView> boxConnectFailureAlert_;
    std::string amEsn_;
    std::string amMac_;
};

}  // namespace amfield
