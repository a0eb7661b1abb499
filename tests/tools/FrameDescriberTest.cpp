/*
 * Checks the frame describer's text against frames built by the protocol encoders. Management
 * packets are described with their secure header, body and checksum line. Box-message replies are
 * described with their fields and the alert the screen would show. Discovery and announcement
 * packets, keepalive and optical records, and the run() front end's exit statuses and one-line
 * errors are also covered. The fixture fills the store with a fixed AM identity and sequence
 * number, so encoded packets and expected texts stay the same from run to run. The last test feeds
 * cut and random frames and asks only for a non-empty report from each.
 */
#include "tools/decode/FrameDescriber.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>

#include "protocol/Envelope.h"
#include "protocol/MessageFormat.h"
#include "tests/common/DecimalCommaLocale.h"
#include "tests/protocol/ReplyBodies.h"

namespace amfield::decode {
namespace {

using amfield::testing::amInfoBody;
using amfield::testing::AMInfoFields;

class FrameDescriberTest : public ::testing::Test {
protected:
    // The AM id and sub-id set here appear verbatim in the expected management-packet text.
    void SetUp() override {
        store.caSeqNum1 = kInitialSequenceNumber;
        store.aM1Mac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
        store.am1Id = 0x00000102;
        store.sAm1Id = 0x0003;
    }

