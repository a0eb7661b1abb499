/*
 * Tests the protocol's reply decoders on bodies built by ReplyBodies.h: field text, AM
 * information, port MAC, electronic label, self-check pages, maintenance results, optical module
 * text and burn results. For each decoder the tests fix the text or values on success. They also
 * fix the order of checks on failure (CRC flag, then tag, then length) and the exact message each
 * screen shows. They show how short and oversized bodies are handled. Failures are compared as
 * whole Failure values built by kError.
 */
#include "protocol/ReplyDecoders.h"

#include <gtest/gtest.h>

#include "ReplyBodies.h"
#include "protocol/MessageFormat.h"

namespace amfield {
namespace {

using namespace amfield::testing;

// Builds the Failure the decoders return for errors: the fixed title these tests expect, plus the
// given message.
const Failure kError(const char* message) {
    return Failure{"错误", message};
}

TEST(TextBuilders, SharedFormats) {
    // MAC bytes become upper-case hex pairs joined by colons.
    EXPECT_EQ(text::mac({0x00, 0x1A, 0x0B, 0xFF, 0x01, 0x02}), "00:1A:0B:FF:01:02");
    EXPECT_EQ(text::ipv4({192, 168, 1, 20}), "192.168.1.20");
    EXPECT_EQ(text::ipv4({0, 0, 0, 7}), "0.0.0.7");
    // Only the all-zero address and the number zero become empty text, so an unset field shows
    // blank rather than 0.
    EXPECT_EQ(text::ipv4({0, 0, 0, 0}), "");
    EXPECT_EQ(text::unsignedOrEmpty(0), "");
    EXPECT_EQ(text::unsignedOrEmpty(4294967295u), "4294967295");
    // character turns one byte into the code point of the same value, encoded as UTF-8: 0xE9
    // becomes C3 A9, and control bytes stay raw.
    EXPECT_EQ(text::character(0x33), "3");
    EXPECT_EQ(text::character(3), "\x03");
    EXPECT_EQ(text::character(0xE9), "\xC3\xA9");
    EXPECT_EQ(text::fixed6(10.0), "10.000000");
    EXPECT_EQ(text::fixed6(-0.5), "-0.500000");
    // 1e308 prints all 309 integer digits, the point and six decimals, 316 characters in all, with
    // no exponent.
    EXPECT_EQ(text::fixed6(1e308).size(), 309u + 7u);
}

TEST(TextBuilders, FieldStopsAtZeroOrWidthAndMapsBytesToUtf8) {
    struct Row {
        const char* name;
        Bytes field;
        std::string expected;
    };
    const Row rows[] = {
        {"stops at first zero", {'a', 'b', 0, 'c'}, "ab"},
        {"empty", {0, 'x'}, ""},
        {"whole field without zero", {'x', 'y', 'z'}, "xyz"},
        {"valid UTF-8 kept", {0xE4, 0xB8, 0xAD, 0}, "\xE4\xB8\xAD"},
        {"Latin-1 byte", {'c', 'a', 'f', 0xE9}, "caf\xC3\xA9"},
        {"cut UTF-8 sequence at field end", {'a', 0xE4, 0xB8}, "a\xC3\xA4\xC2\xB8"},
        {"overlong is not UTF-8", {0xC0, 0xAF}, "\xC3\x80\xC2\xAF"},
        {"surrogate is not UTF-8", {0xED, 0xA0, 0x80}, "\xC3\xAD\xC2\xA0\xC2\x80"},
    };
    // A field ends at its first zero or at its width. Bytes that don't form valid UTF-8 are each
    // taken as Latin-1, so cut, overlong and surrogate sequences become two UTF-8 bytes per input
    // byte.
    for (const Row& row : rows)
        EXPECT_EQ(text::field(row.field), row.expected) << row.name;
}

TEST(AMInfoDecoder, BuildsTheInformationTextAndDialogText) {
    AMInfoFields f;
    f.host = "AM-1";
    f.ip = {192, 168, 1, 20};
    f.tpid1 = 33024;
    f.pevlan = 4094;
    f.version = {"A1", "B2", "C3", "D4"};
    // The second argument is the CRC result; false makes each decoder fail with its CRC message.
    const auto info = decodeAMInfo(amInfoBody(f), true);
    ASSERT_TRUE(info);
    // The zero-valued TPID2 and Cevlan and the empty port name show blank, and the four version
    // texts are joined without separators.
    EXPECT_EQ(
        info->resultAMInfo,
        "IP Address: 192.168.1.20\nTPID1: 33024\nTPID2: \nPevlan: 4094\nCevlan: \nHost Name: AM-1\n"
        "Port Name: \nSoftware Version Information: A1B2C3D4");
    // The dialog text is the information text with a MAC line appended.
    EXPECT_EQ(amInfoDialogText(info->resultAMInfo, {0x00, 0x1A, 0x0B, 0xFF, 0x01, 0x02}),
              info->resultAMInfo + "\nMAC Address: 00:1A:0B:FF:01:02");
    // The raw name bytes stop at the first zero, as the text does.
    EXPECT_EQ(info->hostNameBytes, Bytes({'A', 'M', '-', '1'}));
    EXPECT_TRUE(info->portNameBytes.empty());

    AMInfoFields zeros;
    EXPECT_EQ(decodeAMInfo(amInfoBody(zeros), true)->resultAMInfo,
              "IP Address: \nTPID1: \nTPID2: \nPevlan: \nCevlan: \nHost Name: \nPort Name: \n"
              "Software Version Information: ");
}

TEST(AMInfoDecoder, NamesFillTheirFieldsButNeverRunIntoTheNext) {
    AMInfoFields f;
    // 64 and 52 bytes fill the host field (offsets 12 to 76) and the port field (76 to 128) with
    // no terminator, so the decoder must stop at each field's width.
    f.host = std::string(64, 'h');
    f.port = std::string(52, 'p');
    f.ip = {1, 2, 3, 4};
    // The version fields are 8 bytes wide, except the fourth, which runs 96 bytes to the end of
    // the body.
    f.version = {"12345678", "abcdefgh", "ABCDEFGH", std::string(96, 'v')};
    const auto info = decodeAMInfo(amInfoBody(f), true);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->hostName, f.host);
    EXPECT_EQ(info->portName, f.port);
    EXPECT_EQ(info->portNameBytes.size(), 52u);
    EXPECT_EQ(info->version[0], "12345678");
    EXPECT_EQ(info->version[3], f.version[3]);
}

TEST(AMInfoDecoder, ChecksInOrderWithEachScreensMessages) {
    struct Row {
        const char* name;
        Bytes body;
        bool crc;
        const char* otherFunctions;  // decodeAMInfo
        const char* burn;            // decodeAMInfoForBurn
    };
    auto with = [](auto change) {
        AMInfoFields f;
        change(f);
        return amInfoBody(f);
    };
    const char* crc = "读取AM基本信息的应答报文的CRC校验失败, 请重新读取!";
    const char* basicTag = "读取AM基本信息应答报文的Tag错误!";
    const char* versionTag = "读取AM版本信息应答报文的Tag错误!";
    const char* length = "读取AM基本信息失败, 请重新读取!";
    const char* burnLength = "读取PORT信息失败, 无法验证烧录是否正确!";
    const Bytes good = with([](AMInfoFields&) {});
    // Checks run in this order: CRC flag, basic tag, version tag, then lengths. Both decoders
    // share the CRC and tag messages but report a wrong length with different texts.
    const Row rows[] = {
        {"clear flag", good, false, crc, crc},
        {"basic tag", with([](AMInfoFields& f) { f.basicTag = 22; }), true, basicTag, basicTag},
        {"both tags wrong", with([](AMInfoFields& f) { f.basicTag = 0, f.versionTag = 0; }), true,
         basicTag, basicTag},
        {"version tag", with([](AMInfoFields& f) { f.versionTag = 28; }), true, versionTag,
         versionTag},
        {"basic length", with([](AMInfoFields& f) { f.basicLength = 207; }), true, length,
         burnLength},
        {"version length 119", with([](AMInfoFields& f) { f.versionLength = 119; }), true, length,
         burnLength},
        {"wrong tag beats wrong length",
         with([](AMInfoFields& f) { f.versionTag = 1, f.basicLength = 1; }), true, versionTag,
         versionTag},
        {"empty body", {}, true, basicTag, basicTag},
        {"cut inside the basic record", Bytes(good.begin(), good.begin() + 211), true, basicTag,
         basicTag},
        {"cut before the version lengths", Bytes(good.begin(), good.begin() + 215), true,
         versionTag, versionTag},
        {"cut inside the version texts", Bytes(good.begin(), good.begin() + 335), true, versionTag,
         nullptr},
    };
    // A body too short for a record fails with that record's tag message: 211 bytes fail on the
    // basic tag and 215 on the version tag. The burn decoder reads only the first 216 bytes, so a
    // 335-byte body passes it.
    for (const Row& row : rows) {
        const auto other = decodeAMInfo(row.body, row.crc);
        ASSERT_FALSE(other) << row.name;
        EXPECT_EQ(other.failure(), kError(row.otherFunctions)) << row.name;
        const auto burn = decodeAMInfoForBurn(row.body, row.crc);
        if (row.burn) {
            ASSERT_FALSE(burn) << row.name;
            EXPECT_EQ(burn.failure(), kError(row.burn)) << row.name;
        } else {
            EXPECT_TRUE(burn) << row.name << ": the burn read-back needs only 216 bytes";
        }
    }
    // Bytes past the 336 that are read are ignored.
    Bytes oversized = good;
    oversized.resize(1000, 0x55);
    EXPECT_TRUE(decodeAMInfo(oversized, true));
}

TEST(PortMacDecoder, FlagTagAndLength) {
    // Tag 2, length 6, then the six MAC bytes.
    const Bytes good = {0, 2, 0, 6, 0x00, 0x1A, 0x0B, 0xFF, 0x01, 0x02};
    const auto mac = decodePortMac(good, true);
    ASSERT_TRUE(mac && mac->ok());
    EXPECT_EQ(mac->value(), (MacBytes{0x00, 0x1A, 0x0B, 0xFF, 0x01, 0x02}));

    Bytes badLength = good;
    badLength[3] = 5;
    // A wrong length still decodes to a value, but one that carries a failure; a wrong tag, a
    // failed CRC or a short body fail the outer result instead.
    const auto failed = decodePortMac(badLength, true);
    ASSERT_TRUE(failed);
    ASSERT_FALSE(failed->ok());
    EXPECT_EQ(failed->failure(), kError("读取Port MAC地址失败, 请重新操作!"));

    Bytes badTag = good;
    badTag[1] = 3;
    EXPECT_FALSE(decodePortMac(badTag, true));
    EXPECT_FALSE(decodePortMac(good, false));
    EXPECT_FALSE(decodePortMac(ByteView(good).first(9), true));
}

const std::array<std::string, 10> kLabel = {"V1",         "BoardX", "ESN0123456789", "Item7",
                                            "2024-01-02", "Vendor", "Issue1",        "CLEI",
                                            "BOM9",       "Extra"};

TEST(ElabelDecoder, TextOfTheTenFields) {
    const auto reply = decodeElabel(elabelBody(1, kLabel), true);
    ASSERT_TRUE(reply);
    ASSERT_TRUE(reply->record);
    EXPECT_EQ(elabelText(*reply->record),
              "ArchivesInfoVersion: V1\nBoardType: BoardX\nBarCode: ESN0123456789\nItem: Item7\n"
              "ManufDate: 2024-01-02\nVendorName: Vendor\nIssueNumber: Issue1\nCLEICode: "
              "CLEI\nBOM: BOM9\n"
              "ExInfo: Extra");
    EsnBytes esn{};
    std::memcpy(esn.data(), "ESN0123456789", 13);
    // barCodeOf copies the bar code into a fixed EsnBytes array, zero after its 13 characters.
    EXPECT_EQ(barCodeOf(*reply->record), esn);
    // A default record prints every label with an empty value.
    EXPECT_EQ(elabelText(ElabelRecord{}),
              "ArchivesInfoVersion: \nBoardType: \nBarCode: \nItem: \nManufDate: \nVendorName: "
              "\nIssueNumber: \n"
              "CLEICode: \nBOM: \nExInfo: ");
}

TEST(ElabelDecoder, StatusFlagTagAndLength) {
    // Status 0 decodes successfully but yields no record.
    const auto notTaken = decodeElabel(elabelBody(0, kLabel), true);
    ASSERT_TRUE(notTaken);
    EXPECT_EQ(notTaken->status, 0u);
    EXPECT_FALSE(notTaken->record);
    // Status other than 1 needs only tag and status.
    EXPECT_TRUE(decodeElabel(ByteView(elabelBody(2, kLabel)).first(8), true));

    const Failure tag = kError("应答报文的Tag错误, 请重新查询!");
    EXPECT_EQ(decodeElabel(elabelBody(1, kLabel), false).failure(),
              kError("查询ESN的应答报文的CRC校验失败, 请重新查询ESN!"));
    EXPECT_EQ(decodeElabel(elabelBody(1, kLabel, 11), true).failure(), tag);
    // Status 1 needs the full 280 bytes. One byte fewer, or any body shorter than the 8-byte
    // header whatever the status, fails with the tag message.
    EXPECT_EQ(decodeElabel(ByteView(elabelBody(1, kLabel)).first(279), true).failure(), tag);
    EXPECT_EQ(decodeElabel(ByteView(elabelBody(0, kLabel)).first(7), true).failure(), tag);
    EXPECT_EQ(decodeElabel(Bytes{}, true).failure(), tag);

    // Bytes beyond 280 are ignored, so the record equals the one decoded from the exact-size body.
    Bytes oversized = elabelBody(1, kLabel);
    oversized.resize(400, 'Z');
    const auto cut = decodeElabel(oversized, true);
    ASSERT_TRUE(cut && cut->record);
    EXPECT_EQ(*cut->record, *decodeElabel(elabelBody(1, kLabel), true)->record);
}

TEST(CheckNodeDecoder, RecordLines) {
    // failTimes 0xFFFFFFFF shows as -1, so it is read as signed. The thresholds show as
    // characters: 0x33 as 3, and 3 as a raw control byte.
    CheckNodeRecord first{"dev0", "fan check", 0xFFFFFFFF, 65535, 999, 0x33, 3};
    // A 32-byte check name fills its field with no terminator, and threshold 0xE9 shows as the
    // UTF-8 bytes C3 A9.
    CheckNodeRecord second{"12345678", std::string(32, 'c'), 7, 1, 2, 'A', 0xE9};
    const auto page = decodeCheckNodePage(checkNodeBody({first, second}, 1), true);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->lastPageFlag, 1);
    EXPECT_EQ(page->text,
              "Node0\nDev name: dev0\nCheck name: fan check\nLast failtimes: -1\nLog lasttime(s）: "
              "65535\n"
              "Log lasttime(ms）: 999\nLog times threshold: 3\nAlarm times threshold: \x03\n"
              "Node1\nDev name: 12345678\nCheck name: " +
                  std::string(32, 'c') +
                  "\nLast failtimes: 7\nLog lasttime(s）: 1\nLog lasttime(ms）: 2\nLog times "
                  "threshold: A\n"
                  "Alarm times threshold: \xC3\xA9\n");
    // The same nodes as values, for the result's table.
    ASSERT_EQ(page->nodes.size(), 2u);
    const CheckNode& a = page->nodes[0];
    EXPECT_EQ(a.deviceName, "dev0");
    EXPECT_EQ(a.checkName, "fan check");
    // The value form keeps the signed -1 and the raw threshold bytes that the text shows as
    // characters.
    EXPECT_EQ(a.failTimes, -1);
    EXPECT_EQ(a.lastSeconds, 65535);
    EXPECT_EQ(a.lastMillis, 999);
    EXPECT_EQ(a.logThreshold, 0x33);
    EXPECT_EQ(a.alarmThreshold, 3);
    EXPECT_TRUE(a.failedRecently());
    const CheckNode& b = page->nodes[1];
    EXPECT_EQ(b.deviceName, "12345678");
    EXPECT_EQ(b.checkName, std::string(32, 'c'));
    EXPECT_EQ(b.failTimes, 7);
    EXPECT_EQ(b.alarmThreshold, 0xE9);
    EXPECT_TRUE(b.failedRecently());
    // A default, all-zero node does not count as failed recently.
    EXPECT_FALSE(CheckNode{}.failedRecently());

