/*
 * Pins the request frames that MessageFormat builds, byte for byte. Channel type 1 gives short box
 * message frames; channel type 0 gives management frames carrying the port's MAC, an IPv4 header
 * and an AES-CTR encrypted part keyed by a counter from the frame's own bytes. The fixture starts
 * every port's sequence number at kInitialSequenceNumber (1121, as the expectations show), so each
 * test can trace which builders consume one and in what order. Encrypted parts are checked against
 * OpenSSL's raw AES block cipher and against the decryptor, and invalid ports or channel types are
 * checked to build nothing.
 */
#include "protocol/MessageFormat.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <functional>

#include "protocol/AesCtr.h"
#include "protocol/Checksums.h"
#include "protocol/Envelope.h"

namespace amfield {
namespace {

Bytes hex(std::string_view text) {
    return bytesFromHex(text).value();
}
Bytes slice(const Bytes& bytes, std::size_t offset, std::size_t length) {
    return Bytes(bytes.begin() + offset, bytes.begin() + offset + length);
}
Bytes tail(const Bytes& bytes, std::size_t offset) {
    return Bytes(bytes.begin() + offset, bytes.end());
}

// AES-128 of one block with the shared key, computed with OpenSSL's ECB mode so that the counter
// mode under test is checked against the cipher itself and not against its own keystream.
Bytes aesBlock(const Bytes& block) {
    // The output buffer is twice a block because EVP_EncryptUpdate may write up to one block more
    // than its input. With padding off it writes exactly 16 bytes here, and the buffer is cut back
    // to that.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes out(32);
    int produced = 0;
    EXPECT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, kManagementKey.data(), nullptr),
              1);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EXPECT_EQ(EVP_EncryptUpdate(ctx, out.data(), &produced, block.data(), 16), 1);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(16);
    return out;
}

// Decrypts the encrypted part of a frame the system built (frame offset 82 on).
Bytes decryptedPart(const Bytes& frame) {
    // The counter comes from frame bytes 74..81, whose last four are the sequence number at
    // 78..81. Everything from offset 82 to the end is decrypted.
    Bytes part = tail(frame, wire::kEncryptedOffset);
    const auto counter = counterBlockFor(std::span<const std::uint8_t, 8>(frame.data() + 74, 8));
    EXPECT_FALSE(aes128CtrApply(counter, part));
    return part;
}

class MessageFormatTest : public ::testing::Test {
protected:
    // AM1's MAC, id and sub id are set so that the clear header of port 1's management frames has
    // known bytes to compare.
    void SetUp() override {
        for (int port = 1; port <= 3; ++port)
            *store().caSeqNum(port) = kInitialSequenceNumber;
        store().aM1Mac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
        store().am1Id = 0x00000102;
        store().sAm1Id = 0x0003;
    }
    GlobalVariable& store() { return store_; }

    GlobalVariable store_;
    MessageFormat format{store_};
};

TEST_F(MessageFormatTest, AMInfoRequestOnBothChannelTypes) {
    // Channel type 1 gives the 24-byte box message frame, the same bytes as the BoxFrame test
    // builds directly.
    EXPECT_EQ(format.encodeAMInfoPacket(1, 1),
              hex("EE EE 18 00 01 01 01 01 00 00 00 00 AB CD 00 03 00 04 29 9C 00 00 00 00"));
    EXPECT_EQ(store().caSeqNum1, 1121u) << "a box message consumes no sequence number";

    // Channel type 0 gives the 90-byte management frame.
    const auto frame = format.encodeAMInfoPacket(1, 0);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->size(), 90u);
    // Bytes 12..17 hold aM1Mac, and the IPv4 total length 0x40 = 64 equals 90 - 26, with checksum
    // D0 90. Bytes 62..65 carry am1Id 0x102 and 66..67 sAm1Id 3. Bytes 78..81 carry 0x462 = 1122,
    // the stored 1121 plus one.
    EXPECT_EQ(slice(*frame, 0, 82),
              hex("EE EE 5A 00 01 01 01 00 00 00 00 00"
                  "02 00 00 00 00 01 00 00 00 00 00 00 08 00"
                  "45 00 00 40 A9 ED 00 00 80 01 D0 90 00 00 00 00 00 00 00 00"
                  "00 00 00 00 FF FE FF FE"
                  "A5 A5 5A 5A 10 03 03 09 00 00 01 02 00 03 00 00 00 00 00 01"
                  "00 00 00 00 00 00 04 62"));
    // The number is incremented before use: the frame carries 1122 and the store keeps 1122.
    EXPECT_EQ(store().caSeqNum1, 1122u);

    // Bytes 82..89 are A5 A5 5A 5A 00 00 00 00 XORed with AES(counter block).
    const Bytes keystream = aesBlock(hex("A5 A5 5A 5A 38 5E A5 A5 00 00 00 00 00 00 00 00"));
    const Bytes plain = hex("A5 A5 5A 5A 00 00 00 00");
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ((*frame)[82 + i], plain[i] ^ keystream[i]) << "byte " << 82 + i;
    }
    EXPECT_EQ(decryptedPart(*frame), plain);
}

