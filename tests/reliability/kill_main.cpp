// amfield-kill-test: nothing the operator was shown is lost, whatever ends the handset.
//
//   amfield-kill-test kills N [--seconds S] [--seed X] [--work DIR]
//   amfield-kill-test full-disk DIR          (DIR on a small file system of its own)
//   amfield-kill-test file-limit KIB         (the handset under a file-size limit)
//
// kills: amfield-cli, with --plan and --records, against amfield-boxsim (replies of one burn item
// or the read-back slowed at random), is killed with SIGKILL at a random moment after `plan burn`,
// N times (or until S seconds have passed). After each kill the records must open, pass
// `PRAGMA integrity_check`, keep every record they held before, and hold every outcome that the
// handset printed: a "verified" record with the plan row's values for each `plan: ESN verified`,
// a "failed" record with the text for each `plan: ESN failed: TEXT`. The next start must list as
// verified exactly the rows whose AM's last burn was verified with the row's values, and its plan
// burn must burn none of them again. When every row is verified a new plan with new values
// begins.
//
// full-disk and file-limit: a plan is burned and recorded; then the file system is filled (or the
// handset runs under the limit) and the next plan is burned. The operator must be told ("alert:
// Records / The record could not be written: ..."), the records written before must stay intact
// (integrity_check ok, every earlier record there; with a full disk, nothing added), every outcome
// printed before the alert must be recorded, and with room again the plan must go on from there.
//
// Exit status 0 when every check passed, 1 otherwise, 2 on bad arguments.
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "commissioning/RecordStore.h"
#include "emulator/AmProfile.h"
#include "tests/apps/console/CliProcess.h"
#include "tests/reliability/RecordsOnDisk.h"

using namespace amfield;
using namespace amfield::testing;