    // A page with no records decodes to empty text and no nodes, but keeps its last-page flag.
    const auto empty = decodeCheckNodePage(checkNodeBody({}, 0), true);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text, "");
    EXPECT_TRUE(empty->nodes.empty());
    EXPECT_EQ(empty->lastPageFlag, 0);
}

TEST(CheckNodeDecoder, FlagTagAndShortPages) {
    const Bytes good = checkNodeBody({CheckNodeRecord{}, CheckNodeRecord{}}, 0);
    const Failure tag = kError("读AM自检结果的Tag错误!");
    EXPECT_EQ(decodeCheckNodePage(good, false).failure(),
              kError("读取AM自检结果的应答报文的CRC校验失败, 请重新读取!"));
    EXPECT_EQ(decodeCheckNodePage(checkNodeBody({}, 1, 25), true).failure(), tag);
    // A body one byte short of 8 plus 52 per counted record fails with the tag message; 51 extra
    // bytes, less than a record, are accepted.
    EXPECT_EQ(decodeCheckNodePage(ByteView(good).first(good.size() - 1), true).failure(), tag);
    EXPECT_EQ(decodeCheckNodePage(ByteView(good).first(7), true).failure(), tag);
    Bytes longer = good;
    longer.resize(good.size() + 51, 'x');
    EXPECT_TRUE(decodeCheckNodePage(longer, true));
}