// 1123 = 0x463, one past the first frame. In the counter block only byte 4 changes, from 38 for
// 1122 to 39 for 1123.
TEST_F(MessageFormatTest, SecondRequestTakesNextSequenceNumberAndCounter) {
    ASSERT_TRUE(format.encodeAMInfoPacket(1, 0));
    const auto second = format.encodeAMInfoPacket(1, 0);
    ASSERT_TRUE(second);
    EXPECT_EQ(slice(*second, 78, 4), hex("00 00 04 63"));
    const auto counter = counterBlockFor(std::span<const std::uint8_t, 8>(second->data() + 74, 8));
    EXPECT_EQ(Bytes(counter.begin() + 4, counter.begin() + 8), hex("39 5E A5 A5"));
    EXPECT_EQ(decryptedPart(*second), hex("A5 A5 5A 5A 00 00 00 00"));
    EXPECT_EQ(store().caSeqNum1, 1123u);
}

// The two port-2 builders differ in order. NA carries the stored 1121 (04 61) and then stores
// 1122, while time sync first increments to 1123 and then carries it (04 63).
TEST_F(MessageFormatTest, NaSendsStoredValueThenTimeSyncIncrementsFirst) {
    const MacBytes mac = {0x02, 0, 0, 0, 0, 0x22};
    // The id arguments 0x11223344 and 0x5566 land in the clear header at 62..67, where AM info
    // puts the stored AM id and sub id.
    const auto na = format.encodeNAPacket(2, mac, 0x11223344, 0x5566);
    ASSERT_TRUE(na);
    ASSERT_EQ(na->size(), 102u);
    EXPECT_EQ(slice(*na, 0, 4), hex("EE EE 66 00"));
    // Byte 5 is the port, 2 here, and bytes 12..17 carry the MAC passed in rather than a stored
    // one.
    EXPECT_EQ(slice(*na, 5, 1), hex("02"));
    EXPECT_EQ(slice(*na, 12, 6), Bytes(mac.begin(), mac.end()));
    EXPECT_EQ(slice(*na, 28, 2), hex("00 4C"));
    EXPECT_EQ(slice(*na, 54, 28), hex("A5 A5 5A 5A 10 07 03 09 11 22 33 44 55 66 00 00 00 00 00 01"
                                      "00 00 00 00 00 00 04 61"));
    EXPECT_EQ(decryptedPart(*na),
              hex("A5 A5 5A 5A 00 08 00 04 04 00 00 00 00 0D 00 04 A1 B2 C3 D4"));
    EXPECT_EQ(store().caSeqNum2, 1122u);

    const auto sync = format.encodeSynTimePacket(1600000000, 456, 2, 0);
    ASSERT_TRUE(sync);
    // 0x62 = 98 at byte 2 is the frame size, and the IPv4 total length 0x48 = 72 is 98 - 26.
    ASSERT_EQ(sync->size(), 98u);
    EXPECT_EQ(slice(*sync, 0, 4), hex("EE EE 62 00"));
    EXPECT_EQ(slice(*sync, 28, 2), hex("00 48"));
    EXPECT_EQ(slice(*sync, 58, 4), hex("10 03 13 09"));
    EXPECT_EQ(slice(*sync, 78, 4), hex("00 00 04 63"));
    // The decrypted body ends with the seconds 1600000000 = 0x5F5E1000 and the milliseconds 456 =
    // 0x1C8.
    EXPECT_EQ(decryptedPart(*sync), hex("A5 A5 5A 5A 00 08 00 08 5F 5E 10 00 00 00 01 C8"));
    EXPECT_EQ(store().caSeqNum2, 1123u);
}

