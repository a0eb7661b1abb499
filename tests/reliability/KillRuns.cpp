/*
 * Drives the amfield-cli program against the amfield-boxsim emulator to show that burn records
 * survive abrupt ends. runKills repeats one cycle: it sets a random slow fault on the box, reads
 * what the records already verify, starts the CLI and checks that its listing agrees, then kills
 * the CLI at a random point of a plan burn and compares the records with the printed outcomes.
 * runNoRoom burns one plan whole, then burns a second one while writes fail, either under a shell
 * file-size limit or on a filled file system, and then burns it again with room. Both print a
 * summary line and return 0 on a pass and 1 on a failure, writing each problem with the CLI
 * transcript to stderr.
 */
#include "tests/reliability/KillRuns.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <set>

#include "tests/reliability/PlanCliRun.h"
#include "tests/reliability/RecordsOnDisk.h"

namespace amfield::testing {
namespace {

using Steady = std::chrono::steady_clock;

// Lines amfield-cli prints while it burns one AM of a plan, about.
constexpr std::size_t kLinesPerBurn = 11;

// Fills the file system of `folder` until it refuses more; the filler's path.
std::string fillUp(const std::string& folder) {
    // The filler path is returned even when the file cannot be opened, so the caller still has
    // names to remove.
    const std::string filler = folder + "/filler";
    std::FILE* f = std::fopen(filler.c_str(), "wb");
    if (!f)
        return filler;
    std::vector<char> block(64 * 1024, 'x');
    // Writing stops at the first short write, which is taken as the file system refusing more; 64
    // KiB blocks take most of the space quickly.
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
    }
    std::fclose(f);
    // Whatever part of a block is left.
    f = std::fopen((filler + "2").c_str(), "wb");
    if (f) {
        // One byte at a time uses up what no longer fits a whole block; the caller removes this
        // file as filler + "2".
        while (std::fwrite(block.data(), 1, 1, f) == 1) {
        }
        std::fclose(f);
    }
    return filler;
}

}  // namespace