namespace {

using Steady = std::chrono::steady_clock;

constexpr double kStartSeconds = 15.0;
constexpr double kBurnSeconds = 60.0;
constexpr const char* kRecordsAlert = "alert: Records / The record could not be written: ";

double secondsSince(Steady::time_point start) {
    return std::chrono::duration<double>(Steady::now() - start).count();
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// ---- the plans ----------------------------------------------------------------------------

struct Plan {
    std::string path;
    std::map<std::string, BurnValues> rows;  // by ESN
};

// Plan number `n`: every value differs from plan n - 1's.
Plan writePlan(const std::string& folder, int n) {
    Plan plan;
    plan.path = folder + "/plan-" + std::to_string(n) + ".csv";
    std::ofstream out(plan.path, std::ios::binary);
    out << "esn,ip,tpid1,tpid2,pevlan,cevlan,device_name,port_name\n";
    for (std::uint32_t port = 1; port <= 3; ++port) {
        const std::string esn = emulator::defaultAmProfile(static_cast<int>(port)).esn;
        const std::uint32_t second = 1 + static_cast<std::uint32_t>(n) % 250;
        BurnValues v{(10u << 24) | (second << 16) | port,
                     1000u + static_cast<std::uint32_t>(n) % 60000,
                     2000u + static_cast<std::uint32_t>(n) % 60000,
                     1 + (static_cast<std::uint32_t>(n) * 3 + port) % 4094,
                     1 + (static_cast<std::uint32_t>(n) * 5 + port) % 4094,
                     "K" + std::to_string(n) + "-AM" + std::to_string(port),
                     "P" + std::to_string(n) + "/" + std::to_string(port)};
        out << esn << ",10." << second << ".0." << port << "," << v.tpid1 << "," << v.tpid2 << ","
            << v.pevlan << "," << v.cevlan << "," << v.deviceName << "," << v.portName << "\n";
        plan.rows[esn] = v;
    }
    return plan;
}

// ---- the box ------------------------------------------------------------------------------

class Box {
public:
    Box() : process_(AMFIELD_BOXSIM_PATH, {"--port", "0", "--kr-interval", "1"}) {
        const auto line = process_.waitForLine(
            [](const std::string& l) { return startsWith(l, "amfield-boxsim listening on "); },
            kStartSeconds);
        if (line) {
            const auto colon = line->rfind(':', line->find(" (type help"));
            port_ = std::atoi(line->c_str() + colon + 1);
        }
    }
    int port() const { return port_; }
    // One command; true once the box answered it.
    bool command(const std::string& line, const std::string& answerStart) {
        process_.send(line);
        return process_
            .waitForLine([&](const std::string& l) { return startsWith(l, answerStart); },
                         kStartSeconds)
            .has_value();
    }

private:
    CliProcess process_;
    int port_ = 0;
};

// ---- one run of the handset -------------------------------------------------------------------

struct Outcomes {
    std::vector<std::string> verified;                        // ESNs, as printed
    std::vector<std::pair<std::string, std::string>> failed;  // ESN, alert text
    bool recordsAlert = false;
    // Outcomes printed before the first Records alert (whose records were written).
    std::size_t verifiedBeforeAlert = 0;
};

Outcomes outcomesIn(const std::vector<std::string>& lines) {
    Outcomes o;
    for (const std::string& line : lines) {
        if (startsWith(line, kRecordsAlert))
            o.recordsAlert = true;
        if (!startsWith(line, "plan: ESN-"))
            continue;
        const std::string rest = line.substr(6);
        const auto space = rest.find(' ');
        const std::string esn = rest.substr(0, space);
        const std::string what = space == std::string::npos ? "" : rest.substr(space + 1);
        if (what == "verified") {
            o.verified.push_back(esn);
            o.verifiedBeforeAlert += !o.recordsAlert;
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

// Starts the handset and waits until its records are open and the three AMs are known. The
// listing of `plan` as printed (ESN -> state word), or nothing.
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
        if (line->find(" of ") != std::string::npos &&
            line->find(" verified") != std::string::npos && !startsWith(*line, "plan: ESN-"))
            return states;
        const std::string rest = line->substr(6);
        const auto space = rest.find(' ');
        states[rest.substr(0, space)] = space == std::string::npos ? "" : rest.substr(space + 1);
    }
}

// ESNs whose last burn record is a verified burn of the plan row's values: the rows a start must
// list as verified.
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

// The records after a run: they open (the ended handset's lock is gone), pass the integrity
// check, still hold every record of `before` in order, and hold each outcome printed in
// `outcomes` among the burns appended after `afterRowid`: the first `verifiedToCheck` verified
// lines, and the failed lines when `checkFailures`.
std::vector<std::string> checkRecordsAfter(const std::string& records,
                                           const std::vector<std::string>& before,
                                           std::int64_t afterRowid, const Plan& plan,
                                           const Outcomes& outcomes, std::size_t verifiedToCheck,
                                           bool checkFailures) {
    std::vector<std::string> problems;
    const std::string integrity = integrityCheck(records);
    if (integrity != "ok")
        problems.push_back("integrity_check: " + integrity);
    {
        auto store = RecordStore::open(records);
        if (!store)
            problems.push_back("the records do not open: " + store.failure().message);
    }
    auto ids = recordIds(records);
    if (!ids) {
        problems.push_back(ids.failure());
        return problems;
    }
    if (ids->size() < before.size() || !std::equal(before.begin(), before.end(), ids->begin()))
        problems.push_back("records written before the run are gone or changed");
    auto burns = burnsAfter(records, afterRowid);
    if (!burns) {
        problems.push_back(burns.failure());
        return problems;
    }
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

// ---- kills --------------------------------------------------------------------------------

int runKills(long kills, double seconds, unsigned seed, const std::string& work) {
    Box box;
    if (!box.port()) {
        std::fprintf(stderr, "amfield-boxsim did not start\n");
        return 1;
    }
    const std::string records = work + "/records.sqlite";
    std::mt19937 random(seed);
    static const char* kSlowCodes[] = {"4", "81", "85", "89", "93", "97", "101", "105"};
    int planNumber = 1;
    Plan plan = writePlan(work, planNumber);
    long done = 0, midBurn = 0, verifiedPrinted = 0, failedPrinted = 0, plansDone = 0;
    long runsWithoutBurns = 0;
    std::vector<std::string> problems;
    const auto start = Steady::now();
    while (done < kills && secondsSince(start) < seconds && problems.empty()) {
        const double delay = 0.05 * static_cast<double>(1 + random() % 8);
        if (!box.command("fault clear", "faults cleared") ||
            !box.command(std::string("fault ") + kSlowCodes[random() % 8] + " delay " +
                             std::to_string(delay),
                         "fault set")) {
            problems.push_back("amfield-boxsim does not answer");
            break;
        }
        std::string problem;
        const std::set<std::string> expected = verifiedByRecords(records, plan, problem);
        std::int64_t rowidBefore = 0;
        std::vector<std::string> idsBefore;
        if (std::filesystem::exists(records)) {
            const auto rowid = lastRowid(records);
            const auto ids = recordIds(records);
            if (!rowid || !ids) {
                problems.push_back("the records cannot be read: " +
                                   (rowid ? ids.failure() : rowid.failure()));
                break;
            }
            rowidBefore = rowid.value();
            idsBefore = ids.value();
        }

        CliProcess cli(AMFIELD_CLI_PATH, argumentsFor(box.port(), plan, records));
        const auto listed = startAndList(cli, records, problem);
        if (!listed) {
            problems.push_back(problem + "\n" + cli.transcript());
            break;
        }
        std::set<std::string> listedVerified;
        for (const auto& [esn, state] : *listed) {
            if (state == "verified")
                listedVerified.insert(esn);
        }
        if (listedVerified != expected) {
            problems.push_back("the start listed " + std::to_string(listedVerified.size()) +
                               " rows verified, the records verify " +
                               std::to_string(expected.size()) + "\n" + cli.transcript());
            break;
        }
        if (listedVerified.size() == plan.rows.size()) {
            // The plan is done: its burn burns nothing; then a new plan, with new values.
            const std::size_t from = cli.lines().size();
            cli.send("plan burn\necho burned");
            const bool ended = cli.waitForLine("echo: burned", kBurnSeconds).has_value();
            cli.kill();
            const Outcomes o = outcomesIn(cli.linesSince(from));
            auto burns = burnsAfter(records, rowidBefore);
            if (!ended || !o.verified.empty() || !o.failed.empty() || !burns || !burns->empty()) {
                problems.push_back("a plan burn with every row verified burned again\n" +
                                   cli.transcript());
                break;
            }
            ++plansDone;
            plan = writePlan(work, ++planNumber);
            continue;
        }
        const std::size_t from = cli.lines().size();
        cli.send("plan burn");
        // A moment within the burn of the pending rows, each some tenths of a second.
        const double killAfter = std::uniform_real_distribution<double>(
            0.0, 0.6 * static_cast<double>(3 - listedVerified.size()))(random);
        const bool finished = cli.waitForLine(
                                     [](const std::string& l) {
                                         return startsWith(l, "plan: ") &&
                                                !startsWith(l, "plan: ESN-") &&
                                                l.find(" verified") != std::string::npos;
                                     },
                                     killAfter)
                                  .has_value();
        cli.kill();
        ++done;
        midBurn += !finished;
        const Outcomes printed = outcomesIn(cli.linesSince(from));
        verifiedPrinted += static_cast<long>(printed.verified.size());
        failedPrinted += static_cast<long>(printed.failed.size());
        runsWithoutBurns += printed.verified.empty() && printed.failed.empty();

        auto found = checkRecordsAfter(records, idsBefore, rowidBefore, plan, printed,
                                       printed.verified.size(), true);
        // Nothing listed verified was burned again.
        auto burns = burnsAfter(records, rowidBefore);
        if (!burns)
            found.push_back(burns.failure());
        for (const std::string& esn : listedVerified) {
            if (!burns)
                break;
            const bool burnedAgain =
                std::any_of(burns->begin(), burns->end(),
                            [&](const StoredBurn& b) { return b.esn == esn; }) ||
                std::count(printed.verified.begin(), printed.verified.end(), esn) ||
                std::any_of(printed.failed.begin(), printed.failed.end(),
                            [&](const auto& f) { return f.first == esn; });
            if (burnedAgain)
                found.push_back(esn + " was listed verified and burned again");
        }
        for (const std::string& p : found)
            problems.push_back("kill " + std::to_string(done) + ": " + p + "\n" + cli.transcript());
        if (done % 20 == 0) {
            std::printf("%ld kills (%ld in a burn), %.0f s\n", done, midBurn, secondsSince(start));
            std::fflush(stdout);
        }
    }
    for (const std::string& p : problems)
        std::fprintf(stderr, "%s\n", p.c_str());
    auto count = recordCount(records);
    std::printf(
        "kills: %ld (%ld in the middle of a plan burn), %ld plans burned whole, %ld verified and "
        "%ld failed outcomes printed and found in the records, %ld records, %.0f s: %s\n",
        done, midBurn, plansDone, verifiedPrinted, failedPrinted, count ? count.value() : -1L,
        secondsSince(start), problems.empty() && done > 0 ? "passed" : "FAILED");
    return problems.empty() && done > 0 ? 0 : 1;
}

// ---- a full disk, a file-size limit -------------------------------------------------------

// Fills the file system of `folder` until it refuses more; the filler's path.
std::string fillUp(const std::string& folder) {
    const std::string filler = folder + "/filler";
    std::FILE* f = std::fopen(filler.c_str(), "wb");
    if (!f)
        return filler;
    std::vector<char> block(64 * 1024, 'x');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
    }
    std::fclose(f);
    // Whatever part of a block is left.
    f = std::fopen((filler + "2").c_str(), "wb");
    if (f) {
        while (std::fwrite(block.data(), 1, 1, f) == 1) {
        }
        std::fclose(f);
    }
    return filler;
}

// Runs `cli`'s plan burn to its end; the lines it printed.
std::optional<std::vector<std::string>> burnWhole(CliProcess& cli) {
    const std::size_t from = cli.lines().size();
    cli.send("plan burn\necho burned");
    if (!cli.waitForLine("echo: burned", kBurnSeconds))
        return std::nullopt;
    return cli.linesSince(from);
}

// `limitKiB` 0: `folder` is a small file system of its own, filled up during the second burn;
// otherwise the second handset runs under a file-size limit of that many KiB.
int runNoRoom(const std::string& folder, long limitKiB) {
    Box box;
    if (!box.port()) {
        std::fprintf(stderr, "amfield-boxsim did not start\n");
        return 1;
    }
    const std::string records = folder + "/records.sqlite";
    std::filesystem::remove(records);
    std::vector<std::string> problems;
    const auto fail = [&](const std::string& what, const CliProcess& cli) {
        problems.push_back(what + "\n" + cli.transcript());
    };
    const Plan first = writePlan(folder, 1);
    {
        CliProcess cli(AMFIELD_CLI_PATH, argumentsFor(box.port(), first, records));
        std::string problem;
        if (!startAndList(cli, records, problem))
            fail(problem, cli);
        else if (auto lines = burnWhole(cli); !lines || outcomesIn(*lines).verified.size() != 3)
            fail("the first plan did not burn whole", cli);
        cli.closeInput();
        cli.waitForExit(kStartSeconds);
    }
    const auto before = recordIds(records);
    if (!problems.empty() || !before) {
        for (const std::string& p : problems)
            std::fprintf(stderr, "%s\n", p.c_str());
        return 1;
    }

    const Plan second = writePlan(folder, 2);
    std::vector<std::string> arguments = argumentsFor(box.port(), second, records);
    std::string program = AMFIELD_CLI_PATH;
    if (limitKiB > 0) {
        // Ignored, SIGXFSZ leaves the failing write to return EFBIG instead of killing.
        arguments.insert(
            arguments.begin(),
            {"-c", "trap '' XFSZ; ulimit -f " + std::to_string(limitKiB) + " && exec \"$0\" \"$@\"",
             program});
        program = "/bin/sh";
    }
    std::string filler;
    std::size_t printedVerified = 0;
    {
        CliProcess cli(program, arguments);
        std::string problem;
        if (!startAndList(cli, records, problem)) {
            fail(problem, cli);
        } else {
            if (limitKiB == 0)
                filler = fillUp(folder);
            const auto lines = burnWhole(cli);
            cli.closeInput();
            cli.waitForExit(kStartSeconds);
            const Outcomes o = lines ? outcomesIn(*lines) : Outcomes{};
            printedVerified = o.verified.size();
            if (!lines)
                fail("the plan burn with no room did not end", cli);
            else if (!o.recordsAlert)
                fail("the operator was not told that the records could not be written", cli);
            for (const std::string& p : checkRecordsAfter(records, before.value(), 0, second, o,
                                                          o.verifiedBeforeAlert, false))
                fail(p, cli);
            // What was written before is all there is with a full disk.
            const auto now = recordIds(records);
            if (limitKiB == 0 && (!now || now.value() != before.value()))
                fail("records were added or lost on a full disk", cli);
        }
    }
    if (!filler.empty()) {
        std::filesystem::remove(filler);
        std::filesystem::remove(filler + "2");
    }
    const auto afterNoRoom = recordIds(records);
    // With room again the plan goes on: the rows not recorded verified burn, and are kept.
    if (afterNoRoom) {
        CliProcess cli(AMFIELD_CLI_PATH, argumentsFor(box.port(), second, records));
        std::string problem;
        if (!startAndList(cli, records, problem)) {
            fail(problem, cli);
        } else {
            const auto lines = burnWhole(cli);
            cli.closeInput();
            cli.waitForExit(kStartSeconds);
            const Outcomes o = lines ? outcomesIn(*lines) : Outcomes{};
            if (!lines || o.recordsAlert)
                fail("the plan did not burn again once there was room", cli);
            for (const std::string& p : checkRecordsAfter(records, afterNoRoom.value(), 0, second,
                                                          o, o.verified.size(), true))
                fail(p, cli);
            if (verifiedByRecords(records, second, problem).size() != 3)
                fail("the second plan is not verified whole in the records", cli);
        }
    } else {
        problems.push_back(afterNoRoom.failure());
    }
    for (const std::string& p : problems)
        std::fprintf(stderr, "%s\n", p.c_str());
    auto count = recordCount(records);
    std::printf(
        "%s: %zu records before, %zu verified printed with no room, %ld records after: %s\n",
        limitKiB ? ("file-size limit " + std::to_string(limitKiB) + " KiB").c_str() : "full disk",
        before->size(), printedVerified, count ? count.value() : -1L,
        problems.empty() ? "passed" : "FAILED");
    return problems.empty() ? 0 : 1;
}

int usage() {
    std::fprintf(stderr,
                 "usage: amfield-kill-test kills N [--seconds S] [--seed X] [--work DIR]\n"
                 "       amfield-kill-test full-disk DIR\n"
                 "       amfield-kill-test file-limit KIB\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    if (argc < 3)
        return usage();
    const std::string mode = argv[1];
    if (mode == "full-disk")
        return runNoRoom(argv[2], 0);
    if (mode == "file-limit") {
        const long kib = std::atol(argv[2]);
        if (kib <= 0)
            return usage();
        char folder[] = "/tmp/amfield-file-limit-XXXXXX";
        if (!::mkdtemp(folder))
            return 1;
        const int status = runNoRoom(folder, kib);
        if (status == 0)
            std::filesystem::remove_all(folder);
        return status;
    }
    if (mode != "kills")
        return usage();
    const long kills = std::atol(argv[2]);
    double seconds = 1e9;
    unsigned seed = 7;
    std::string work;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seed"))
            seed = static_cast<unsigned>(std::atol(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--work"))
            work = argv[i + 1];
        else
            return usage();
    }
    const bool madeWork = work.empty();
    if (madeWork) {
        char folder[] = "/tmp/amfield-kills-XXXXXX";
        if (!::mkdtemp(folder))
            return 1;
        work = folder;
    }
    std::filesystem::create_directories(work);
    std::printf("work folder %s\n", work.c_str());
    const int status = runKills(kills, seconds, seed, work);
    if (status == 0 && madeWork)
        std::filesystem::remove_all(work);
    return status;
}
