/*
 * Defines the table of burned configuration items and the lookups and comparisons that run over
 * it. burnItemEntry indexes the table by enumerator, and the other functions walk the rows in
 * table order. Each row fills either the numeric members (number, reportedNumber, encodeNumber) or
 * the name members (name, reportedName, encodeName), and every function branches on which one is
 * set. reportedBurnValues builds a BurnValues from an AMInfo. firstDifferingItem then compares it
 * with the values that were sent, and burnValueText turns one item back into form text.
 */
#include "protocol/BurnItems.h"

#include <algorithm>

#include "i18n/Translator.h"
#include "protocol/ReplyDecoders.h"

namespace amfield {
namespace {

std::uint32_t reportedAddress(const AMInfo& info) {
    return (std::uint32_t{info.ip[0]} << 24) | (std::uint32_t{info.ip[1]} << 16) |
           (std::uint32_t{info.ip[2]} << 8) | std::uint32_t{info.ip[3]};
}
// These accessors give each numeric row the same function-pointer type as reportedAddress, which
// lets the table store them in reportedNumber.
std::uint32_t reportedTpid1(const AMInfo& info) {
    return info.tpid1;
}
std::uint32_t reportedTpid2(const AMInfo& info) {
    return info.tpid2;
}
std::uint32_t reportedPevlan(const AMInfo& info) {
    return info.pevlan;
}
std::uint32_t reportedCevlan(const AMInfo& info) {
    return info.cevlan;
}

}  // namespace

// clang-format off
const std::array<BurnItemEntry, kBurnItemCount> kBurnItems = {{
    {BurnItem::IP, "ip", "ipAddrTextField", "ip", N_("IP Address"), N_("IP"),
     BurnFormRule::Address, "IP", 0, N_("IP地址校验失败"), nullptr,
     code::kIPReply, &MessageFormat::encodeIPPacket, nullptr,
     &BurnValues::ipAdd, nullptr, &BurnFormTexts::ip, 32, reportedAddress, nullptr,
     N_("烧录IP的应答报文的CRC校验失败!"), N_("烧录IP应答报文的Tag错误!"), N_("烧录IP失败!"),
     N_("IP烧录验证失败!")},
    {BurnItem::TPID1, "tpid1", "tpid1TextField", "tpid1", "TPID1", "TPID1",
     BurnFormRule::Tpid, "VLANTYPE1", 0, N_("%1长度为2bytes"), nullptr,
     code::kVlanType1Reply, &MessageFormat::encodeVLANTYPE1Packet, nullptr,
     &BurnValues::tpid1, nullptr, &BurnFormTexts::tpid1, 32, reportedTpid1, nullptr,
     N_("烧录TPID1的应答报文的CRC校验失败!"), N_("烧录TPID1应答报文的Tag错误!"),
     N_("烧录TPID1失败!"), N_("TPID1烧录验证失败!")},
    {BurnItem::TPID2, "tpid2", "tpid2TextField", "tpid2", "TPID2", "TPID2",
     BurnFormRule::Tpid, "VLANTYPE2", 0, N_("%1长度为2bytes"), nullptr,
     code::kVlanType2Reply, &MessageFormat::encodeVLANTYPE2Packet, nullptr,
     &BurnValues::tpid2, nullptr, &BurnFormTexts::tpid2, 32, reportedTpid2, nullptr,
     N_("烧录TPID2的应答报文的CRC校验失败!"), N_("烧录TPID2应答报文的Tag错误!"),
     N_("烧录TPID2失败!"), N_("TPID2烧录验证失败!")},
    {BurnItem::Pevlan, "pevlan", "pevlanTextField", "pevlan", "Pevlan", "Pevlan",
     BurnFormRule::Vlan, "Pevlan", 0, N_("%1的范围是1~4094"), nullptr,
     code::kPevlanReply, &MessageFormat::encodePevlanPacket, nullptr,
     &BurnValues::pevlan, nullptr, &BurnFormTexts::pevlan, 16, reportedPevlan, nullptr,
     N_("烧录Pevlan的应答报文的CRC校验失败!"), N_("烧录Pevlan应答报文的Tag错误!"),
     N_("烧录Pevlan失败!"), N_("Pevlan烧录验证失败!")},
    {BurnItem::Cevlan, "cevlan", "cevlanTextField", "cevlan", "Cevlan", "Cevlan",
     BurnFormRule::Vlan, "Cevlan", 0, N_("%1的范围是1~4094"), nullptr,
     code::kCevlanReply, &MessageFormat::encodeCevlanPacket, nullptr,
     &BurnValues::cevlan, nullptr, &BurnFormTexts::cevlan, 16, reportedCevlan, nullptr,
     N_("烧录Cevlan的应答报文的CRC校验失败!"), N_("烧录Cevlan应答报文的Tag错误!"),
     N_("烧录Cevlan失败!"), N_("Cevlan烧录验证失败!")},
    {BurnItem::Devicename, "device_name", "devNameTextView", "devname", N_("Device Name"), N_("Device Name"),
     BurnFormRule::Name, "", 63, N_("宿主设备名称不能超过63个字符"),
     N_("宿主设备名称只能包含可打印的ASCII字符"),
     code::kDevicenameReply, nullptr, &MessageFormat::encodeDevicenamePacket,
     nullptr, &BurnValues::deviceName, &BurnFormTexts::deviceName, 0, nullptr, &AMInfo::hostName,
     N_("烧录设备名称的应答报文的CRC校验失败!"), N_("烧录设备名称应答报文的Tag错误!"),
     N_("烧录设备名称失败!"), N_("设备名称烧录验证失败!")},
    {BurnItem::Ifname, "port_name", "portNameTextView", "portname", N_("Port Name"), N_("Port Name"),
     BurnFormRule::Name, "", 31, N_("端口名称不能超过31个字符"),
     N_("端口名称只能包含可打印的ASCII字符"),
     code::kIfnameReply, nullptr, &MessageFormat::encodeIfnamePacket,
     nullptr, &BurnValues::portName, &BurnFormTexts::portName, 0, nullptr, &AMInfo::portName,
     N_("烧录端口名称的应答报文的CRC校验失败!"), N_("烧录端口名称应答报文的Tag错误!"),
     N_("烧录端口名称失败!"), N_("端口名称烧录验证失败!")},
}};
// clang-format on

const BurnItemEntry& burnItemEntry(BurnItem item) {
    static_assert(std::tuple_size_v<decltype(kBurnItems)> == kBurnItemCount);
    // The enumerator's value is the row index, so the rows of kBurnItems must stay in the order of
    // BurnItem (IP is row 0, Ifname is row 6).
    return kBurnItems[static_cast<std::size_t>(item)];
}

// Linear scan in which the first row with a matching replyCode wins. Since replyCode is a byte,
// any code outside 0..255 finds no row.
std::optional<BurnItem> burnItemForReplyCode(int replyCode) {
    for (const BurnItemEntry& entry : kBurnItems) {
        if (entry.replyCode == replyCode)
            return entry.item;
    }
    return std::nullopt;
}

// Only the key column is compared, exactly and case-sensitively, so "pevlan" finds Pevlan but the
// alias "devname" finds nothing.
std::optional<BurnItem> burnItemForKey(std::string_view key) {
    for (const BurnItemEntry& entry : kBurnItems) {
        if (key == entry.key)
            return entry.item;
    }
    return std::nullopt;
}

BurnValues reportedBurnValues(const AMInfo& info) {
    BurnValues values;
    for (const BurnItemEntry& entry : kBurnItems) {
        // Each row writes exactly one member. A numeric row reads the AM's value through its
        // accessor, and a name row copies the AMInfo string member.
        if (entry.number)
            values.*entry.number = entry.reportedNumber(info);
        else
            values.*entry.name = info.*entry.reportedName;
    }
    return values;
}

std::string burnValueText(BurnItem item, const BurnValues& values) {
    const BurnItemEntry& entry = burnItemEntry(item);
    if (entry.name)
        return values.*entry.name;
    const std::uint32_t number = values.*entry.number;
    // Zero is shown as an empty field, matching the form's rule that an empty text stands for 0.
    if (number == 0)
        return {};
    if (entry.rule == BurnFormRule::Address) {
        // The packed address is split back into its four bytes, most significant first, so
        // 0x0A000001 is shown as 10.0.0.1.
        return text::ipv4(
            {static_cast<std::uint8_t>(number >> 24), static_cast<std::uint8_t>(number >> 16),
             static_cast<std::uint8_t>(number >> 8), static_cast<std::uint8_t>(number)});
    }
    // The cast makes a value with the top bit set print as negative, so 0xFFFFFFFF is shown as -1.
    return std::to_string(static_cast<std::int32_t>(number));
}

std::optional<BurnItem> firstDifferingItem(const BurnValues& sent, const BurnValues& reported) {
    for (const BurnItemEntry& entry : kBurnItems) {
        if (entry.number) {
            // A width of 32 gets the full mask directly; a smaller width gets its low bits, so 16
            // gives 0xFFFF. With that mask, a sent 0x00010005 and a reported 5 agree.
            const std::uint64_t mask =
                entry.compareBits >= 32 ? 0xFFFFFFFFu : (std::uint64_t{1} << entry.compareBits) - 1;
            if ((sent.*entry.number & mask) != (reported.*entry.number & mask))
                return entry.item;
        } else {
            const std::string& want = sent.*entry.name;
            const std::string& got = reported.*entry.name;
            // An empty name counts as held when the AM reports it empty or as "0". Any other name
            // must match exactly.
            const bool held = want.empty() ? (got.empty() || got == "0") : got == want;
            if (!held)
                return entry.item;
        }
    }
    return std::nullopt;
}

}  // namespace amfield