// Returns 0 only when no problem was found and at least one kill landed inside a burn. `wanted`
// counts those in-burn kills, not all kills, and `seconds` bounds the whole run.
int runKills(long wanted, double seconds, unsigned seed, const std::string& work) {
    BoxSim box;
    if (!box.port()) {
        std::fprintf(stderr, "amfield-boxsim did not start\n");
        return 1;
    }
    const std::string records = work + "/records.sqlite";
    std::mt19937 random(seed);
    static const char* kSlowCodes[] = {"4", "81", "85", "89", "93", "97", "101", "105"};
    int planNumber = 1;
    Plan plan = writePlan(work, planNumber);
    long kills = 0, inBurn = 0, verifiedPrinted = 0, failedPrinted = 0, plansDone = 0;
    std::vector<std::string> problems;
    const auto start = Steady::now();
    while (inBurn < wanted && secondsSince(start) < seconds && problems.empty()) {
        // The delay is a multiple of 0.05 s from 0.05 to 0.4 s. For example, random() % 8 == 3
        // gives 0.05 * 4 = 0.2 s. The fault code is drawn separately from the eight listed.
        const double delay = 0.05 * static_cast<double>(1 + random() % 8);
        // Clearing first leaves only one slow fault in force per cycle. A box that does not answer
        // ends the run.
        if (!box.command("fault clear", "faults cleared") ||
            !box.command(std::string("fault ") + kSlowCodes[random() % 8] + " delay " +
                             std::to_string(delay),
                         "fault set")) {
            problems.push_back("amfield-boxsim does not answer");
            break;
        }
        std::string problem;
        // This is taken before the CLI starts, so the rows the records verify at this point are
        // what its start listing must match.
        const std::set<std::string> expected = verifiedByRecords(records, plan, problem);
        std::int64_t rowidBefore = 0;
        std::vector<std::string> idsBefore;
        // On the first cycle there is no records file yet, so the rowid stays 0 and the id list
        // stays empty.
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
        // Every row is already verified, so the plan burn must print no outcome and store no burn
        // after rowidBefore. The CLI is killed once the echoed marker arrives.
        if (listedVerified.size() == plan.rows.size()) {
            // The plan is done: its burn burns nothing; then a new plan, with new values.
            const std::size_t from = cli.lines().size();
            // The echo after the burn gives a line showing that the burn command has finished.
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
            // Each finished plan is replaced by a new numbered one. Its kill is not added to
            // kills.
            plan = writePlan(work, ++planNumber);
            continue;
        }
        const std::size_t from = cli.lines().size();
        cli.send("plan burn");
        // The moment: right after a random one of the lines the burn prints (about 11 for each
        // AM: its start, each item stored, its read-back, its outcome), then up to 0.1 s more, so
        // that kills fall all through the burns, just after an outcome was shown included.
        const auto isSummary = [](const std::string& l) {
            return startsWith(l, "plan: ") && !startsWith(l, "plan: ESN-") &&
                   l.find(" of ") != std::string::npos &&
                   l.find(" verified, ") != std::string::npos;
        };
        // Only rows not yet verified burn, so the line budget scales with them. With 3 rows and 1
        // verified, pending is 2 and lines falls in 1..22.
        const std::size_t pending = plan.rows.size() - listedVerified.size();
        const std::size_t lines = 1 + random() % (kLinesPerBurn * pending);
        bool finished = false;
        const auto burnStart = Steady::now();
        // The loop ends early when a summary line shows the burn finished before the chosen line.
        // Each wait is capped at 1 s, so a silent CLI still lets kBurnSeconds end the loop.
        while (!finished && cli.lines().size() < from + lines &&
               secondsSince(burnStart) < kBurnSeconds) {
            const auto line = cli.waitForLine([](const std::string&) { return true; }, 1.0);
            finished = line && isSummary(*line);
        }
        if (!finished) {
            // extra lies between 0 and 0.0999 s; for example, random() % 1000 == 500 gives 0.05 s.
            // A summary seen within it marks the kill as coming after the burn.
            const double extra = 0.1 * static_cast<double>(random() % 1000) / 1000.0;
            finished = cli.waitForLine(isSummary, extra).has_value();
        }
        cli.kill();
        ++kills;
        // Only kills that came before the summary count toward `wanted`.
        inBurn += !finished;
        const Outcomes printed = outcomesIn(cli.linesSince(from));
        verifiedPrinted += static_cast<long>(printed.verified.size());
        failedPrinted += static_cast<long>(printed.failed.size());

        auto found = checkRecordsAfter(records, idsBefore, rowidBefore, plan, printed,
                                       printed.verified.size(), true);
        // Nothing listed verified was burned again.
        auto burns = burnsAfter(records, rowidBefore);
        if (!burns)
            found.push_back(burns.failure());
        for (const std::string& esn : listedVerified) {
            if (!burns)
                break;
            // A listed-verified row counts as burned again if a burn was stored for it after
            // rowidBefore, or if this run printed a verified or failed outcome for it.
            const bool burnedAgain =
                std::any_of(burns->begin(), burns->end(),
                            [&](const StoredBurn& b) { return b.esn == esn; }) ||
                std::count(printed.verified.begin(), printed.verified.end(), esn) ||
                std::any_of(printed.failed.begin(), printed.failed.end(),
                            [&](const auto& f) { return f.first == esn; });
            if (burnedAgain)
                found.push_back(esn + " was listed verified and burned again");
        }
        // Every problem of this kill is kept with the transcript, and a non-empty problems list
        // ends the outer loop.
        for (const std::string& p : found)
            problems.push_back("kill " + std::to_string(kills) + ": " + p + "\n" +
                               cli.transcript());
        if (kills % 20 == 0) {
            std::printf("%ld kills (%ld in a burn), %.0f s\n", kills, inBurn, secondsSince(start));
            std::fflush(stdout);
        }
    }
    for (const std::string& p : problems)
        std::fprintf(stderr, "%s\n", p.c_str());
    auto count = recordCount(records);
    std::printf(
        "kills: %ld (%ld in the middle of a plan burn), %ld plans burned whole, %ld verified and "
        "%ld failed outcomes printed and found in the records, %ld records, %.0f s: %s\n",
        kills, inBurn, plansDone, verifiedPrinted, failedPrinted, count ? count.value() : -1L,
        secondsSince(start), problems.empty() && inBurn > 0 ? "passed" : "FAILED");
    // A run in which every kill came after its summary fails, since none of its kills interrupted
    // a burn.
    return problems.empty() && inBurn > 0 ? 0 : 1;
}

