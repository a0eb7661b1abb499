// A site commissioned in auto mode, timed: the whole handset (application, screens, burn service,
// auto mode, real transport, records synced to disk, the recording front end) against the
// burner-box emulator on loopback, with a site of AMs waiting beside the box, each AM taking
// --latency milliseconds over every request, as one writing its flash does. The handset starts as
// `--plan SITE.csv --auto` does; a simulated technician watches the AM state screen's port cards
// and, within --swap-within seconds (a random delay) of a card turning green (verified), swaps
// that AM for the next one of the delivery. The technician's every press and key on the handset
// is counted: an alert to answer, or a stalled site that would send them to "Burn plan" (swaps
// and re-plugs are not presses). The link's timers run at their real intervals (poll 2.0 s, AM
// keepalive 3.0 s), so discovering a swapped-in AM costs what it costs a technician.
//
// Then the ratio of three AMs burned at once to one AM burned alone: the three AMs of the box
// (or only the one on PORT1) pending, auto mode switched on, timed until every pending row is
// verified; the same three one after another (--one-at-a-time) for comparison. The kinds of run
// are interleaved so that they see the same machine load.
//
//   site_bench [--ams N] [--latency MS] [--swap-within S] [--reps N] [--seed S] [--work DIR]
//   (defaults: 30 AMs: the box's three and 27 waiting; 200 ms; 2 s; 5; 20241213; a new folder
//   under /tmp, removed at the end)
//
// Prints Markdown tables. Exit status 1 when a run did not finish (within 20 s per AM).
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "apps/common/HandsetApplication.h"
#include "emulator/BurnerBoxEmulator.h"
#include "link/Clock.h"
#include "screens/AMStateInfoViewController.h"
#include "screens/SitePlanViewController.h"
#include "site/BurnService.h"
#include "tests/support/RecordingUserInterface.h"
#include "transport/AsioMainQueue.h"

namespace amfield::bench {
namespace {

using Steady = std::chrono::steady_clock;

double secondsBetween(Steady::time_point from, Steady::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "site_bench: %s\n", what.c_str());
    std::exit(1);
}

struct Options {
    int ams = 30;
    int latencyMs = 200;
    double swapWithin = 2.0;
    int reps = 5;
    unsigned seed = 20241213;
    std::string work;
};

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double mean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v)
        sum += x;
    return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

// ---- the site ---------------------------------------------------------------------------------

// The box's three AMs, then the delivery waiting beside it.
std::vector<std::string> siteEsns(int ams) {
    std::vector<std::string> esns;
    for (int port = 1; port <= 3 && port <= ams; ++port)
        esns.push_back(emulator::defaultAmProfile(port).esn);
    for (int n = 1; n <= ams - 3; ++n)
        esns.push_back(emulator::siteAmProfile(n).esn);
    return esns;
}

// A plan of one row per ESN; `round` makes every value of every row differ from another round's
// and from the AMs' factory values, so that each burn writes all seven items.
std::string writePlan(const std::string& folder, const std::string& name,
                      const std::vector<std::string>& esns, int round) {
    const std::string path = folder + "/" + name + ".csv";
    std::ofstream out(path, std::ios::binary);
    out << "esn,ip,tpid1,tpid2,pevlan,cevlan,device_name,port_name\n";
    for (std::size_t i = 0; i < esns.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        out << esns[i] << ",10." << 40 + round << "." << n / 200 << "." << n % 200 + 1 << ","
            << (round % 2 ? 37120 : 34984) << "," << (round % 2 ? 34984 : 37120) << ","
            << 100 * (round + 1) + n << "," << 2000 + 100 * round + n << ",SITE-R" << round << "-"
            << n << ",GE" << round << "/0/" << n << "\n";
    }
    if (!out)
        fail("cannot write " + path);
    return path;
}

// Every burn the service ran: when it started and ended, and how.
class BurnLog : public BurnServiceListener {
public:
    struct Burn {
        std::string esn;
        int port = 0;
        Steady::time_point started, ended;
        bool ended_ = false;
        bool verified = false;
        bool alreadySet = false;
    };
    explicit BurnLog(BurnService& service) : service_(service) {}

