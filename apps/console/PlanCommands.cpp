#include "apps/console/PlanCommands.h"

#include "screens/AMStateInfoViewController.h"
#include "screens/SitePlanViewController.h"

namespace amfield {
namespace {

// A whole plan burn: seven results and a read-back per AM, three AMs at most.
constexpr double kPlanBurnSeconds = 300;

}  // namespace

PlanCommands::PlanCommands(AppEnvironment& env, ConsoleUserInterface& ui,
                           ConsoleCommandInterpreter& interpreter)
    : env_(env), ui_(ui), interpreter_(interpreter) {
    env_.site.onPlanRowBurned = [this](const std::string& esn, bool verified,
                                       const std::string& alert) {
        ui_.print("plan: " + esn + (verified ? " verified" : " failed: " + alert));
    };
    env_.site.onPlanBurnFinished = [this](std::size_t, std::size_t) {
        burning_ = false;
        summary();
    };
}

PlanCommands::~PlanCommands() {
    env_.site.onPlanRowBurned = nullptr;
    env_.site.onPlanBurnFinished = nullptr;
}

std::string PlanCommands::stateWord(const SiteSession::RowStatus& status) {
    switch (status.state) {
        case SiteSession::RowState::Pending:
            return "pending";
        case SiteSession::RowState::Online:
            return "online PORT" + std::to_string(status.port);
        case SiteSession::RowState::Burning:
            return "burning PORT" + std::to_string(status.port);
        case SiteSession::RowState::Verified:
            return "verified";
        case SiteSession::RowState::Failed:
            return "failed: " + status.text;
    }
    return {};
}

std::span<const CommandHelp> PlanCommands::commandHelp() {
    static constexpr CommandHelp rows[] = {
        {"plan",
         "the site plan's rows (--plan FILE), each with its state, then how many are verified"},
        {"plan burn",
         "burn every online AM whose row is not verified yet, one after another; the next lines "
         "wait until it is over"},
    };
    return rows;
}

bool PlanCommands::run(const std::string& word, const std::string& rest) {
    if (word != "plan")
        return false;
    if (!env_.site.plan()) {
        ui_.print("plan: no site plan (start with --plan FILE)");
    } else if (rest.empty()) {
        list();
    } else if (rest == "burn") {
        burn();
    } else {
        ui_.print("error: plan takes nothing or burn");
    }
    return true;
}

void PlanCommands::printRejections() {
    if (const SitePlan* plan = env_.site.plan()) {
        for (const PlanRejection& r : plan->rejected) {
            ui_.print("plan: line " + std::to_string(r.line) + ", " + r.column + ": " + r.message +
                      (r.esn.empty() ? std::string() : " (" + r.esn + ")"));
        }
    }
}

void PlanCommands::list() {
    const SitePlan& plan = *env_.site.plan();
    for (const PlanRow& row : plan.rows) {
        ui_.print("plan: " + row.esn + " " +
                  stateWord(env_.site.status(row, env_.singleton, env_.globalVariable)));
    }
    for (const PlanRejection& r : plan.rejected)
        ui_.print("plan: " + (r.esn.empty() ? "(no ESN)" : r.esn) + " rejected: line " +
                  std::to_string(r.line) + ", " + r.column + ": " + r.message);
    summary();
}

void PlanCommands::summary() {
    const SitePlan* plan = env_.site.plan();
    ui_.print("plan: " + std::to_string(env_.site.verifiedRows()) + " of " +
              std::to_string(plan ? plan->rows.size() : 0) + " verified");
}

void PlanCommands::burn() {
    auto& navigation = env_.ui->navigation();
    auto planScreen =
        std::dynamic_pointer_cast<SitePlanViewController>(navigation.topViewController());
    if (!planScreen) {
        // From wherever the operator is: back to the AM state screen, then its burn by file.
        navigation.popToRootViewControllerAnimated(false);
        auto root =
            std::dynamic_pointer_cast<AMStateInfoViewController>(navigation.rootViewController());
        if (!root)
            return;
        root->burningbyFile();
        planScreen =
            std::dynamic_pointer_cast<SitePlanViewController>(navigation.topViewController());
    }
    if (!planScreen)
        return;
    burning_ = true;
    planScreen->burnPlan();
    interpreter_.waitFor(
        "plan burn", [this] { return !burning_; }, kPlanBurnSeconds);
}

}  // namespace amfield
