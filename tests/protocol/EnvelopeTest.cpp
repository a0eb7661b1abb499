/*
 * Checks the wire primitives under the message builders: the CRC-16 of box message headers against
 * the standard check value and a table of headers, the IPv4 header checksum's byte order in
 * management frames, and AES-128-CTR built from a counter block, both against fixed keystreams and
 * for counter carries across long messages. It also checks one whole box message frame and the
 * header reader, which reports a bad CRC rather than refusing the header.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "protocol/AesCtr.h"
#include "protocol/Checksums.h"
#include "protocol/Envelope.h"

namespace amfield {
namespace {

Bytes hex(std::string_view text) {
    return bytesFromHex(text).value();
}

// 0x31C3 is the published CRC-16/XMODEM check value for the ASCII digits 1 to 9.
TEST(Checksums, Crc16XmodemCheckValueAndHeaders) {
    const std::string digits = "123456789";
    EXPECT_EQ(crc16(ByteView(reinterpret_cast<const std::uint8_t*>(digits.data()), digits.size())),
              0x31C3);
    struct Row {
        const char* header;
        std::uint16_t crc;
    };
    // Each header is the six bytes a box message frame puts before its CRC: a magic word, a 16-bit
    // code and a 16-bit length. For example, the first row's 29 9C is the CRC carried by the AM
    // info request in the BoxFrame test below.
    for (const Row& row : {Row{"AB CD 00 03 00 04", 0x299C}, Row{"AB CD 00 7E 00 04", 0xB3C5},
                           Row{"AB CD 00 17 00 04", 0xB63F}, Row{"AB CD 00 84 00 08", 0x56DA},
                           Row{"AB CD 00 17 00 08", 0x77B3}, Row{"AB CD 00 13 00 0C", 0xEBF7},
                           Row{"AB CD 00 58 00 08", 0x462F}, Row{"AB CD 00 64 00 08", 0xF6EB},
                           Row{"AB CD 00 68 00 08", 0x838A}, Row{"AB CD 00 5C 00 08", 0x9AEF},
                           Row{"AB CD 00 60 00 08", 0x2A2B}, Row{"AB CD 00 50 00 44", 0x66C6},
                           Row{"AB CD 00 54 00 24", 0xD6A0}, Row{"AB CD 00 86 00 04", 0xF936},
                           Row{"AB CD 00 88 00 04", 0xE237}}) {
        EXPECT_EQ(crc16(hex(row.header)), row.crc) << row.header;
    }
}

TEST(Checksums, Ipv4ChecksumIsStoredLeastSignificantByteFirst) {
    struct Row {
        std::uint16_t totalLength;
        std::uint8_t first, second;
    };
    for (const Row& row :
         {Row{64, 0xD0, 0x90}, Row{68, 0xCC, 0x90}, Row{96, 0xB0, 0x90}, Row{128, 0x90, 0x90}}) {
        wire::ManagementEnvelope envelope;
        // A management frame puts the IPv4 header at offset 26 and the secure part at 54, so the
        // IPv4 total length is the secure part plus 28: the 20-byte IPv4 header and 8 bytes before
        // the secure part. A length of 64 therefore needs a 36-byte secure part.
        Bytes secure(row.totalLength - 28, 0);
        Bytes frame = wire::buildManagementFrame(envelope, secure);
        // Offset 36 is the checksum field of the IPv4 header that starts at offset 26. From length
        // 64 to 68 the first byte drops from D0 to CC while the second stays 90, which fits a
        // checksum written with its low byte first.
        EXPECT_EQ(frame[36], row.first) << row.totalLength;
        EXPECT_EQ(frame[37], row.second) << row.totalLength;
    }
}

TEST(AesCtr, CounterBlockAndRoundTrip) {
    const std::uint8_t source[8] = {0, 0, 0, 0, 0x00, 0x00, 0x04, 0x62};
    const CounterBlock counter = counterBlockFor(std::span<const std::uint8_t, 8>(source, 8));
    EXPECT_EQ(Bytes(counter.begin(), counter.end()),
              hex("A5 A5 5A 5A 38 5E A5 A5 00 00 00 00 00 00 00 00"));

    Bytes plain(72);
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<std::uint8_t>(i);
    Bytes data = plain;
    // A false result means success here, and in every call in these tests. CTR mode XORs the data
    // with the keystream, so the second application restores the plaintext.
    ASSERT_FALSE(aes128CtrApply(counter, data));
    EXPECT_NE(data, plain);
    ASSERT_FALSE(aes128CtrApply(counter, data));
    EXPECT_EQ(data, plain);
}

// Keystreams of the built-in key (OpenSSL's AES-128-CTR, 40 bytes: two whole blocks and a half):
// the counter counts up as one 128-bit big-endian number, carrying across its halves and wrapping.
TEST(AesCtr, KeystreamOfTheBuiltInKey) {
    struct Row {
        const char* name;
        const char* counter;
        const char* keystream;
    };
    const Row rows[] = {
        {"packet counter", "A5 A5 5A 5A 38 5E A5 A5 00 00 00 00 00 00 00 00",
         "49 92 06 A1 34 E0 49 FA 13 CB B8 81 52 BB 04 64 35 D6 F2 48 AF 14 7C E1 FF 05 9E 72 B8 "
         "6C 78 4B 05 44 9E D4 5D 62 D2 66"},
        {"carry into the upper half", "01 02 03 04 05 06 07 08 FF FF FF FF FF FF FF FE",
         "48 F2 8E 6B 4E F5 0B 9A E9 21 2D CE 96 FD 87 01 C5 19 47 BB 96 74 6F 28 04 31 69 71 32 "
         "4C D8 FA F3 52 64 12 C0 1C 96 2A"},
        {"wrap to zero", "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF",
         "09 1E 5B D0 71 35 3F BB 90 64 E6 66 4C 14 39 8A 51 36 86 71 77 9D AD 65 53 D7 08 4B E7 "
         "2C A6 02 27 24 85 2E DE AF 45 A9"},
    };
    for (const Row& row : rows) {
        CounterBlock counter;
        const Bytes counterBytes = hex(row.counter);
        std::copy(counterBytes.begin(), counterBytes.end(), counter.begin());
        // Zero input makes the output the keystream itself. Forty bytes cover two whole blocks and
        // half of a third.
        Bytes data(40, 0);
        ASSERT_FALSE(aes128CtrApply(counter, data)) << row.name;
        EXPECT_EQ(data, hex(row.keystream)) << row.name;
    }
}

// A long message is the keystream of one counter throughout: the part from block k on equals the
// keystream that starts at counter + k, whatever the length (and however it is produced).
TEST(AesCtr, LongMessagesContinueTheCounter) {
    const CounterBlock start = {0xA5, 0xA5, 0x5A, 0x5A, 0x01, 0x02, 0x03, 0x04,
                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE0};
    // Adds blocks to the counter as one 128-bit big-endian number, one byte at a time from byte
    // 15, carrying into the next byte up. For example, starting from E0 in byte 15 and adding 32
    // gives 0x100, which leaves 00 and carries through the eight FF bytes into byte 7, turning its
    // 04 into 05.
    const auto plus = [](CounterBlock counter, unsigned blocks) {
        for (int i = 15; i >= 0 && blocks != 0; --i) {
            const unsigned sum = counter[static_cast<std::size_t>(i)] + (blocks & 0xFF);
            counter[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(sum);
            blocks = (blocks >> 8) + (sum >> 8);
        }
        return counter;
    };
    // 4099 bytes are 256 whole blocks and 3 more, so every rest ends in a partial block.
    Bytes whole(4099, 0);
    ASSERT_FALSE(aes128CtrApply(start, whole));
    // With byte 15 starting at E0, 31 stays inside the lower half, 32 carries through all of it
    // into byte 7, and 33 goes one past that. 64 and 255 reach further into the message.
    for (unsigned k : {1u, 31u, 32u, 33u, 64u, 255u}) {
        Bytes rest(whole.size() - 16 * k, 0);
        ASSERT_FALSE(aes128CtrApply(plus(start, k), rest)) << k;
        EXPECT_TRUE(std::equal(rest.begin(), rest.end(), whole.begin() + 16 * k)) << k;
    }
}

TEST(BoxFrame, BoxMessageFrameMatchesAMInfoRequest) {
    const Bytes body = {0, 0, 0, 0};
    // Byte 2 holds the frame size (0x18 = 24), byte 5 the port and byte 7 the sub-type. The box
    // message header starts at offset 12 and the 4-byte body follows its CRC.
    EXPECT_EQ(wire::buildBoxMessageFrame(1, 3, body),
              hex("EE EE 18 00 01 01 01 01 00 00 00 00 AB CD 00 03 00 04 29 9C 00 00 00 00"));
}

TEST(BoxFrame, BoxMessageHeaderCheckDoesNotStopOnBadCrc) {
    // Length 0x118 = 280 is read from the header alone with no body behind it. The zero CRC field
    // is reported as crcValid false while the header is still returned.
    auto good = wire::readBoxMessageHeader(hex("AB CD 00 18 01 18 00 00"));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->code, 0x18);
    EXPECT_EQ(good->length, 0x118);
    EXPECT_FALSE(good->crcValid);
    const std::uint16_t crc = crc16(hex("AB CD 00 18 01 18"));
    Bytes valid = hex("AB CD 00 18 01 18");
    appendU16BE(valid, crc);
    EXPECT_TRUE(wire::readBoxMessageHeader(valid)->crcValid);
    // Seven bytes are one short of a header, so the read fails.
    EXPECT_FALSE(wire::readBoxMessageHeader(hex("AB CD 00 18 01 18 00")));
}

}  // namespace
}  // namespace amfield