    void burnStarted(BurnJob& job) override {
        index_[job.burnId()] = burns.size();
        burns.push_back(Burn{job.esn(), job.port(), Steady::now(), {}, false, false, false});
        int busy = 0;
        for (int port = 1; port <= 3; ++port)
            busy += service_.busy(port);
        mostAtOnce = std::max(mostAtOnce, busy);
    }
    void burnEnded(BurnJob& job, const BurnOutcome& outcome) override {
        const auto it = index_.find(job.burnId());
        if (it == index_.end())
            return;
        Burn& b = burns[it->second];
        b.ended = Steady::now();
        b.ended_ = true;
        b.verified = outcome.verified();
        b.alreadySet = outcome.reason == BurnReason::AlreadySet;
    }
    // The last burn of `esn` that started, or null.
    const Burn* lastOf(const std::string& esn) const {
        for (auto it = burns.rbegin(); it != burns.rend(); ++it) {
            if (it->esn == esn)
                return &*it;
        }
        return nullptr;
    }

    std::vector<Burn> burns;
    int mostAtOnce = 0;

private:
    BurnService& service_;
    std::map<std::string, std::size_t> index_;
};

// One handset, as `amfield-cli --box ... --plan ... --records ... --auto` starts it, with the
// recording front end in place of a screen and the launch block left out.
class Handset {
public:
    Handset(std::uint16_t boxPort, const std::string& plan, const std::string& records,
            bool autoMode, bool oneAtATime) {
        HandsetOptions options;
        options.box = BoxAddress{"127.0.0.1", boxPort};
        options.plan = plan;
        options.records = records;
        options.autoBurn = autoMode;
        options.oneAtATime = oneAtATime;
        auto started = app.start(options, StartUp{});
        if (!started)
            fail("the handset did not start: " + started.failure().message);
        if (started.value().recordsProblem)
            fail("the records did not open: " + *started.value().recordsProblem);
        env.burns.addListener(log);
        app.delegate().launchBlockSeconds = 0;  // the system's own 2.0 s, the same for any site
        app.launch();
    }
    ~Handset() { app.shutdown(); }
    Handset(const Handset&) = delete;
    Handset& operator=(const Handset&) = delete;

    void runFor(double seconds) {
        queue.runFor(std::chrono::duration_cast<AsioMainQueue::Duration>(
            std::chrono::duration<double>(seconds)));
    }
    bool runUntil(const std::function<bool()>& condition, double seconds) {
        return queue.runUntil(condition, std::chrono::duration_cast<AsioMainQueue::Duration>(
                                             std::chrono::duration<double>(seconds)));
    }
    // The port's card on the AM state screen, as the technician sees it.
    const Element* card(int port) const {
        auto root = app.root();
        return root ? root->view().find(AMStateInfoViewController::buttonId(port)) : nullptr;
    }
    bool identified(int port) {
        return env.singleton.isOnline(port) && env.singleton.isAMEsn(port);
    }
    std::string esnOn(int port) {
        return identified(port) ? text::field(*env.globalVariable.esn(port)) : std::string();
    }
    bool rowVerified(const std::string& esn) {
        const PlanRow* row = env.site.rowFor(esn);
        return row && env.site.status(*row, env.singleton, env.globalVariable).state ==
                          SiteSession::RowState::Verified;
    }

    AsioMainQueue queue;
    RecordingUserInterface ui{queue};
    SystemClock clock;
    HandsetApplication app{queue, ui, clock};
    AppEnvironment& env = app.environment();
    std::shared_ptr<BurnLog> log = std::make_shared<BurnLog>(env.burns);
};

// The technician on site: watches the three cards; swaps an AM within `swapWithin` seconds of
// its card turning green; re-plugs an AM whose card turned red (failed); answers whatever the
// handset asks; and, should the site stall with AMs online and nothing burning, goes to the
// handset and presses "Burn by File", "Burn plan" and back. Every press is counted.
class Technician {
public:
    struct Swap {
        int port = 0;
        std::string removed, incoming;
        Steady::time_point seenVerified, swapped;
    };

    Technician(emulator::BurnerBoxEmulator& box, Handset& h, unsigned seed, double swapWithin)
        : box_(box), h_(h), random_(seed), delay_(0.0, swapWithin) {}

