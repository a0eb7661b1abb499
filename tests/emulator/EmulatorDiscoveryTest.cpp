// Discovery and keepalive from the handset's side: ESN, MAC, CA, NS, NA, then KRs; the order in
// which the box sees it all; the sequence-number rules the strict checker applies.
#include "tests/emulator/EmulatorFixture.h"

namespace amfield::emulator::testing {
namespace {

using Discovery = EmulatorFixture;

std::vector<FrameKind> kindsOf(const std::vector<ReceivedFrame>& frames) {
    std::vector<FrameKind> kinds;
    for (const ReceivedFrame& f : frames)
        kinds.push_back(f.kind);
    return kinds;
}

TEST_F(Discovery, RunsThroughToKeepaliveRequestsThatTheHandsetAnswers) {
    discover(1);
    const AmProfile am = emulator.am(1);
    std::optional<std::uint32_t> previous;
    for (int i = 0; i < 3; ++i) {
        const auto kr = client->readFrameWhere([](const BoxFrame& f) { return f.isKR(); }, 2000ms);
        ASSERT_TRUE(kr);
        const ByteView payload = kr->payload();
        EXPECT_TRUE(std::equal(am.mac.begin(), am.mac.end(), payload.begin() + 6));  // source MAC
        EXPECT_EQ(wire::readManagementIds(payload)->amId, am.amId);
        const std::uint32_t sequence = *wire::readManagementSequence(payload);
        if (previous) {
            EXPECT_EQ(sequence, *previous + 1);
        }
        previous = sequence;
        ASSERT_TRUE(client->send(MessageFormat::encodeKRAnswerPacket(1, payload)));
    }
    // The last answer must have been checked before the status is read.
    ASSERT_TRUE(exchange(format.encodeAMInfoPacket(1, 1), 1));
    const int session = emulator.sessionIds().at(0);
    const auto link = emulator.amLinkStatus(session, 1);
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->keepalive);
    EXPECT_EQ(link->krAnswered, 4u);
    const auto kinds = kindsOf(emulator.receivedFrames(session));
    ASSERT_GE(kinds.size(), 5u);
    EXPECT_EQ(std::vector<FrameKind>(kinds.begin(), kinds.begin() + 5),
              (std::vector<FrameKind>{FrameKind::EsnRequest, FrameKind::MacQuery, FrameKind::CA,
                                      FrameKind::NA, FrameKind::KRAnswer}));
    expectNoViolations();
}

TEST_F(Discovery, CaWithTheZeroMacBeforeTheMacReplyIsLegitimate) {
    const auto esn = exchange(MessageFormat::encodeESNRequestPacket(3), 3);
    ASSERT_TRUE(esn);
    *store.esn(3) = barCodeOf(*decodeElabel(esn->body, esn->crcValid)->record);
    // The next poll sends the CA before the MAC query has been answered.
    ASSERT_TRUE(client->send(MessageFormat::encodeGetAMMacPacket(3, 1)));
    ASSERT_TRUE(client->send(MessageFormat::encodeCAPacket(3, *store.esn(3), MacBytes{})));
    ASSERT_TRUE(client->readFrameWhere([](const BoxFrame& f) { return f.isNS(); }, kReplyTimeout));
    expectNoViolations();
}

TEST_F(Discovery, CaForAnotherEsnGetsNoNs) {
    const EsnBytes other = esnField("SOMEONE-ELSE");
    ASSERT_TRUE(client->send(MessageFormat::encodeCAPacket(1, other, MacBytes{})));
    EXPECT_FALSE(client->readFrameWhere([](const BoxFrame& f) { return f.isNS(); }, 300ms));
    expectNoViolations();
}

TEST_F(Discovery, PipelinedRequestsNeedNotHaveAdoptedTheReplySequenceNumbers) {
    discover(2);
    // Two requests before either reply is read: consecutive handset numbers.
    ASSERT_TRUE(client->send(format.encodeAMInfoPacket(2, 0)));
    ASSERT_TRUE(client->send(format.encodeGetElabelPacket(2, 0)));
    const auto first = nextReply(2);
    const auto second = nextReply(2);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->sequence, first->sequence + 1);  // the AM numbers its own packets
    // Having adopted the AM's number, the handset continues from it.
    EXPECT_EQ(*store.caSeqNum(2), second->sequence);
    ASSERT_TRUE(exchange(format.encodeAMInfoPacket(2, 0), 2));
    expectNoViolations();
}

