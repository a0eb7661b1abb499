#include <gtest/gtest.h>

#include "tests/link/LinkFixture.h"

namespace amfield::testing {
namespace {

// A second delegate screen that only records what reaches it.
class RecordingReceiver : public FrameReceiver {
public:
    int reports = 0;
    std::vector<int> codes;

protected:
    void handleReply(const Reply& reply) override { codes.push_back(reply.code); }
    void retrieveAMStateInfo() override { ++reports; }
};

using DelegateSwap = LinkFixture;

TEST_F(DelegateSwap, SwappingBetweenHeaderAndBodyLosesNothing) {
    start();
    Singleton& s = Singleton::sharedInstance();
    const Bytes report = amStateReply(0, 0, 1, 1);
    ASSERT_TRUE(peer.send(Bytes(report.begin(), report.begin() + 12)));
    ASSERT_TRUE(waitFor([&] { return s.ucSubType == wire::kSubTypeBoxMessage; })) << "header read";

    auto other = std::make_shared<RecordingReceiver>();
    s.socket->setDelegate(other);
    ASSERT_TRUE(peer.send(Bytes(report.begin() + 12, report.end())));
    ASSERT_TRUE(waitFor([&] { return other->reports == 1; })) << "the new delegate gets the body";
    EXPECT_EQ(s.AM1, kPortOnline);

    // And it keeps the loop going.
    deliver(wire::buildBoxMessageFrame(2, code::kSynTimeReply, Bytes{0, 0, 0, 0}));
    ASSERT_TRUE(waitFor([&] { return !other->codes.empty(); }));
    EXPECT_EQ(other->codes, std::vector<int>{code::kSynTimeReply});
    EXPECT_TRUE(s.isCheckCrc);
}

TEST_F(DelegateSwap, ManagementRepliesAreNotFailedByAnEarlierBadCrc) {
    start();
    Singleton& s = Singleton::sharedInstance();
    auto other = std::make_shared<RecordingReceiver>();
    s.socket->setDelegate(other);
    Bytes bad = wire::buildBoxMessageFrame(1, code::kSynTimeReply, Bytes{0, 0, 0, 0});
    bad[18] ^= 0x01;
    deliver(bad);
    ASSERT_TRUE(waitFor([&] { return other->codes.size() == 1; }));
    EXPECT_FALSE(s.isCheckCrc);

    auto& g = GlobalVariable::sharedInstance();
    g.isAMID1 = true;
    g.am1Id = 9;
    g.sAm1Id = 9;
    deliver(managementReply(1, code::kAMInfoReply, 9, 9, 3000, Bytes{0, 0, 0, 0}));
    ASSERT_TRUE(waitFor([&] { return other->codes.size() == 2; }));
    EXPECT_TRUE(s.isCheckCrc) << "the reply is handled as checked";
}

}  // namespace
}  // namespace amfield::testing