    void look() {
        const auto now = Steady::now();
        while (h_.ui.answerAlert(0) || h_.ui.closeDialog())
            ++taps;
        bool working = false;
        for (int port = 1; port <= 3; ++port) {
            const Element* card = h_.card(port);
            const ElementTone tone = card ? card->tone : ElementTone::Plain;
            working |= tone == ElementTone::Working;
            Port& p = ports_[static_cast<std::size_t>(port - 1)];
            switch (p.state) {
                case State::Watching:
                    if (tone == ElementTone::Good) {
                        p.state = State::SwapDue;
                        p.seenVerified = now;
                        p.due = now + std::chrono::duration_cast<Steady::duration>(
                                          std::chrono::duration<double>(delay_(random_)));
                    } else if (tone == ElementTone::Bad) {
                        box_.unplug(port);
                        ++replugs;
                        p.state = State::Unplugged;
                        p.due = now + std::chrono::seconds(3);  // past the next poll
                    }
                    break;
                case State::SwapDue:
                    if (now >= p.due) {
                        const auto swap = box_.swap(port);
                        if (swap.outcome == emulator::SwapResult::Outcome::Swapped) {
                            swaps.push_back(
                                Swap{port, swap.removedEsn, swap.incomingEsn, p.seenVerified, now});
                            p.state = State::WaitingForNext;
                        } else {
                            p.state = State::Done;  // the delivery is all on the ports
                        }
                    }
                    break;
                case State::WaitingForNext:
                    if (tone != ElementTone::Good)
                        p.state = State::Watching;
                    break;
                case State::Unplugged:
                    if (now >= p.due) {
                        box_.plug(port);
                        p.state = State::Watching;
                    }
                    break;
                case State::Done:
                    break;
            }
        }
        // A site that goes nowhere: AMs pending on the cards, nothing burning, for 30 s.
        if (working || lastProgress_ == Steady::time_point{})
            lastProgress_ = now;
        if (secondsBetween(lastProgress_, now) > 30) {
            rescue();
            lastProgress_ = now;
        }
    }

    int taps = 0, keys = 0, replugs = 0, rescues = 0;
    std::vector<Swap> swaps;

private:
    enum class State { Watching, SwapDue, WaitingForNext, Unplugged, Done };
    struct Port {
        State state = State::Watching;
        Steady::time_point seenVerified, due;
    };

    void rescue() {
        ++rescues;
        taps += h_.ui.press(AMStateInfoViewController::kBurnByFileButton);
        taps += h_.ui.press(SitePlanViewController::kBurnPlanButton);
        h_.runFor(0.1);
        taps += h_.ui.press("back");
    }

    emulator::BurnerBoxEmulator& box_;
    Handset& h_;
    std::mt19937 random_;
    std::uniform_real_distribution<double> delay_;
    std::array<Port, 3> ports_{};
    Steady::time_point lastProgress_{};
};

struct SiteFigures {
    int ams = 0;
    double siteSeconds = 0;
    int taps = 0, keys = 0, replugs = 0, rescues = 0;
    int mostAtOnce = 0;
    std::size_t burns = 0, failed = 0, alreadySet = 0;
    std::vector<double> burnSeconds;        // started -> verified, per AM
    std::vector<double> swapToBurnSeconds;  // swapped in -> its burn started
    std::vector<double> verifiedToSwap;     // card green -> swapped out
    std::vector<double> portCycleSeconds;   // swapped in -> its card green
};