// With limitKiB above 0, the second plan runs under a shell file-size limit of that number; with
// 0, the file system of `folder` is filled instead. The checks below expect three verified
// outcomes per plan.
int runNoRoom(const std::string& folder, long limitKiB) {
    BoxSim box;
    if (!box.port()) {
        std::fprintf(stderr, "amfield-boxsim did not start\n");
        return 1;
    }
    const std::string records = folder + "/records.sqlite";
    // Starting without a records file makes the first plan's burn the only content before the run
    // with no room.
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
    // These ids are the baseline for every later check. Without them nothing after could be
    // judged, so the run stops here.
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
        // With sh -c, the word after the script becomes $0, so the inserted program path is what
        // exec starts, and the original arguments become "$@".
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
            // The disk is filled only after the start and listing, so those run with room and only
            // the burn meets the full file system.
            if (limitKiB == 0)
                filler = fillUp(folder);
            const auto lines = burnWhole(cli);
            cli.closeInput();
            cli.waitForExit(kStartSeconds);
            // When the burn did not end, an empty Outcomes still lets the record checks run.
            const Outcomes o = lines ? outcomesIn(*lines) : Outcomes{};
            printedVerified = o.verified.size();
            if (!lines)
                fail("the plan burn with no room did not end", cli);
            else if (!o.recordsAlert)
                fail("the operator was not told that the records could not be written", cli);
            // Which outcomes could not be recorded is the operator's to read in the alerts; the
            // records must open, be whole, and keep what they held.
            for (const std::string& p :
                 checkRecordsAfter(records, before.value(), 0, second, o, 0, false))
                fail(p, cli);
            // What was written before is all there is with a full disk.
            const auto now = recordIds(records);
            // Unchanged ids are required only on a full disk; under a file-size limit this
            // equality is not checked.
            if (limitKiB == 0 && (!now || now.value() != before.value()))
                fail("records were added or lost on a full disk", cli);
        }
    }
    // Both filler files are removed before the third run, so that run has room again.
    if (!filler.empty()) {
        std::filesystem::remove(filler);
        std::filesystem::remove(filler + "2");
    }
    // This is the baseline for the third run. If the records cannot be read, the third run is
    // skipped and the read failure is reported.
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
            // The plan counts as done only when the records themselves verify all three rows, not
            // just the printed outcomes.
            if (verifiedByRecords(records, second, problem).size() != 3)
                fail("the second plan is not verified whole in the records", cli);
        }
    } else {
        problems.push_back(afterNoRoom.failure());
    }
    for (const std::string& p : problems)
        std::fprintf(stderr, "%s\n", p.c_str());
    auto count = recordCount(records);
    // The summary reports the mode, the record counts before, with no room and after, and the
    // verified outcomes printed while there was no room.
    std::printf(
        "%s: %zu records before; with no room %zu verified printed, the Records alert shown, "
        "%zu records then; with room again %ld records: %s\n",
        limitKiB ? ("file-size limit " + std::to_string(limitKiB) + " KiB").c_str() : "full disk",
        before->size(), printedVerified, afterNoRoom ? afterNoRoom->size() : 0,
        count ? count.value() : -1L, problems.empty() ? "passed" : "FAILED");
    return problems.empty() ? 0 : 1;
}

}  // namespace amfield::testing
