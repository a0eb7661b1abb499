// amfield-endurance: the whole headless handset against the emulator for a long time.
//
//   amfield-endurance [--cycles N] [--minutes M] [--seed S]
//
// First N connect / lose / reconnect cycles (default 1000), then M minutes (default 10) of an
// operator working the screens while the box injects random faults: damaged and dropped replies,
// broken streams, AMs unplugged, keepalives stopped, bad box reports. Every minute it prints the
// open file descriptors, threads and resident memory. It fails (exit 1) when the operator is ever
// left under an overlay past the request time limit, when a link loss does not lead back to a
// working link, or when descriptors, threads or memory grow between the first and the last sample.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "emulator/BurnerBoxEmulator.h"
#include "link/Singleton.h"
#include "protocol/GlobalVariable.h"
#include "screens/AMBurningViewController.h"
#include "screens/AMStateInfoViewController.h"
#include "screens/AppDelegate.h"
#include "tests/reliability/ResourceGauge.h"
#include "transport/AsioMainQueue.h"
#include "ui/testing/RecordingUserInterface.h"

using namespace amfield;
using namespace amfield::testing;
using Steady = std::chrono::steady_clock;

namespace {

constexpr const char* kLinkLost = "无法连接烧录器，请检查您的网络设置！";
constexpr double kRequestTimeout = 1.0;

struct Tally {
    long cycles = 0, actions = 0, dialogs = 0, alerts = 0, linkLosses = 0, faults = 0;
    long stuck = 0;  // an overlay outlived the request time limit, or a link was not regained
};

class Handset {
public:
    Handset() {
        Singleton::resetSharedInstance();
        GlobalVariable::resetSharedInstance();
        emulator::EmulatorOptions options;
        options.port = 0;
        options.krIntervalSeconds = 0.25;
        auto started = box.start(options);
        if (!started) {
            std::fprintf(stderr, "emulator: %s\n", started.failure().message.c_str());
            std::exit(2);
        }
        env.mainQueue = &queue;
        env.ui = &ui;
        env.clock = &clock;
        env.pollIntervalSeconds = 0.15;
        env.requestTimeoutSeconds = kRequestTimeout;
        env.shortVersion = "1.0.0";
        env.buildNumber = "1";
        env.boxOverride = BoxAddress{"127.0.0.1", box.listeningPort()};
        app = std::make_unique<AppDelegate>(env);
        app->launchBlockSeconds = 0;
        app->applicationDidFinishLaunchingWithOptions();
    }
    ~Handset() {
        Singleton::resetSharedInstance();
        queue.runFor(std::chrono::milliseconds(20));
        box.stop();
    }

    bool runUntil(const std::function<bool()>& condition, double seconds) {
        return queue.runUntil(condition, std::chrono::duration_cast<AsioMainQueue::Duration>(
                                             std::chrono::duration<double>(seconds)));
    }
    void settle(double seconds) {
        queue.runFor(std::chrono::duration_cast<AsioMainQueue::Duration>(
            std::chrono::duration<double>(seconds)));
    }
    bool linked() {
        Singleton& s = Singleton::sharedInstance();
        return s.isOnline(1) || s.isOnline(2) || s.isOnline(3);
    }
    // Answers every open alert and dialog the way an operator would (the link-lost alert
    // reconnects); counts what was shown.
    void dismissAll(Tally& t) {
        while (!ui.openAlerts().empty()) {
            ++t.alerts;
            t.linkLosses += ui.openAlerts().front()->message() == kLinkLost;
            ui.answerAlert(0);
            settle(0.01);
        }
        while (ui.closeDialog())
            ++t.dialogs;
    }