SiteFigures runSite(const Options& o, bool oneAtATime, int round) {
    emulator::BurnerBoxEmulator box;
    emulator::EmulatorOptions bo;
    bo.port = 0;
    bo.queuedAms = std::max(0, o.ams - 3);
    bo.amLatency = std::chrono::milliseconds(o.latencyMs);
    auto started = box.start(bo);
    if (!started)
        fail("emulator: " + started.failure().message);
    const auto esns = siteEsns(o.ams);
    const std::string tag = oneAtATime ? "one-at-a-time" : "at-once";
    const std::string plan = writePlan(o.work, "site-" + tag, esns, round);
    const std::string records = o.work + "/records-" + tag + ".sqlite";

    SiteFigures f;
    f.ams = static_cast<int>(esns.size());
    const auto start = Steady::now();
    Handset h(box.listeningPort(), plan, records, true, oneAtATime);
    Technician technician(box, h, o.seed + round, o.swapWithin);
    std::map<std::string, Steady::time_point> verifiedAt;  // seen on its card
    const double limit = 20.0 * f.ams;
    while (h.env.site.verifiedRows() < esns.size()) {
        h.runFor(0.01);
        technician.look();
        for (int port = 1; port <= 3; ++port) {
            const Element* card = h.card(port);
            const std::string esn = h.esnOn(port);
            if (card && card->tone == ElementTone::Good && !esn.empty() && !verifiedAt.count(esn))
                verifiedAt[esn] = Steady::now();
        }
        if (secondsBetween(start, Steady::now()) > limit)
            fail("the site of " + std::to_string(f.ams) + " AMs (" + tag + ") did not finish in " +
                 std::to_string(static_cast<int>(limit)) +
                 " s: " + std::to_string(h.env.site.verifiedRows()) + " verified");
    }
    f.siteSeconds = secondsBetween(start, Steady::now());
    f.taps = technician.taps;
    f.keys = technician.keys;
    f.replugs = technician.replugs;
    f.rescues = technician.rescues;
    f.mostAtOnce = h.log->mostAtOnce;
    for (const auto& b : h.log->burns) {
        ++f.burns;
        f.failed += b.ended_ && !b.verified;
        f.alreadySet += b.alreadySet;
        if (b.ended_ && b.verified)
            f.burnSeconds.push_back(secondsBetween(b.started, b.ended));
    }
    for (const auto& s : technician.swaps) {
        f.verifiedToSwap.push_back(secondsBetween(s.seenVerified, s.swapped));
        if (const auto* b = h.log->lastOf(s.incoming))
            f.swapToBurnSeconds.push_back(secondsBetween(s.swapped, b->started));
        if (const auto it = verifiedAt.find(s.incoming); it != verifiedAt.end())
            f.portCycleSeconds.push_back(secondsBetween(s.swapped, it->second));
    }
    return f;
}

// ---- three at once against one alone ------------------------------------------------------------

enum class Batch { OneAlone, ThreeAtOnce, ThreeOneAfterAnother };

const char* batchName(Batch b) {
    switch (b) {
        case Batch::OneAlone:
            return "one AM alone (PORT1; PORT2 and PORT3 empty)";
        case Batch::ThreeAtOnce:
            return "three AMs at once";
        case Batch::ThreeOneAfterAnother:
            return "three AMs one after another (`--one-at-a-time`)";
    }
    return "";
}

// Seconds from auto mode switched on to every pending row verified, for each rep of each batch.
std::map<Batch, std::vector<double>> runBatches(const Options& o) {
    emulator::BurnerBoxEmulator box;
    emulator::EmulatorOptions bo;
    bo.port = 0;
    bo.amLatency = std::chrono::milliseconds(o.latencyMs);
    if (auto started = box.start(bo); !started)
        fail("emulator: " + started.failure().message);
    const auto esns = siteEsns(3);
    const std::string first = writePlan(o.work, "batch-0", esns, 0);
    Handset h(box.listeningPort(), first, o.work + "/records-batches.sqlite", false, false);
    std::map<Batch, std::vector<double>> seconds;
    int round = 0;
    for (int rep = 0; rep < o.reps; ++rep) {
        for (Batch batch : {Batch::OneAlone, Batch::ThreeAtOnce, Batch::ThreeOneAfterAnother}) {
            h.env.autoBurn.setEnabled(false);
            ++round;
            if (auto problem = h.app.loadPlan(writePlan(o.work, "batch", esns, round)))
                fail(*problem);
            const int ports = batch == Batch::OneAlone ? 1 : 3;
            for (int port = 2; port <= 3; ++port) {
                if (port <= ports)
                    box.plug(port);
                else
                    box.unplug(port);
            }
            const bool ready = h.runUntil(
                [&] {
                    for (int port = 1; port <= 3; ++port) {
                        if (h.identified(port) != (port <= ports))
                            return false;
                    }
                    return true;
                },
                15.0);
            if (!ready)
                fail("the AMs of a batch were not identified");
            h.env.autoBurn.oneAtATime = batch == Batch::ThreeOneAfterAnother;
            const auto start = Steady::now();
            h.env.autoBurn.setEnabled(true);
            const bool done = h.runUntil(
                [&] {
                    for (int port = 1; port <= ports; ++port) {
                        if (!h.rowVerified(esns[static_cast<std::size_t>(port - 1)]))
                            return false;
                    }
                    return true;
                },
                30.0);
            if (!done)
                fail(std::string("a batch did not verify: ") + batchName(batch));
            seconds[batch].push_back(secondsBetween(start, Steady::now()));
        }
    }
    return seconds;
}

