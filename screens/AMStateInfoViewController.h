// The root screen: one button per port, titled with the ESN of the AM online there. Creating it
// connects to the box; it holds the reply-handler role while it is in front (the link then takes
// the discovery replies itself), reports a lost connection with the alert whose button
// reconnects, and opens the AM pages.
#pragma once

#include <memory>
#include <string>

#include "screens/DelegateScreen.h"
#include "ui/Overlays.h"

namespace amfield {

class AMStateInfoViewController : public DelegateScreen,
                                  public AlertViewDelegate,
                                  public AutoBurn::Listener {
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

    // Box connection: a new attempt with this screen as the reply handler; a refused one and a
    // lost connection show the alert whose button reconnects.
    void socketConnectHost();
    void handleBoxConnectFailure();
    void linkDidFail(const std::optional<TcpError>&) override { handleBoxConnectFailure(); }
    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override;

    // Discovery is the link's while this screen is in front; it shows what fails.
    bool takesDiscoveryReplies() const override { return true; }
    void discoveryReplyFailed(const Failure& failure) override;

    // With a plan: each card shows its AM's plan state; above the cards, the plan and its count
    // and the auto-mode switch.
    void autoChanged() override { showPlanStates(); }
    // Turns auto mode on; while the records are off it asks first (once a run).
    void turnAutoOn();
    static constexpr const char* kPlanSummaryLabel = "planSummaryLabel";
    static constexpr const char* kAutoSwitch = "autoSwitch";

    void doSetting();
    void retrieveAMStateInfo() override;

    std::string AM1Title, AM2Title, AM3Title;

    static std::string buttonId(int port) { return "am" + std::to_string(port) + "Button"; }
    static constexpr const char* kBurnByFileButton = "burningbyFileUIButton";
    // The title last shown for the port's AM ("PORTn ESN: ...").
    std::string titleOfPort(int port) {
        const std::string* t = title(port);
        return t ? *t : std::string();
    }
    // Burn by file: the site plan's screen (a front end that can, lets the operator pick a plan
    // file first when none is loaded).
    void burningbyFile();
    // The state line of a port's card, from what this screen knows: "SEARCHING…" until the
    // first report of the connection, then "NO AM", "READING ESN…" or "AM ONLINE".
    std::string portCaption(int port);

private:
    void showCaptions();
    // Each port card's plan state, and the plan's line above the cards.
    void showPlanStates();
    struct PortPlanState {
        std::string text;
        ElementTone tone = ElementTone::Plain;
    };
    PortPlanState portPlanState(int port);
    void startUpConnection();
    void queryAM(int port);
    std::string* title(int port);

    bool reported_ = false;  // a report of the current connection has been shown
    std::shared_ptr<AlertView> recordsOffQuestion_;
};

}  // namespace amfield