    GlobalVariable store;
    MessageFormat format{store};
};

TEST_F(FrameDescriberTest, DescribesTheAMInfoRequestManagementFrame) {
    const Bytes frame = *format.encodeAMInfoPacket(1, 0);
    const FrameReport report = describeFrame(frame);
    ASSERT_TRUE(report.ok) << report.text;
    EXPECT_EQ(report.text,
              "frame: 90 bytes\n"
              "  header: length 90, port 1, sub-type 0 (management packet, handset to box)\n"
              "  management packet: class 03, code 03 (3), AM id 0x00000102, sub-id 0x0003, "
              "sequence 1122, "
              "IPv4 checksum right\n"
              "  decrypted marker A5 A5 5A 5A\n"
              "  body (4 bytes): 00 00 00 00\n"
              "  message: AM information request\n");

    Bytes corrupted = frame;
    // Byte 36 is the first byte of the stored checksum; the CA test below writes 12 34 there.
    // Flipping it makes the stored value disagree with the computed one, and the report names the
    // value it expected.
    corrupted[36] ^= 0xFF;
    EXPECT_NE(describeFrame(corrupted).text.find("IPv4 checksum wrong (expected D0 90)"),
              std::string::npos);
}

TEST_F(FrameDescriberTest, DescribesBoxMessageRepliesAsTheScreenShowsThem) {
    AMInfoFields fields;
    fields.host = "AM-1";
    fields.ip = {10, 0, 0, 2};
    fields.tpid1 = 33024;
    fields.version = {"A1", "B2", "C3", "D4"};
    // The reply is built as a box message on port 2. The expected lines use the screen's labels,
    // leave unset fields empty and join the four version parts into one string.
    const Bytes reply = wire::buildBoxMessageFrame(2, code::kAMInfoReply, amInfoBody(fields));
    const FrameReport report = describeFrame(reply);
    ASSERT_TRUE(report.ok) << report.text;
    const std::string expectedTail =
        "  reply: AM basic information\n"
        "  | IP Address: 10.0.0.2\n  | TPID1: 33024\n  | TPID2: \n  | Pevlan: \n  | Cevlan: \n"
        "  | Host Name: AM-1\n  | Port Name: \n  | Software Version Information: A1B2C3D4\n";
    // Only the start and the end are compared, because the CRC printed between them depends on the
    // body.
    EXPECT_TRUE(report.text.starts_with(
        "frame: 356 bytes\n  header: length 356, port 2, sub-type 1 (box message)\n"
        "  box message: marker 0xABCD, code 4 (0x0004), length 336, CRC "))
        << report.text;
    EXPECT_TRUE(report.text.ends_with(expectedTail)) << report.text;

    Bytes badCrc = wire::buildBoxMessageFrame(1, code::kSetDefaultKeyReply,
                                              amfield::testing::resultBody(1, 0));
    // Flipping one bit after the CRC was computed makes the check report NOT valid. The describer
    // then adds the alert the screen shows for a failed CRC on this reply.
    badCrc[19] ^= 1;
    const FrameReport crcReport = describeFrame(badCrc);
    ASSERT_TRUE(crcReport.ok);
    EXPECT_NE(crcReport.text.find("NOT valid"), std::string::npos);
    EXPECT_TRUE(crcReport.text.ends_with("  alert: 错误 / 还原缺省密钥的应答报文的CRC校验失败!\n"))
        << crcReport.text;
}

TEST_F(FrameDescriberTest, DescribesInboundManagementRepliesAndBoxReports) {
    wire::ManagementEnvelope envelope;
    envelope.subType = wire::kSubTypeInboundManagement;
    // resultBody(1, 4) yields the 8-byte body shown in the expected text, which the describer
    // reports as a failed factory restore.
    const auto header = wire::makeSecureHeader(0x03, code::kClearCfgReply, 0x102, 3, 77);
    const Bytes reply =
        *wire::buildEncryptedFrame(envelope, header, amfield::testing::resultBody(1, 4));
    const FrameReport report = describeFrame(reply);
    ASSERT_TRUE(report.ok);
    EXPECT_TRUE(
        report.text.ends_with("  body (8 bytes): 00 01 00 00 00 00 00 04\n"
                              "  reply: restore factory result\n"
                              "  alert: ERROR / Restore Factory Failure!\n"))
        << report.text;

    struct Row {
        const char* name;
        const char* hex;
        const char* expectedTail;
    };
    // Each row is a hand-written frame; only the tail of its report is compared, not the whole
    // text.
    const Row rows[] = {
        {"AM state request", "EE EE 0C 00 01 00 01 01 00 00 00 00",
         "(AM state request)\n  AM state request\n"},
        {"AM state report", "EE EE 10 00 01 00 01 01 00 00 00 00 00 00 01 07",
         "  AM state report: status 0 (valid)\n  PORT1: online\n  PORT2: offline\n  PORT3: "
         "unchanged (7)\n"},
        {"optical query", "EE EE 0C 00 01 02 01 03 00 00 00 00", "(optical-module query)\n"},
    };
    for (const Row& row : rows) {
        const FrameReport r = describeFrame(*bytesFromHex(row.hex));
        ASSERT_TRUE(r.ok) << row.name;
        EXPECT_TRUE(r.text.ends_with(row.expectedTail)) << row.name << ":\n" << r.text;
    }
}

// NS and CA carry the AM's ESN where other management packets carry the counter block's source
// and the sequence number, and the CA leaves the IPv4 checksum 00 00 on purpose.
TEST_F(FrameDescriberTest, DiscoveryAndAnnouncementShowTheESNAndRaiseNoChecksumAlarm) {
    wire::ManagementEnvelope inbound;
    inbound.subType = wire::kSubTypeInboundManagement;
    Bytes nsSecure(80, 0);
    const auto nsHeader =
        wire::makeSecureHeader(msgclass::kDiscovery, msgclass::kNSCode, 0xA1, 2, 0);
    std::copy(nsHeader.begin(), nsHeader.end(), nsSecure.begin());
    std::memcpy(nsSecure.data() + 20, "ESN-0042", 8);  // the ESN overlays secure offsets 20..51
    const Bytes ns = wire::buildManagementFrame(inbound, nsSecure);

    EsnBytes esn{};
    std::memcpy(esn.data(), "ESN-AM2-0001", 12);
    // The CA is encoded without the store. Its checksum bytes stay 00 00, which the describer
    // reports as not used rather than wrong.
    const Bytes ca = *MessageFormat::encodeCAPacket(2, esn, {0x02, 0, 0, 0, 0, 0x02});
    Bytes caWithChecksum = ca;
    // Bytes 36 and 37 are the checksum field. Filling them checks that the describer shows stray
    // bytes there without calling the checksum wrong.
    caWithChecksum[36] = 0x12;
    caWithChecksum[37] = 0x34;

    struct Row {
        const char* name;
        Bytes frame;
        const char* expected;
    };
    const Row rows[] = {
        {"NS", ns,
         "frame: 134 bytes\n"
         "  header: length 134, port 1, sub-type 11 (management packet, box to handset)\n"
         "  management packet: class 07, code 02 (2), AM id 0x000000A1, sub-id 0x0002, "
         "ESN \"ESN-0042\", IPv4 checksum right\n"
         "  NS: the AM announces itself\n"},
        {"CA", ca,
         "frame: 142 bytes\n"
         "  header: length 142, port 2, sub-type 0 (management packet, handset to box)\n"
         "  management packet: class 01, code 00 (0), AM id 0x00000000, sub-id 0x0000, "
         "ESN \"ESN-AM2-0001\", IPv4 checksum not used (00 00)\n"
         "  CA: the handset announces the AM (sent in clear)\n"},
        {"CA with bytes in the unused checksum", caWithChecksum,
         "frame: 142 bytes\n"
         "  header: length 142, port 2, sub-type 0 (management packet, handset to box)\n"
         "  management packet: class 01, code 00 (0), AM id 0x00000000, sub-id 0x0000, "
         "ESN \"ESN-AM2-0001\", IPv4 checksum not used, but 12 34 instead of 00 00\n"
         "  CA: the handset announces the AM (sent in clear)\n"},
    };
    for (const Row& row : rows) {
        const FrameReport report = describeFrame(row.frame);
        EXPECT_TRUE(report.ok) << row.name;
        EXPECT_EQ(report.text, row.expected) << row.name;
    }
}

TEST_F(FrameDescriberTest, NamesKeepaliveAndOpticalRecords) {
    wire::ManagementEnvelope envelope;
    envelope.subType = wire::kSubTypeInboundManagement;
    const auto krHeader =
        wire::makeSecureHeader(msgclass::kKeepalive, msgclass::kKRCode, 0xA1, 2, 5);
    Bytes krSecure(krHeader.begin(), krHeader.end());
    // The secure part is the keepalive header padded with zeros to 32 bytes.
    krSecure.resize(32, 0);
    const FrameReport kr = describeFrame(wire::buildManagementFrame(envelope, krSecure));
    ASSERT_TRUE(kr.ok) << kr.text;
    EXPECT_NE(kr.text.find("sub-id 0x0002, sequence 5, IPv4 checksum right\n"), std::string::npos)
        << kr.text;
    // The expected answer sequence is the request's sequence 5 plus one.
    EXPECT_TRUE(kr.text.ends_with("  KR: keepalive request, to be answered with sequence 6\n"))
        << kr.text;

    Bytes optical;
    // The header declares 12 + 104 bytes, and the test expects the appended optical record to fill
    // exactly that length.
    wire::appendBoxFrameHeader(optical, 12 + 104, 3, wire::kSubTypeOpticalModule);
    appendBytes(optical, amfield::testing::opticalRecord({"S", "A", "B", "P", "N", "D"}, 10.0));
    const std::string expectedTail =
        "(optical-module record)\n  | Software version: S\n  | APP version: A\n"
        "  | BIOS version: B\n  | Parameter version: P\n  | Serial number: N\n"
        "  | Production Date: D\n  | Transmission distance(km): 10.000000\n";
    const FrameReport record = describeFrame(optical);
    ASSERT_TRUE(record.ok);
    EXPECT_TRUE(record.text.ends_with(expectedTail)) << record.text;

    // The same under a locale that writes a decimal comma.
    amfield::testing::DecimalCommaLocale locale;
    ASSERT_TRUE(locale.problem().empty()) << locale.problem();
    std::ostringstream out, err;
    EXPECT_EQ(run(hexString(optical), out, err), 0) << err.str();
    EXPECT_TRUE(out.str().ends_with(expectedTail)) << out.str();
}

TEST_F(FrameDescriberTest, SeveralFramesAndBadInput) {
    const Bytes first = *format.encodeAMInfoPacket(1, 1);
    const Bytes second = MessageFormat::encodeAMStatePacket();
    Bytes stream = first;
    appendBytes(stream, second);
    // Two frames back to back give two reports; each frame is parsed from where the previous
    // frame's declared length ends.
    const auto reports = describeStream(stream);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_TRUE(reports[0].ok && reports[1].ok);

    struct Row {
        const char* name;
        const char* hex;
        int status;
        const char* error;
    };
    // Status 2 is for input that is not bytes at all, and status 1 for bytes that do not form
    // frames. In "good then truncated", the first 12-byte frame parses, and the error points at
    // byte 12, where the second frame starts.
    const Row rows[] = {
        {"not hex", "EE EE ZZ", 2, "error: input is not hexadecimal"},
        {"odd digits", "EEE", 2, "error: input is not hexadecimal"},
        {"nothing", "   ", 2, "error: no bytes given"},
        {"short header", "EE EE 0C", 1,
         "error: at byte 0: 3 bytes left, a frame header needs 12\n"},
        {"bad marker", "12 34 0C 00 01 00 01 01 00 00 00 00", 1,
         "error: at byte 0: not a box frame (marker 12 34"},
        {"length below 12", "EE EE 05 00 01 00 01 01 00 00 00 00", 1,
         "frame length 5 is below the 12-byte header"},
        {"truncated", "EE EE 18 00 01 01 01 01 00 00 00 00 AB CD", 1,
         "truncated frame, header announces 24 bytes, only 14 given"},
        {"short box message", "EE EE 0F 00 01 01 01 01 00 00 00 00 AB CD 00", 1,
         "error: box message of 3 bytes, needs an 8-byte header"},
        {"short management packet", "EE EE 0D 00 01 01 01 0B 00 00 00 00 00", 1,
         "error: management packet of 1 bytes, needs at least 74"},
        {"good then truncated", "EE EE 0C 00 01 00 01 01 00 00 00 00 EE EE", 1,
         "error: at byte 12"},
    };
    for (const Row& row : rows) {
        std::ostringstream out, err;
        EXPECT_EQ(run(row.hex, out, err), row.status) << row.name;
        const std::string error = err.str();
        EXPECT_NE(error.find(row.error), std::string::npos) << row.name << ": " << error;
        // Exactly one newline: each error is a single line, even after a good frame was described.
        EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << row.name;
    }
}

TEST_F(FrameDescriberTest, RandomAndCutFramesNeverCrash) {
    // A fixed seed makes the random frames the same in every run.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    const Bytes good = *format.encodeDevicenamePacket(u"AM", 1, 0);
    // Every prefix of a good frame, from empty to whole, must describe without crashing, and every
    // report it gives must have text.
    for (std::size_t n = 0; n <= good.size(); ++n) {
        const Bytes cut(good.begin(), good.begin() + n);
        for (const FrameReport& r : describeStream(cut))
            EXPECT_FALSE(r.text.empty());
    }
    for (int round = 0; round < 500; ++round) {
        // A valid header with a random sub-type, port and payload.
        Bytes frame(12 + round % 200);
        for (auto& b : frame)
            b = static_cast<std::uint8_t>(byte(random));
        frame[0] = frame[1] = 0xEE;
        // The length field is set to the real size, low byte first, so each frame is complete and
        // yields exactly one report; sizes reach at most 12 + 199 = 211, so the high byte is 0.
        frame[2] = static_cast<std::uint8_t>(frame.size());
        frame[3] = static_cast<std::uint8_t>(frame.size() >> 8);
        // Cycles through a fixed set of sub-types, one per round, over otherwise random bytes.
        const std::uint8_t subTypes[] = {0, 1, 3, 11, 5};
        frame[7] = subTypes[round % 5];
        // Every seventh round zeroes byte 5, so that header field also takes a value other than a
        // random one.
        if (round % 7 == 0)
            frame[5] = 0;
        const auto reports = describeStream(frame);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_FALSE(reports[0].text.empty());
    }
}

}  // namespace
}  // namespace amfield::decode
