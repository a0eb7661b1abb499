#include <gtest/gtest.h>

#include "link/Singleton.h"
#include "protocol/GlobalVariable.h"
#include "tests/support/HandsetOnEmulator.h"

namespace amfield::testing {
namespace {

class LinkOnEmulator : public HandsetOnEmulator {
protected:
    bool allOnGELink() {
        Singleton& s = Singleton::sharedInstance();
        return s.isGE1 && s.isGE2 && s.isGE3;
    }
    std::uint64_t answered(int port) {
        auto status = box.amLinkStatus(currentSession(), port);
        return status ? status->krAnswered : 0;
    }
};

TEST_F(LinkOnEmulator, ThreeAMsReachAndKeepTheirGELinksWithoutViolations) {
    ASSERT_TRUE(startApp());
    ASSERT_TRUE(runUntil([&] { return allOnGELink(); })) << "every port reaches its GE link";
    const std::uint64_t before = answered(1) + answered(2) + answered(3);
    // Stay up across several keepalive periods and polls.
    for (int i = 0; i < 8; ++i) {
        settle(kKrSeconds);
        EXPECT_TRUE(allOnGELink()) << "after " << i << " periods";
    }
    EXPECT_GE(answered(1) + answered(2) + answered(3), before + 9) << "KRs keep being answered";
    auto& g = GlobalVariable::sharedInstance();
    EXPECT_TRUE(g.isAMID1 && g.isAMID2 && g.isAMID3);
    for (const auto& v : box.violations())
        ADD_FAILURE() << v.describe();
}

TEST_F(LinkOnEmulator, EachPortFallsBackWhenKRsStopAndRecoversWhenTheyResume) {
    ASSERT_TRUE(startApp());
    ASSERT_TRUE(runUntil([&] { return allOnGELink(); }));
    Singleton& s = Singleton::sharedInstance();
    for (int port = 1; port <= 3; ++port) {
        SCOPED_TRACE(port);
        box.stopKeepalive(port);
        ASSERT_TRUE(runUntil([&] { return !*s.isGE(port); }, 10)) << "the countdown runs out";
        for (int other = 1; other <= 3; ++other) {
            if (other != port)
                EXPECT_TRUE(*s.isGE(other)) << "port " << other << " is not affected";
        }
        box.resumeKeepalive(port);
        ASSERT_TRUE(runUntil([&] { return *s.isGE(port); }, 10)) << "the next KR brings it back";
    }
    for (const auto& v : box.violations())
        ADD_FAILURE() << v.describe();
}

TEST_F(LinkOnEmulator, UnpluggedAMGoesOfflineAndIsRediscoveredWhenPluggedBack) {
    ASSERT_TRUE(startApp());
    ASSERT_TRUE(runUntil([&] { return allOnGELink(); }));
    box.unplug(2);
    ASSERT_TRUE(runUntil([&] { return root()->view().text("am2Button") == "PORT2 Offline"; }));
    EXPECT_FALSE(Singleton::sharedInstance().isGE2);
    EXPECT_FALSE(GlobalVariable::sharedInstance().isAMID2);
    box.plug(2);
    ASSERT_TRUE(runUntil([&] { return Singleton::sharedInstance().isGE2; }, 10));
    EXPECT_TRUE(runUntil([&] { return root()->view().isEnabled("am2Button"); }));
    for (const auto& v : box.violations())
        ADD_FAILURE() << v.describe();
}

}  // namespace
}  // namespace amfield::testing