// An elabel request increments first, so 0xFFFFFFFF wraps to 0 and the frame carries 00 00 00 00.
TEST_F(MessageFormatTest, SequenceNumberWrapsAtFFFFFFFF) {
    store().caSeqNum3 = 0xFFFFFFFF;
    const auto frame = format.encodeGetElabelPacket(3, 0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(slice(*frame, 78, 4), hex("00 00 00 00"));
    EXPECT_EQ(store().caSeqNum3, 0u);

    store().caSeqNum3 = 0xFFFFFFFF;
    // NA sends the stored 0xFFFFFFFF and then wraps the store to 0.
    ASSERT_TRUE(format.encodeNAPacket(3, {}, 0, 0));
    EXPECT_EQ(store().caSeqNum3, 0u);
}

// Every builder with a channel type or a port, for the invalid-argument table below.
struct BuilderRow {
    const char* name;
    std::function<std::optional<Bytes>(int port, int channelType)> build;
};

// The lambdas capture format by reference, so the rows are valid only while that MessageFormat
// lives.
std::vector<BuilderRow> allRequestBuilders(MessageFormat& format) {
    return {
        {"AMInfo", [&format](int p, int t) { return format.encodeAMInfoPacket(p, t); }},
        {"Elabel", [&format](int p, int t) { return format.encodeGetElabelPacket(p, t); }},
        {"CheckNode", [&format](int p, int t) { return format.encodeGetCheckNodePacket(1, p, t); }},
        {"IP", [&format](int p, int t) { return format.encodeIPPacket(0x01020304, p, t); }},
        {"TPID1", [&format](int p, int t) { return format.encodeVLANTYPE1Packet(0x8100, p, t); }},
        {"TPID2", [&format](int p, int t) { return format.encodeVLANTYPE2Packet(0x8100, p, t); }},
        {"Pevlan", [&format](int p, int t) { return format.encodePevlanPacket(1, p, t); }},
        {"Cevlan", [&format](int p, int t) { return format.encodeCevlanPacket(1, p, t); }},
        {"Devicename",
         [&format](int p, int t) { return format.encodeDevicenamePacket(u"AM-1", p, t); }},
        {"Ifname", [&format](int p, int t) { return format.encodeIfnamePacket(u"GE0/0/1", p, t); }},
        {"SetDefaultKey",
         [&format](int p, int t) { return format.encodeSetDefaultEncriptkeyPacket(p, t); }},
        {"ClearCfg", [&format](int p, int t) { return format.encodeClearCfgPacket(p, t); }},
        {"SynTime", [&format](int p, int t) { return format.encodeSynTimePacket(1, 2, p, t); }},
    };
}

// Only ports 1..3 and channel types 0 and 1 build a frame. Port checks use both valid channel
// types, so neither frame path skips the port check.
TEST_F(MessageFormatTest, InvalidChannelTypeOrPortBuildsNothingAndConsumesNoSequenceNumber) {
    for (const BuilderRow& row : allRequestBuilders(format)) {
        for (int channelType : {2, -1, 255}) {
            EXPECT_FALSE(row.build(1, channelType)) << row.name << " channel type " << channelType;
        }
        for (int port : {0, 4, -1}) {
            EXPECT_FALSE(row.build(port, 0)) << row.name << " port " << port;
            EXPECT_FALSE(row.build(port, 1)) << row.name << " port " << port;
        }
    }
    // Were any rejected call to increment before failing, port 1 would have moved off 1121 after
    // the loop.
    EXPECT_EQ(store().caSeqNum1, 1121u);
    // These builders take no channel type, so only their port is tested. Three of them are static
    // and have no store to touch.
    EXPECT_FALSE(format.encodeNAPacket(0, {}, 0, 0));
    EXPECT_FALSE(MessageFormat::encodeCAPacket(4, {}, {}));
    EXPECT_FALSE(MessageFormat::encodeESNRequestPacket(0));
    EXPECT_FALSE(MessageFormat::encodeGetAMMacPacket(4, 1));
    EXPECT_FALSE(MessageFormat::encodeLightVersionPacket(0));
    for (int port = 1; port <= 3; ++port)
        EXPECT_EQ(*store().caSeqNum(port), 1121u) << port;
}

TEST_F(MessageFormatTest, ChannelTypeOneFramesOfQueriesAndConfiguration) {
    struct Row {
        const char* name;
        std::optional<Bytes> frame;
        const char* expected;
    };
    const Row rows[] = {
        {"AM info p2", format.encodeAMInfoPacket(2, 1),
         "EE EE 18 00 01 02 01 01 00 00 00 00 AB CD 00 03 00 04 29 9C 00 00 00 00"},
        {"port MAC p2", MessageFormat::encodeGetAMMacPacket(2, 1),
         "EE EE 18 00 01 02 01 01 00 00 00 00 AB CD 00 7E 00 04 B3 C5 00 00 00 00"},
        {"elabel p3", format.encodeGetElabelPacket(3, 1),
         "EE EE 18 00 01 03 01 01 00 00 00 00 AB CD 00 17 00 04 B6 3F 00 01 00 04"},
        {"check node page 0 p3", format.encodeGetCheckNodePacket(0, 3, 1),
         "EE EE 1C 00 01 03 01 01 00 00 00 00 AB CD 00 84 00 08 56 DA 00 01 00 04 00 00 00 00"},
        {"check node page 258 p3", format.encodeGetCheckNodePacket(258, 3, 1),
         "EE EE 1C 00 01 03 01 01 00 00 00 00 AB CD 00 84 00 08 56 DA 00 01 00 04 00 00 01 02"},
        {"IP 192.168.1.20 p1", format.encodeIPPacket(0xC0A80114, 1, 1),
         "EE EE 1C 00 01 01 01 01 00 00 00 00 AB CD 00 58 00 08 46 2F 00 01 00 04 C0 A8 01 14"},
        {"TPID1 33024", format.encodeVLANTYPE1Packet(33024, 1, 1),
         "EE EE 1C 00 01 01 01 01 00 00 00 00 AB CD 00 64 00 08 F6 EB 00 01 00 04 00 00 81 00"},
        {"TPID2 33024", format.encodeVLANTYPE2Packet(33024, 2, 1),
         "EE EE 1C 00 01 02 01 01 00 00 00 00 AB CD 00 68 00 08 83 8A 00 01 00 04 00 00 81 00"},
        {"Pevlan 4094", format.encodePevlanPacket(4094, 3, 1),
         "EE EE 1C 00 01 03 01 01 00 00 00 00 AB CD 00 5C 00 08 9A EF 00 01 00 04 00 00 0F FE"},
        {"Cevlan 0", format.encodeCevlanPacket(0, 1, 1),
         "EE EE 1C 00 01 01 01 01 00 00 00 00 AB CD 00 60 00 08 2A 2B 00 01 00 04 00 00 00 00"},
        {"default key", format.encodeSetDefaultEncriptkeyPacket(1, 1),
         "EE EE 18 00 01 01 01 01 00 00 00 00 AB CD 00 86 00 04 F9 36 00 00 00 00"},
        {"factory", format.encodeClearCfgPacket(2, 1),
         "EE EE 18 00 01 02 01 01 00 00 00 00 AB CD 00 88 00 04 E2 37 00 00 00 00"},
        {"time sync 1600000000.456", format.encodeSynTimePacket(1600000000, 456, 1, 1),
         "EE EE 20 00 01 01 01 01 00 00 00 00 AB CD 00 13 00 0C EB F7 00 08 00 08 5F 5E 10 00 00 "
         "00 01 C8"},
        {"ESN request p2", MessageFormat::encodeESNRequestPacket(2),
         "EE EE 1C 00 01 02 01 01 00 00 00 00 AB CD 00 17 00 08 77 B3 00 01 00 04 00 00 00 01"},
        {"AM state", MessageFormat::encodeAMStatePacket(), "EE EE 0C 00 01 00 01 01 00 00 00 00"},
        {"optical module p3", MessageFormat::encodeLightVersionPacket(3),
         "EE EE 0C 00 01 03 01 03 00 00 00 00"},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(row.frame) << row.name;
        // The frames are compared as hex strings, so a mismatch prints readable bytes.
        EXPECT_EQ(hexString(*row.frame), hexString(hex(row.expected))) << row.name;
    }
    // The port MAC query writes its channel type argument into the sub-type byte.
    EXPECT_EQ((*MessageFormat::encodeGetAMMacPacket(1, 0))[7], 0);
    // Every row above uses channel type 1 or a static builder, so port 1 still holds its start
    // value.
    EXPECT_EQ(store().caSeqNum1, 1121u);
}

TEST_F(MessageFormatTest, NameFields) {
    std::u16string name63(63, u'a');
    std::u16string name31(31, u'b');
    std::u16string name70(70, u'c');
    struct Row {
        const char* name;
        std::optional<Bytes> frame;
        std::size_t frameSize;
        const char* header;  // box message header
        Bytes field;
    };
    // Pads hex text with zeros to the field width, as the builders lay out short names.
    auto padded = [](std::string_view textHex, std::size_t width) {
        Bytes b = hex(textHex);
        b.resize(width, 0);
        return b;
    };
    // A name one unit shorter than the field leaves the last byte as a zero terminator. The
    // 70-unit name in the rows is cut to the full 64 bytes with no terminator.
    Bytes field63(64, 'a');
    field63[63] = 0;
    Bytes field31(32, 'b');
    field31[31] = 0;
    // Each UTF-16 unit keeps only its low byte, for example U+0141 becoming 41 and U+4E2D becoming
    // 2D.
    const Row rows[] = {
        {"AM-1", format.encodeDevicenamePacket(u"AM-1", 1, 1), 88, "AB CD 00 50 00 44 66 C6",
         padded("41 4D 2D 31", 64)},
        {"GE0/0/1", format.encodeIfnamePacket(u"GE0/0/1", 1, 1), 56, "AB CD 00 54 00 24 D6 A0",
         padded("47 45 30 2F 30 2F 31", 32)},
        {"empty port name", format.encodeIfnamePacket(u"", 1, 1), 56, "AB CD 00 54 00 24 D6 A0",
         Bytes(32, 0)},
        {"63 units", format.encodeDevicenamePacket(name63, 1, 1), 88, "AB CD 00 50 00 44 66 C6",
         field63},
        {"31 units", format.encodeIfnamePacket(name31, 1, 1), 56, "AB CD 00 54 00 24 D6 A0",
         field31},
        {"cut at width", format.encodeDevicenamePacket(name70, 1, 1), 88, "AB CD 00 50 00 44 66 C6",
         Bytes(64, 'c')},
        {"low 8 bits", format.encodeIfnamePacket(u"\u0141\u4E2D", 1, 1), 56,
         "AB CD 00 54 00 24 D6 A0", padded("41 2D", 32)},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(row.frame) << row.name;
        ASSERT_EQ(row.frame->size(), row.frameSize) << row.name;
        // The header length is the 4-byte prefix plus the field: 0x44 = 68 = 4 + 64 for device
        // names and 0x24 = 36 = 4 + 32 for port names. Frames are 24 bytes plus the field, hence
        // 88 and 56.
        EXPECT_EQ(slice(*row.frame, 12, 8), hex(row.header)) << row.name;
        // Bytes 20..21 hold 00 02 for both name builders, ahead of the field at 24.
        EXPECT_EQ(slice(*row.frame, 20, 2), hex("00 02")) << row.name;
        EXPECT_EQ(tail(*row.frame, 24), row.field) << row.name;
    }
}

// A 154-byte frame has an IPv4 total length of 128 = 154 - 26, whose checksum 90 90 matches the
// 128 row of the Envelope test. Its 72 encrypted bytes from offset 82 span four and a half blocks,
// hence five keystream blocks.
TEST_F(MessageFormatTest, DeviceNameRequestUsesFiveKeystreamBlocks) {
    const auto frame = format.encodeDevicenamePacket(u"AM-1", 1, 0);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->size(), 154u);
    EXPECT_EQ(slice(*frame, 28, 2), hex("00 80"));
    EXPECT_EQ(slice(*frame, 36, 2), hex("90 90"));

    Bytes plain = hex("A5 A5 5A 5A 00 02 00 40 41 4D 2D 31");
    plain.resize(72, 0);
    Bytes counter = hex("A5 A5 5A 5A 38 5E A5 A5 00 00 00 00 00 00 00 00");
    for (std::size_t block = 0; block < 5; ++block) {
        // Setting byte 15 to the block index equals adding it to the counter, since the counter's
        // lower half starts at zero and nothing carries.
        counter[15] = static_cast<std::uint8_t>(block);
        const Bytes keystream = aesBlock(counter);
        for (std::size_t i = 0; i < 16 && block * 16 + i < plain.size(); ++i) {
            const std::size_t at = block * 16 + i;
            ASSERT_EQ((*frame)[82 + at], plain[at] ^ keystream[i])
                << "block " << block << " byte " << i;
        }
    }
}

