/*
 * Turns the bodies of the AM's replies into structured values and operator-facing text. Each
 * decoder takes the body after the frame header, a flag saying whether the caller's CRC check
 * passed, and a Translator. It tests the flag first, then tags, sizes and lengths at the fixed
 * offsets in the layout namespaces below, and reads fields only after that. Failures come back as
 * a Failure with a translated title and message. Burn results are also offered as a plain
 * BurnResultStatus, so callers can pick the message themselves.
 */
#include "protocol/ReplyDecoders.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "protocol/MessageFormat.h"

namespace amfield {
namespace {

// Marked with N_ so the text is collected for translation, while the lookup itself happens at each
// call, in error().
constexpr const char* kErrorTitle = N_("错误");

// A protocol failure: the title "错误" and `message`, both in the operator's language.
Failure error(const Translator& language, const char* message) {
    return Failure{language.tr(kErrorTitle), language.tr(message)};
}

// AM basic information: a basic-information record (tag 21, value length 208) followed by a
// version record (tag 27, value length 120).
namespace aminfo {
constexpr std::size_t kTag = 0;
constexpr std::size_t kLength = 2;
constexpr std::size_t kHostName = 12, kHostNameWidth = 64;
constexpr std::size_t kPortName = 76, kPortNameWidth = 52;
constexpr std::size_t kIp = 128;
constexpr std::size_t kTpid1 = 132;
constexpr std::size_t kTpid2 = 136;
constexpr std::size_t kPevlan = 140;
constexpr std::size_t kCevlan = 142;
constexpr std::size_t kBasicRecordEnd = 212;
constexpr std::size_t kVersionTag = 212;
constexpr std::size_t kVersionLength = 214;
constexpr std::size_t kVersionFieldsEnd = 216;  // what the burn read-back needs
constexpr std::size_t kVersionParts[4][2] = {{216, 8}, {224, 8}, {232, 8}, {240, 96}};
constexpr std::size_t kSize = 336;
constexpr std::uint16_t kBasicTagValue = 21, kBasicLengthValue = 208;
constexpr std::uint16_t kVersionTagValue = 27, kVersionLengthValue = 120;
// The asserts tie the offsets together: the basic record is 4 header bytes plus 208, ending at
// 212, and the version record 4 plus 120, ending at 336, exactly where the last version part, 240
// + 96, ends.
static_assert(kVersionParts[3][0] + kVersionParts[3][1] == kSize);
static_assert(kBasicRecordEnd == 4 + kBasicLengthValue &&
              kSize == kBasicRecordEnd + 4 + kVersionLengthValue);
}  // namespace aminfo

// Keeps the raw bytes of a name field up to its first zero byte, or the whole field when it has
// none; AMInfo carries this beside the decoded text.
Bytes textBytes(ByteView field) {
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    return Bytes(field.begin(), end);
}

// Both screens check in the same order; only the length message and how much of the body they
// need differ (the burn screen does not read the version texts).
Result<AMInfo> decodeAMInfoChecked(ByteView body, bool isCheckCrc, const char* lengthMessage,
                                   std::size_t neededSize, const Translator& language) {
    using namespace aminfo;
    // The order decides the operator's message: a short body fails the basic tag test before the
    // version one, and the lengths are compared only once both tags are known present. With
    // neededSize 216 the version tag at 212 is still covered.
    if (!isCheckCrc)
        return error(language, N_("读取AM基本信息的应答报文的CRC校验失败, 请重新读取!"));
    // Reading past the end gives an empty optional, which compares unequal to the tag value; the
    // size test in front makes such a body fail with the tag message.
    if (body.size() < kBasicRecordEnd || readU16BE(body, kTag) != kBasicTagValue) {
        return error(language, N_("读取AM基本信息应答报文的Tag错误!"));
    }
    if (body.size() < neededSize || readU16BE(body, kVersionTag) != kVersionTagValue) {
        return error(language, N_("读取AM版本信息应答报文的Tag错误!"));
    }
    if (readU16BE(body, kLength) != kBasicLengthValue ||
        readU16BE(body, kVersionLength) != kVersionLengthValue) {
        return error(language, lengthMessage);
    }

    AMInfo info;
    // Every fixed field read here ends before byte 212, which the tag test already proved present,
    // so none of these dereferences meets an empty optional.
    std::copy_n(body.begin() + kIp, 4, info.ip.begin());
    info.tpid1 = *readU32BE(body, kTpid1);
    info.tpid2 = *readU32BE(body, kTpid2);
    info.pevlan = *readU16BE(body, kPevlan);
    info.cevlan = *readU16BE(body, kCevlan);
    const ByteView host = body.subspan(kHostName, kHostNameWidth);
    const ByteView port = body.subspan(kPortName, kPortNameWidth);
    info.hostName = text::field(host);
    info.portName = text::field(port);
    info.hostNameBytes = textBytes(host);
    info.portNameBytes = textBytes(port);
    // On the burn path the body may end anywhere from byte 216 on, so the version parts go through
    // sliceClipped; subspan would need the whole range inside the body.
    for (std::size_t i = 0; i < 4; ++i) {
        info.version[i] = text::field(sliceClipped(body, kVersionParts[i][0], kVersionParts[i][1]));
    }

    // The four version parts are joined without a separator for the summary's last line.
    std::string version;
    for (const std::string& part : info.version)
        version += part;
    // The summary has no MAC line; amInfoDialogText appends one from the stored MAC, not from this
    // reply.
    std::string& out = info.resultAMInfo;
    out += language.tr("IP Address: %1", text::ipv4(info.ip)) + "\n";
    out += language.tr("TPID1: %1", text::unsignedOrEmpty(info.tpid1)) + "\n";
    out += language.tr("TPID2: %1", text::unsignedOrEmpty(info.tpid2)) + "\n";
    out += language.tr("Pevlan: %1", text::unsignedOrEmpty(info.pevlan)) + "\n";
    out += language.tr("Cevlan: %1", text::unsignedOrEmpty(info.cevlan)) + "\n";
    out += language.tr("Host Name: %1", info.hostName) + "\n";
    out += language.tr("Port Name: %1", info.portName) + "\n";
    out += language.tr("Software Version Information: %1", version);
    return info;
}

// tag_DEVM_ManufactureInfo: ten text fields.
struct ElabelField {
    std::size_t offset;
    std::size_t width;
    const char* line;  // the field's value is %1
};
// Fields are consecutive, each starting where the previous ends, and the assert below checks that
// the last, 256 + 16, reaches kElabelRecordSize.
constexpr ElabelField kElabelFields[] = {
    {0, 16, N_("ArchivesInfoVersion: %1")},
    {16, 32, N_("BoardType: %1")},
    {48, 32, N_("BarCode: %1")},
    {80, 32, N_("Item: %1")},
    {112, 16, N_("ManufDate: %1")},
    {128, 32, N_("VendorName: %1")},
    {160, 32, N_("IssueNumber: %1")},
    {192, 32, N_("CLEICode: %1")},
    {224, 32, N_("BOM: %1")},
    {256, 16, N_("ExInfo: %1")},
};
static_assert(kElabelFields[9].offset + kElabelFields[9].width == kElabelRecordSize);

namespace elabel {
constexpr std::size_t kTag = 0;
constexpr std::size_t kStatus = 4;
constexpr std::size_t kRecord = 8;
constexpr std::size_t kSize = kRecord + kElabelRecordSize;  // 280: the body is cut here
constexpr std::uint16_t kTagValue = 10;
static_assert(kSize == 280);
}  // namespace elabel

namespace checknode {
constexpr std::size_t kTag = 0;
// The record count is the single byte at 5, so a page holds at most 255 records of 52 bytes; byte
// 6 is the last-page flag.
constexpr std::size_t kCount = 5;
constexpr std::size_t kLastPage = 6;
constexpr std::size_t kRecords = 8;
constexpr std::size_t kRecordSize = 52;
constexpr std::uint16_t kTagValue = 24;
// Record offsets.
constexpr std::size_t kDevName = 0, kDevNameWidth = 8;
constexpr std::size_t kCheckName = 8, kCheckNameWidth = 32;
constexpr std::size_t kFailTimes = 40;
constexpr std::size_t kLastSeconds = 44;
constexpr std::size_t kLastMillis = 46;
constexpr std::size_t kLogThreshold = 48;
constexpr std::size_t kAlarmThreshold = 49;
}  // namespace checknode

// Set-default-key and restore-factory results share the burn results' layout: tag 1, two bytes,
// result code u32 (0 = done).
constexpr std::size_t kResultTag = 0;
constexpr std::size_t kResultCode = 4;
constexpr std::size_t kResultSize = 8;
constexpr std::uint16_t kResultTagValue = 1;

struct MaintenanceTexts {
    const char* crcMessage;
    const char* tagMessage;
    const char* failure;
    const char* success;
};

// A nonzero result code gives the "ERROR" title with the operation's failure text, while CRC and
// tag problems use the common error title; the bool is true only for result code 0.
MaintenanceOutcome decodeMaintenance(ByteView body, bool isCheckCrc, const MaintenanceTexts& texts,
                                     const Translator& language) {
    if (!isCheckCrc)
        return {false, error(language, texts.crcMessage)};
    if (body.size() < kResultSize || readU16BE(body, kResultTag) != kResultTagValue) {
        return {false, error(language, texts.tagMessage)};
    }
    if (*readU32BE(body, kResultCode) != 0)
        return {false, Failure{language.tr("ERROR"), language.tr(texts.failure)}};
    return {true, Failure{language.tr("OK"), language.tr(texts.success)}};
}

struct OpticalField {
    std::size_t offset;
    const char* line;  // the field's value is %1
};
constexpr OpticalField kOpticalTextFields[] = {
    {0, N_("Software version: %1")}, {16, N_("APP version: %1")},
    {32, N_("BIOS version: %1")},    {48, N_("Parameter version: %1")},
    {64, N_("Serial number: %1")},   {80, N_("Production Date: %1")},
};
constexpr std::size_t kOpticalTextWidth = 16;
constexpr std::size_t kOpticalDistance = 96;
static_assert(kOpticalDistance + 8 == kOpticalRecordSize);

}  // namespace

Result<AMInfo> decodeAMInfo(ByteView body, bool isCheckCrc, const Translator& language) {
    return decodeAMInfoChecked(body, isCheckCrc, N_("读取AM基本信息失败, 请重新读取!"),
                               aminfo::kSize, language);
}

Result<AMInfo> decodeAMInfoForBurn(ByteView body, bool isCheckCrc, const Translator& language) {
    return decodeAMInfoChecked(body, isCheckCrc, N_("读取PORT信息失败, 无法验证烧录是否正确!"),
                               aminfo::kVersionFieldsEnd, language);
}

std::string amInfoDialogText(const std::string& resultAMInfo, const MacBytes& storedMac,
                             const Translator& language) {
    return resultAMInfo + "\n" + macAddressLine(storedMac, language);
}

std::string macAddressLine(const MacBytes& mac, const Translator& language) {
    return language.tr("MAC Address: %1", text::mac(mac));
}

// Unlike the other decoders, a failed CRC, a body under 10 bytes or a tag other than 2 gives no
// result at all rather than a Failure; only a tag-2 body whose length is not 6 reports an error.
std::optional<Result<MacBytes>> decodePortMac(ByteView body, bool isCheckCrc,
                                              const Translator& language) {
    constexpr std::size_t kTag = 0, kLength = 2, kMac = 4, kSize = 10;
    if (!isCheckCrc || body.size() < kSize || readU16BE(body, kTag) != 2)
        return std::nullopt;
    if (readU16BE(body, kLength) != 6)
        return Result<MacBytes>(error(language, N_("读取Port MAC地址失败, 请重新操作!")));
    MacBytes mac{};
    std::copy_n(body.begin() + kMac, mac.size(), mac.begin());
    return Result<MacBytes>(mac);
}

Result<ElabelReply> decodeElabel(ByteView body, bool isCheckCrc, const Translator& language) {
    using namespace elabel;
    if (!isCheckCrc)
        return error(language, N_("查询ESN的应答报文的CRC校验失败, 请重新查询ESN!"));
    // Cut at 280 bytes, so anything after the record is ignored.
    const ByteView label = body.first(std::min(body.size(), kSize));
    const auto tag = readU16BE(label, kTag);
    const auto status = readU32BE(label, kStatus);
    // A label that claims a record (status 1) must hold all of it.
    if (tag != kTagValue || !status || (*status == 1 && label.size() < kSize)) {
        return error(language, N_("应答报文的Tag错误, 请重新查询!"));
    }
    ElabelReply reply;
    reply.status = *status;
    if (*status == 1) {
        ElabelRecord record{};
        std::copy_n(label.begin() + kRecord, kElabelRecordSize, record.begin());
        reply.record = record;
    }
    return reply;
}

// One line per field in table order, joined by newlines with none after the last.
std::string elabelText(const ElabelRecord& record, const Translator& language) {
    std::string out;
    for (const ElabelField& f : kElabelFields) {
        if (!out.empty())
            out += "\n";
        out += language.tr(f.line, text::field(ByteView(record).subspan(f.offset, f.width)));
    }
    return out;
}

EsnBytes barCodeOf(const ElabelRecord& record) {
    EsnBytes esn{};
    std::copy_n(record.begin() + kElabelBarCodeOffset, esn.size(), esn.begin());
    return esn;
}

Result<CheckNodePage> decodeCheckNodePage(ByteView body, bool isCheckCrc,
                                          const Translator& language) {
    using namespace checknode;
    if (!isCheckCrc)
        return error(language, N_("读取AM自检结果的应答报文的CRC校验失败, 请重新读取!"));
    const auto tag = readU16BE(body, kTag);
    // The size test also keeps the subtraction below from wrapping: body.size() - 8 is computed
    // only for a body of at least 8 bytes.
    if (tag != kTagValue || body.size() < kRecords)
        return error(language, kCheckNodeTagMessage);
    const std::size_t count = body[kCount];
    // Every announced record must be present: count 3 needs 8 + 3 * 52 = 164 bytes; bytes beyond
    // the last record are ignored.
    if (body.size() - kRecords < count * kRecordSize)
        return error(language, kCheckNodeTagMessage);

    CheckNodePage page;
    page.lastPageFlag = body[kLastPage];
    // Appended line by line into one buffer: a page holds up to 255 records.
    std::string& out = page.text;
    const auto line = [&out](const std::string& text) {
        out += text;
        out += '\n';
    };
    page.nodes.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const ByteView r = body.subspan(kRecords + i * kRecordSize, kRecordSize);
        CheckNode& node = page.nodes.emplace_back();
        node.deviceName = text::field(r.subspan(kDevName, kDevNameWidth));
        node.checkName = text::field(r.subspan(kCheckName, kCheckNameWidth));
        // Stored as signed, so a count with its top bit set prints as negative.
        node.failTimes = static_cast<std::int32_t>(*readU32BE(r, kFailTimes));
        node.lastSeconds = *readU16BE(r, kLastSeconds);
        node.lastMillis = *readU16BE(r, kLastMillis);
        node.logThreshold = r[kLogThreshold];
        node.alarmThreshold = r[kAlarmThreshold];
        // Nodes are numbered from 0 in the text, in record order.
        line(language.tr("Node%1", text::decimal(i)));
        line(language.tr("Dev name: %1", node.deviceName));
        line(language.tr("Check name: %1", node.checkName));
        line(language.tr("Last failtimes: %1", text::decimal(node.failTimes)));
        line(language.tr("Log lasttime(s）: %1", text::decimal(node.lastSeconds)));
        line(language.tr("Log lasttime(ms）: %1", text::decimal(node.lastMillis)));
        line(language.tr("Log times threshold: %1", text::character(node.logThreshold)));
        line(language.tr("Alarm times threshold: %1", text::character(node.alarmThreshold)));
    }
    return page;
}

