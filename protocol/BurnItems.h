// The seven configuration items an AM is burned with, written down once: for each item its
// request builder and reply code, where the AM reports it in its basic information, how the
// burn form and a site plan name and check it, how the records name it, and the texts the
// operator is shown when its result or its verification fails. Every loop over the items, every
// count and every per-item mapping elsewhere is derived from kBurnItems.
//
// Adding an item: an enumerator, a member of BurnValues and of BurnFormTexts, a row of the table
// (and its texts in the catalogues), and the emulator's AM.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/Bytes.h"
#include "protocol/MessageFormat.h"

namespace amfield {

struct AMInfo;

// In the order in which the form checks them and the burn sends them.
enum class BurnItem : std::uint8_t { IP, TPID1, TPID2, Pevlan, Cevlan, Devicename, Ifname };

// What the operator typed (UTF-8), one text per item. An empty text stands for 0 or an empty name.
struct BurnFormTexts {
    std::string ip, tpid1, tpid2, pevlan, cevlan, deviceName, portName;
    bool operator==(const BurnFormTexts&) const = default;
};

// The values the configuration requests carry. ipAdd holds the address with its first byte most
// significant (1.2.3.4 is 0x01020304); the names are the texts as typed (printable ASCII).
struct BurnValues {
    std::uint32_t ipAdd = 0, tpid1 = 0, tpid2 = 0, pevlan = 0, cevlan = 0;
    std::string deviceName, portName;
    bool operator==(const BurnValues&) const = default;
};

// How the form reads an item's text.
enum class BurnFormRule : std::uint8_t {
    Address,  // dotted quad, or empty
    Tpid,     // decimal, read as a saturating signed 32-bit number, at most 65535 as unsigned
    Vlan,     // decimal, read as a saturating signed 64-bit number, at most 4094 as unsigned
    Name,     // at most `nameLimit` UTF-16 code units, then printable ASCII only
};

struct BurnItemEntry {
    BurnItem item;
    // Records, plan column and export column: "ip", "tpid1", ..., "device_name", "port_name".
    const char* key;
    // The burn form's field, the alias a terminal operator types ("pevlan=12"), its caption.
    const char* fieldId;
    const char* alias;
    const char* caption;
    // The item's short name where values are listed ("IP 10.0.0.1, TPID1 33024, ...").
    const char* label;

    // The form's rule; the name its messages give the item ("VLANTYPE1"); its messages.
    BurnFormRule rule;
    const char* ruleName;
    std::size_t nameLimit;     // Name: UTF-16 code units
    const char* rangeMessage;  // Address: the refusal; Tpid, Vlan: out of range; Name: too long
    const char* asciiMessage;  // Name: not printable ASCII

    // The request; exactly one of the two builders is set.
    std::uint8_t replyCode;
    std::optional<Bytes> (MessageFormat::*encodeNumber)(std::uint32_t, int, int);
    std::optional<Bytes> (MessageFormat::*encodeName)(std::u16string_view, int, int);

    // The value in BurnValues and the text in BurnFormTexts; exactly one of the two value members
    // is set (number or name).
    std::uint32_t BurnValues::*number;
    std::string BurnValues::*name;
    std::string BurnFormTexts::*text;
    // A number is compared with what the AM reports as an unsigned number of this many bits.
    unsigned compareBits;
    // Where the AM reports the item in its basic information (the one matching the value member).
    std::uint32_t (*reportedNumber)(const AMInfo&);
    const std::string AMInfo::*reportedName;

    // What the operator is told when the item's result fails its reply check, carries another
    // tag, or reports that the AM did not store it; and when the read-back differs.
    const char* crcMessage;
    const char* tagMessage;
    const char* failureMessage;
    const char* verifyMessage;
};

inline constexpr std::size_t kBurnItemCount = 7;
extern const std::array<BurnItemEntry, kBurnItemCount> kBurnItems;

const BurnItemEntry& burnItemEntry(BurnItem item);
std::optional<BurnItem> burnItemForReplyCode(int replyCode);
std::optional<BurnItem> burnItemForKey(std::string_view key);

// The items as the AM reports them in its basic information (names as the text of their bytes
// up to the first zero).
BurnValues reportedBurnValues(const AMInfo& info);

// An item's value as the burn form shows it: the address in dotted decimal, a number in decimal
// (as a signed 32-bit number), a name as it is; empty for 0 and for an empty name.
std::string burnValueText(BurnItem item, const BurnValues& values);

// The first item that `reported` does not hold as `sent` asks, or nothing when every item agrees.
// Numbers are compared as unsigned numbers of the item's width; a name sent empty is held when the
// AM reports it empty or as the text "0"; any other name must be the same text.
std::optional<BurnItem> firstDifferingItem(const BurnValues& sent, const BurnValues& reported);

}  // namespace amfield
