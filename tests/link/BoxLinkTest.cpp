/*
 * Drives the box link against a test peer through LinkFixture: each test starts the link, delivers
 * frames as if the box had sent them, and checks the frames the link sends back, the state it
 * keeps in s and g, and what the reply handlers receive. Sent frames are compared through
 * descriptions such as "box:23@1" (the ESN request on port 1), "mgmt:1/0@1" (the CA on port 1),
 * "mgmt:7/3" (an NA) and "mgmt:2/255" (a KR answer). Most tests first deliver a state report that
 * brings a port online, because discovery, CAs and time sync only go to online ports. Identifiers
 * and ESNs are sometimes set in g directly, to reach a case without running discovery first.
 */
#include <gtest/gtest.h>

#include "tests/link/LinkFixture.h"
#include "tests/support/SingletonForTests.h"

namespace amfield::testing {
namespace {

// Two MACs that differ only in their last byte, so a test can tell which one was stored or sent.
const MacBytes kMac1{0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
const MacBytes kMac2{0x02, 0x00, 0x00, 0x00, 0x00, 0x02};

using BoxLinkTest = LinkFixture;

TEST_F(BoxLinkTest, FirstFrameAfterConnectIsTheStateRequestAndNoTimeSyncWhileOffline) {
    start();
    flushWrites();
    const auto frames = peer.frames();
    // Exactly two frames: the state request the link sends on connecting, and one poll from the
    // test. No port is online yet, so nothing else is sent, and in particular no time sync.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], MessageFormat::encodeAMStatePacket());
    EXPECT_EQ(frames[1], MessageFormat::encodeAMStatePacket()) << "the test's own poll";
    for (int port = 1; port <= 3; ++port)
        EXPECT_EQ(s.AM(port), kPortOffline);
}

TEST_F(BoxLinkTest, DiscoveryOnPort1SendsEsnThenMacThenCA) {
    start();
    // The first argument 0 marks the report as valid (1 makes it invalid, see
    // ReportsThatAreNotValidChangeNothing). The three states follow one per port, with 0 for
    // online and 1 for offline, so only port 1 comes online here.
    deliver(amStateReply(0, 0, 1, 1));
    discover(1, "ESN-PORT1", kMac1);
    // On port 1 the link asks for the ESN, then for the MAC, then sends the CA, and all of this
    // comes after the state request it sent on connecting.
    EXPECT_EQ(kinds(), (std::vector<std::string>{"state", "box:23@1", "box:126@1", "mgmt:1/0@1"}));
    EXPECT_EQ(g.aM1Mac, kMac1);
    // The CA carries the ESN and is sent to the MAC just learned.
    const Bytes ca = peer.frames().back();
    // A CA is 142 bytes long. Bytes 12–17 hold the destination MAC and bytes 74–82 hold the ESN,
    // nine bytes being the length of "ESN-PORT1".
    ASSERT_EQ(ca.size(), 142u);
    EXPECT_TRUE(std::equal(kMac1.begin(), kMac1.end(), ca.begin() + 12));
    EXPECT_EQ(std::string(ca.begin() + 74, ca.begin() + 83), "ESN-PORT1");

    EXPECT_TRUE(s.isAMEsn1());
    EXPECT_EQ(text::field(g.aM1ESN), "ESN-PORT1");
    // Only the state report reaches the handler. The ESN and MAC replies are consumed by
    // discovery.
    EXPECT_EQ(handler->reports, 1);
    EXPECT_TRUE(handler->discoveryFailures.empty());
    EXPECT_EQ(handler->count(code::kElabelReply) + handler->count(code::kGetAMMacReply), 0u)
        << "discovery replies stay with the link while the handler leaves them to it";
}

// Discovery belongs to the link, whatever screen is in front: an AM plugged in while a service
// screen is open is discovered at once, and that screen sees nothing of it.
TEST_F(BoxLinkTest, DiscoveryRunsWhateverHandlerIsInFrontAndItSeesNothingOfIt) {
    // The recording handler now declines discovery replies. The link still runs discovery itself.
    handler->discovery = false;  // like the other-functions and burn screens
    start();
    deliver(amStateReply(0, 0, 1, 1));
    discover(1, "ESN-PORT1", kMac2);
    EXPECT_TRUE(s.isAMEsn1());
    EXPECT_EQ(*g.mac(1), kMac2);
    EXPECT_EQ(handler->count(code::kElabelReply) + handler->count(code::kGetAMMacReply), 0u);
    // A label reply that answers no request of the link's is still the screen's.
    deliver(esnReply(1, "ESN-OTHER"));
    EXPECT_EQ(handler->count(code::kElabelReply), 1u);
    EXPECT_EQ(text::field(*g.esn(1)), "ESN-PORT1");
}

// A reply goes to whoever sent its request: each reply of a code pays off the oldest request of
// that code still owed on its port, also when its asker stopped waiting; a reply of a request
// whose asker has gone reaches nobody else.
TEST_F(BoxLinkTest, RepliesReachTheSenderOfTheirRequestInTheOrderAsked) {
    start();
    deliver(amStateReply(0, 0, 1, 1));
    discover(1, "ESN-PORT1", kMac2);
    auto first = std::make_shared<RecordingHandler>();
    auto second = std::make_shared<RecordingHandler>();
    const auto info = link.format().encodeAMInfoPacket(1, 1);
    // Each sendRequest returns its own nonzero id and adds one owed reply of the given code on the
    // given port, bound to the given handler. Two requests here make the owed count 2.
    const std::uint64_t a = link.sendRequest(info, 1, code::kAMInfoReply, first);
    const std::uint64_t b = link.sendRequest(info, 1, code::kAMInfoReply, second);
    ASSERT_NE(a, 0u);
    ASSERT_NE(a, b);
    EXPECT_EQ(link.owedReplies(1, code::kAMInfoReply), 2u);
    // An eight-byte zero body is enough, because routing looks only at the code and the port.
    const Bytes reply = wire::buildBoxMessageFrame(1, code::kAMInfoReply, Bytes(8, 0));
    deliver(reply);
    EXPECT_EQ(first->count(code::kAMInfoReply), 1u);
    EXPECT_EQ(second->count(code::kAMInfoReply), 0u);
    EXPECT_EQ(handler->count(code::kAMInfoReply), 0u);
    second.reset();  // the second asker goes: its reply is dropped
    // This reply still pays off the request second was owed. It goes to neither first, which was
    // already answered, nor the handler in front.
    deliver(reply);
    EXPECT_EQ(first->count(code::kAMInfoReply), 1u);
    EXPECT_EQ(handler->count(code::kAMInfoReply), 0u);
    // Nothing owed any more: the next reply is the screen's in front.
    deliver(reply);
    EXPECT_EQ(handler->count(code::kAMInfoReply), 1u);
    // What was asked of an AM that went away is no longer owed.
    link.sendRequest(info, 1, code::kAMInfoReply, first);
    // Port 1 going offline drops the reply owed to first.
    deliver(amStateReply(0, 1, 1, 1));
    EXPECT_EQ(link.owedReplies(1, code::kAMInfoReply), 0u);
}

// One row: the port under test, and how many state reports make one CA period on that port.
struct CARow {
    std::uint8_t port;
    int reportsPerCA;
};

class CARepetition : public LinkFixture, public ::testing::WithParamInterface<CARow> {};

TEST_P(CARepetition, CAIsRepeatedWhenTheCountdownRunsOut) {
    const CARow row = GetParam();
    start();
    // All ports start as offline (1), and only the row's port is then set to online (0).
    std::uint8_t states[3] = {1, 1, 1};
    states[row.port - 1] = 0;
    const Bytes report = amStateReply(0, states[0], states[1], states[2]);
    deliver(report);
    discover(row.port, "ESN-X", kMac2);
    const std::string ca = "mgmt:1/0@" + std::to_string(row.port);
    // Two cycles show that the countdown restarts after each CA. For port 1 with a period of 2:
    // one report sends nothing, and the second sends CA number cycle + 1, discovery having already
    // sent the first.
    for (int cycle = 1; cycle <= 2; ++cycle) {
        for (int i = 1; i < row.reportsPerCA; ++i)
            deliver(report);
        flushWrites();
        EXPECT_EQ(count(ca), cycle) << "no CA before the countdown runs out";
        deliver(report);
        EXPECT_TRUE(waitForKind(ca, cycle + 1));
    }
}

// Port 1 repeats its CA every 2 reports, and ports 2 and 3 every 7.
INSTANTIATE_TEST_SUITE_P(EveryTwoOnPort1EverySevenOnPorts2And3, CARepetition,
                         ::testing::Values(CARow{1, 2}, CARow{2, 7}, CARow{3, 7}));

TEST_F(BoxLinkTest, KRPutsThePortOnItsGELinkAndHoldsOffTheCA) {
    start();
    const Bytes report = amStateReply(0, 0, 1, 1);
    deliver(report);
    discover(1, "ESN-PORT1", kMac1);
    // The arguments are port, AM id, sAm id and ESN. The ESN matches port 1's, so port 1 answers
    // with an NA.
    deliver(nsFrame(1, 0x0102, 3, "ESN-PORT1"));
    ASSERT_TRUE(waitForKind("mgmt:7/3@1")) << "NA";
    // The arguments are port, AM id, sAm id and sequence number. The identifiers match the NS, so
    // the KR is taken and the countdown is set to kKRCountdown.
    deliver(krFrame(1, 0x0102, 3, 5));
    ASSERT_TRUE(waitForKind("mgmt:2/255@1")) << "KR answer";
    EXPECT_TRUE(s.isGE1());
    EXPECT_EQ(s.keepAliveThreshold1(), kKRCountdown);

    // The answer echoes identifiers, swaps addresses and carries the KR's sequence number + 1.
    const Bytes answer = peer.frames().back();
    ASSERT_EQ(answer.size(), 86u);
    // Bytes 12–17 and 18–23 are the two MACs, swapped, and bytes 38–41 and 42–45 are the two IPv4
    // addresses. Bytes 78–81 hold the big-endian sequence number, which is the KR's 5 plus 1,
    // giving 6.
    EXPECT_EQ(Bytes(answer.begin() + 12, answer.begin() + 18), Bytes({0x02, 0, 0, 0, 0, 1}));
    EXPECT_EQ(Bytes(answer.begin() + 18, answer.begin() + 24), Bytes({0x0A, 0, 0, 0, 0, 1}));
    EXPECT_EQ(Bytes(answer.begin() + 38, answer.begin() + 42), Bytes({10, 0, 0, 100}));
    EXPECT_EQ(Bytes(answer.begin() + 42, answer.begin() + 46), Bytes({10, 0, 0, 1}));
    EXPECT_EQ(*readU32BE(answer, 78), 6u);

    const int casBefore = count("mgmt:1/0@1");
    // Six reports after the KR do not run the countdown out. The seventh, delivered below, takes
    // it below zero, which ends the GE state and sends the next CA.
    for (int i = 0; i < 6; ++i)
        deliver(report);
    flushWrites();
    EXPECT_EQ(count("mgmt:1/0@1"), casBefore) << "KRs keep the countdown from running out";
    EXPECT_TRUE(s.isGE1());
    deliver(report);
    EXPECT_TRUE(waitFor([&] { return !s.isGE1(); }))
        << "countdown below 0: the GE link counts as down";
    EXPECT_TRUE(waitForKind("mgmt:1/0@1", casBefore + 1));
}

TEST_F(BoxLinkTest, NSMatchingTwoPortsIsAnsweredOnceToTheHigherPort) {
    start();
    // Ports 1 and 3 get the same ESN set directly, without discovery.
    g.aM1ESN = g.aM3ESN = esnOf("SAME-ESN");
    deliver(nsFrame(1, 77, 9, "SAME-ESN"));
    // The NS arrives through port 1's header, yet only port 3 answers. Both matching ports take
    // the identifiers: port 1 gets AM id 77 and port 3 gets sAm id 9.
    ASSERT_TRUE(waitForKind("mgmt:7/3@3"));
    const Bytes na = peer.frames().back();
    flushWrites();
    EXPECT_EQ(count("mgmt:7/3@1"), 0);
    EXPECT_TRUE(g.isAMID1 && g.isAMID3);
    EXPECT_FALSE(g.isAMID2);
    EXPECT_EQ(g.am1Id, 77u);
    EXPECT_EQ(g.sAm3Id, 9u);
    // The NA sends the stored sequence number, then stores it + 1.
    EXPECT_EQ(*readU32BE(na, 78), kInitialSequenceNumber);
    EXPECT_EQ(g.caSeqNum3, kInitialSequenceNumber + 1);

    // An unknown ESN sends no NA, so the total stays at the single NA from before.
    deliver(nsFrame(1, 5, 5, "UNKNOWN"));
    flushWrites();
    EXPECT_EQ(count("mgmt:7/3@3") + count("mgmt:7/3@1"), 1) << "an unknown ESN gets no NA";
}

TEST_F(BoxLinkTest, KRKnownOnTwoPortsIsTakenForTheFirst) {
    start();
    // Ports 1 and 2 get the same identifiers set directly.
    for (int port : {1, 2}) {
        *g.isAMID(port) = true;
        *g.amId(port) = 42;
        *g.sAmId(port) = 1;
    }
    // The KR arrives through port 2's header but is answered on port 1, the first port whose
    // identifiers match, and only port 1 enters GE.
    deliver(krFrame(2, 42, 1, 10));
    ASSERT_TRUE(waitForKind("mgmt:2/255@1"));
    EXPECT_TRUE(s.isGE1());
    EXPECT_FALSE(s.isGE2());
    // AM id 43 matches no port.
    deliver(krFrame(2, 43, 1, 10));
    flushWrites();
    EXPECT_EQ(count("mgmt:2/255@1") + count("mgmt:2/255@2"), 1)
        << "unknown identifiers get no answer";
}

TEST_F(BoxLinkTest, OfflineReportClearsEsnAndIdentifiersButKeepsTheMac) {
    start();
    deliver(amStateReply(0, 0, 1, 1));
    discover(1, "ESN-PORT1", kMac1);
    deliver(nsFrame(1, 5, 6, "ESN-PORT1"));
    ASSERT_TRUE(waitForKind("mgmt:7/3@1"));
    // Port 1 going offline clears its ESN, its ID flag and both identifiers. The MAC stays, so
    // rediscovery only needs the ESN again.
    deliver(amStateReply(0, 1, 1, 1));
    EXPECT_EQ(s.AM1(), kPortOffline);
    EXPECT_EQ(g.aM1ESN, EsnBytes{});
    EXPECT_FALSE(g.isAMID1);
    EXPECT_EQ(g.am1Id, 0u);
    EXPECT_EQ(g.sAm1Id, 0u);
    EXPECT_EQ(g.aM1Mac, kMac1);
    EXPECT_FALSE(s.isAMEsn1());
    // Back online: the ESN is asked for again.
    const int esnRequests = count("box:23@1");
    deliver(amStateReply(0, 0, 1, 1));
    EXPECT_TRUE(waitForKind("box:23@1", esnRequests + 1));
}

TEST_F(BoxLinkTest, ReportsThatAreNotValidChangeNothing) {
    start();
    // A leading 1 makes the report invalid, and every port stays offline.
    deliver(amStateReply(1, 0, 0, 0));
    for (int port = 1; port <= 3; ++port)
        EXPECT_EQ(s.AM(port), kPortOffline);
    // State 7 is neither online nor offline, so port 2 keeps its state while port 1 still comes
    // online.
    deliver(amStateReply(0, 0, 7, 1));
    ASSERT_TRUE(waitFor([&] { return s.AM1() == kPortOnline; }));
    EXPECT_EQ(s.AM2(), kPortOffline) << "state 7 leaves the port unchanged";
    // A short report (3 bytes) is dropped, and reception goes on.
    Bytes shortReport;
    // The length argument counts the 12-byte header: 15 leaves three payload bytes.
    wire::appendBoxFrameHeader(shortReport, 15, 0, wire::kSubTypeBoxMessage);
    shortReport.insert(shortReport.end(), {0, 1, 1});
    deliver(shortReport);
    EXPECT_EQ(s.AM1(), kPortOnline);
    deliver(amStateReply(0, 1, 0, 1));
    EXPECT_TRUE(waitFor([&] { return s.AM1() == kPortOffline; }));
}

TEST_F(BoxLinkTest, HeadersWithoutPayloadAndOneByteFramesDoNotStopReception) {
    start();
    Bytes bare;
    // These are a bare 12-byte header, a length of 0 that is shorter than any header, and a header
    // with one payload byte. They are sent in one stream ahead of a valid report, and port 2
    // coming online shows that the report after them was still read.
    wire::appendBoxFrameHeader(bare, 12, 0, wire::kSubTypeBoxMessage);
    Bytes zero;
    wire::appendBoxFrameHeader(zero, 0, 2, wire::kSubTypeBoxMessage);
    Bytes thirteen;
    wire::appendBoxFrameHeader(thirteen, 13, 1, wire::kSubTypeBoxMessage);
    thirteen.push_back(0xAB);
    Bytes stream = bare;
    appendBytes(stream, zero);
    appendBytes(stream, thirteen);
    appendBytes(stream, amStateReply(0, 1, 0, 1));
    deliver(stream);
    ASSERT_TRUE(waitFor([&] { return s.AM2() == kPortOnline; }));
}

TEST_F(BoxLinkTest, PacketsFromUnknownAMsChangeNothing) {
    start();
    // Port 2 knows AM id 1000 and sAm id 2. A reply naming 999 leaves its sequence number alone,
    // while one naming 1000 has its 5000 taken.
    g.isAMID2 = true;
    g.am2Id = 1000;
    g.sAm2Id = 2;
    deliver(managementReply(2, code::kSynTimeReply, 999, 2, 5000, {0, 0, 0, 0}));
    EXPECT_EQ(g.caSeqNum2, kInitialSequenceNumber);
    deliver(managementReply(2, code::kSynTimeReply, 1000, 2, 5000, {0, 0, 0, 0}));
    EXPECT_TRUE(waitFor([&] { return g.caSeqNum2 == 5000u; }))
        << "a known AM's sequence number is taken over";
}

TEST_F(BoxLinkTest, SameIdentifiersOnPorts2And3AreAttributedToPort3) {
    start();
    // Ports 2 and 3 share identifiers. A management reply sent through port 2's header is credited
    // to port 3, while a KR with shared identifiers goes to the first port.
    for (int port : {2, 3}) {
        *g.isAMID(port) = true;
        *g.amId(port) = 7;
        *g.sAmId(port) = 7;
    }
    deliver(managementReply(2, code::kSynTimeReply, 7, 7, 4242, {0, 0, 0, 0}));
    EXPECT_TRUE(waitFor([&] { return g.caSeqNum3 == 4242u; }));
    EXPECT_EQ(g.caSeqNum2, kInitialSequenceNumber);
}

TEST_F(BoxLinkTest, EsnReplyWithBadCrcIsReportedAndTheLinkKeepsAsking) {
    start();
    deliver(amStateReply(0, 0, 1, 1));
    ASSERT_TRUE(waitForKind("box:23@1"));
    Bytes reply = esnReply(1, "ESN-PORT1");
    // Flipping every bit of the CRC byte makes the check fail.
    reply[18] ^= 0xFF;  // the box message header's CRC
    deliver(reply);
    ASSERT_EQ(handler->discoveryFailures.size(), 1u);
    EXPECT_EQ(handler->discoveryFailures[0],
              (Failure{"错误", "查询ESN的应答报文的CRC校验失败, 请重新查询ESN!"}));
    EXPECT_FALSE(s.isAMEsn1());
    // The next online report asks for the ESN again, so that is the second request on port 1.
    deliver(amStateReply(0, 0, 1, 1));
    EXPECT_TRUE(waitForKind("box:23@1", 2));
}

TEST_F(BoxLinkTest, TimeSynchronisationGoesToOnlinePortsInOrderOverEachPortsChannel) {
    start();
    deliver(amStateReply(0, 0, 1, 0));
    // The report brings ports 1 and 3 online, and port 3 is also marked as being on its GE link.
    SingletonForTests::port(s, 3).isGE = true;
    // Port 1 is synced by a box message with code 19 and port 3 over its management channel. Port
    // 2 is offline and gets nothing.
    link.synchronizeTime();
    const auto syncFrames = [&] {
        std::vector<Bytes> sync;
        for (const auto& f : peer.frames()) {
            if (describe(f) == "box:19@1" || describe(f) == "mgmt:3/19@3")
                sync.push_back(f);
        }
        return sync;
    };
    flushWrites();
    const auto sync = syncFrames();
    ASSERT_EQ(sync.size(), 2u);
    EXPECT_EQ(describe(sync[0]), "box:19@1");
    EXPECT_EQ(Bytes(sync[0].begin() + 24, sync[0].end()),
              Bytes({0x5F, 0x5E, 0x10, 0x00, 0x00, 0x00, 0x01, 0xF4}));
    EXPECT_EQ(describe(sync[1]), "mgmt:3/19@3");
    EXPECT_EQ(sync[1].size(), 98u);
    // The management sync uses port 3's sequence number and advances it by one.
    EXPECT_EQ(g.caSeqNum3, kInitialSequenceNumber + 1);
}

TEST_F(BoxLinkTest, LinkLossReachesTheHandlerAndAReconnectStartsWithFreshState) {
    start();
    // A sequence number and timers that differ from fresh ones, so the reconnect can be shown to
    // replace them.
    g.caSeqNum1 = 5000;
    const auto oldPoll = s.connectTimer();
    const auto oldSync = s.synchronizeTimer();
    // Closing the peer gives the handler exactly one link failure, with kClosedError.
    peer.closeConnection();
    ASSERT_TRUE(waitFor([&] { return !handler->linkFailures.empty(); }));
    ASSERT_EQ(handler->linkFailures.size(), 1u);
    ASSERT_TRUE(handler->linkFailures[0]);
    EXPECT_EQ(handler->linkFailures[0]->code, kClosedError);
    EXPECT_EQ(peer.connections(), 1);

    // The operator's answer: cut off, then connect again.
    link.cutOffSocket();
    ASSERT_TRUE(link.socketConnectHost());
    ASSERT_TRUE(waitFor([&] { return peer.connections() == 2 && !peer.frames().empty(); }));
    // The reconnect invalidates the old poll and sync timers, creates new ones and resets the
    // sequence number.
    EXPECT_FALSE(oldPoll->isValid());
    EXPECT_FALSE(oldSync->isValid());
    EXPECT_TRUE(s.connectTimer()->isValid());
    EXPECT_TRUE(s.synchronizeTimer()->isValid());
    EXPECT_EQ(g.caSeqNum1, kInitialSequenceNumber);
    EXPECT_EQ(handler->linkFailures.size(), 1u) << "the requested cut-off is not a failure";
    flushWrites();
    // The link does not reconnect by itself after the loss, so the peer has seen two connections,
    // not more.
    EXPECT_EQ(peer.connections(), 2) << "no connection of the link's own";
}

TEST_F(BoxLinkTest, ConnectWithoutHostIsRefusedAtOnce) {
    // With no box override and no gateway there is no host. The connect fails at once, the port
    // keeps kBoxPort and no failure callback is made.
    settings.boxOverride.reset();
    settings.gatewayLookup = [] { return std::optional<std::string>(); };
    link.setReplyHandler(handler);
    EXPECT_FALSE(link.socketConnectHost());
    EXPECT_FALSE(s.socketHost());
    EXPECT_EQ(s.socketPort(), kBoxPort);
    EXPECT_TRUE(handler->linkFailures.empty()) << "a refusal produces no callback";
}

}  // namespace
}  // namespace amfield::testing
