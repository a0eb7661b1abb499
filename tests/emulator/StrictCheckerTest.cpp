// Each deliberately malformed frame is caught, with a description that says what is wrong.
#include <gtest/gtest.h>

#include "emulator/InboundFrame.h"
#include "protocol/Checksums.h"
#include "protocol/MessageFormat.h"
#include "tests/emulator/EmulatorFixture.h"

namespace amfield::emulator::testing {
namespace {

using Builder = std::function<std::optional<Bytes>(MessageFormat&, int port, int channelType)>;

// A request for port 1 as a fresh handset builds it for an AM with known identifiers.
Bytes build(const Builder& builder, int channelType) {
    // Each call uses a fresh store, so every row starts from the initial sequence number and the
    // same identifiers.
    GlobalVariable store;
    *store.caSeqNum(1) = kInitialSequenceNumber;
    *store.amId(1) = 0x00010101;
    *store.sAmId(1) = 0x0011;
    store.aM1Mac = {0x02, 0, 0, 0, 0, 0x01};
    MessageFormat format{store};
    // value() throws if the encoder refuses, which fails the row instead of letting it check an
    // empty frame.
    return builder(format, 1, channelType).value();
}
Bytes managementRequest(const Builder& builder) {
    // Channel type 0 gives the longer form whose IPv4, ICMP and secure-header bytes the later rows
    // edit.
    return build(builder, 0);
}

void refreshCrc(Bytes& frame) {
    // Recomputes the CRC-16 over bytes 12 to 17 and stores it big-endian at 18 and 19, so a row
    // that edits those bytes reports its own problem rather than a CRC mismatch.
    storeU16BE(frame, 18, crc16(ByteView(frame).subspan(12, 6)));
}

// name becomes the test's name, frame builds one broken frame, and expected must appear in one of
// the reported problems.
struct Row {
    const char* name;
    std::function<Bytes()> frame;
    const char* expected;  // part of one problem's description
};

class StrictChecker : public ::testing::TestWithParam<Row> {};

TEST_P(StrictChecker, CatchesTheDeparture) {
    const Row& row = GetParam();
    // The problems are joined one per line, and the row passes when any one of them holds the
    // expected text.
    const InboundFrame f = inspectFrame(row.frame());
    std::string all;
    for (const std::string& p : f.problems)
        all += p + "\n";
    EXPECT_NE(all.find(row.expected), std::string::npos) << "problems:\n" << all;
}

Bytes amInfo1() {
    return build(&MessageFormat::encodeAMInfoPacket, 1);
}
Bytes tpid1() {
    return build([](MessageFormat& f, int p, int c) { return f.encodeVLANTYPE1Packet(100, p, c); },
                 1);
}

// Each row changes one thing in a frame that the encoders build correctly. In these frames the box
// frame header is bytes 0 to 11, the box message header is bytes 12 to 19 (marker, code, length,
// CRC) and the body starts at 20.
const Row kRows[] = {
    {"BoxFrameMarker",
     [] {
         auto f = amInfo1();
         f[1] = 0xEF;
         return f;
     },
     "box frame marker at frame offset 0"},
    {"FixedByte4",
     [] {
         auto f = amInfo1();
         f[4] = 2;
         return f;
     },
     "box frame header byte 4"},
    {"ReservedBytes",
     [] {
         auto f = amInfo1();
         f[10] = 1;
         return f;
     },
     "box frame reserved bytes"},
    {"PortOutOfRange",
     [] {
         auto f = amInfo1();
         // A port byte of 4 is just past the 0..3 range.
         f[5] = 4;
         return f;
     },
     "port byte 4 is outside 0..3"},
    {"UnknownSubType",
     [] {
         auto f = amInfo1();
         f[7] = 7;
         return f;
     },
     "sub-type 7 is not one a handset sends"},
    {"StateRequestWithBody",
     [] {
         Bytes f = MessageFormat::encodeAMStatePacket();
         // The length byte is raised to 13 and one byte appended, so the length matches and only
         // the body itself is wrong.
         f[2] = 13;
         f.push_back(0);
         return f;
     },
     "must be the bare 12-byte AM state request"},
    {"BoxMessageCrc",
     [] {
         auto f = amInfo1();
         // Flipping the low bit turns the CRC byte 9C into 9D, the "29 9D, expected 29 9C" in the
         // description.
         f[19] ^= 1;
         return f;
     },
     "box message header CRC-16 is 29 9D, expected 29 9C"},
    {"BoxMessageMarker",
     [] {
         auto f = amInfo1();
         f[13] = 0xCE;
         refreshCrc(f);
         return f;
     },
     "box message marker must be AB CD"},
    {"BoxMessageLength",
     [] {
         auto f = amInfo1();
         // The header now announces 8 body bytes while the AM info body carries 4.
         f[17] = 8;
         refreshCrc(f);
         return f;
     },
     "announces 8 body bytes, the frame carries 4"},
    {"CodeHighByte",
     [] {
         auto f = amInfo1();
         f[14] = 1;
         refreshCrc(f);
         return f;
     },
     "non-zero high byte"},
    {"UnknownCode",
     [] {
         auto f = amInfo1();
         f[15] = 0x55;
         refreshCrc(f);
         return f;
     },
     "unknown message code 85"},
    {"TlvTag",
     [] {
         auto f = tpid1();
         // The TPID1 body starts with the TLV tag at bytes 20 and 21, so this makes its tag 00 02.
         f[21] = 2;
         return f;
     },
     "TLV tag and length must be 00 01 00 04, got 00 02 00 04"},
    {"QueryBody",
     [] {
         auto f = amInfo1();
         f[23] = 1;
         return f;
     },
     "body must be 00 00 00 00, got 00 00 00 01"},
    {"ElabelBody",
     [] {
         auto f = build(&MessageFormat::encodeGetElabelPacket, 1);
         f[23] = 5;
         return f;
     },
     "code 23: body must be"},
    {"Milliseconds",
     [] {
         // The encoder accepts 1000 milliseconds; only the checker refuses it.
         return build(
             [](MessageFormat& f, int p, int c) { return f.encodeSynTimePacket(1, 1000, p, c); },
             1);
     },
     "milliseconds 1000 outside 0..999"},
    {"Ipv4ChecksumInNetworkOrder",
     [] {
         auto f = managementRequest(&MessageFormat::encodeAMInfoPacket);
         // Swapping the two checksum bytes is what the checker reports as the IPv4 header checksum
         // written in network byte order.
         std::swap(f[36], f[37]);
         return f;
     },
     "it was written in network byte order"},
    {"Ipv4TotalLength",
     [] {
         auto f = managementRequest(&MessageFormat::encodeAMInfoPacket);
         // 0x41 is 65, while the frame carries 64 bytes from the IPv4 header on.
         f[29] = 0x41;
         return f;
     },
     "IPv4 total length is 65, the frame carries 64"},
    {"TimeToLive",
     [] {
         auto f = managementRequest(&MessageFormat::encodeAMInfoPacket);
         f[34] = 0x40;
         // Rewriting the checksum leaves the time to live as the only fault, reported in hex as
         // expected 80 but got 40.
         wire::storeIpv4Checksum(f);
         return f;
     },
     "IPv4 time to live at frame offset 34: expected 80, got 40"},
    {"IcmpBytes",
     [] {
         auto f = managementRequest(&MessageFormat::encodeAMInfoPacket);
         // The ICMP header starts at byte 46, just after the 20-byte IPv4 header at 26, so byte 51
         // lies inside it.
         f[51] = 0xFF;
         return f;
     },
     "ICMP header at frame offset 46"},
    {"SecureHeaderConstant",
     [] {
         auto f = managementRequest(&MessageFormat::encodeAMInfoPacket);
         f[58] = 0x11;
         return f;
     },
     "secure header byte 4"},
    {"SecureBytes16",
     [] {
         auto f = managementRequest(&MessageFormat::encodeAMInfoPacket);
         // With the secure header starting at 54 (byte 58 is its byte 4), byte 73 is its byte 19.
         f[73] = 0;
         return f;
     },
     "secure header bytes 16..19"},
    {"EncryptedMarker",
     [] {
         auto f = managementRequest(&MessageFormat::encodeAMInfoPacket);
         f[82] ^= 0xFF;
         return f;
     },
     "not the marker A5 A5 5A 5A"},
    {"MacQueryAsManagementPacket",
     [] {
         return managementRequest([](MessageFormat& format, int port, int channel) {
             // Code 126 is built in management form here, a form the checker says it does not
             // have.
             return format.encodeRequest(126, Bytes(4, 0), port, channel);
         });
     },
     "no management-packet form"},
    {"EsnRequestAsManagementPacket",
     [] {
         return managementRequest([](MessageFormat& format, int port, int channel) {
             return format.encodeRequest(23, Bytes{0, 1, 0, 4, 0, 0, 0, 1}, port, channel);
         });
     },
     "sent only as a box message"},
    {"CaChecksumNotZero",
     [] {
         auto f = MessageFormat::encodeCAPacket(1, EsnBytes{}, MacBytes{}).value();
         // Filling in the checksum is the fault, because a CA frame must leave it 00 00.
         wire::storeIpv4Checksum(f);
         return f;
     },
     "CA: IPv4 header checksum must be left 00 00"},
    {"CaTlvs",
     [] {
         auto f = MessageFormat::encodeCAPacket(1, EsnBytes{}, MacBytes{}).value();
         f[121] = 3;
         return f;
     },
     "CA: TLVs"},
    {"UnknownClass",
     [] {
         auto f = managementRequest(&MessageFormat::encodeAMInfoPacket);
         // This turns the management packet's class into 05, which the checker does not know.
         f[59] = 0x05;
         return f;
     },
     "management packet of class 05 code 03"},
};

// Each row's name becomes its test name, so a failure names the fault.
INSTANTIATE_TEST_SUITE_P(MalformedFrames, StrictChecker, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.name);
                         });

