/*
 * Helpers for runs that drive the handset's command-line build against a box simulator process.
 * writePlan makes a numbered plan whose values change with the number, and BoxSim starts the
 * simulator and learns its port. startAndList and burnWhole script the command line, while
 * outcomesIn, verifiedByRecords and checkRecordsAfter compare what it printed with what its
 * records hold. The expected order is to write a plan, start BoxSim, start the command line with
 * argumentsFor, list and burn, and then check the records against the printed outcomes.
 */
#include "tests/reliability/PlanCliRun.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "commissioning/RecordStore.h"
#include "emulator/AmProfile.h"
#include "tests/reliability/RecordsOnDisk.h"

namespace amfield::testing {

// Searching back from position 0 can only match at the start, so this tests the prefix without
// scanning the rest of the text.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Plan writePlan(const std::string& folder, int n) {
    Plan plan;
    plan.path = folder + "/plan-" + std::to_string(n) + ".csv";
    std::ofstream out(plan.path, std::ios::binary);
    out << "esn,ip,tpid1,tpid2,pevlan,cevlan,device_name,port_name\n";
    for (std::uint32_t port = 1; port <= 3; ++port) {
        const std::string esn = emulator::defaultAmProfile(static_cast<int>(port)).esn;
        const std::uint32_t second = 1 + static_cast<std::uint32_t>(n) % 250;
        // The `1 + ... % 4094` form keeps both VLANs within 1 to 4094: n = 7 and port 2 give
        // pevlan 1 + 23 = 24 and cevlan 1 + 37 = 38.
        BurnValues v{(10u << 24) | (second << 16) | port,
                     1000u + static_cast<std::uint32_t>(n) % 60000,
                     2000u + static_cast<std::uint32_t>(n) % 60000,
                     1 + (static_cast<std::uint32_t>(n) * 3 + port) % 4094,
                     1 + (static_cast<std::uint32_t>(n) * 5 + port) % 4094,
                     "K" + std::to_string(n) + "-AM" + std::to_string(port),
                     "P" + std::to_string(n) + "/" + std::to_string(port)};
        out << esn << ",10." << second << ".0." << port << "," << v.tpid1 << "," << v.tpid2 << ","
            << v.pevlan << "," << v.cevlan << "," << v.deviceName << "," << v.portName << "\n";
        // The kept values are the ones written to the CSV, so they can be compared with a stored
        // burn's sent values.
        plan.rows[esn] = v;
    }
    return plan;
}

// Started with port 0; the real port is read from the listening line, and if that line does not
// come within kStartSeconds, port_ keeps its initial value.
BoxSim::BoxSim() : process_(AMFIELD_BOXSIM_PATH, {"--port", "0", "--kr-interval", "1"}) {
    const auto line = process_.waitForLine(
        [](const std::string& l) { return startsWith(l, "amfield-boxsim listening on "); },
        kStartSeconds);
    if (line) {
        // The port is the number after the last colon before " (type help"; without that text,
        // find gives npos and rfind searches the whole line.
        const auto colon = line->rfind(':', line->find(" (type help"));
        port_ = std::atoi(line->c_str() + colon + 1);
    }
}

// True only if a line beginning with answerStart appears within kStartSeconds after the command is
// sent.
bool BoxSim::command(const std::string& line, const std::string& answerStart) {
    process_.send(line);
    return process_
        .waitForLine([&](const std::string& l) { return startsWith(l, answerStart); },
                     kStartSeconds)
        .has_value();
}

// For example, "plan: ESN-x failed: no reply" adds the failure (ESN-x, "no reply"); an ESN line
// with any state other than verified or failed is ignored.
Outcomes outcomesIn(const std::vector<std::string>& lines) {
    Outcomes o;
    for (const std::string& line : lines) {
        if (startsWith(line, kRecordsAlert))
            o.recordsAlert = true;
        if (!startsWith(line, "plan: ESN-"))
            continue;
        // 6 is the length of "plan: ".
        const std::string rest = line.substr(6);
        const auto space = rest.find(' ');
        const std::string esn = rest.substr(0, space);
        const std::string what = space == std::string::npos ? "" : rest.substr(space + 1);
        if (what == "verified") {
            o.verified.push_back(esn);
        } else if (startsWith(what, "failed: ")) {
            o.failed.emplace_back(esn, what.substr(8));
        }
    }
    return o;
}

std::vector<std::string> argumentsFor(int boxPort, const Plan& plan, const std::string& records) {
    return {"--box", "127.0.0.1:" + std::to_string(boxPort), "--plan", plan.path, "--records",
            records};
}

