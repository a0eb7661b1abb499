// A burn counts only its own results. Box messages carry no request identity, so a scripted box
// sends the results in the orders that a slow AM produces: a late result of an earlier burn
// followed by the burn's own of the other kind, both ways round, and then a clean burn.
#include <gtest/gtest.h>

#include "screens/AMBurningViewController.h"
#include "tests/protocol/ReplyBodies.h"
#include "tests/support/HandsetOnScriptedBox.h"

namespace amfield::testing {
namespace {

// A burn result box message from port 1: tag 1, result code `result`.
Bytes burnResult(int replyCode, std::uint32_t result) {
    Bytes body = {0x00, 0x01, 0x00, 0x00};
    appendU32BE(body, result);
    return wire::buildBoxMessageFrame(1, static_cast<std::uint16_t>(replyCode), body);
}

constexpr int kIPReply = 89;
constexpr int kOtherReplies[] = {81, 85, 93, 97, 101, 105};

class BurnAttribution : public HandsetOnScriptedBox {
protected:
    void SetUp() override {
        HandsetOnScriptedBox::SetUp();
        env.requestTimeoutSeconds = 0.3;
    }
    // Port 1's burn screen open with its form filled.
    void openBurnScreen() {
        start();
        ASSERT_NO_FATAL_FAILURE(openPort1BurnScreen(&screen));
    }
    // Presses Burn and waits for its seven requests.
    void burn() {
        const int before = count("box:88@1");
        ASSERT_TRUE(ui.press("burningButton"));
        ASSERT_TRUE(waitForKind("box:88@1", before + 1));
    }
    void deliverOthers() {
        for (int code : kOtherReplies)
            deliver(burnResult(code, 0));
    }
    // A burn that gets six results but not its IP one: it ends by its time limit.
    void burnWhoseIPResultIsLate() {
        burn();
        deliverOthers();
        ASSERT_TRUE(waitFor([&] { return !ui.openAlerts().empty(); }));
        ASSERT_EQ(ui.openAlerts().front()->message(), "请求超时, 请重新操作!");
        ASSERT_TRUE(ui.answerAlert(0));
    }
    std::size_t shown(const std::string& message) const {
        std::size_t n = 0;
        for (const auto& alert : ui.alerts())
            n += alert->message() == message;
        return n;
    }

    std::shared_ptr<AMBurningViewController> screen;
};

TEST_F(BurnAttribution, ALateSuccessOfAnEarlierBurnNeverCompletesABurnThatFailed) {
    openBurnScreen();
    burnWhoseIPResultIsLate();
    burn();
    deliver(burnResult(kIPReply, 1));  // this burn's IP failed, at once
    deliverOthers();
    deliver(burnResult(kIPReply, 0));  // the earlier burn's IP success, late
    EXPECT_EQ(shown("烧录IP失败!"), 1u);
    EXPECT_EQ(shown("Burn Succeed!"), 0u) << "six of its own and another burn's success";
    EXPECT_EQ(count("box:3@1"), 1) << "no read-back";
}

TEST_F(BurnAttribution, AnEarlierBurnsLateFailureFailsTheBurnWhoseOwnResultsSucceeded) {
    openBurnScreen();
    burnWhoseIPResultIsLate();
    burn();
    // The first IP result pays off the earlier burn's request; the next one is this burn's, and
    // it is a failure (which may in truth be the earlier burn's: a false failure is safe).
    deliver(burnResult(kIPReply, 0));
    deliverOthers();
    EXPECT_EQ(shown("Burn Succeed!"), 0u) << "the IP success may be the earlier burn's";
    deliver(burnResult(kIPReply, 1));
    EXPECT_EQ(shown("烧录IP失败!"), 1u);
    EXPECT_EQ(shown("Burn Succeed!"), 0u);
}

TEST_F(BurnAttribution, OnceTheLateResultsHaveComeTheNextBurnSucceeds) {
    openBurnScreen();
    burnWhoseIPResultIsLate();
    deliver(burnResult(kIPReply, 0));  // the late one arrives with no burn in progress
    EXPECT_EQ(shown("Burn Succeed!"), 1u) << "its own seven results: that burn did succeed";
    closeAlerts();
    burn();
    deliver(burnResult(kIPReply, 0));
    deliverOthers();
    EXPECT_EQ(shown("Burn Succeed!"), 2u);
}

TEST_F(BurnAttribution, AResultOwedToAnAMThatWentAwayIsForgotten) {
    openBurnScreen();
    burnWhoseIPResultIsLate();
    // The AM goes and comes back (the screen is left and opened again): what was asked of it
    // before is no longer owed, so a new burn's results are its own.
    deliver(amStateReply(0, 1, 1, 1));
    ASSERT_EQ(ui.stackKinds().size(), 1u);
    deliver(amStateReply(0, 0, 1, 1));
    ASSERT_TRUE(waitForKind("box:23@1", 2));
    deliver(esnReply(1, "ESN-AM1"));
    deliver(amStateReply(0, 0, 1, 1));
    ASSERT_TRUE(ui.press("am1Button"));
    ASSERT_TRUE(ui.press("burningButton"));
    ASSERT_TRUE(waitForKind("box:3@1", 2));
    AMInfoFields fields;
    fields.version = {"V1", "", "", ""};
    deliver(wire::buildBoxMessageFrame(1, code::kAMInfoReply, amInfoBody(fields)));
    ASSERT_TRUE(ui.type("ipAddrTextField", "10.0.0.9"));
    burn();
    deliver(burnResult(kIPReply, 0));
    deliverOthers();
    EXPECT_EQ(shown("Burn Succeed!"), 1u);
}

}  // namespace
}  // namespace amfield::testing