// Every encoder's output must be classified as the expected kind with no problem at all, including
// an ifname frame built from a store with no identifiers set.
TEST(StrictCheckerSoundFrames, EveryBuilderOutputPassesUnflagged) {
    const Bytes frames[] = {
        MessageFormat::encodeAMStatePacket(),
        MessageFormat::encodeLightVersionPacket(3).value(),
        MessageFormat::encodeESNRequestPacket(2).value(),
        MessageFormat::encodeGetAMMacPacket(2, 1).value(),
        MessageFormat::encodeCAPacket(1, esnField("ESN-AM1-0001"), MacBytes{}).value(),
        managementRequest(&MessageFormat::encodeClearCfgPacket),
        managementRequest([](MessageFormat& format, int port, int channel) {
            return format.encodeDevicenamePacket(u"AM-1", port, channel);
        }),
        [] {
            GlobalVariable store;
            return MessageFormat{store}.encodeIfnamePacket(u"GE0/0/1", 3, 1).value();
        }(),
    };
    const FrameKind kinds[] = {
        FrameKind::AmStateRequest, FrameKind::OpticalQuery, FrameKind::EsnRequest,
        FrameKind::MacQuery,       FrameKind::CA,           FrameKind::ClearCfg,
        FrameKind::BurnDevicename, FrameKind::BurnIfname};
    for (std::size_t i = 0; i < std::size(frames); ++i) {
        const InboundFrame f = inspectFrame(frames[i]);
        EXPECT_EQ(f.kind, kinds[i]) << frameKindName(kinds[i]);
        for (const std::string& p : f.problems)
            ADD_FAILURE() << frameKindName(kinds[i]) << ": " << p;
    }
    // The checker also recovers the device name from the burn frame, with frames[6] being the
    // devicename burn.
    EXPECT_EQ(inspectFrame(frames[6]).name, "AM-1");
}

