/*
 * Prints the "plan:" lines for a site plan: its load report, its row list and one row's values,
 * plus refusals and the end summary of a plan burn. A Printer is registered with the plan burn,
 * the burn service and auto burn, and it refers back to this object for the interface and the
 * environment. run() dispatches the "plan" subcommands. burn() starts a plan burn and makes the
 * interpreter wait until it stops running or kPlanBurnSeconds pass.
 */
#include "apps/console/PlanCommands.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "screens/SitePlanViewController.h"
#include "site/BurnOutcomeText.h"

namespace amfield {
namespace {

// A whole plan burn: seven results and a read-back per AM, three AMs at most.
constexpr double kPlanBurnSeconds = 300;

}  // namespace

// Prints what the burns of planned AMs do, in the lines scripts wait for.
class PlanCommands::Printer : public PlanBurn::Listener,
                              public BurnServiceListener,
                              public AutoBurn::Listener {
public:
    void autoNotInPlan(int port, const std::string& esn) override {
        commands_.ui_.print("port " + std::to_string(port) + ": " + esn + " not in plan");
    }
    void burnEnded(BurnJob& job, const BurnOutcome& outcome) override {
        // The plan burn tells of its own burns; the others of planned AMs (auto mode, by hand)
        // are told here.
        if (planJobs_.erase(&job) > 0 || !commands_.env_.site.rowFor(job.esn()))
            return;
        commands_.ui_.print(
            "plan: " + job.esn() +
            (outcome.reason == BurnReason::AlreadySet ? std::string(" already set")
             : outcome.verified()
                 ? std::string(" verified")
                 : " failed: " + burnOutcomeText(outcome, job.port(), commands_.env_.translator)));
    }
    explicit Printer(PlanCommands& commands) : commands_(commands) {}
    void burnStarted(BurnJob& job) override {
        // Whether the plan burn runs is checked when the job starts, and that is the only time a
        // job enters planJobs_.
        if (commands_.env_.planBurn.running())
            planJobs_.insert(&job);
        step(job, "");
    }
    void burnProgress(BurnJob& job) override {
        // The count appears only after the first stored item, during the burning stage. Three
        // stored items append " 3/7".
        if (job.stored() > 0 && job.stage() == BurnStage::Burning)
            step(job, " " + std::to_string(job.stored()) + "/7");
    }
    void burnStored(BurnJob& job) override {
        if (commands_.env_.site.rowFor(job.esn()))
            commands_.ui_.print("plan: " + job.esn() + " verifying PORT" +
                                std::to_string(job.port()));
    }
    void step(BurnJob& job, const std::string& progress) {
        if (commands_.env_.site.rowFor(job.esn()))
            commands_.ui_.print("plan: " + job.esn() + " burning PORT" +
                                std::to_string(job.port()) + progress);
    }
    void planRowBurned(const std::string& esn, const BurnOutcome& outcome,
                       const std::string& alert) override {
        commands_.ui_.print("plan: " + esn +
                            (outcome.verified() ? " verified" : " failed: " + alert));
    }
    void planBurnFinished(const PlanBurnSummary& s) override {
        ConsoleUserInterface& ui = commands_.ui_;
        ui.print("plan: burned " + std::to_string(s.burned) + ": " + std::to_string(s.verified) +
                 " verified (" + std::to_string(s.alreadySet) + " already set), " +
                 std::to_string(s.failed) + " failed");
        // Offline and busy AMs are counted together as "not online". The skip total is the sum of
        // all four skip counts.
        ui.print("plan: skipped " +
                 std::to_string(s.skippedVerified + s.skippedOffline + s.skippedBusy +
                                s.skippedRejected) +
                 ": " + std::to_string(s.skippedVerified) + " verified before, " +
                 std::to_string(s.skippedOffline + s.skippedBusy) + " not online, " +
                 std::to_string(s.skippedRejected) + " rejected");
        // A lost link is reported in preference to an operator stop when both are set.
        if (s.linkLost)
            ui.print("plan: stopped: the link to the box was lost");
        else if (s.stoppedByOperator)
            ui.print("plan: stopped by the operator");
        commands_.count();
    }

private:
    PlanCommands& commands_;
    std::set<const BurnJob*> planJobs_;  // started by a plan burn, which tells of them
};

PlanCommands::PlanCommands(AppEnvironment& env, ConsoleUserInterface& ui,
                           ConsoleCommandInterpreter& interpreter)
    : env_(env), ui_(ui), interpreter_(interpreter), printer_(std::make_shared<Printer>(*this)) {
    // The same printer is registered with all three sources, so it receives every burn, plan-burn
    // and auto-burn event.
    env_.planBurn.addListener(printer_);
    env_.burns.addListener(printer_);
    env_.autoBurn.addListener(printer_);
}

std::string PlanCommands::stateWord(const SiteSession::RowStatus& status) {
    switch (status.state) {
        case SiteSession::RowState::Pending:
            return "pending";
        case SiteSession::RowState::Online:
            return "online PORT" + std::to_string(status.port) +
                   (status.alert.empty() ? "" : " (last burn failed: " + status.alert + ")");
        case SiteSession::RowState::Burning:
            return "burning PORT" + std::to_string(status.port);
        case SiteSession::RowState::Verified:
            return status.alreadySet ? "already set" : "verified";
        case SiteSession::RowState::Failed:
            return "failed: " + status.alert;
    }
    // This is reached only for a state value outside the listed enumerators, and it gives an empty
    // word.
    return {};
}

std::span<const CommandHelp> PlanCommands::commandHelp() {
    static constexpr CommandHelp rows[] = {
        {"plan",
         "the site plan's rows (--plan FILE), the rejected first, each with its state, then how "
         "many are verified"},
        {"plan show ESN", "one row's state and values (the ESN in any letter case)"},
        {"plan burn",
         "burn every online AM whose row is not verified yet, the three ports at once (one after "
         "another with --one-at-a-time); the next lines wait until it is over. Refused while the "
         "records are off, unless started with --no-records"},
        {"plan stop", "start no further burn of the plan burn under way"},
        {"plan auto on|off",
         "auto mode: planned AMs burned and verified as they come online, with no command"},
        {"plan retry ESN", "burn again an AM whose burn failed, without unplugging it"},
    };
    // The array is static, so the returned span stays valid after the call.
    return rows;
}

bool PlanCommands::run(const std::string& word, const std::string& rest) {
    // Returning false lets the caller offer the word to other command handlers. Every "plan"
    // command returns true, errors included.
    if (word != "plan")
        return false;
    // Without a loaded plan, every subcommand gets the same message. The later branches rely on
    // this to dereference plan().
    if (!env_.site.plan()) {
        ui_.print("plan: no site plan (start with --plan FILE)");
    } else if (rest.empty()) {
        list();
    } else if (rest == "burn") {
        burn();
    } else if (rest.rfind("show ", 0) == 0 && rest.size() > 5) {
        show(rest.substr(5));
    } else if (rest == "stop") {
        env_.planBurn.stop();
    } else if (rest == "auto on" || rest == "auto off") {
        autoMode(rest == "auto on");
    } else if (rest.rfind("retry ", 0) == 0) {
        const std::string esn = rest.substr(6);
        // "retry " with nothing after it passes an empty ESN here.
        if (!env_.autoBurn.retry(esn))
            ui_.print("plan: " + esn + " does not wait for a retry");
    } else {
        ui_.print(
            "error: plan takes nothing, show ESN, burn, stop, auto on, auto off or retry ESN");
    }
    return true;
}

namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    // Only the ASCII letters A to Z are folded. Other bytes must match exactly, and strings of
    // different lengths never match.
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
    // The empty-values warning is printed only when at least one row leaves values empty.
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
    // The run() branch has already ensured a plan exists before this dereference.
    const SitePlan& plan = *env_.site.plan();
    // The rejected rows first: they need the operator.
    for (const PlanRejection& r : plan.rejected) {
        for (const PlanProblem& problem : r.problems) {
            ui_.print("plan: " + (r.esn.empty() ? "(no ESN)" : r.esn) +
                      " rejected: " + problemLine(r, problem, env_.translator));
        }
    }
    // Rows are listed in plan order, each with its live status from the site session.
    for (const PlanRow& row : plan.rows) {
        ui_.print("plan: " + row.esn + " " +
                  stateWord(env_.site.status(row, env_.singleton, env_.globalVariable)));
    }
    count();
}