TEST(MaintenanceDecoders, OutcomesAndMessages) {
    struct Row {
        const char* name;
        MaintenanceOutcome (*decode)(ByteView, bool, const Translator&);
        Bytes body;
        bool crc;
        bool succeeded;
        Failure alert;
    };
    // Result 0 succeeds and the other tested values fail. A 7-byte body, one byte short of tag
    // plus result, fails as a tag error.
    const Row rows[] = {
        {"key ok",
         decodeSetDefaultKeyResult,
         resultBody(1, 0),
         true,
         true,
         {"OK", "Set Default Key Succeed"}},
        {"key failed",
         decodeSetDefaultKeyResult,
         resultBody(1, 9),
         true,
         false,
         {"ERROR", "Set Default Key Failure!"}},
        {"key tag", decodeSetDefaultKeyResult, resultBody(2, 0), true, false,
         kError("还原缺省密钥应答报文的Tag错误!")},
        {"key crc", decodeSetDefaultKeyResult, resultBody(1, 0), false, false,
         kError("还原缺省密钥的应答报文的CRC校验失败!")},
        {"key short", decodeSetDefaultKeyResult, Bytes{0, 1, 0, 0, 0, 0, 0}, true, false,
         kError("还原缺省密钥应答报文的Tag错误!")},
        {"factory ok",
         decodeClearCfgResult,
         resultBody(1, 0),
         true,
         true,
         {"OK", "Restore Factory Succeed"}},
        {"factory failed",
         decodeClearCfgResult,
         resultBody(1, 1),
         true,
         false,
         {"ERROR", "Restore Factory Failure!"}},
        {"factory tag", decodeClearCfgResult, resultBody(0, 0), true, false,
         kError("恢复出厂设置的应答报文的Tag错误!")},
        {"factory crc", decodeClearCfgResult, resultBody(1, 0), false, false,
         kError("恢复出厂设置的应答报文的CRC校验失败!")},
    };
    for (const Row& row : rows) {
        // With Translator::original() the success and failure alerts are the English titles and
        // texts in the rows.
        const MaintenanceOutcome outcome = row.decode(row.body, row.crc, Translator::original());
        EXPECT_EQ(outcome.succeeded, row.succeeded) << row.name;
        EXPECT_EQ(outcome.alert, row.alert) << row.name;
    }
}