MaintenanceOutcome decodeSetDefaultKeyResult(ByteView body, bool isCheckCrc,
                                             const Translator& language) {
    static constexpr MaintenanceTexts kTexts = {
        N_("还原缺省密钥的应答报文的CRC校验失败!"), N_("还原缺省密钥应答报文的Tag错误!"),
        N_("Set Default Key Failure!"), N_("Set Default Key Succeed")};
    return decodeMaintenance(body, isCheckCrc, kTexts, language);
}

MaintenanceOutcome decodeClearCfgResult(ByteView body, bool isCheckCrc,
                                        const Translator& language) {
    static constexpr MaintenanceTexts kTexts = {
        N_("恢复出厂设置的应答报文的CRC校验失败!"), N_("恢复出厂设置的应答报文的Tag错误!"),
        N_("Restore Factory Failure!"), N_("Restore Factory Succeed")};
    return decodeMaintenance(body, isCheckCrc, kTexts, language);
}

// Six 16-byte text fields at 0, 16, ..., 80, each shown empty when the record stops inside it,
// then the distance in the 8 bytes after them.
std::string lightVersionText(ByteView record, const Translator& language) {
    std::string out;
    for (const OpticalField& f : kOpticalTextFields) {
        // A field only partly received shows nothing rather than a cut text.
        std::string value;
        if (record.size() >= f.offset + kOpticalTextWidth)
            value = text::field(record.subspan(f.offset, kOpticalTextWidth));
        out += language.tr(f.line, value) + "\n";
    }
    std::string distanceText;
    // A record under 104 bytes leaves the distance empty. Byte 96 lands in the lowest position: 00
    // 00 00 00 00 00 24 40 makes 0x4024000000000000, the double 10.0, printed "10.000000".
    if (record.size() >= kOpticalRecordSize) {
        std::uint64_t bits = 0;
        for (int i = 7; i >= 0; --i)
            bits = (bits << 8) | record[kOpticalDistance + i];  // little-endian
        double distance;
        static_assert(sizeof distance == sizeof bits);
        // memcpy reinterprets the bits without breaking aliasing rules; the assert above requires
        // a 64-bit double.
        std::memcpy(&distance, &bits, sizeof distance);
        distanceText = text::fixed6(distance);
    }
    return out + language.tr("Transmission distance(km): %1", distanceText);
}