// Waits for the records to open, for all three AM buttons to be enabled and then for the plan
// listing, and returns each listed name with its state text.
std::optional<std::map<std::string, std::string>> startAndList(CliProcess& cli,
                                                               const std::string& records,
                                                               std::string& problem) {
    if (!cli.started() || !cli.waitForLine("records: " + records, kStartSeconds)) {
        problem = "the handset did not open its records";
        return std::nullopt;
    }
    cli.send(
        "wait enabled am1Button\nwait enabled am2Button\nwait enabled am3Button\necho ready\n"
        "plan");
    if (!cli.waitForLine("echo: ready", kStartSeconds) || !cli.waitForLine("> plan", 5)) {
        problem = "the handset did not find the three AMs";
        return std::nullopt;
    }
    std::map<std::string, std::string> states;
    for (;;) {
        const auto line = cli.waitForLine(
            [](const std::string& l) { return startsWith(l, "plan: "); }, kStartSeconds);
        if (!line) {
            problem = "the plan was not listed";
            return std::nullopt;
        }
        // The listing ends at the summary line, which has " of " and " verified" but no ESN; every
        // other plan line before it is stored under its first word.
        if (line->find(" of ") != std::string::npos &&
            line->find(" verified") != std::string::npos && !startsWith(*line, "plan: ESN-"))
            return states;
        const std::string rest = line->substr(6);
        const auto space = rest.find(' ');
        states[rest.substr(0, space)] = space == std::string::npos ? "" : rest.substr(space + 1);
    }
}

// Keeps the last stored burn of each ESN, in burnsAfter's order, and counts the ESN only if that
// burn is verified and sent exactly the plan's values. On a read failure the set is empty and
// `problem` is set.
std::set<std::string> verifiedByRecords(const std::string& records, const Plan& plan,
                                        std::string& problem) {
    std::set<std::string> verified;
    auto burns = burnsAfter(records);
    if (!burns) {
        problem = burns.failure();
        return verified;
    }
    std::map<std::string, const StoredBurn*> last;
    for (const StoredBurn& b : burns.value())
        last[b.esn] = &b;
    for (const auto& [esn, values] : plan.rows) {
        const auto it = last.find(esn);
        if (it != last.end() && it->second->outcome == "verified" && it->second->sent == values)
            verified.insert(esn);
    }
    return verified;
}

std::vector<std::string> checkRecordsAfter(const std::string& records,
                                           const std::vector<std::string>& before,
                                           std::int64_t afterRowid, const Plan& plan,
                                           const Outcomes& outcomes, std::size_t verifiedToCheck,
                                           bool checkFailures) {
    std::vector<std::string> problems;
    // Integrity and open failures are reported without stopping the check; only an unreadable id
    // list or burn list ends it early.
    const std::string integrity = integrityCheck(records);
    if (integrity != "ok")
        problems.push_back("integrity_check: " + integrity);
    {
        // Opened only to see that it opens; the enclosing block ends its lifetime at once.
        auto store = RecordStore::open(records);
        if (!store)
            problems.push_back("the records do not open: " + store.failure().message);
    }
    auto ids = recordIds(records);
    if (!ids) {
        problems.push_back(ids.failure());
        return problems;
    }
    // The ids from before the run must still be the first ids now, in the same order: the run may
    // add records but must not drop or change earlier ones.
    if (ids->size() < before.size() || !std::equal(before.begin(), before.end(), ids->begin()))
        problems.push_back("records written before the run are gone or changed");
    auto burns = burnsAfter(records, afterRowid);
    if (!burns) {
        problems.push_back(burns.failure());
        return problems;
    }
    // Each stored burn can back only one printed outcome, so two verified lines for one ESN need
    // two verified records.
    std::vector<bool> used(burns->size(), false);
    const auto take = [&](const std::string& esn,
                          const std::function<bool(const StoredBurn&)>& ok) {
        for (std::size_t i = 0; i < burns->size(); ++i) {
            if (!used[i] && burns.value()[i].esn == esn && ok(burns.value()[i])) {
                used[i] = true;
                return true;
            }
        }
        return false;
    };
    // Only the first verifiedToCheck printed verified lines are checked against the records.
    for (std::size_t i = 0; i < outcomes.verified.size() && i < verifiedToCheck; ++i) {
        const std::string& esn = outcomes.verified[i];
        const auto row = plan.rows.find(esn);
        if (row == plan.rows.end() || !take(esn, [&](const StoredBurn& b) {
                return b.outcome == "verified" && b.sent == row->second;
            }))
            problems.push_back("printed \"plan: " + esn + " verified\" has no verified record");
    }
    if (checkFailures) {
        for (const auto& [esn, alert] : outcomes.failed) {
            if (!take(esn, [&](const StoredBurn& b) {
                    return b.outcome == "failed" && b.alert == alert;
                }))
                problems.push_back("printed \"plan: " + esn + " failed: " + alert +
                                   "\" has no failed record");
        }
    }
    return problems;
}

// The echo is sent after the burn and its answer is taken as the burn's end; returns every line
// printed from the burn on, or nothing if the echo does not come within kBurnSeconds.
std::optional<std::vector<std::string>> burnWhole(CliProcess& cli) {
    const std::size_t from = cli.lines().size();
    cli.send("plan burn\necho burned");
    if (!cli.waitForLine("echo: burned", kBurnSeconds))
        return std::nullopt;
    return cli.linesSince(from);
}

}  // namespace amfield::testing
