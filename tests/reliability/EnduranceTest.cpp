// A thousand connect / lose / reconnect cycles against the emulator: every loss reaches the
// operator as one alert, every answer gives a working link, and the process ends each cycle with
// the file descriptors, threads and memory it started with.
#include <gtest/gtest.h>

#include "tests/reliability/RelayedHandset.h"
#include "tests/reliability/ResourceGauge.h"

namespace amfield::testing {
namespace {

class Endurance : public RelayedHandset {
protected:
    // The box drops the link; the alert comes; its answer reconnects and the first report of the
    // new link is taken.
    bool cycle() {
        const std::size_t sessions = box.sessionIds().size();
        box.injectStreamFault(emulator::StreamFault::CloseNow);
        if (!runUntil([&] { return ui.openAlerts().size() == 1; }))
            return false;
        if (ui.openAlerts().front()->message() != kLinkLost || !ui.answerAlert(0))
            return false;
        Singleton& s = env.singleton;
        return runUntil([&] {
            return box.sessionIds().size() == sessions + 1 && s.isOnline(1) && s.isOnline(3);
        });
    }
};

TEST_F(Endurance, AThousandLinkLossesLeakNothing) {
    constexpr int kCycles = 1000;
    constexpr int kWarmUp = 20;
    ASSERT_TRUE(startApp());
    for (int i = 0; i < kWarmUp; ++i)
        ASSERT_TRUE(cycle()) << "warm-up cycle " << i;
    settle(0.1);
    const ResourceSample before = sampleResources();
    for (int i = 0; i < kCycles; ++i)
        ASSERT_TRUE(cycle()) << "cycle " << i;
    settle(0.2);  // the last client's worker winds down
    const ResourceSample after = sampleResources();
    EXPECT_EQ(after.fds, before.fds);
    EXPECT_EQ(after.threads, before.threads);
    if (kRssIsMeaningful) {
        EXPECT_LT(after.rssKiB, before.rssKiB + 4096) << "resident memory grew";
    }
    EXPECT_EQ(ui.alerts().size(), static_cast<std::size_t>(kCycles + kWarmUp));
    EXPECT_TRUE(box.violations().empty()) << box.violations().front().describe();
    RecordProperty("cycles", kCycles);
    RecordProperty("fds", static_cast<int>(after.fds));
    RecordProperty("threads", static_cast<int>(after.threads));
    RecordProperty("rss_growth_kib",
                   static_cast<int>(after.rssKiB) - static_cast<int>(before.rssKiB));
    std::printf("%d cycles: fds %zu -> %zu, threads %zu -> %zu, VmRSS %zu -> %zu KiB\n", kCycles,
                before.fds, after.fds, before.threads, after.threads, before.rssKiB, after.rssKiB);
}

}  // namespace
}  // namespace amfield::testing