// Frame size is 86 plus the body length: 90 for 4-byte bodies, 94 for 8 and 122 for the 36-byte
// port name. Their checksums D0 90, CC 90 and B0 90 match the 64, 68 and 96 rows of the Envelope
// test.
TEST_F(MessageFormatTest, ChannelTypeZeroFramesAndDecryptionGivesBackTheBody) {
    struct Row {
        const char* name;
        std::function<std::optional<Bytes>()> build;
        std::uint8_t code;
        std::size_t frameSize;
        const char* checksum;
        const char* body;
    };
    const Row rows[] = {
        {"AM info", [&] { return format.encodeAMInfoPacket(1, 0); }, 0x03, 90, "D0 90",
         "00 00 00 00"},
        {"elabel", [&] { return format.encodeGetElabelPacket(1, 0); }, 0x17, 90, "D0 90",
         "00 01 00 04"},
        {"check node", [&] { return format.encodeGetCheckNodePacket(7, 1, 0); }, 0x84, 94, "CC 90",
         "00 01 00 04 00 00 00 07"},
        {"IP", [&] { return format.encodeIPPacket(0x01020304, 1, 0); }, 0x58, 94, "CC 90",
         "00 01 00 04 01 02 03 04"},
        {"TPID1", [&] { return format.encodeVLANTYPE1Packet(0x8100, 1, 0); }, 0x64, 94, "CC 90",
         "00 01 00 04 00 00 81 00"},
        {"TPID2", [&] { return format.encodeVLANTYPE2Packet(0x88A8, 1, 0); }, 0x68, 94, "CC 90",
         "00 01 00 04 00 00 88 A8"},
        {"Pevlan", [&] { return format.encodePevlanPacket(4094, 1, 0); }, 0x5C, 94, "CC 90",
         "00 01 00 04 00 00 0F FE"},
        {"Cevlan", [&] { return format.encodeCevlanPacket(0, 1, 0); }, 0x60, 94, "CC 90",
         "00 01 00 04 00 00 00 00"},
        {"port name", [&] { return format.encodeIfnamePacket(u"P", 1, 0); }, 0x54, 122, "B0 90",
         "00 02 00 20 50 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
         "00 00 00 00 00 00 "
         "00"},
        {"default key", [&] { return format.encodeSetDefaultEncriptkeyPacket(1, 0); }, 0x86, 90,
         "D0 90", "00 00 00 00"},
        {"factory", [&] { return format.encodeClearCfgPacket(1, 0); }, 0x88, 90, "D0 90",
         "00 00 00 00"},
    };
    store().isAMID1 = true;
    std::uint32_t expectedSequence = 1121;
    for (const Row& row : rows) {
        const auto frame = row.build();
        ASSERT_TRUE(frame) << row.name;
        ++expectedSequence;
        ASSERT_EQ(frame->size(), row.frameSize) << row.name;
        EXPECT_EQ((*frame)[2], row.frameSize) << row.name;
        EXPECT_EQ((*frame)[7], 0) << row.name;
        // The IPv4 total length is the frame size less the 26 bytes before the IPv4 header.
        EXPECT_EQ(slice(*frame, 28, 2), Bytes({0, static_cast<std::uint8_t>(row.frameSize - 26)}))
            << row.name;
        EXPECT_EQ(slice(*frame, 36, 2), hex(row.checksum)) << row.name;
        // The message code sits in byte 60, between fixed bytes 10 03 and 09.
        EXPECT_EQ(slice(*frame, 58, 4), Bytes({0x10, 0x03, row.code, 0x09})) << row.name;
        EXPECT_EQ(*readU32BE(*frame, 78), expectedSequence) << row.name;
        // Offset 12 skips the box frame header, so the decryptor gets the management payload and
        // gives back the body behind the encrypted A5 A5 5A 5A prefix.
        const auto body = wire::decryptManagementPayload(ByteView(*frame).subspan(12));
        ASSERT_TRUE(body) << row.name;
        EXPECT_EQ(hexString(*body), hexString(hex(row.body))) << row.name;
    }
    EXPECT_EQ(store().caSeqNum1, expectedSequence);
}

