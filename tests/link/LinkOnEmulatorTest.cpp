/*
 * Runs the link against the in-process burner-box emulator with real time, polling every 0.15 s
 * while each AM sends a KR every 0.25 s, and checks the singleton and global state the link keeps
 * for the three ports. Each test drives the link only by pumping the main queue until a condition
 * on that state holds, and acts on the box through the emulator's own controls: stopping
 * keepalives, unplugging, plugging back and swapping an AM. After each scenario the test fails on
 * any protocol violation the emulator recorded.
 */
#include <gtest/gtest.h>

#include "emulator/BurnerBoxEmulator.h"
#include "tests/link/LinkFixture.h"

namespace amfield::testing {
namespace {

// The link alone against the burner-box emulator, with fast timing: the box is polled every
// 0.15 s and the AMs send a KR every 0.25 s.
class LinkOnEmulator : public ::testing::Test {
protected:
    // Used both as the emulator's KR interval and as the settle step in the first test, so each
    // loop pass there spans one keepalive period.
    static constexpr double kKrSeconds = 0.25;

    // Port 0 lets the emulator pick a free port, which is read back from the start result into
    // boxOverride. The settings are filled in before socketConnectHost, so the link dials that
    // port with the short poll interval and the real clock.
    void SetUp() override {
        emulator::EmulatorOptions options;
        options.port = 0;
        options.krIntervalSeconds = kKrSeconds;
        auto started = box.start(options);
        ASSERT_TRUE(started) << started.failure().message;
        settings.mainQueue = &queue;
        settings.clock = &clock;
        settings.pollIntervalSeconds = 0.15;
        settings.boxOverride = BoxAddress{"127.0.0.1", started.value()};
        link.setReplyHandler(handler);
        ASSERT_TRUE(link.socketConnectHost());
    }
    // Tears down in the reverse order of SetUp: the link's socket is cut first, then the emulator
    // stops.
    void TearDown() override {
        link.cutOffSocket();
        box.stop();
    }
    // Converts the double seconds to the queue's Duration and keeps pumping the main queue until
    // the condition holds or the time runs out; tests assert the result.
    bool runUntil(const std::function<bool()>& condition, double seconds = 5) {
        return queue.runUntil(condition, std::chrono::duration_cast<AsioMainQueue::Duration>(
                                             std::chrono::duration<double>(seconds)));
    }
    void settle(double seconds) {
        queue.runFor(std::chrono::duration_cast<AsioMainQueue::Duration>(
            std::chrono::duration<double>(seconds)));
    }
    // The newest session id, or 0 when the emulator has none, so answered reads the link status of
    // the connection that is in use now.
    int currentSession() const {
        const auto ids = box.sessionIds();
        return ids.empty() ? 0 : ids.back();
    }
    bool allOnGELink() { return s.isGE1() && s.isGE2() && s.isGE3(); }
    std::uint64_t answered(int port) {
        auto status = box.amLinkStatus(currentSession(), port);
        // Zero when the emulator has no status for that session and port, so a missing session
        // reads as no KRs answered.
        return status ? status->krAnswered : 0;
    }

    emulator::BurnerBoxEmulator box;
    AsioMainQueue queue;
    SystemClock clock;
    LinkSettings settings;
    GlobalVariable g;
    Singleton s;
    // Declared after settings, s and g, so those are constructed before the link that is built
    // from them.
    BoxLink link{settings, s, g};
    std::shared_ptr<RecordingHandler> handler = std::make_shared<RecordingHandler>();
};

TEST_F(LinkOnEmulator, ThreeAMsReachAndKeepTheirGELinksWithoutViolations) {
    ASSERT_TRUE(runUntil([&] { return allOnGELink(); })) << "every port reaches its GE link";
    const std::uint64_t before = answered(1) + answered(2) + answered(3);
    // Stay up across several keepalive periods and polls.
    for (int i = 0; i < 8; ++i) {
        settle(kKrSeconds);
        EXPECT_TRUE(allOnGELink()) << "after " << i << " periods";
    }
    // Eight periods of 0.25 s give each port about eight KRs, so nine more answers across three
    // ports, three per port on average, is a low bar that still shows keepalives kept flowing.
    EXPECT_GE(answered(1) + answered(2) + answered(3), before + 9) << "KRs keep being answered";
    EXPECT_TRUE(g.isAMID1 && g.isAMID2 && g.isAMID3);
    for (const auto& v : box.violations())
        ADD_FAILURE() << v.describe();
}

TEST_F(LinkOnEmulator, EachPortFallsBackWhenKRsStopAndRecoversWhenTheyResume) {
    ASSERT_TRUE(runUntil([&] { return allOnGELink(); }));
    for (int port = 1; port <= 3; ++port) {
        SCOPED_TRACE(port);
        box.stopKeepalive(port);
        // Ten seconds leaves room for the link's countdown to expire with no KR arriving on that
        // port.
        ASSERT_TRUE(runUntil([&] { return !s.isGE(port); }, 10)) << "the countdown runs out";
        for (int other = 1; other <= 3; ++other) {
            if (other != port) {
                EXPECT_TRUE(s.isGE(other)) << "port " << other << " is not affected";
            }
        }
        box.resumeKeepalive(port);
        ASSERT_TRUE(runUntil([&] { return s.isGE(port); }, 10)) << "the next KR brings it back";
    }
    for (const auto& v : box.violations())
        ADD_FAILURE() << v.describe();
}

TEST_F(LinkOnEmulator, UnpluggedAMGoesOfflineAndIsRediscoveredWhenPluggedBack) {
    ASSERT_TRUE(runUntil([&] { return allOnGELink(); }));
    box.unplug(2);
    ASSERT_TRUE(runUntil([&] { return s.AM2() == kPortOffline; }));
    EXPECT_FALSE(s.isGE2());
    EXPECT_FALSE(s.isAMEsn2());
    EXPECT_FALSE(g.isAMID2);
    box.plug(2);
    ASSERT_TRUE(runUntil([&] { return s.isGE2(); }, 10));
    EXPECT_TRUE(s.isAMEsn2());
    EXPECT_EQ(text::field(g.aM2ESN), "ESN-AM2-0001");
    for (const auto& v : box.violations())
        ADD_FAILURE() << v.describe();
}

TEST_F(LinkOnEmulator, SwappedInAMIsDiscoveredWithItsOwnIdentity) {
    const emulator::AmProfile site = emulator::siteAmProfile(1);
    // The site profile is queued before the swap, so swap(2) has this AM to put in place of the
    // old one.
    box.queueAm(site);
    ASSERT_TRUE(runUntil([&] { return allOnGELink(); }));
    EXPECT_EQ(box.swap(2).outcome, emulator::SwapResult::Outcome::Swapped);
    // The old AM's identity goes with the offline report; the new AM's comes with discovery.
    ASSERT_TRUE(runUntil([&] { return s.AM2() == kPortOffline; }));
    EXPECT_FALSE(s.isAMEsn2());
    EXPECT_FALSE(g.isAMID2);
    ASSERT_TRUE(runUntil([&] { return s.isGE2() && g.isAMID2; }, 10));
    EXPECT_EQ(text::field(g.aM2ESN), "ESN-SITE-0001");
    EXPECT_EQ(g.aM2Mac, site.mac);
    EXPECT_EQ(g.am2Id, site.amId);
    EXPECT_EQ(g.sAm2Id, site.subId);
    EXPECT_TRUE(s.isGE1() && s.isGE3());
    for (const auto& v : box.violations())
        ADD_FAILURE() << v.describe();
}

}  // namespace
}  // namespace amfield::testing