void PlanCommands::show(const std::string& esn) {
    const SitePlan& plan = *env_.site.plan();
    bool found = false;
    for (const PlanRow& row : plan.rows) {
        // Every row whose ESN matches is printed, so duplicate ESNs all appear. Rejected rows with
        // the same ESN follow them.
        if (!sameIgnoringCase(row.esn, esn))
            continue;
        found = true;
        ui_.print("plan: " + row.esn + " " +
                  stateWord(env_.site.status(row, env_.singleton, env_.globalVariable)) +
                  " (line " + std::to_string(row.line) + ")");
        for (const BurnItemEntry& entry : kBurnItems) {
            // Each burn item's text is read through a pointer to member. An empty value prints
            // "key:" with no trailing space.
            const std::string& value = row.texts.*entry.text;
            ui_.print("plan:   " + std::string(entry.key) + ":" +
                      (value.empty() ? "" : " " + value));
        }
        ui_.print("plan:   note:" + (row.note.empty() ? "" : " " + row.note));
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

void PlanCommands::count() {
    ui_.print("plan: " + std::to_string(env_.site.verifiedRows()) + " of " +
              std::to_string(env_.site.rowCount()) + " verified, " +
              std::to_string(env_.site.rejectedRows()) + " rejected");
}

void PlanCommands::autoMode(bool on) {
    // Only switching on is refused while the records are off. Switching off always goes through.
    if (on && !env_.site.records() && !env_.site.burnWithoutRecords) {
        ui_.print("plan: refused: the records are off (" + env_.site.recordsProblem() +
                  "); start amfield-cli with --no-records to burn without keeping a record");
        return;
    }
    env_.autoBurn.setEnabled(on);
    // The printed word is read back from auto burn, so it shows the resulting state rather than
    // the one requested.
    ui_.print(std::string("plan: auto ") + (env_.autoBurn.enabled() ? "on" : "off"));
}

void PlanCommands::burn() {
    if (!env_.site.records() && !env_.site.burnWithoutRecords) {
        ui_.print("plan: refused: the records are off (" + env_.site.recordsProblem() +
                  "); start amfield-cli with --no-records to burn without keeping a record");
        return;
    }
    // start() returning false is reported as a burn already under way.
    if (!env_.planBurn.start()) {
        ui_.print("plan: a plan burn is under way");
        return;
    }
    // The interpreter holds the script's next lines until the plan burn stops running, waiting at
    // most kPlanBurnSeconds (300 s).
    interpreter_.waitFor(
        "plan burn", [this] { return !env_.planBurn.running(); }, kPlanBurnSeconds);
}

}  // namespace amfield
