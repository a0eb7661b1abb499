/*
 * Writes the two alternating plan files and drives the auto-mode phase, then gathers what it
 * produced for the history check. Each pass marks the box's history, loads the next plan, keeps
 * its accepted rows, runs auto mode for a fixed time while the operator answers alerts and
 * dialogs, then switches auto mode off and waits for burns to end. A Watcher registered on both
 * the burn service and auto mode appends each shown burn end to the shared outcome, tagged with
 * the pass read through a reference to the loop's counter. collectAutoRun reads the history file,
 * finds each pass's mark order and the ending mark, and joins them with the records and what was
 * shown.
 */
#include "tests/reliability/AutoBurnPhase.h"

#include <chrono>
#include <cstdio>
#include <fstream>

#include "emulator/AmProfile.h"
#include "site/BurnOutcomeText.h"

namespace amfield::testing {
namespace {

using Steady = std::chrono::steady_clock;

// How long auto mode runs in each pass before the operator loads the next plan.
constexpr double kPassSeconds = 8.0;
// Burns still under way when auto mode is switched off end within the request time limits.
constexpr double kEndBurnsSeconds = 15.0;

// Each row's IP is ipPrefix + "0." + its row number, and its VLANs are the base plus that number;
// device and port names are prefix + number.
struct PlanValues {
    const char* ipPrefix;
    unsigned tpid1, tpid2, pevlanBase, cevlanBase;
    const char* devicePrefix;
    const char* portPrefix;
};
// Every item differs between the two, for every AM, and from the plan phase's plans.
constexpr PlanValues kPlans[] = {
    {"10.3.", 37120, 33024, 500, 600, "AUTO-A-", "GE2/0/"},
    {"10.4.", 33024, 37120, 700, 800, "AUTO-B-", "XGE3/0/"},
};

// The site: the box's three AMs and the queue beside it. In the plan: AM1, AM2 and the queue's
// odd numbers; AM3's row is rejected (its IP is not an address); the queue's even numbers are not
// in the plan.
std::vector<std::string> plannedEsns() {
    // This order fixes each AM's row number in both plans: AM1 is row 1, AM2 row 2, then site AMs
    // 1, 3, 5, 7 and 9 are rows 3 to 7, so seven rows with kAutoSiteAms = 9.
    std::vector<std::string> esns{emulator::defaultAmProfile(1).esn,
                                  emulator::defaultAmProfile(2).esn};
    for (int n = 1; n <= kAutoSiteAms; n += 2)
        esns.push_back(emulator::siteAmProfile(n).esn);
    return esns;
}

double secondsSince(Steady::time_point start) {
    return std::chrono::duration<double>(Steady::now() - start).count();
}

// Only ports 1 to 3 are asked.
bool anyBurnUnderWay(AppEnvironment& env) {
    for (int port = 1; port <= 3; ++port) {
        if (env.burns.activeJob(port))
            return true;
    }
    return false;
}

// What the port cards show of each burn's end, and the AMs told to be outside the plan.
class Watcher : public BurnServiceListener, public AutoBurn::Listener {
public:
    // out and pass refer to locals of runAutoPhase, so each shown end takes the pass under way
    // when the burn ends.
    Watcher(AutoPhaseOutcome& out, const Translator& language, const int& pass)
        : out_(out), language_(language), pass_(pass) {}