TEST(OpticalModuleDecoder, FullRecordAndShortRecords) {
    const std::array<std::string, 6> fields = {
        "SW1.0", "APP2", "BIOS3", "PARAM4", "SN0123456789ABCD", "2023-05-06"};
    const Bytes record = opticalRecord(fields, 10.0);
    // Six 16-byte texts, then the distance as a double at byte 96, shown with six decimals.
    EXPECT_EQ(lightVersionText(record),
              "Software version: SW1.0\nAPP version: APP2\nBIOS version: BIOS3\nParameter version: "
              "PARAM4\n"
              "Serial number: SN0123456789ABCD\nProduction Date: 2023-05-06\nTransmission "
              "distance(km): 10.000000");

    // Only whole fields are shown: 40 bytes hold the first two 16-byte texts, so the third, cut
    // after 8 bytes, shows empty.
    EXPECT_EQ(lightVersionText(ByteView(record).first(40)),
              "Software version: SW1.0\nAPP version: APP2\nBIOS version: \nParameter version: "
              "\nSerial number: \n"
              "Production Date: \nTransmission distance(km): ");
    // With 103 bytes the distance lacks one byte and shows empty, while the texts before it match
    // the full record.
    EXPECT_EQ(lightVersionText(ByteView(record).first(103)).substr(0, 140),
              lightVersionText(record).substr(0, 140));
    EXPECT_TRUE(
        lightVersionText(ByteView(record).first(103)).ends_with("Transmission distance(km): "));
    // An empty record still yields every label.
    EXPECT_EQ(
        lightVersionText(Bytes{}),
        "Software version: \nAPP version: \nBIOS version: \nParameter version: \nSerial number: \n"
        "Production Date: \nTransmission distance(km): ");
}

