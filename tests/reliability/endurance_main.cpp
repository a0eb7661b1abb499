// amfield-endurance: the whole headless handset against the emulator for a long time.
//
//   amfield-endurance [--cycles N] [--minutes M] [--plan-minutes P] [--auto-minutes A] [--seed S]
//                     [--work DIR]
//
// First N connect / lose / reconnect cycles (default 1000), then M minutes (default 10) of an
// operator working the screens while the box injects random faults: damaged and dropped replies,
// broken streams, AMs unplugged, keepalives stopped, bad box reports. Then P minutes (default M)
// of plan burns under the same faults: the operator burns the plan of the three AMs again and
// again, alternating between two plans whose every value differs, and afterwards every record and
// every outcome shown is checked against what the AMs really stored and reported (the emulator's
// settings history; see BurnHistoryCheck.h). Then A minutes (default P) of auto mode: a plan
// loaded and auto mode on while the box injects its faults and plugs, unplugs and swaps AMs on all
// three ports, AMs in the plan, with a rejected row and outside it circulating between the ports
// and a queue beside the box; afterwards checked the same way (AutoHistoryCheck.h).
//
// The emulator runs in a child process (it keeps a record of every frame it receives, which would
// hide the handset's own memory), driven through a pipe; at the end it writes its settings
// history to DIR/history.txt, next to the plans and the records of each phase (DIR: a new
// temporary folder unless given; removed after a run that passed). Every minute the handset
// process prints its open file descriptors, threads and resident memory. It fails (exit 1) when
// the operator is ever left under an overlay past the request time limit, when a link loss does
// not lead back to a working link, when descriptors, threads or memory grow between the first
// minute and the end of the screens phase, or when a check of the plan burns or of auto mode
// finds a problem.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "apps/common/HandsetApplication.h"
#include "emulator/BurnerBoxEmulator.h"
#include "link/Singleton.h"
#include "protocol/GlobalVariable.h"
#include "screens/AMBurningViewController.h"
#include "screens/AMStateInfoViewController.h"
#include "tests/reliability/AutoBurnPhase.h"
#include "tests/reliability/EnduranceHandset.h"
#include "tests/reliability/PlanBurnPhase.h"
#include "tests/reliability/ResourceGauge.h"
#include "tests/support/RecordingUserInterface.h"
#include "transport/AsioMainQueue.h"

using namespace amfield;
using namespace amfield::testing;
using Steady = std::chrono::steady_clock;

