/*
 * Writes the two alternating plans, drives the handset through timed plan-burn passes, and then
 * joins what it saw with the box's settings history. For each pass, runPlanPhase keeps the
 * records' last rowid before the pass, places a box mark after it, gathers the outcomes the plan
 * burn reports through a listener, and notes the rows verified when the pass ends. collectBurnRun
 * later reads the history file and finds the marks pass-1 to pass-N plus the closing mark. It
 * pairs each mark by index with the stored rowid, so its outcome must come from the same run whose
 * history it reads.
 */
#include "tests/reliability/PlanBurnPhase.h"

#include <chrono>
#include <cstdio>
#include <fstream>

#include "emulator/AmProfile.h"
#include "screens/AMStateInfoViewController.h"
#include "screens/SitePlanViewController.h"

namespace amfield::testing {
namespace {

using Steady = std::chrono::steady_clock;

// Three AMs, each with a fill read, seven results and a read-back, every step within the request
// time limit of the last reply: far less than this, unless something hangs.
constexpr double kPassSeconds = 30.0;

struct PlanValues {
    const char* ipPrefix;
    unsigned tpid1, tpid2, pevlanBase, cevlanBase;
    const char* devicePrefix;
    const char* portPrefix;
};
// Every item differs between the two, for every AM.
constexpr PlanValues kPlans[] = {
    {"10.1.0.", 33024, 34984, 100, 200, "SITE-A-", "GE0/1/"},
    {"10.2.0.", 34984, 37120, 300, 400, "SITE-B-", "XGE1/0/"},
};

// True once some port is both online and has its ESN; the caller waits on it for up to 3 s and
// goes on even if it stays false.
bool anyAmKnown(AppEnvironment& env) {
    for (int port = 1; port <= 3; ++port) {
        if (env.singleton.isOnline(port) && env.singleton.isAMEsn(port))
            return true;
    }
    return false;
}

double minutesSince(Steady::time_point start) {
    return std::chrono::duration<double>(Steady::now() - start).count() / 60;
}

}  // namespace

// Each file is named from the count of paths already written, 'a' then 'b', and holds the header
// plus one row per port 1 to 3, keyed by that port's default AM ESN.
std::vector<std::string> writeAlternatingPlans(const std::string& folder) {
    std::vector<std::string> paths;
    for (const PlanValues& p : kPlans) {
        const std::string path = folder + "/plan-" + static_cast<char>('a' + paths.size()) + ".csv";
        std::ofstream out(path, std::ios::binary);
        out << "esn,ip,tpid1,tpid2,pevlan,cevlan,device_name,port_name\n";
        for (int port = 1; port <= 3; ++port) {
            out << emulator::defaultAmProfile(port).esn << "," << p.ipPrefix << port << ","
                << p.tpid1 << "," << p.tpid2 << "," << p.pevlanBase + port << ","
                << p.cevlanBase + port << "," << p.devicePrefix << port << "," << p.portPrefix
                << port << "\n";
        }
        paths.push_back(path);
    }
    return paths;
}

PlanPhaseOutcome runPlanPhase(Handset& h, Tally& t, const std::vector<std::string>& plans,
                              const std::string& recordsPath, double minutes) {
    PlanPhaseOutcome out;
    AppEnvironment& env = h.env;
    if (auto problem = h.handset.openRecords(recordsPath)) {
        out.problems.push_back("the records could not be opened: " + *problem);
        return out;
    }
    // Starts at -1 so that the first pass is 0; the listener reads it by reference, so each shown
    // outcome carries the pass that was running when it came.
    int pass = -1;
    // What the plan burn shows of each burn, as the operator reads it.
    struct Shown : PlanBurn::Listener {
        std::function<void(const std::string&, bool, const std::string&)> shown;
        void planRowBurned(const std::string& esn, const BurnOutcome& outcome,
                           const std::string& alert) override {
            shown(esn, outcome.verified(), alert);
        }
    };
    auto listener = std::make_shared<Shown>();
    listener->shown = [&](const std::string& esn, bool verified, const std::string& alert) {
        out.shown.push_back(ShownOutcome{pass, esn, verified, alert});
    };
    env.planBurn.addListener(listener);
    const auto start = Steady::now();
    // The time limit is checked only before a pass, so a pass begun just under it still runs to
    // its end, up to kPassSeconds more.
    while (minutesSince(start) < minutes) {
        h.dismissAll(t);  // the link-lost alert's answer connects again
        h.ui.navigation().popToRootViewControllerAnimated(false);
        h.runUntil([&] { return anyAmKnown(env); }, 3);
        ++pass;
        // The pass index modulo the plan count alternates plan-a and plan-b, so each pass changes
        // every item from the pass before.
        if (auto problem =
                h.handset.loadPlan(plans[static_cast<std::size_t>(pass) % plans.size()])) {
            out.problems.push_back(*problem);
            break;
        }
        // Read before the mark, so the rowid is the last one written before this pass began.
        const auto rowid = lastRowid(recordsPath);
        if (!rowid) {
            out.problems.push_back("the records could not be read: " + rowid.failure());
            break;
        }
        if (!h.markBox()) {
            out.problems.push_back("the box did not take the mark of pass " +
                                   std::to_string(pass + 1));
            ++out.stuck;
            break;
        }
        // The rowid is stored only once the box took the mark, and together with the pass count,
        // so passStartRowids always has exactly `passes` entries, which collectBurnRun indexes by.
        out.passStartRowids.push_back(rowid.value());
        ++out.passes;
        ++t.actions;
        h.handset.root()->burningbyFile();
        auto screen = std::dynamic_pointer_cast<SitePlanViewController>(
            h.ui.navigation().topViewController());
        // By this point the pass is already counted and marked, so it stays in the outcome with no
        // burns of its own.
        if (!screen) {
            out.problems.push_back("pass " + std::to_string(pass + 1) + ": no plan screen");
            continue;
        }
        screen->burnPlan();
        if (!h.runUntil([&] { return !screen->burningPlan(); }, kPassSeconds)) {
            ++out.stuck;
            ++t.stuck;
            std::fprintf(stderr, "pass %d: Burn plan did not end within %.0f s\n", pass + 1,
                         kPassSeconds);
            break;  // the plan screen still burns: later passes could not start
        }
        // Only rows that the site session counts as Verified at the pass end are kept, with their
        // values and the pass index.
        for (const PlanRow& row : env.site.plan()->rows) {
            const auto status = env.site.status(row, env.singleton, env.globalVariable);
            if (status.state == SiteSession::RowState::Verified)
                out.rowsAtPassEnd.push_back(ShownVerifiedRow{pass, row.esn, row.values});
        }
    }
    // Releases this function's own reference to the listener, whose callback writes into `out` and
    // `pass` by reference.
    listener.reset();
    h.dismissAll(t);
    h.ui.navigation().popToRootViewControllerAnimated(false);
    // The closing mark gives the last pass an end in the history; collectBurnRun looks for it as
    // the mark numbered passes + 1.
    if (!h.markBox()) {
        out.problems.push_back("the box did not take the mark that ends the last pass");
        ++out.stuck;
    }
    return out;
}

// Gives up with `error` set at the first unreadable file, unparsable line or missing mark; blank
// lines and lines starting with '#' are skipped.
std::optional<BurnRun> collectBurnRun(const std::string& historyPath,
                                      const std::string& recordsPath,
                                      const PlanPhaseOutcome& outcome, std::string& error) {
    BurnRun run;
    std::ifstream in(historyPath);
    if (!in) {
        error = historyPath + ": cannot be read";
        return std::nullopt;
    }
    std::map<std::string, std::uint64_t> marks;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        auto event = emulator::parseSettingsEvent(line);
        if (!event) {
            error = historyPath + ": not an event: " + line;
            return std::nullopt;
        }
        if (event->kind == emulator::SettingsEvent::Kind::Mark)
            marks[event->label] = event->order;
        run.history.push_back(std::move(*event));
    }
    const auto markOrder = [&](long n) -> std::optional<std::uint64_t> {
        const auto it = marks.find("pass-" + std::to_string(n));
        return it == marks.end() ? std::nullopt : std::optional<std::uint64_t>(it->second);
    };
    // Mark k+1 pairs with the rowid at index k: with 2 passes this needs pass-1 and pass-2, then
    // pass-3 as the end.
    for (long k = 0; k < outcome.passes; ++k) {
        const auto order = markOrder(k + 1);
        if (!order) {
            error = "the history has no mark of pass " + std::to_string(k + 1);
            return std::nullopt;
        }
        run.passes.push_back(
            PassStart{*order, outcome.passStartRowids[static_cast<std::size_t>(k)]});
    }
    const auto end = markOrder(outcome.passes + 1);
    if (!end) {
        error = "the history has no mark after the last pass";
        return std::nullopt;
    }
    run.endMarkOrder = *end;
    // Read without a rowid, so this holds every stored burn; the pass start rowids travel
    // alongside in `passes`.
    auto burns = burnsAfter(recordsPath);
    if (!burns) {
        error = burns.failure();
        return std::nullopt;
    }
    run.burns = std::move(burns.value());
    // The same default ESNs that writeAlternatingPlans puts in the plans, each mapped to its port
    // 1 to 3.
    for (int port = 1; port <= 3; ++port)
        run.portOfEsn[emulator::defaultAmProfile(port).esn] = port;
    run.shown = outcome.shown;
    run.rowsAtPassEnd = outcome.rowsAtPassEnd;
    return run;
}

}  // namespace amfield::testing
