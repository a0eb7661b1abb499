/*
 * Checks the hand-off between reply handlers in the middle of a frame, and that a CRC result
 * belongs to one reply only. Frames are sent through the peer in pieces, and each step waits for
 * the link to have read them before the handler is swapped or the next frame is sent.
 */
#include <gtest/gtest.h>

#include "tests/link/LinkFixture.h"

namespace amfield::testing {
namespace {

using DelegateSwap = LinkFixture;

TEST_F(DelegateSwap, SwappingBetweenHeaderAndBodyLosesNothing) {
    start();
    const Bytes report = amStateReply(0, 0, 1, 1);
    // Only the 12-byte header is sent, and the wait makes sure it was read before the swap.
    ASSERT_TRUE(peer.send(Bytes(report.begin(), report.begin() + 12)));
    ASSERT_TRUE(waitFor([&] { return s.ucSubType() == wire::kSubTypeBoxMessage; }))
        << "header read";

    auto other = std::make_shared<RecordingHandler>();
    // The handler is swapped between the header and the body, so the body has to reach the new
    // one.
    link.setReplyHandler(other);
    ASSERT_TRUE(peer.send(Bytes(report.begin() + 12, report.end())));
    ASSERT_TRUE(waitFor([&] { return other->reports == 1; })) << "the new delegate gets the body";
    EXPECT_EQ(s.AM1(), kPortOnline);

    // And the loop goes on.
    ASSERT_TRUE(peer.send(wire::buildBoxMessageFrame(2, code::kAMInfoReply, Bytes{0, 0, 0, 0})));
    ASSERT_TRUE(waitFor([&] { return !other->replies.empty(); }));
    EXPECT_EQ(other->replies[0].code, code::kAMInfoReply);
    EXPECT_EQ(other->replies[0].port, 2);
    EXPECT_TRUE(other->replies[0].checked);
    EXPECT_TRUE(handler->replies.empty()) << "the first handler no longer takes replies";
}

TEST_F(DelegateSwap, ManagementRepliesAreNotFailedByAnEarlierBadCrc) {
    start();
    Bytes bad = wire::buildBoxMessageFrame(1, code::kAMInfoReply, Bytes{0, 0, 0, 0});
    // One flipped CRC bit: the reply is still delivered, but marked as unchecked.
    bad[18] ^= 0x01;
    ASSERT_TRUE(peer.send(bad));
    ASSERT_TRUE(waitFor([&] { return handler->replies.size() == 1; }));
    EXPECT_FALSE(handler->replies[0].checked);
    EXPECT_FALSE(s.isCheckCrc());

    g.isAMID3 = true;
    g.am3Id = 9;
    g.sAm3Id = 9;
    // Sent through port 1's frame header, but the identifiers are port 3's.
    ASSERT_TRUE(peer.send(managementReply(1, code::kAMInfoReply, 9, 9, 3000, Bytes{0, 0, 0, 0})));
    ASSERT_TRUE(waitFor([&] { return handler->replies.size() == 2; }));
    EXPECT_TRUE(handler->replies[1].checked) << "the reply is handled as checked";
    EXPECT_TRUE(s.isCheckCrc());
    EXPECT_EQ(handler->replies[1].port, 3) << "a management reply belongs to the AM it names";
    EXPECT_EQ(handler->replies[1].body, Bytes({0, 0, 0, 0}));
}

}  // namespace
}  // namespace amfield::testing