// ---- the report ---------------------------------------------------------------------------------

void printSites(const Options& o, const SiteFigures& atOnce, const SiteFigures& oneByOne) {
    std::printf(
        "%d AMs through three ports (the box's three and %d waiting beside it), AM latency "
        "%d ms, each AM swapped out within %.1f s (at random) of its card turning green; times "
        "from the handset's start (launch block left out) to the last AM verified.\n\n",
        o.ams, std::max(0, o.ams - 3), o.latencyMs, o.swapWithin);
    std::printf(
        "| run | site time | per AM | taps per AM | keys per AM | burn, start to verified "
        "(median) | swap to its burn's start (median) | green to swap (mean) | swap to green "
        "(median) | most burns at once | failed burns, re-plugs |\n"
        "|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const auto* f : {&atOnce, &oneByOne}) {
        const double n = f->ams;
        std::printf(
            "| %s | %.1f s | %.2f s | %.2f (%d in all) | %.2f (%d in all) | %.2f s | %.2f s | "
            "%.2f s | %.2f s | %d | %zu, %d |\n",
            f == &atOnce ? "three at once (`--auto`)" : "one at a time (`--auto --one-at-a-time`)",
            f->siteSeconds, f->siteSeconds / n, f->taps / n, f->taps, f->keys / n, f->keys,
            median(f->burnSeconds), median(f->swapToBurnSeconds), mean(f->verifiedToSwap),
            median(f->portCycleSeconds), f->mostAtOnce, f->failed, f->replugs);
    }
    std::printf("\nSite time, one at a time / three at once: %.2f.",
                oneByOne.siteSeconds / atOnce.siteSeconds);
    if (atOnce.rescues + oneByOne.rescues > 0)
        std::printf(" The technician had to press \"Burn plan\" %d times.",
                    atOnce.rescues + oneByOne.rescues);
    std::printf("\n\n");
}

void printBatches(const Options& o, const std::map<Batch, std::vector<double>>& seconds) {
    const double alone = median(seconds.at(Batch::OneAlone));
    std::printf(
        "Burning AMs pending on the box's ports, from auto mode switched on to every pending row "
        "verified (a read of the AM, seven items, the read-back, each request %d ms at the AM; "
        "%d runs of each, interleaved; goal for three at once: at most 1.2 times one alone).\n\n",
        o.latencyMs, o.reps);
    std::printf(
        "| burn of | median | min | max | ratio to one alone (medians) |\n"
        "|---|---|---|---|---|\n");
    for (Batch b : {Batch::OneAlone, Batch::ThreeAtOnce, Batch::ThreeOneAfterAnother}) {
        const auto& v = seconds.at(b);
        std::printf("| %s | %.3f s | %.3f s | %.3f s | **%.2f** |\n", batchName(b), median(v),
                    *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()),
                    median(v) / alone);
    }
}

}  // namespace
}  // namespace amfield::bench

int main(int argc, char** argv) {
    using namespace amfield::bench;
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--ams")
            o.ams = std::max(1, std::atoi(value));
        else if (name == "--latency")
            o.latencyMs = std::max(0, std::atoi(value));
        else if (name == "--swap-within")
            o.swapWithin = std::max(0.0, std::atof(value));
        else if (name == "--reps")
            o.reps = std::max(1, std::atoi(value));
        else if (name == "--seed")
            o.seed = static_cast<unsigned>(std::atol(value));
        else if (name == "--work")
            o.work = value;
        else
            fail("unknown option " + name);
    }
    const bool madeWork = o.work.empty();
    if (madeWork) {
        char folder[] = "/tmp/amfield-site-bench-XXXXXX";
        if (!::mkdtemp(folder))
            fail("no work folder");
        o.work = folder;
    }
    std::filesystem::create_directories(o.work);
    const SiteFigures atOnce = runSite(o, false, 1);
    const SiteFigures oneByOne = runSite(o, true, 2);
    const auto batches = runBatches(o);
    printSites(o, atOnce, oneByOne);
    printBatches(o, batches);
    if (madeWork)
        std::filesystem::remove_all(o.work);
    return 0;
}