namespace {

// ---- the box, in the child process ----------------------------------------------------------

// `kinds`: 10 for every kind below; 7 leaves out stopped keepalives and bad box reports.
void randomFault(emulator::BurnerBoxEmulator& box, std::mt19937& random, unsigned kinds = 10) {
    using Kind = emulator::ReplyFault::Kind;
    static const int kCodes[] = {4, 20, 24, 81, 85, 89, 93, 97, 101, 105, 127, 133, 135, 137};
    const int port = 1 + static_cast<int>(random() % 3);
    switch (random() % kinds) {
        case 0:
        case 1: {
            const Kind kinds[] = {Kind::BadCrc, Kind::WrongTag, Kind::ResultCode, Kind::Drop,
                                  Kind::Delay};
            emulator::ReplyFault fault{kinds[random() % 5],
                                       static_cast<std::uint32_t>(random() % 3),
                                       0.05 * (random() % 10)};
            box.setReplyFault(kCodes[random() % 14], fault);
            break;
        }
        case 2:
            box.clearFaults();
            break;
        case 3: {
            const emulator::StreamFault faults[] = {emulator::StreamFault::CloseNow,
                                                    emulator::StreamFault::CloseMidFrame,
                                                    emulator::StreamFault::Garbage,
                                                    emulator::StreamFault::ShortHeader,
                                                    emulator::StreamFault::TruncateThenClose,
                                                    emulator::StreamFault::TruncateThenContinue};
            box.injectStreamFault(faults[random() % 6]);
            break;
        }
        case 4:
            box.unplug(port);
            break;
        case 5:
        case 6:
            box.plug(port);
            break;
        case 7:
            box.stopKeepalive(port);
            break;
        case 8:
            box.resumeKeepalive(port);
            break;
        default:
            if (random() % 2)
                box.setBoxStatus(random() % 3 == 0 ? 1 : 0);
            else
                box.setPortStateOverride(
                    port, random() % 2 ? std::optional<std::uint8_t>(2) : std::nullopt);
            break;
    }
}

// The auto-mode phase's mix: damaged, failed, dropped and delayed replies, broken streams, and
// AMs unplugged, plugged in again and swapped for the next AM of the queue beside the box (which
// goes to the end of the queue, with what it holds) on every port.
void randomAutoFault(emulator::BurnerBoxEmulator& box, std::mt19937& random) {
    const int port = 1 + static_cast<int>(random() % 3);
    switch (random() % 12) {
        case 0:
        case 1:
        case 2:
        case 3:
            randomFault(box, random, 7);  // replies, clear, streams, unplug, plug
            break;
        case 4:
        case 5:
            box.unplug(port);
            break;
        case 6:
        case 7:
        case 8: {
            const auto swap = box.swap(port);
            if (swap.outcome == emulator::SwapResult::Outcome::Swapped) {
                const auto queue = box.amQueue();
                if (!queue.removed.empty() && queue.removed.back().esn == swap.removedEsn)
                    box.queueAm(queue.removed.back());
            }
            break;
        }
        default:
            for (int p = 1; p <= 3; ++p)
                box.plug(p);
            break;
    }
}

void quiet(emulator::BurnerBoxEmulator& box) {
    box.clearFaults();
    for (int port = 1; port <= 3; ++port) {
        box.setPortStateOverride(port, std::nullopt);
        box.plug(port);
        box.resumeKeepalive(port);
    }
    box.setBoxStatus(0);
}

// Runs the emulator until the command pipe closes; with faults on, one random fault every
// 0.1 to 0.5 s. Acknowledges each mark on `reports` (where it first writes its port). At the end
// writes the settings history, then one line per phase of faults, to `historyPath`. Returns the
// process's exit status.
int runBox(int commands, int reports, unsigned seed, const std::string& historyPath) {
    emulator::BurnerBoxEmulator box;
    emulator::EmulatorOptions options;
    options.port = 0;
    options.krIntervalSeconds = 0.25;
    options.queuedAms = kAutoSiteAms;
    auto started = box.start(options);
    if (!started)
        return 2;
    const std::uint16_t port = box.listeningPort();
    if (::write(reports, &port, sizeof port) != sizeof port)
        return 2;
    std::mt19937 random(seed);
    bool faults = false;
    bool swaps = false;          // the auto-mode phase's mix
    std::vector<long> injected;  // per phase of faults
    int marks = 0, autoMarks = 0, linkMarks = 0;
    // Commands come often (a mark per pass): faults keep their own schedule.
    const auto nextFaultTime = [&] {
        return Steady::now() + std::chrono::milliseconds(100 + random() % 400);
    };
    auto nextFault = nextFaultTime();
    for (;;) {
        pollfd fd{commands, POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(nextFault - Steady::now());
        const int wait = faults ? static_cast<int>(std::max<long>(0, left.count())) : 1000;
        if (::poll(&fd, 1, wait) > 0) {
            char command = 0;
            if (::read(commands, &command, 1) != 1)
                break;
            if (command == kCloseNow) {
                box.injectStreamFault(emulator::StreamFault::CloseNow);
            } else if (command == kFaultsOn || command == kAutoFaultsOn) {
                faults = true;
                swaps = command == kAutoFaultsOn;
                injected.push_back(0);
                nextFault = nextFaultTime();
            } else if (command == kQuiet) {
                faults = false, swaps = false, quiet(box);
            } else if (command == kMark || command == kMarkAuto || command == kMarkLink) {
                const std::string label = command == kMark ? "pass-" + std::to_string(++marks)
                                          : command == kMarkAuto
                                              ? "auto-" + std::to_string(++autoMarks)
                                              : "link-" + std::to_string(++linkMarks);
                box.markSettingsHistory(label);
                (void)!::write(reports, &command, 1);
            }
            continue;
        }
        if (faults && Steady::now() >= nextFault) {
            if (swaps)
                randomAutoFault(box, random);
            else
                randomFault(box, random);
            ++injected.back();
            nextFault = nextFaultTime();
        }
    }
    box.stop();
    std::ofstream history(historyPath);
    for (const emulator::SettingsEvent& event : box.settingsHistory())
        history << emulator::formatSettingsEvent(event) << "\n";
    long total = 0;
    for (std::size_t phase = 0; phase < injected.size(); ++phase) {
        history << "# faults injected in phase " << phase + 1 << ": " << injected[phase] << "\n";
        total += injected[phase];
    }
    std::printf("box: %ld faults injected\n", total);
    return history ? 0 : 2;
}

// ---- the handset, in this process -----------------------------------------------------------

// The box drops the link; the alert comes; its answer reconnects and the new link's first
// report is taken.
bool reconnectCycle(Handset& h, Tally& t) {
    h.tellBox(kCloseNow);
    if (!h.runUntil([&] { return h.ui.openAlerts().size() == 1; }, 5))
        return false;
    h.dismissAll(t);
    // Every connection attempt starts with the ports offline: only the new link's report counts.
    return h.runUntil([&] { return h.linked(); }, 5);
}

void operatorAction(Handset& h, std::mt19937& random, Tally& t) {
    static const char* kButtons[] = {"AMInfoUIButton",  "AMElabelUIButton", "lightVersionButton",
                                     "AMCheckUIButton", "AMDefEncUIButton", "AMDefaultUIButton",
                                     "burningButton"};
    ++t.actions;
    auto top = h.ui.top();
    if (!top)
        return;
    const std::string kind = top->kind();
    // The overlay covers the whole navigation view, its back button included.
    const bool canGoBack = h.ui.visibleOverlay() == nullptr;
    if (kind == AMStateInfoViewController::kKind) {
        const int port = 1 + static_cast<int>(random() % 3);
        h.ui.press(AMStateInfoViewController::buttonId(port));
    } else if (kind == AMBurningViewController::kKind) {
        if (random() % 3 == 0 && canGoBack) {
            h.ui.navigation().popViewControllerAnimated(true);
        } else {
            h.ui.type("ipAddrTextField", "10.0.0." + std::to_string(random() % 250 + 1));
            h.ui.press("burningButton");
        }
    } else if (random() % 4 == 0 && canGoBack) {
        h.ui.navigation().popViewControllerAnimated(true);
    } else {
        h.ui.press(kButtons[random() % 7]);
        if (!h.ui.openAlerts().empty() && h.ui.openAlerts().front()->title() == "WARNING") {
            h.ui.answerAlert(random() % 2);
            h.settle(0.005);  // the answer reaches the screen
        }
    }
    // Whatever happened, the operator is free again within the time limit.
    const bool free =
        h.runUntil([&] { return h.ui.visibleOverlay() == nullptr; }, kRequestTimeout + 1.5);
    if (!free) {
        ++t.stuck;
        std::string stack;
        for (const auto& k : h.ui.stackKinds())
            stack += " " + k;
        std::fprintf(stderr, "stuck under the overlay \"%s\" (stack:%s; %zu alerts open)\n",
                     h.ui.visibleOverlay()->labelText().c_str(), stack.c_str(),
                     h.ui.openAlerts().size());
    }
    h.settle(0.02 * (random() % 5));
    h.dismissAll(t);
}

void print(const char* what, double minutes, const ResourceSample& s, const Tally& t) {
    std::printf(
        "%-7s %6.2f min  fds %3zu  threads %2zu  VmRSS %7zu KiB  actions %6ld  "
        "dialogs %5ld  alerts %5ld  link losses %5ld  stuck %ld\n",
        what, minutes, s.fds, s.threads, s.rssKiB, t.actions, t.dialogs, t.alerts, t.linkLosses,
        t.stuck);
    std::fflush(stdout);
}

double minutesSince(Steady::time_point start) {
    return std::chrono::duration<double>(Steady::now() - start).count() / 60;
}

}  // namespace

// Holds the plan burns against the box's history and prints the figures; false when the check
// found a problem (or could not be made).
bool checkPlanBurns(const std::string& historyPath, const std::string& recordsPath,
                    const PlanPhaseOutcome& plan) {
    for (const std::string& p : plan.problems)
        std::fprintf(stderr, "plan phase: %s\n", p.c_str());
    std::string error;
    const auto run = collectBurnRun(historyPath, recordsPath, plan, error);
    if (!run) {
        std::fprintf(stderr, "plan check: %s\n", error.c_str());
        return false;
    }
    std::ifstream history(historyPath);
    for (std::string line; std::getline(history, line);) {
        if (line.rfind("# faults injected", 0) == 0)
            std::printf("box:%s\n", line.substr(1).c_str());
    }
    const std::string integrity = integrityCheck(recordsPath);
    const BurnCheckReport r = checkBurnRun(*run);
    std::printf(
        "plan burns: %zu passes, %zu burns (%zu verified, %zu failed), %zu succeeded; shown: %zu "
        "verified, %zu failed, %zu rows verified at a pass end\n"
        "the AMs: %zu items stored, %zu refused, %zu information replies (%zu damaged); records "
        "integrity %s\n",
        r.passes, r.burns, r.verified, r.failed, r.succeeded, r.shownVerified, r.shownFailed,
        r.rowsShownVerified, r.itemsStored, r.itemsRefused, r.readBacksIntact + r.readBacksDamaged,
        r.readBacksDamaged, integrity.c_str());
    for (const std::string& p : r.problems)
        std::fprintf(stderr, "plan check: %s\n", p.c_str());
    const bool passed =
        r.problems.empty() && plan.problems.empty() && integrity == "ok" && r.passes > 0;
    std::printf("plan check %s\n", passed ? "passed" : "FAILED");
    return passed;
}

// Holds auto mode's passes against the box's history and prints the figures; false when the
// check found a problem (or could not be made).
bool checkAutoBurns(const std::string& historyPath, const std::string& recordsPath,
                    const AutoPhaseOutcome& phase) {
    for (const std::string& p : phase.problems)
        std::fprintf(stderr, "auto phase: %s\n", p.c_str());
    std::string error;
    const auto run = collectAutoRun(historyPath, recordsPath, phase, error);
    if (!run) {
        std::fprintf(stderr, "auto check: %s\n", error.c_str());
        return false;
    }
    const std::string integrity = integrityCheck(recordsPath);
    const AutoCheckReport r = checkAutoRun(*run);
    std::printf(
        "auto mode: %zu passes; burns that reached an AM %zu; shown: %zu verified, %zu already "
        "set, %zu failed, %zu rows verified at a pass end\n"
        "the AMs: %zu plugged in, %zu taken off, %zu reconnects; %zu AMs outside the plan seen, "
        "%ld told; records integrity %s\n",
        r.passes, r.burnsWritten, r.shownVerified, r.shownAlreadySet, r.shownFailed,
        r.rowsAtPassEnd, r.plugs, r.unplugs, r.reconnects, r.outsidePlanPlugs, phase.notInPlanTold,
        integrity.c_str());
    for (const std::string& p : r.problems)
        std::fprintf(stderr, "auto check: %s\n", p.c_str());
    const bool passed =
        r.problems.empty() && phase.problems.empty() && integrity == "ok" && r.passes > 0;
    std::printf("auto check %s\n", passed ? "passed" : "FAILED");
    return passed;
}

int main(int argc, char** argv) {
    long cycles = 1000;
    double minutes = 10;
    double planMinutes = -1;  // as many as `minutes` unless given
    double autoMinutes = -1;  // as many as `planMinutes` unless given
    unsigned seed = 20240607;
    std::string work;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--cycles"))
            cycles = std::atol(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--minutes"))
            minutes = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--plan-minutes"))
            planMinutes = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--auto-minutes"))
            autoMinutes = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seed"))
            seed = static_cast<unsigned>(std::atol(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--work"))
            work = argv[i + 1];
    }
    if (planMinutes < 0)
        planMinutes = minutes;
    if (autoMinutes < 0)
        autoMinutes = planMinutes;
    const bool madeWork = work.empty();
    if (madeWork) {
        char folder[] = "/tmp/amfield-endurance-XXXXXX";
        if (!::mkdtemp(folder))
            return 2;
        work = folder;
    }
    std::filesystem::create_directories(work);
    const std::string historyPath = work + "/history.txt";
    const std::string recordsPath = work + "/records.sqlite";
    const std::string autoRecordsPath = work + "/records-auto.sqlite";
    std::printf("work folder %s\n", work.c_str());

    int commandPipe[2], reportPipe[2];
    if (::pipe(commandPipe) != 0 || ::pipe(reportPipe) != 0)
        return 2;
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(commandPipe[1]);
        ::close(reportPipe[0]);
        std::exit(runBox(commandPipe[0], reportPipe[1], seed + 1, historyPath));
    }
    ::close(commandPipe[0]);
    ::close(reportPipe[1]);
    std::uint16_t boxPort = 0;
    if (::read(reportPipe[0], &boxPort, sizeof boxPort) != sizeof boxPort) {
        std::fprintf(stderr, "the emulator did not start\n");
        return 2;
    }

    Tally t;
    ResourceSample first{}, last{};
    PlanPhaseOutcome plan;
    AutoPhaseOutcome autoPhase;
    {
        Handset h(boxPort, commandPipe[1], reportPipe[0]);
        if (!h.runUntil([&] { return h.linked(); }, 5)) {
            std::fprintf(stderr, "no link to the emulator\n");
            return 1;
        }
        // Connect / lose / reconnect.
        const auto start = Steady::now();
        for (int i = 0; i < 20; ++i)
            reconnectCycle(h, t);  // warm-up: allocator pools and the first use of every path
        const ResourceSample warm = sampleResources();
        for (long i = 0; i < cycles; ++i) {
            if (!reconnectCycle(h, t)) {
                std::fprintf(stderr, "cycle %ld: the link was not regained\n", i);
                ++t.stuck;
                break;
            }
            ++t.cycles;
        }
        h.settle(0.2);
        const ResourceSample afterCycles = sampleResources();
        print("cycles", minutesSince(start), afterCycles, t);
        if (afterCycles.fds > warm.fds || afterCycles.threads > warm.threads ||
            (kRssIsMeaningful && afterCycles.rssKiB > warm.rssKiB + 4096)) {
            std::fprintf(
                stderr,
                "the cycles grew: fds %zu -> %zu, threads %zu -> %zu, VmRSS %zu -> %zu KiB\n",
                warm.fds, afterCycles.fds, warm.threads, afterCycles.threads, warm.rssKiB,
                afterCycles.rssKiB);
            ++t.stuck;
        }

        // Random faults while the operator works.
        h.tellBox(kFaultsOn);
        std::mt19937 random(seed);
        const auto phaseStart = Steady::now();
        auto nextSample = phaseStart + std::chrono::minutes(1);
        while (minutesSince(phaseStart) < minutes) {
            operatorAction(h, random, t);
            if (Steady::now() >= nextSample) {
                nextSample += std::chrono::minutes(1);
                const ResourceSample s = sampleResources();
                if (first.fds == 0)
                    first = s;
                print("faults", minutesSince(phaseStart), s, t);
            }
        }
        // Back to a quiet box: the handset must find every AM again.
        h.tellBox(kQuiet);
        h.settle(0.3);
        h.dismissAll(t);
        h.ui.navigation().popToRootViewControllerAnimated(false);
        if (!reconnectCycle(h, t)) {
            std::fprintf(stderr, "no working link after the faults\n");
            ++t.stuck;
        }
        h.settle(0.3);
        h.dismissAll(t);
        last = sampleResources();
        if (first.fds == 0)
            first = afterCycles;
        print("end", minutesSince(phaseStart), last, t);

        // Plan burns while the faults go on.
        if (planMinutes > 0) {
            const auto plans = writeAlternatingPlans(work);
            h.tellBox(kFaultsOn);
            const auto planStart = Steady::now();
            plan = runPlanPhase(h, t, plans, recordsPath, planMinutes);
            h.tellBox(kQuiet);
            h.settle(0.3);
            h.dismissAll(t);
            print("plans", minutesSince(planStart), sampleResources(), t);
        }

        // Auto mode while AMs come and go on every port.
        if (autoMinutes > 0) {
            const auto plans = writeAutoPlans(work);
            h.tellBox(kAutoFaultsOn);
            const auto autoStart = Steady::now();
            autoPhase = runAutoPhase(h, t, plans, autoRecordsPath, autoMinutes);
            h.tellBox(kQuiet);
            h.settle(0.3);
            h.dismissAll(t);
            print("auto", minutesSince(autoStart), sampleResources(), t);
        }
    }
    ::close(commandPipe[1]);
    ::close(reportPipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);

    bool failed = t.stuck != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    if (planMinutes > 0)
        failed |= !checkPlanBurns(historyPath, recordsPath, plan);
    if (autoMinutes > 0)
        failed |= !checkAutoBurns(historyPath, autoRecordsPath, autoPhase);
    if (last.fds > first.fds || last.threads > first.threads) {
        std::fprintf(stderr, "descriptors or threads grew: fds %zu -> %zu, threads %zu -> %zu\n",
                     first.fds, last.fds, first.threads, last.threads);
        failed = true;
    }
    if (kRssIsMeaningful && last.rssKiB > first.rssKiB + 4096) {
        std::fprintf(stderr, "resident memory grew: %zu -> %zu KiB\n", first.rssKiB, last.rssKiB);
        failed = true;
    }
    std::printf(
        "%s: %ld cycles, %ld actions, %ld dialogs, %ld alerts, %ld link losses, %ld stuck\n",
        failed ? "FAILED" : "passed", t.cycles, t.actions, t.dialogs, t.alerts, t.linkLosses,
        t.stuck);
    if (!failed && madeWork)
        std::filesystem::remove_all(work);
    return failed ? 1 : 0;
}
