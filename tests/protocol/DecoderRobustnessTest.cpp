// Truncated, oversized and random bodies through every decoder and parser. Each must return its
// failure or its value without reading past the bytes given (run under AddressSanitizer to see
// any stray read), and every text it yields must be well-formed UTF-8.
#include <gtest/gtest.h>

#include <random>

#include "ReplyBodies.h"
#include "i18n/Utf8.h"
#include "protocol/Envelope.h"
#include "protocol/MessageFormat.h"
#include "protocol/ReplyDecoders.h"

namespace amfield {
namespace {

using namespace amfield::testing;

bool isUtf8(const std::string& s) {
    return !firstInvalidUtf8(s);
}

// Runs every decoder on `body` with both flag values and checks the texts it yields.
void decodeEverything(ByteView body, const std::string& what) {
    SCOPED_TRACE(what);
    // Copy into an exactly sized heap block so that a read past the end is a sanitizer error.
    const Bytes exact(body.begin(), body.end());
    for (bool crc : {true, false}) {
        for (auto decode : {decodeAMInfo, decodeAMInfoForBurn}) {
            const auto info = decode(exact, crc, Translator::original());
            if (info) {
                EXPECT_TRUE(isUtf8(info->resultAMInfo));
                EXPECT_TRUE(isUtf8(amInfoDialogText(info->resultAMInfo, MacBytes{})));
            } else {
                EXPECT_TRUE(isUtf8(info.failure().message));
            }
        }
        if (auto mac = decodePortMac(exact, crc); mac && !mac->ok()) {
            EXPECT_EQ(mac->failure().message, "读取Port MAC地址失败, 请重新操作!");
        }
        if (const auto label = decodeElabel(exact, crc); label && label->record) {
            EXPECT_TRUE(isUtf8(elabelText(*label->record)));
        }
        if (const auto page = decodeCheckNodePage(exact, crc); page) {
            EXPECT_TRUE(isUtf8(page->text));
        }
        decodeSetDefaultKeyResult(exact, crc);
        decodeClearCfgResult(exact, crc);
        for (int replyCode : {81, 85, 89, 93, 97, 101, 105}) {
            checkBurnResult(*burnItemForReplyCode(replyCode), exact, crc);
        }
    }
    EXPECT_TRUE(isUtf8(lightVersionText(exact)));
    // The management-packet readers on the same bytes taken as a payload.
    wire::readManagementIds(exact);
    wire::readManagementSequence(exact);
    wire::decryptManagementPayload(exact);
    wire::readBoxMessageHeader(exact);
    MessageFormat::encodeKRAnswerPacket(1, exact);
}

std::vector<Bytes> wellFormedBodies() {
    AMInfoFields info;
    info.host = "host";
    info.version = {"a", "b", "c", "d"};
    return {
        amInfoBody(info),
        Bytes{0, 2, 0, 6, 1, 2, 3, 4, 5, 6},
        elabelBody(1, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}),
        checkNodeBody({CheckNodeRecord{"d", "c", 1, 2, 3, '4', '5'}, CheckNodeRecord{}}, 1),
        resultBody(1, 0),
        opticalRecord({"s", "a", "b", "p", "n", "d"}, 2.5),
        Bytes(122, 0x5A),  // an NS-sized payload
    };
}

TEST(DecoderRobustness, EveryPrefixOfWellFormedBodies) {
    for (const Bytes& body : wellFormedBodies()) {
        for (std::size_t n = 0; n <= body.size(); ++n) {
            decodeEverything(ByteView(body).first(n),
                             "prefix " + std::to_string(n) + " of " + std::to_string(body.size()));
        }
    }
}

TEST(DecoderRobustness, OversizedBodiesDecodeLikeTheirLayout) {
    for (const Bytes& body : wellFormedBodies()) {
        Bytes oversized = body;
        oversized.resize(body.size() + 4096, 0xFF);
        decodeEverything(oversized, "oversized " + std::to_string(body.size()));
    }
    // A check-node head that claims 255 records holds them all only in a large body.
    Bytes page = checkNodeBody({}, 1);
    page[5] = 255;
    EXPECT_FALSE(decodeCheckNodePage(page, true));
    page.resize(8 + 255 * 52, 'n');
    EXPECT_TRUE(decodeCheckNodePage(page, true));
}

TEST(DecoderRobustness, RandomBodies) {
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<std::size_t> size(0, 400);
    for (int round = 0; round < 1500; ++round) {
        Bytes body(size(random));
        for (auto& b : body)
            b = static_cast<std::uint8_t>(byte(random));
        // Steer a share of them past the tag checks so the text paths run on random bytes too.
        if (round % 3 == 0 && body.size() >= 216) {
            const std::uint16_t tags[] = {21, 24, 10, 1, 2};
            storeU16BE(body, 0, tags[round % 5]);
            storeU16BE(body, 2, 208);
            storeU16BE(body, 212, 27);
            storeU16BE(body, 214, 120);
        }
        decodeEverything(body, "random round " + std::to_string(round));
    }
}

}  // namespace
}  // namespace amfield