// The seven configuration requests of a burn, sent in this order on port 1, carry 1122 through
// 1128, one each with no gap, and leave the store at the last one.
TEST_F(MessageFormatTest, BurnOverChannelTypeZeroTakesSevenConsecutiveSequenceNumbers) {
    const std::optional<Bytes> frames[] = {
        format.encodeIPPacket(0, 1, 0),        format.encodeVLANTYPE1Packet(0, 1, 0),
        format.encodeVLANTYPE2Packet(0, 1, 0), format.encodePevlanPacket(0, 1, 0),
        format.encodeCevlanPacket(0, 1, 0),    format.encodeDevicenamePacket(u"", 1, 0),
        format.encodeIfnamePacket(u"", 1, 0),
    };
    std::uint32_t expected = 1122;
    for (const auto& frame : frames) {
        ASSERT_TRUE(frame);
        EXPECT_EQ(*readU32BE(*frame, 78), expected++);
    }
    EXPECT_EQ(store().caSeqNum1, 1128u);
}

TEST_F(MessageFormatTest, KRAnswerSwapsAddressesAndAnswersWithNextSequenceNumber) {
    // The KR is laid out as a received payload: destination MAC at 0, source MAC at 6, IPv4 source
    // and destination addresses at 26 and 30, and the secure part at 42.
    Bytes kr(kKRPayloadSize, 0);
    const Bytes krDestMac = hex("00 00 00 00 00 0A"), krSrcMac = hex("02 11 22 33 44 55");
    const Bytes krSrcIp = hex("C0 A8 01 02"), krDstIp = hex("C0 A8 01 FE");
    std::copy(krDestMac.begin(), krDestMac.end(), kr.begin());
    std::copy(krSrcMac.begin(), krSrcMac.end(), kr.begin() + 6);
    std::copy(krSrcIp.begin(), krSrcIp.end(), kr.begin() + 26);
    std::copy(krDstIp.begin(), krDstIp.end(), kr.begin() + 30);
    const Bytes secure =
        hex("A5 A5 5A 5A 10 02 00 09 00 00 01 02 00 03 AB CD 00 00 00 01 00 00 00 00 00 00 00 05");
    std::copy(secure.begin(), secure.end(), kr.begin() + 42);

    const auto answer = MessageFormat::encodeKRAnswerPacket(2, kr);
    ASSERT_TRUE(answer);
    // 86 = 0x56, written at byte 2. The answer swaps the KR's MACs and IPv4 addresses.
    ASSERT_EQ(answer->size(), 86u);
    EXPECT_EQ(slice(*answer, 0, 8), hex("EE EE 56 00 01 02 01 00"));
    EXPECT_EQ(slice(*answer, 12, 6), krSrcMac);
    EXPECT_EQ(slice(*answer, 18, 6), krDestMac);
    EXPECT_EQ(slice(*answer, 26, 10), hex("45 00 00 3C 00 00 00 00 FF 01"));
    EXPECT_EQ(slice(*answer, 38, 4), krDstIp);
    EXPECT_EQ(slice(*answer, 42, 4), krSrcIp);
    Bytes header = slice(*answer, 26, 20);
    // The checksum is recomputed over the answer's IPv4 header with its checksum field zeroed,
    // then compared low byte first.
    header[10] = header[11] = 0;
    const std::uint16_t sum = internetChecksum(header);
    EXPECT_EQ(slice(*answer, 36, 2),
              Bytes({static_cast<std::uint8_t>(sum), static_cast<std::uint8_t>(sum >> 8)}));
    // Compared with the KR, the third byte of the code word turns from 00 to FF and the trailing
    // number goes from 5 to 6, so the answer carries the AM's sequence plus one.
    EXPECT_EQ(slice(*answer, 54, 28),
              hex("A5 A5 5A 5A 10 02 FF 09 00 00 01 02 00 03 AB CD 00 00 00 01 00 00 00 00"
                  "00 00 00 06"));
    EXPECT_EQ(decryptedPart(*answer), hex("A5 A5 5A 5A"));
    EXPECT_EQ(store().caSeqNum2, 1121u) << "the answer echoes the AM's sequence, not the port's";
    // A payload cut to 73 bytes builds no answer.
    EXPECT_FALSE(MessageFormat::encodeKRAnswerPacket(2, ByteView(kr).first(73)));
}

