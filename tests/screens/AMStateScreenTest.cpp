// The AM state screen against a scripted box: the port buttons follow discovery and the box's
// reports, a failed discovery reply and a lost or refused connection reach the operator, and the
// alert's button reconnects.
#include <gtest/gtest.h>

#include "tests/support/HandsetOnScriptedBox.h"

namespace amfield::testing {
namespace {

// The alert text for a lost link; the link-loss test and the connect-failure test both compare the
// alert's message to it exactly.
constexpr const char* kLinkLost = "无法连接烧录器，请检查您的网络设置！";
// The MAC that port 1's MAC reply carries, the last discovery reply delivered before the button is
// read.
const MacBytes kMac1{0x02, 0x00, 0x00, 0x00, 0x00, 0x01};

using AMStateScreen = HandsetOnScriptedBox;

TEST_F(AMStateScreen, PortButtonFollowsDiscoveryAndTheBoxsReports) {
    start();
    EXPECT_FALSE(rootView().isEnabled("am1Button"));
    EXPECT_EQ(rootView().text("am1Button"), "PORT1") << "before the first report";
    // Discovery in steps: this report makes the handset send box:23@1, the ESN reply leads to
    // box:126@1, and the MAC reply answers that; waitForKind keeps each reply from arriving before
    // its request.
    deliver(amStateReply(0, 0, 1, 1));
    ASSERT_TRUE(waitForKind("box:23@1"));
    deliver(esnReply(1, "ESN-PORT1"));
    ASSERT_TRUE(waitForKind("box:126@1"));
    deliver(macReply(1, kMac1));
    // The button is read only after a report that follows both the ESN and the MAC replies.
    deliver(amStateReply(0, 0, 1, 1));
    EXPECT_EQ(rootView().text("am1Button"), "PORT1 ESN: ESN-PORT1");
    EXPECT_TRUE(rootView().isEnabled("am1Button"));
    EXPECT_EQ(rootView().text("am2Button"), "PORT2 Offline");
    EXPECT_FALSE(rootView().isEnabled("am2Button"));
    EXPECT_TRUE(ui.alerts().empty());

    // Only the second value changes, from 0 to 1, and that alone takes port 1 offline and disables
    // its button.
    deliver(amStateReply(0, 1, 1, 1));
    EXPECT_EQ(rootView().text("am1Button"), "PORT1 Offline");
    EXPECT_FALSE(rootView().isEnabled("am1Button"));
}

TEST_F(AMStateScreen, EsnReplyWithBadCrcShowsItsAlert) {
    start();
    deliver(amStateReply(0, 0, 1, 1));
    ASSERT_TRUE(waitForKind("box:23@1"));
    Bytes reply = esnReply(1, "ESN-PORT1");
    reply[18] ^= 0xFF;  // the box message header's CRC
    deliver(reply);
    ASSERT_EQ(ui.alerts().size(), 1u);
    EXPECT_EQ(ui.alerts()[0]->title(), "错误");
    EXPECT_EQ(ui.alerts()[0]->message(), "查询ESN的应答报文的CRC校验失败, 请重新查询ESN!");
    EXPECT_EQ(ui.alerts()[0]->buttonTitles(), std::vector<std::string>{"OK"});
    // A reply that fails its CRC check leaves port 1 undiscovered, so its button stays disabled.
    EXPECT_FALSE(rootView().isEnabled("am1Button"));
}

TEST_F(AMStateScreen, LinkLossShowsTheAlertAndItsButtonReconnects) {
    start();
    peer.closeConnection();
    // A peer-side close is noticed asynchronously, so the test waits for the alert instead of
    // checking at once.
    ASSERT_TRUE(waitFor([&] { return !ui.openAlerts().empty(); }));
    const auto alert = ui.openAlerts().front();
    EXPECT_EQ(alert->title(), "错误");
    EXPECT_EQ(alert->message(), kLinkLost);
    EXPECT_EQ(alert->buttonTitles(), std::vector<std::string>{"重新连接烧录器"});
    EXPECT_EQ(peer.connections(), 1);

    // Index 0 is the alert's only button; the wait needs both a second connection and a frame sent
    // on it.
    ASSERT_TRUE(ui.answerAlert(0));
    ASSERT_TRUE(waitFor([&] { return peer.connections() == 2 && !peer.frames().empty(); }));
    EXPECT_EQ(ui.openAlerts().size(), 0u);
    deliver(amStateReply(0, 1, 1, 1));
    // A report on the new link must not open another connection.
    EXPECT_EQ(peer.connections(), 2) << "one connection per press";
}

TEST_F(AMStateScreen, ConnectFailureWithoutHostShowsTheAlertAtOnce) {
    // With no box override and a gateway lookup that finds nothing, there is no host, so launch
    // fails before it returns and the alert is already open without waiting.
    env.link.boxOverride.reset();
    env.link.gatewayLookup = [] { return std::optional<std::string>(); };
    handset.launch();
    ASSERT_EQ(ui.openAlerts().size(), 1u);
    EXPECT_EQ(ui.openAlerts()[0]->message(), kLinkLost);
}

}  // namespace
}  // namespace amfield::testing