    void burnEnded(BurnJob& job, const BurnOutcome& outcome) override {
        AutoShown shown{pass_, job.esn(), job.burnId(), AutoShown::Kind::Verified, ""};
        // An already-set end is told apart first; any other unverified end keeps the text the port
        // would show, which the check compares with the record's alert.
        if (outcome.reason == BurnReason::AlreadySet) {
            shown.kind = AutoShown::Kind::AlreadySet;
        } else if (!outcome.verified()) {
            shown.kind = AutoShown::Kind::Failed;
            shown.alert = burnOutcomeText(outcome, job.port(), language_);
        }
        out_.shown.push_back(std::move(shown));
    }
    // Only a count; the port and ESN are not kept.
    void autoNotInPlan(int, const std::string&) override { ++out_.notInPlanTold; }

private:
    AutoPhaseOutcome& out_;
    const Translator& language_;
    const int& pass_;
};

}  // namespace

std::vector<std::string> writeAutoPlans(const std::string& folder) {
    std::vector<std::string> paths;
    const auto esns = plannedEsns();
    for (const PlanValues& p : kPlans) {
        // paths grows once per plan, so the files are auto-a.csv then auto-b.csv.
        const std::string path = folder + "/auto-" + static_cast<char>('a' + paths.size()) + ".csv";
        std::ofstream out(path, std::ios::binary);
        out << "esn,ip,tpid1,tpid2,pevlan,cevlan,device_name,port_name\n";
        for (std::size_t i = 0; i < esns.size(); ++i) {
            const auto n = static_cast<unsigned>(i) + 1;
            out << esns[i] << "," << p.ipPrefix << "0." << n << "," << p.tpid1 << "," << p.tpid2
                << "," << p.pevlanBase + n << "," << p.cevlanBase + n << "," << p.devicePrefix << n
                << "," << p.portPrefix << n << "\n";
        }
        // The final octet 300 is above 255, so this row's IP is not an address and the plan
        // rejects AM3's row.
        out << emulator::defaultAmProfile(3).esn << "," << p.ipPrefix << "0.300," << p.tpid1 << ","
            << p.tpid2 << ",1,1," << p.devicePrefix << "X," << p.portPrefix << "X\n";
        paths.push_back(path);
    }
    return paths;
}

AutoPhaseOutcome runAutoPhase(Handset& h, Tally& t, const std::vector<std::string>& plans,
                              const std::string& recordsPath, double minutes) {
    AutoPhaseOutcome out;
    AppEnvironment& env = h.env;
    // A failure here returns before any listener is added, with passes at 0.
    if (auto problem = h.handset.openRecords(recordsPath)) {
        out.problems.push_back("the records could not be opened: " + *problem);
        return out;
    }
    // Starts at -1 so the first ++pass gives pass 0, the index used in passRows and shown
    // outcomes.
    int pass = -1;
    auto watcher = std::make_shared<Watcher>(out, env.translator, pass);
    env.burns.addListener(watcher);
    env.autoBurn.addListener(watcher);
    // The operator answers whatever is asked; a lost link is marked in the box's history before
    // its answer connects again (and auto mode goes on after that reconnect).
    const auto answer = [&] {
        // Each round either closes one dialog or answers the first alert; the loop stops when
        // neither is left, or after 100 rounds.
        for (int i = 0; i < 100; ++i) {
            const auto alerts = h.ui.openAlerts();
            if (alerts.empty()) {
                if (!h.ui.closeDialog())
                    break;
                ++t.dialogs;
                continue;
            }
            // The mark goes in before the answer because answering reconnects, so the reconnect's
            // events fall after its "link-" mark in the history.
            const bool linkLost = alerts.front()->message() == kLinkLost;
            if (linkLost && !h.markBox(kMarkLink)) {
                out.problems.push_back("the box did not take the mark of a reconnect");
                ++out.stuck;
            }
            h.ui.answerAlert(0);
            ++t.alerts;
            t.linkLosses += linkLost;
            h.settle(0.01);
        }
        // The UI is cleared only when no alert or overlay is left open.
        if (h.ui.openAlerts().empty() && !h.ui.visibleOverlay())
            h.ui.clear();
    };
    // Auto mode off, and every burn ended (the operator answering what comes meanwhile).
    const auto stopBurning = [&] {
        env.autoBurn.setEnabled(false);
        const auto start = Steady::now();
        // Answers keep flowing while waiting, since a burn may wait on an alert; the wait gives up
        // after kEndBurnsSeconds and the result says whether every burn ended.
        while (anyBurnUnderWay(env) && secondsSince(start) < kEndBurnsSeconds) {
            h.settle(0.05);
            answer();
        }
        return !anyBurnUnderWay(env);
    };

    const auto start = Steady::now();
    while (secondsSince(start) < minutes * 60) {
        ++pass;
        // Plans alternate by pass: with two plans, passes 0, 1, 2 load plans 0, 1, 0.
        const std::string& plan = plans[static_cast<std::size_t>(pass) % plans.size()];
        // The previous pass's burns have ended and auto mode is off before this mark, so every
        // event of this pass comes after it.
        if (!h.markBox(kMarkAuto)) {
            out.problems.push_back("the box did not take the mark of pass " +
                                   std::to_string(pass + 1));
            ++out.stuck;
            break;
        }
        if (auto problem = h.handset.loadPlan(plan)) {
            out.problems.push_back(*problem);
            break;
        }
        // Accepted rows by ESN, pushed so passRows[pass] matches the pass index.
        std::map<std::string, BurnValues> rows;
        for (const PlanRow& row : env.site.plan()->rows)
            rows[row.esn] = row.values;
        out.passRows.push_back(std::move(rows));
        ++out.passes;
        ++t.actions;
        if (!env.autoBurn.setEnabled(true)) {
            out.problems.push_back("auto mode refused with a plan loaded");
            break;
        }
        const auto passStart = Steady::now();
        while (secondsSince(passStart) < kPassSeconds) {
            h.settle(0.05);
            answer();
        }
        // A pass whose burns do not end stops the phase.
        if (!stopBurning()) {
            ++out.stuck;
            ++t.stuck;
            std::fprintf(stderr, "auto pass %d: burns did not end within %.0f s\n", pass + 1,
                         kEndBurnsSeconds);
            break;
        }
        // With burns ended, rows the site shows verified are kept for the check of values held at
        // the pass end.
        for (const PlanRow& row : env.site.plan()->rows) {
            const auto status = env.site.status(row, env.singleton, env.globalVariable);
            if (status.state == SiteSession::RowState::Verified)
                out.rowsAtPassEnd.push_back(ShownVerifiedRow{pass, row.esn, row.values});
        }
    }
    // Reached when time is up or a pass broke off: auto mode goes off, a last answer clears what
    // is open, and one more mark closes the last counted pass.
    env.autoBurn.setEnabled(false);
    watcher.reset();
    answer();
    if (!h.markBox(kMarkAuto)) {
        out.problems.push_back("the box did not take the mark that ends the last pass");
        ++out.stuck;
    }
    return out;
}

std::optional<AutoRun> collectAutoRun(const std::string& historyPath,
                                      const std::string& recordsPath,
                                      const AutoPhaseOutcome& outcome, std::string& error) {
    AutoRun run;
    std::ifstream in(historyPath);
    if (!in) {
        error = historyPath + ": cannot be read";
        return std::nullopt;
    }
    std::map<std::string, std::uint64_t> marks;
    // Empty and '#' lines are skipped; any other line that does not parse fails the whole
    // collection.
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        auto event = emulator::parseSettingsEvent(line);
        if (!event) {
            error = historyPath + ": not an event: " + line;
            return std::nullopt;
        }
        // Should a label repeat, the later mark's order wins.
        if (event->kind == emulator::SettingsEvent::Kind::Mark)
            marks[event->label] = event->order;
        run.history.push_back(std::move(*event));
    }
    const auto markOrder = [&](long n) -> std::optional<std::uint64_t> {
        const auto it = marks.find("auto-" + std::to_string(n));
        return it == marks.end() ? std::nullopt : std::optional<std::uint64_t>(it->second);
    };
    // Pass k (0-based) needs the mark "auto-(k+1)" and takes passRows[k].
    for (long k = 0; k < outcome.passes; ++k) {
        const auto order = markOrder(k + 1);
        if (!order) {
            error = "the history has no mark of auto pass " + std::to_string(k + 1);
            return std::nullopt;
        }
        run.passes.push_back(AutoPass{*order, outcome.passRows[static_cast<std::size_t>(k)]});
    }
    // The ending mark is "auto-(passes+1)", e.g. "auto-4" after three passes.
    const auto end = markOrder(outcome.passes + 1);
    if (!end) {
        error = "the history has no mark after the last auto pass";
        return std::nullopt;
    }
    run.endMarkOrder = *end;
    auto records = burnOutcomes(recordsPath);
    if (!records) {
        error = records.failure();
        return std::nullopt;
    }
    run.records = std::move(records.value());
    run.shown = outcome.shown;
    run.rowsAtPassEnd = outcome.rowsAtPassEnd;
    return run;
}

}  // namespace amfield::testing
