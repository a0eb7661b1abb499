// The site plan: one row per plan entry with its ESN, its values and its state (pending, online on
// PORTn, burning, verified with the time, failed with the alert text, rejected with the reason),
// a bar of the rows verified, and "Burn plan", which burns every online AM whose row is pending,
// one after another, each through the burn screen's own sequence and verification, and stops at a
// link loss. Passive towards the link: the AM state screen beneath keeps the replies while it is in
// front. Main queue only.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "screens/AMBurningViewController.h"
#include "screens/AppEnvironment.h"
#include "ui/ViewController.h"

namespace amfield {

// Reads the plan at `path` into the run's site session: the rows it rejected are listed by the plan
// screen; a plan that cannot be read is refused with an alert (title "Site Plan"). True when read.
bool loadPlanFile(AppEnvironment& env, const std::string& path);

// "K of the N rows leave values empty: they burn as 0 or an empty name.", what a plan's loading
// says so that nobody burns 0 without seeing it.
std::string emptyValuesText(std::size_t rowsLeavingValuesEmpty, std::size_t rows,
                            const Translator& language);

class SitePlanViewController : public ViewController,
                               public BurnObserver,
                               public AlertViewDelegate {
public:
    static constexpr const char* kKind = "SitePlanViewController";
    static constexpr const char* kBurnPlanButton = "burnPlanButton";
    static constexpr const char* kOpenPlanButton = "openPlanButton";
    static constexpr const char* kProgressBar = "planProgress";

    static std::shared_ptr<SitePlanViewController> create(AppEnvironment& env);
    explicit SitePlanViewController(AppEnvironment& env);
    ~SitePlanViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void buttonPressed(const std::string& id) override;
    void rowSelected(int row) override;
    void rightBarButtonPressed() override;

    // Burns every online AM whose plan row is pending, one after another.
    void burnPlan();
    bool burningPlan() const { return burningPlan_; }

    void burnScreenReady(AMBurningViewController& screen) override;
    void burnEnded(AMBurningViewController& screen, bool verified, const std::string& alert,
                   bool linkLost) override;
    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override {}

private:
    void refresh();
    void burnNext();
    void finishPlanBurn();
    // The AM state screen keeps the link's replies while this screen is in front.
    void giveRepliesToTheRoot();

    AppEnvironment& env_;
    bool burningPlan_ = false;
    std::set<std::string> attempted_;  // ESNs burned by the plan burn in progress
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace amfield
