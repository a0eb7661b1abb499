// The site plan: "Open Plan…" and "Burn plan" (or "Stop" while the plan burns) at the top, the
// count of rows verified, then one row per plan entry with its ESN, its values and its state
// (pending, online on PORTn, burning n/7, verified with the time, failed with the alert, rejected
// with the reason), the rows that need the operator first. "Burn plan" starts the plan burn below
// the screens (site/PlanBurn) and shows each row's progress; leaving while it burns asks first.
// Passive towards the link: the AM state screen beneath keeps the replies while it is in front.
// Main queue only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "screens/AppEnvironment.h"
#include "ui/Overlays.h"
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
                               public PlanBurn::Listener,
                               public LinkObserver,
                               public AutoBurn::Listener,
                               public AlertViewDelegate {
public:
    static constexpr const char* kKind = "SitePlanViewController";
    static constexpr const char* kBurnPlanButton = "burnPlanButton";
    static constexpr const char* kStopPlanButton = "stopPlanButton";
    static constexpr const char* kOpenPlanButton = "openPlanButton";
    static constexpr const char* kProgressBar = "planProgress";
    static constexpr const char* kReportButton = "planReportButton";

    static std::shared_ptr<SitePlanViewController> create(AppEnvironment& env);
    explicit SitePlanViewController(AppEnvironment& env);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void buttonPressed(const std::string& id) override;
    void rowSelected(int row) override;
    void rightBarButtonPressed() override;
    bool shouldGoBack() override;

    // Burns every online AM whose plan row is not verified (asking first when the records are off).
    void burnPlan();
    bool burningPlan() const { return env_.planBurn.running(); }

    void planBurnFinished(const PlanBurnSummary& summary) override;
    // The rows follow their AMs coming and going.
    void linkPortsReported() override { refresh(); }
    void linkAMIdentified(int) override { refresh(); }
    void autoChanged() override { refresh(); }
    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override;

private:
    void refresh();
    // The AM state screen keeps the link's replies while this screen is in front.
    void giveRepliesToTheRoot();

    AppEnvironment& env_;
    // The plan's lines in the order their rows are listed, and the same with the lines of rows
    // that carry a retry button negated (the layout shown).
    std::vector<int> listedLines_;
    std::vector<int> listedKey_;
    std::shared_ptr<AlertView> recordsOffQuestion_;
    std::shared_ptr<AlertView> leaveQuestion_;
};

}  // namespace amfield