TEST_F(Discovery, SequenceNumbersOutOfStepAreViolations) {
    discover(1);
    *store.caSeqNum(1) = 5;
    ASSERT_TRUE(client->send(format.encodeAMInfoPacket(1, 0)));
    ASSERT_TRUE(nextReply(1));
    EXPECT_EQ(violationsMentioning("AM information request: sequence number 6, expected"), 1u);

    // An NA must carry the stored value itself, not the stored value + 1.
    *store.caSeqNum(1) += 1;
    ASSERT_TRUE(
        client->send(format.encodeNAPacket(1, *store.mac(1), *store.amId(1), *store.sAmId(1))));
    ASSERT_TRUE(exchange(format.encodeAMInfoPacket(1, 1), 1));
    EXPECT_EQ(violationsMentioning("NA: sequence number"), 1u);
}

TEST_F(Discovery, KeepaliveAnswersAreCheckedAgainstTheKr) {
    discover(1);
    const auto kr = client->readFrameWhere([](const BoxFrame& f) { return f.isKR(); }, 2000ms);
    ASSERT_TRUE(kr);
    Bytes payload(kr->payload().begin(), kr->payload().end());

    struct Row {
        const char* name;
        std::function<void(Bytes&)> corruptKr;  // the handset answers a KR it misread
        const char* expected;
    };
    const Row rows[] = {
        {"sequence", [](Bytes& p) { p[69] ^= 0x40; }, "is no outstanding KR"},
        {"identifiers", [](Bytes& p) { p[55] ^= 0x01; }, "secure bytes 8..15 must echo"},
        {"echoed bytes", [](Bytes& p) { p[57] ^= 0x01; }, "secure bytes 8..15 must echo"},
        {"addresses", [](Bytes& p) { std::copy_n(p.begin() + 6, 6, p.begin()); },
         "KR answer: Ethernet"},
        {"IPv4 addresses", [](Bytes& p) { p[29] ^= 0x01; }, "KR answer: IPv4 source/destination"},
    };
    for (const Row& row : rows) {
        Bytes corrupted = payload;
        row.corruptKr(corrupted);
        const std::size_t before = violationsMentioning(row.expected);
        ASSERT_TRUE(client->send(MessageFormat::encodeKRAnswerPacket(1, corrupted)));
        ASSERT_TRUE(exchange(format.encodeAMInfoPacket(1, 1), 1));
        EXPECT_EQ(violationsMentioning(row.expected), before + 1) << row.name;
    }
}

TEST_F(Discovery, StoppedKeepaliveSendsNoKrUntilResumed) {
    discover(1);
    emulator.stopKeepalive(1);
    // A KR already on its way may still arrive; after that, silence.
    client->readFrameWhere([](const BoxFrame& f) { return f.isKR(); }, 250ms);
    EXPECT_FALSE(client->readFrameWhere([](const BoxFrame& f) { return f.isKR(); }, 700ms));
    emulator.resumeKeepalive(1);
    EXPECT_TRUE(client->readFrameWhere([](const BoxFrame& f) { return f.isKR(); }, 2000ms));
}

TEST_F(Discovery, UnpluggedAmIsReportedOfflineAndAnswersNothing) {
    discover(2);
    emulator.unplug(2);
    ASSERT_TRUE(client->send(MessageFormat::encodeAMStatePacket()));
    const auto state =
        client->readFrameWhere([](const BoxFrame& f) { return f.port == 0; }, kReplyTimeout);
    ASSERT_TRUE(state);
    EXPECT_EQ(hexString(state->payload()), "00 00 01 00");
    ASSERT_TRUE(client->send(format.encodeAMInfoPacket(2, 1)));
    EXPECT_FALSE(client->readFrameWhere([](const BoxFrame& f) { return f.port == 2; },
                                        600ms));  // no KR either
    // A management packet sent before the handset learns of the unplug still uses up a number.
    ASSERT_TRUE(client->send(format.encodeAMInfoPacket(2, 0)));
    EXPECT_FALSE(client->readFrameWhere([](const BoxFrame& f) { return f.port == 2; }, 200ms));

    emulator.plug(2);
    ASSERT_TRUE(client->send(MessageFormat::encodeAMStatePacket()));
    const auto online =
        client->readFrameWhere([](const BoxFrame& f) { return f.port == 0; }, kReplyTimeout);
    ASSERT_TRUE(online);
    EXPECT_EQ(hexString(online->payload()), "00 00 00 00");
    ASSERT_TRUE(exchange(format.encodeAMInfoPacket(2, 1), 2));
    ASSERT_TRUE(exchange(format.encodeAMInfoPacket(2, 0), 2));
    expectNoViolations();
}

}  // namespace
}  // namespace amfield::emulator::testing
