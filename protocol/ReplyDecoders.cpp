#include "protocol/ReplyDecoders.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "protocol/MessageFormat.h"

namespace amfield {
namespace {

constexpr const char* kErrorTitle = "错误";

Failure error(const char* message) {
    return Failure{kErrorTitle, message};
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
static_assert(kVersionParts[3][0] + kVersionParts[3][1] == kSize);
static_assert(kBasicRecordEnd == 4 + kBasicLengthValue &&
              kSize == kBasicRecordEnd + 4 + kVersionLengthValue);
}  // namespace aminfo

Bytes textBytes(ByteView field) {
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    return Bytes(field.begin(), end);
}

// Both screens check in the same order; only the length message and how much of the body they
// need differ (the burn screen does not read the version texts).
Result<AMInfo> decodeAMInfoChecked(ByteView body, bool isCheckCrc, const char* lengthMessage,
                                   std::size_t neededSize) {
    using namespace aminfo;
    if (!isCheckCrc)
        return error("读取AM基本信息的应答报文的CRC校验失败, 请重新读取!");
    if (body.size() < kBasicRecordEnd || readU16BE(body, kTag) != kBasicTagValue) {
        return error("读取AM基本信息应答报文的Tag错误!");
    }
    if (body.size() < neededSize || readU16BE(body, kVersionTag) != kVersionTagValue) {
        return error("读取AM版本信息应答报文的Tag错误!");
    }
    if (readU16BE(body, kLength) != kBasicLengthValue ||
        readU16BE(body, kVersionLength) != kVersionLengthValue) {
        return error(lengthMessage);
    }

    AMInfo info;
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
    for (std::size_t i = 0; i < 4; ++i) {
        info.version[i] = text::field(sliceClipped(body, kVersionParts[i][0], kVersionParts[i][1]));
    }

    std::string& out = info.resultAMInfo;
    out += "IP Address: " + text::ipv4(info.ip) + "\n";
    out += "TPID1: " + text::unsignedOrEmpty(info.tpid1) + "\n";
    out += "TPID2: " + text::unsignedOrEmpty(info.tpid2) + "\n";
    out += "Pevlan: " + text::unsignedOrEmpty(info.pevlan) + "\n";
    out += "Cevlan: " + text::unsignedOrEmpty(info.cevlan) + "\n";
    out += "Host Name: " + info.hostName + "\n";
    out += "Port Name: " + info.portName + "\n";
    out += "Software Version Information: ";
    for (const std::string& part : info.version)
        out += part;
    return info;
}

// tag_DEVM_ManufactureInfo: ten text fields.
struct ElabelField {
    std::size_t offset;
    std::size_t width;
    const char* label;
};
constexpr ElabelField kElabelFields[] = {
    {0, 16, "ArchivesInfoVersion: "},
    {16, 32, "BoardType: "},
    {48, 32, "BarCode: "},
    {80, 32, "Item: "},
    {112, 16, "ManufDate: "},
    {128, 32, "VendorName: "},
    {160, 32, "IssueNumber: "},
    {192, 32, "CLEICode: "},
    {224, 32, "BOM: "},
    {256, 16, "ExInfo: "},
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

MaintenanceOutcome decodeMaintenance(ByteView body, bool isCheckCrc,
                                     const MaintenanceTexts& texts) {
    if (!isCheckCrc)
        return {false, error(texts.crcMessage)};
    if (body.size() < kResultSize || readU16BE(body, kResultTag) != kResultTagValue) {
        return {false, error(texts.tagMessage)};
    }
    if (*readU32BE(body, kResultCode) != 0)
        return {false, Failure{"ERROR", texts.failure}};
    return {true, Failure{"OK", texts.success}};
}

struct OpticalField {
    std::size_t offset;
    const char* label;
};
constexpr OpticalField kOpticalTextFields[] = {
    {0, "Software version: "},   {16, "APP version: "},   {32, "BIOS version: "},
    {48, "Parameter version: "}, {64, "Serial number: "}, {80, "Production Date: "},
};
constexpr std::size_t kOpticalTextWidth = 16;
constexpr std::size_t kOpticalDistance = 96;
static_assert(kOpticalDistance + 8 == kOpticalRecordSize);

struct BurnTexts {
    const char* crcMessage;
    const char* tagMessage;
    const char* failure;
};

const BurnTexts& burnTexts(BurnItem item) {
    static const BurnTexts kTexts[] = {
        {"烧录IP的应答报文的CRC校验失败!", "烧录IP应答报文的Tag错误!", "烧录IP失败!"},
        {"烧录TPID1的应答报文的CRC校验失败!", "烧录TPID1应答报文的Tag错误!", "烧录TPID1失败!"},
        {"烧录TPID2的应答报文的CRC校验失败!", "烧录TPID2应答报文的Tag错误!", "烧录TPID2失败!"},
        {"烧录Pevlan的应答报文的CRC校验失败!", "烧录Pevlan应答报文的Tag错误!", "烧录Pevlan失败!"},
        {"烧录Cevlan的应答报文的CRC校验失败!", "烧录Cevlan应答报文的Tag错误!", "烧录Cevlan失败!"},
        {"烧录设备名称的应答报文的CRC校验失败!", "烧录设备名称应答报文的Tag错误!",
         "烧录设备名称失败!"},
        {"烧录端口名称的应答报文的CRC校验失败!", "烧录端口名称应答报文的Tag错误!",
         "烧录端口名称失败!"},
    };
    return kTexts[static_cast<int>(item)];
}

}  // namespace

Result<AMInfo> decodeAMInfo(ByteView body, bool isCheckCrc) {
    return decodeAMInfoChecked(body, isCheckCrc, "读取AM基本信息失败, 请重新读取!", aminfo::kSize);
}

Result<AMInfo> decodeAMInfoForBurn(ByteView body, bool isCheckCrc) {
    return decodeAMInfoChecked(body, isCheckCrc, "读取PORT信息失败, 无法验证烧录是否正确!",
                               aminfo::kVersionFieldsEnd);
}

std::string amInfoDialogText(const std::string& resultAMInfo, const MacBytes& storedMac) {
    return resultAMInfo + "\n" + "MAC Address: " + text::mac(storedMac);
}

std::optional<Result<MacBytes>> decodePortMac(ByteView body, bool isCheckCrc) {
    constexpr std::size_t kTag = 0, kLength = 2, kMac = 4, kSize = 10;
    if (!isCheckCrc || body.size() < kSize || readU16BE(body, kTag) != 2)
        return std::nullopt;
    if (readU16BE(body, kLength) != 6)
        return Result<MacBytes>(error("读取Port MAC地址失败, 请重新操作!"));
    MacBytes mac{};
    std::copy_n(body.begin() + kMac, mac.size(), mac.begin());
    return Result<MacBytes>(mac);
}

Result<ElabelReply> decodeElabel(ByteView body, bool isCheckCrc) {
    using namespace elabel;
    if (!isCheckCrc)
        return error("查询ESN的应答报文的CRC校验失败, 请重新查询ESN!");
    const ByteView label = body.first(std::min(body.size(), kSize));
    const auto tag = readU16BE(label, kTag);
    const auto status = readU32BE(label, kStatus);
    // A label that claims a record (status 1) must hold all of it.
    if (tag != kTagValue || !status || (*status == 1 && label.size() < kSize)) {
        return error("应答报文的Tag错误, 请重新查询!");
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

std::string elabelText(const ElabelRecord& record) {
    std::string out;
    for (const ElabelField& f : kElabelFields) {
        if (!out.empty())
            out += "\n";
        out += f.label;
        out += text::field(ByteView(record).subspan(f.offset, f.width));
    }
    return out;
}

EsnBytes barCodeOf(const ElabelRecord& record) {
    EsnBytes esn{};
    std::copy_n(record.begin() + kElabelBarCodeOffset, esn.size(), esn.begin());
    return esn;
}

Result<CheckNodePage> decodeCheckNodePage(ByteView body, bool isCheckCrc) {
    using namespace checknode;
    if (!isCheckCrc)
        return error("读取AM自检结果的应答报文的CRC校验失败, 请重新读取!");
    const auto tag = readU16BE(body, kTag);
    if (tag != kTagValue || body.size() < kRecords)
        return error("读AM自检结果的Tag错误!");
    const std::size_t count = body[kCount];
    if (body.size() - kRecords < count * kRecordSize)
        return error("读AM自检结果的Tag错误!");

    CheckNodePage page;
    page.lastPageFlag = body[kLastPage];
    // Appended piece by piece: a page holds up to 255 records, and a temporary per line would
    // cost an allocation each.
    std::string& out = page.text;
    const auto line = [&out](std::string_view label, const std::string& value) {
        out += label;
        out += value;
        out += '\n';
    };
    for (std::size_t i = 0; i < count; ++i) {
        const ByteView r = body.subspan(kRecords + i * kRecordSize, kRecordSize);
        line("Node", text::decimal(i));
        line("Dev name: ", text::field(r.subspan(kDevName, kDevNameWidth)));
        line("Check name: ", text::field(r.subspan(kCheckName, kCheckNameWidth)));
        line("Last failtimes: ",
             text::decimal(static_cast<std::int32_t>(*readU32BE(r, kFailTimes))));
        line("Log lasttime(s）: ", text::decimal(*readU16BE(r, kLastSeconds)));
        line("Log lasttime(ms）: ", text::decimal(*readU16BE(r, kLastMillis)));
        line("Log times threshold: ", text::character(r[kLogThreshold]));
        line("Alarm times threshold: ", text::character(r[kAlarmThreshold]));
    }
    return page;
}

MaintenanceOutcome decodeSetDefaultKeyResult(ByteView body, bool isCheckCrc) {
    static constexpr MaintenanceTexts kTexts = {
        "还原缺省密钥的应答报文的CRC校验失败!", "还原缺省密钥应答报文的Tag错误!",
        "Set Default Key Failure!", "Set Default Key Succeed"};
    return decodeMaintenance(body, isCheckCrc, kTexts);
}

MaintenanceOutcome decodeClearCfgResult(ByteView body, bool isCheckCrc) {
    static constexpr MaintenanceTexts kTexts = {
        "恢复出厂设置的应答报文的CRC校验失败!", "恢复出厂设置的应答报文的Tag错误!",
        "Restore Factory Failure!", "Restore Factory Succeed"};
    return decodeMaintenance(body, isCheckCrc, kTexts);
}

std::string lightVersionText(ByteView record) {
    std::string out;
    for (const OpticalField& f : kOpticalTextFields) {
        out += f.label;
        // A field only partly received shows nothing rather than a cut text.
        if (record.size() >= f.offset + kOpticalTextWidth) {
            out += text::field(record.subspan(f.offset, kOpticalTextWidth));
        }
        out += "\n";
    }
    out += "Transmission distance(km): ";
    if (record.size() >= kOpticalRecordSize) {
        std::uint64_t bits = 0;
        for (int i = 7; i >= 0; --i)
            bits = (bits << 8) | record[kOpticalDistance + i];  // little-endian
        double distance;
        static_assert(sizeof distance == sizeof bits);
        std::memcpy(&distance, &bits, sizeof distance);
        out += text::fixed6(distance);
    }
    return out;
}

std::optional<Failure> checkBurnResult(BurnItem item, ByteView body, bool isCheckCrc) {
    const BurnTexts& texts = burnTexts(item);
    if (!isCheckCrc)
        return error(texts.crcMessage);
    if (body.size() < kResultSize || readU16BE(body, kResultTag) != kResultTagValue) {
        return error(texts.tagMessage);
    }
    if (*readU32BE(body, kResultCode) != 0)
        return error(texts.failure);
    return std::nullopt;
}

std::optional<BurnItem> burnItemForReplyCode(int replyCode) {
    switch (replyCode) {
        case code::kIPReply:
            return BurnItem::IP;
        case code::kVlanType1Reply:
            return BurnItem::TPID1;
        case code::kVlanType2Reply:
            return BurnItem::TPID2;
        case code::kPevlanReply:
            return BurnItem::Pevlan;
        case code::kCevlanReply:
            return BurnItem::Cevlan;
        case code::kDevicenameReply:
            return BurnItem::Devicename;
        case code::kIfnameReply:
            return BurnItem::Ifname;
        default:
            return std::nullopt;
    }
}

}  // namespace amfield