// Same tag and result-code tests as decodeMaintenance, but returns a status instead of texts, so
// the message can be chosen per burn item.
BurnResultStatus checkBurnResult(ByteView body, bool isCheckCrc) {
    if (!isCheckCrc)
        return BurnResultStatus::FailedCheck;
    if (body.size() < kResultSize || readU16BE(body, kResultTag) != kResultTagValue)
        return BurnResultStatus::WrongTag;
    if (*readU32BE(body, kResultCode) != 0)
        return BurnResultStatus::NotStored;
    return BurnResultStatus::Stored;
}

// Stored maps to the empty string; the final return covers a value outside the four enumerators.
const char* burnResultMessage(BurnItem item, BurnResultStatus status) {
    const BurnItemEntry& entry = burnItemEntry(item);
    switch (status) {
        case BurnResultStatus::Stored:
            return "";
        case BurnResultStatus::FailedCheck:
            return entry.crcMessage;
        case BurnResultStatus::WrongTag:
            return entry.tagMessage;
        case BurnResultStatus::NotStored:
            return entry.failureMessage;
    }
    return "";
}

// Empty means the item was stored; every other status becomes a Failure with the common error
// title and the item's own message.
std::optional<Failure> checkBurnResult(BurnItem item, ByteView body, bool isCheckCrc,
                                       const Translator& language) {
    const BurnResultStatus status = checkBurnResult(body, isCheckCrc);
    if (status == BurnResultStatus::Stored)
        return std::nullopt;
    return error(language, burnResultMessage(item, status));
}

}  // namespace amfield