TEST_F(MessageFormatTest, CAWithClearedEsnIsSentInClear) {
    const MacBytes mac = {0x02, 0, 0, 0, 0, 0x03};
    const auto ca = MessageFormat::encodeCAPacket(3, EsnBytes{}, mac);
    ASSERT_TRUE(ca);
    const std::string expected =
        "EE EE 8E 00 01 03 01 00 00 00 00 00"
        "02 00 00 00 00 03 00 00 00 00 00 00 08 00"
        "45 00 00 74 A9 ED 00 00 80 01 00 00 00 00 00 00 00 00 00 00"
        "00 00 00 00 FF FE FF FE"
        "A5 A5 5A 5A 10 01 00 40 00 00 00 00 00 00 00 00 00 00 00 01" +
        std::string(64, '0') +
        "00 00 00 00 00 00 00 01 A5 A5 5A 5A"
        "00 01 00 04 02 00 00 00 00 07 00 04 00 00 00 01 00 0D 00 04 A1 B2 C3 D4";
    // 0x8E = 142 is the frame size and 0x74 = 116 = 142 - 26 the IPv4 total length. The checksum
    // bytes are 00 00, and the 64 hex zeros are the cleared 32-byte ESN at offsets 74..105. The
    // readable body after the ESN shows no encryption was applied.
    EXPECT_EQ(hexString(*ca), hexString(hex(expected)));

    EsnBytes esn{};
    esn[0] = 'E';
    esn[31] = 'Z';
    const auto withEsn = MessageFormat::encodeCAPacket(1, esn, mac);
    // A non-empty ESN lands unchanged at offsets 74..105, first and last bytes included.
    EXPECT_EQ(slice(*withEsn, 74, 32), Bytes(esn.begin(), esn.end()));
    // encodeCAPacket is static, so neither call touches port 3's sequence number.
    EXPECT_EQ(store().caSeqNum3, 1121u);
}

}  // namespace
}  // namespace amfield