// Departures that only the session can see.
using SessionChecks = EmulatorFixture;

TEST_F(SessionChecks, HeaderShorterThanItselfWrongIdentifiersAndWrongMacAreRecorded) {
    Bytes shortHeader = MessageFormat::encodeAMStatePacket();
    // An announced length of 5 is shorter than the 12-byte header itself.
    shortHeader[2] = 5;
    ASSERT_TRUE(client->send(shortHeader));
    // Reading goes on with the next header.
    ASSERT_TRUE(client->send(MessageFormat::encodeAMStatePacket()));
    // A reply to the second request shows that the session kept reading after the bad header.
    ASSERT_TRUE(client->readFrame(kReplyTimeout));
    EXPECT_EQ(violationsMentioning("announces 5 bytes, less than its own 12-byte header"), 1u);

    discover(1);
    // Changing the stored MAC makes the handset address AM 1 wrongly; the AM still answers, and
    // the session records the violation.
    store.aM1Mac[5] = 0x77;
    ASSERT_TRUE(exchange(format.encodeAMInfoPacket(1, 0), 1));
    EXPECT_EQ(
        violationsMentioning("Ethernet destination 02 00 00 00 00 77, expected 02 00 00 00 00 01"),
        1u);

    // With a wrong AM id the request is ignored, but the mismatch is still recorded.
    store.am1Id = 0x99;
    ASSERT_TRUE(client->send(format.encodeAMInfoPacket(1, 0)));
    EXPECT_FALSE(nextReply(1, 300ms));  // the AM ignores a packet that is not for it
    EXPECT_EQ(
        violationsMentioning("identifiers 00 00 00 99 / 00 11 are not those of the AM on port 1"),
        1u);

    // The first violation is the short header, from session 1, which is given as port 0.
    const auto violations = emulator.violations();
    ASSERT_FALSE(violations.empty());
    EXPECT_EQ(
        violations[0].describe().rfind("session 1, port 0: box frame header announces 5 bytes", 0),
        0u);
}

}  // namespace
}  // namespace amfield::emulator::testing
