#include "apps/console/PlanCommands.h"

#include <algorithm>
#include <string_view>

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

std::string PlanCommands::helpText() {
    return "  plan                      the site plan's rows and their states (--plan FILE)\n"
           "  plan show ESN             one row's state and values (ESN in any letter case)\n"
           "  plan burn                 burn every online AM whose plan row is pending; the\n"
           "                            next lines wait until it is over";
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
    } else if (rest.rfind("show ", 0) == 0 && rest.size() > 5) {
        show(rest.substr(5));
    } else {
        ui_.print("error: plan takes nothing, show ESN or burn");
    }
    return true;
}

namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// "line N, COLUMN: MESSAGE" for one problem of a rejected row.
std::string problemLine(const PlanRejection& r, const PlanProblem& problem,
                        const Translator& language) {
    return "line " + std::to_string(r.line) + ", " + describeProblem(problem, language);
}

}  // namespace

void PlanCommands::printLoaded() {
    const SitePlan* plan = env_.site.plan();
    if (!plan)
        return;
    ui_.print("plan: " + plan->source + ": " + std::to_string(plan->rows.size()) + " rows, " +
              std::to_string(plan->rejected.size()) + " rejected");
    if (const std::size_t empty = plan->rowsLeavingValuesEmpty())
        ui_.print("plan: " + emptyValuesText(empty, plan->rows.size(), env_.translator));
    for (const PlanRejection& r : plan->rejected) {
        for (const PlanProblem& problem : r.problems) {
            ui_.print("plan: " + problemLine(r, problem, env_.translator) +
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
    for (const PlanRejection& r : plan.rejected) {
        for (const PlanProblem& problem : r.problems) {
            ui_.print("plan: " + (r.esn.empty() ? "(no ESN)" : r.esn) +
                      " rejected: " + problemLine(r, problem, env_.translator));
        }
    }
    summary();
}

void PlanCommands::show(const std::string& esn) {
    const SitePlan& plan = *env_.site.plan();
    bool found = false;
    for (const PlanRow& row : plan.rows) {
        if (!sameIgnoringCase(row.esn, esn))
            continue;
        found = true;
        ui_.print("plan: " + row.esn + " " +
                  stateWord(env_.site.status(row, env_.singleton, env_.globalVariable)) +
                  " (line " + std::to_string(row.line) + ")");
        const std::pair<const char*, const std::string*> values[] = {
            {"ip", &row.texts.ip},
            {"tpid1", &row.texts.tpid1},
            {"tpid2", &row.texts.tpid2},
            {"pevlan", &row.texts.pevlan},
            {"cevlan", &row.texts.cevlan},
            {"device_name", &row.texts.deviceName},
            {"port_name", &row.texts.portName},
            {"note", &row.note}};
        for (const auto& [column, value] : values)
            ui_.print("plan:   " + std::string(column) + ":" +
                      (value->empty() ? "" : " " + *value));
    }
    for (const PlanRejection& r : plan.rejected) {
        if (!sameIgnoringCase(r.esn, esn))
            continue;
        found = true;
        for (const PlanProblem& problem : r.problems)
            ui_.print("plan: " + r.esn + " rejected: " + problemLine(r, problem, env_.translator));
    }
    if (!found)
        ui_.print("plan: no row for " + esn);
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