    emulator::BurnerBoxEmulator box;
    AsioMainQueue queue;
    RecordingUserInterface ui{queue};
    SystemClock clock;
    AppEnvironment env;
    std::unique_ptr<AppDelegate> app;
};

bool reconnectCycle(Handset& h, Tally& t) {
    const std::size_t sessions = h.box.sessionIds().size();
    h.box.injectStreamFault(emulator::StreamFault::CloseNow);
    if (!h.runUntil([&] { return h.ui.openAlerts().size() == 1; }, 5))
        return false;
    h.dismissAll(t);
    Singleton& s = Singleton::sharedInstance();
    return h.runUntil(
        [&] { return h.box.sessionIds().size() > sessions && s.isOnline(1) && s.isOnline(3); }, 5);
}

void randomFault(Handset& h, std::mt19937& random, Tally& t) {
    using Kind = emulator::ReplyFault::Kind;
    static const int kCodes[] = {4, 20, 24, 81, 85, 89, 93, 97, 101, 105, 127, 133, 135, 137};
    const int port = 1 + static_cast<int>(random() % 3);
    ++t.faults;
    switch (random() % 10) {
        case 0:
        case 1: {
            const Kind kinds[] = {Kind::BadCrc, Kind::WrongTag, Kind::ResultCode, Kind::Drop,
                                  Kind::Delay};
            emulator::ReplyFault fault{kinds[random() % 5],
                                       static_cast<std::uint32_t>(random() % 3),
                                       0.05 * (random() % 10)};
            h.box.setReplyFault(kCodes[random() % 14], fault);
            break;
        }
        case 2:
            h.box.clearFaults();
            break;
        case 3: {
            const emulator::StreamFault faults[] = {emulator::StreamFault::CloseNow,
                                                    emulator::StreamFault::CloseMidFrame,
                                                    emulator::StreamFault::Garbage,
                                                    emulator::StreamFault::ShortHeader,
                                                    emulator::StreamFault::TruncateThenClose,
                                                    emulator::StreamFault::TruncateThenContinue};
            h.box.injectStreamFault(faults[random() % 6]);
            break;
        }
        case 4:
            h.box.unplug(port);
            break;
        case 5:
            h.box.plug(port);
            break;
        case 6:
            h.box.stopKeepalive(port);
            break;
        case 7:
            h.box.resumeKeepalive(port);
            break;
        case 8:
            h.box.setBoxStatus(random() % 4 == 0 ? 1 : 0);
            break;
        default:
            h.box.setPortStateOverride(
                port, random() % 2 ? std::optional<std::uint8_t>(2) : std::nullopt);
            break;
    }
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
    if (kind == AMStateInfoViewController::kKind) {
        const int port = 1 + static_cast<int>(random() % 3);
        h.ui.press(AMStateInfoViewController::buttonId(port));
    } else if (kind == AMBurningViewController::kKind) {
        if (random() % 3 == 0) {
            h.ui.navigation().popViewControllerAnimated(true);
        } else {
            h.ui.type("ipAddrTextField", "10.0.0." + std::to_string(random() % 250 + 1));
            h.ui.press("burningButton");
        }
    } else if (random() % 4 == 0) {
        h.ui.navigation().popViewControllerAnimated(true);
    } else {
        h.ui.press(kButtons[random() % 7]);
        if (!h.ui.openAlerts().empty() && h.ui.openAlerts().front()->title() == "WARNING")
            h.ui.answerAlert(random() % 2);
    }
    // Whatever happened, the operator is free again within the time limit (the alert that a lost
    // link raises counts as free: its answer is the way back).
    const bool free =
        h.runUntil([&] { return h.ui.visibleOverlay() == nullptr; }, kRequestTimeout + 1.5);
    if (!free) {
        ++t.stuck;
        std::fprintf(stderr, "stuck under an overlay on %s\n", h.ui.top()->kind().c_str());
    }
    h.settle(0.02 * (random() % 5));
    h.dismissAll(t);
}

void print(const char* what, double minutes, const ResourceSample& s, const Tally& t) {
    std::printf(
        "%-9s %6.2f min  fds %3zu  threads %2zu  VmRSS %7zu KiB  actions %6ld  faults %6ld  "
        "dialogs %5ld  alerts %5ld  link losses %4ld  stuck %ld\n",
        what, minutes, s.fds, s.threads, s.rssKiB, t.actions, t.faults, t.dialogs, t.alerts,
        t.linkLosses, t.stuck);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    long cycles = 1000;
    double minutes = 10;
    unsigned seed = 20240607;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--cycles"))
            cycles = std::atol(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--minutes"))
            minutes = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seed"))
            seed = static_cast<unsigned>(std::atol(argv[i + 1]));
    }
    Tally t;
    bool failed = false;
    ResourceSample first{}, last{};
    {
        Handset h;
        if (!h.runUntil([&] { return h.linked(); }, 5)) {
            std::fprintf(stderr, "no link to the emulator\n");
            return 1;
        }
        // Phase 1: connect / lose / reconnect.
        for (int i = 0; i < 20; ++i)
            reconnectCycle(h, t);  // warm-up: allocator pools and the first-use of every path
        first = sampleResources();
        const auto start = Steady::now();
        for (long i = 0; i < cycles; ++i) {
            if (!reconnectCycle(h, t)) {
                std::fprintf(stderr, "cycle %ld: the link was not regained\n", i);
                ++t.stuck;
                break;
            }
            ++t.cycles;
        }
        h.settle(0.2);
        print("cycles", std::chrono::duration<double>(Steady::now() - start).count() / 60,
              sampleResources(), t);

        // Phase 2: random faults while the operator works.
        std::mt19937 random(seed);
        const auto phaseStart = Steady::now();
        auto nextSample = phaseStart + std::chrono::minutes(1);
        ResourceSample minute1{};
        while (Steady::now() - phaseStart <
               std::chrono::duration<double, std::ratio<60>>(minutes)) {
            if (random() % 3 == 0)
                randomFault(h, random, t);
            operatorAction(h, random, t);
            if (Steady::now() >= nextSample) {
                nextSample += std::chrono::minutes(1);
                const ResourceSample s = sampleResources();
                if (minute1.fds == 0)
                    minute1 = s;
                print("faults",
                      std::chrono::duration<double>(Steady::now() - phaseStart).count() / 60, s, t);
            }
        }
        // Back to a quiet box: the handset must find every AM again.
        h.box.clearFaults();
        for (int port = 1; port <= 3; ++port) {
            h.box.setPortStateOverride(port, std::nullopt);
            h.box.plug(port);
            h.box.resumeKeepalive(port);
        }
        h.box.setBoxStatus(0);
        h.dismissAll(t);
        h.ui.navigation().popToRootViewControllerAnimated(false);
        if (!reconnectCycle(h, t)) {
            std::fprintf(stderr, "no working link after the faults\n");
            ++t.stuck;
        }
        h.settle(0.3);
        last = sampleResources();
        print("end", std::chrono::duration<double>(Steady::now() - phaseStart).count() / 60, last,
              t);
        if (minute1.fds != 0)
            first = minute1;  // compare the fault phase with itself once it is warm
    }
    if (t.stuck != 0)
        failed = true;
    if (last.fds > first.fds || last.threads > first.threads) {
        std::fprintf(stderr, "descriptors or threads grew: fds %zu -> %zu, threads %zu -> %zu\n",
                     first.fds, last.fds, first.threads, last.threads);
        failed = true;
    }
    if (kRssIsMeaningful && last.rssKiB > first.rssKiB + 8192) {
        std::fprintf(stderr, "resident memory grew: %zu -> %zu KiB\n", first.rssKiB, last.rssKiB);
        failed = true;
    }
    std::printf("%s: %ld cycles, %ld actions, %ld faults, %ld stuck\n",
                failed ? "FAILED" : "passed", t.cycles, t.actions, t.faults, t.stuck);
    return failed ? 1 : 0;
}