TEST(BurnResultDecoder, MessagesOfEveryItem) {
    struct Row {
        int replyCode;
        BurnItem item;
        const char* crc;
        const char* tag;
        const char* failure;
    };
    const Row rows[] = {
        {code::kIPReply, BurnItem::IP, "烧录IP的应答报文的CRC校验失败!", "烧录IP应答报文的Tag错误!",
         "烧录IP失败!"},
        {code::kVlanType1Reply, BurnItem::TPID1, "烧录TPID1的应答报文的CRC校验失败!",
         "烧录TPID1应答报文的Tag错误!", "烧录TPID1失败!"},
        {code::kVlanType2Reply, BurnItem::TPID2, "烧录TPID2的应答报文的CRC校验失败!",
         "烧录TPID2应答报文的Tag错误!", "烧录TPID2失败!"},
        {code::kPevlanReply, BurnItem::Pevlan, "烧录Pevlan的应答报文的CRC校验失败!",
         "烧录Pevlan应答报文的Tag错误!", "烧录Pevlan失败!"},
        {code::kCevlanReply, BurnItem::Cevlan, "烧录Cevlan的应答报文的CRC校验失败!",
         "烧录Cevlan应答报文的Tag错误!", "烧录Cevlan失败!"},
        {code::kDevicenameReply, BurnItem::Devicename, "烧录设备名称的应答报文的CRC校验失败!",
         "烧录设备名称应答报文的Tag错误!", "烧录设备名称失败!"},
        {code::kIfnameReply, BurnItem::Ifname, "烧录端口名称的应答报文的CRC校验失败!",
         "烧录端口名称应答报文的Tag错误!", "烧录端口名称失败!"},
    };
    for (const Row& row : rows) {
        // Each burn reply code maps to one item, and each item has its own CRC, tag and failure
        // messages.
        EXPECT_EQ(burnItemForReplyCode(row.replyCode), row.item) << row.replyCode;
        // Tag 1 with result 0 is success, reported as no failure.
        EXPECT_FALSE(checkBurnResult(row.item, resultBody(1, 0), true)) << row.replyCode;
        EXPECT_EQ(checkBurnResult(row.item, resultBody(1, 0), false), kError(row.crc))
            << row.replyCode;
        EXPECT_EQ(checkBurnResult(row.item, resultBody(2, 0), true), kError(row.tag))
            << row.replyCode;
        // A 7-byte body gets the tag message, not a length message.
        EXPECT_EQ(checkBurnResult(row.item, Bytes{0, 1, 0, 0, 0, 0, 0}, true), kError(row.tag))
            << row.replyCode;
        EXPECT_EQ(checkBurnResult(row.item, resultBody(1, 5), true), kError(row.failure))
            << row.replyCode;
    }
    // These codes are not burn replies, so they map to no item.
    for (int other : {0, 4, 24, 80, 90, 133})
        EXPECT_FALSE(burnItemForReplyCode(other)) << other;
}

}  // namespace
}  // namespace amfield
