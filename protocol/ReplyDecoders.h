// Decoders of every reply body the screens show or check. Each takes the body (after the box
// frame header and the envelope), the reply-check flag and the operator's language, and yields
// either the failure the operator sees (title and exact message) or the decoded values with their
// display text, both in that language (the original texts when none is given).
// Nothing here reads past the bytes it is given: a body shorter than its layout fails like a
// wrong tag where the reply has a tag message, and yields nothing where it has none.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "i18n/Translator.h"
#include "protocol/BurnItems.h"
#include "protocol/Bytes.h"
#include "protocol/GlobalVariable.h"
#include "protocol/NumberText.h"
#include "protocol/Result.h"

namespace amfield {

inline constexpr std::size_t kElabelRecordSize = 272;
using ElabelRecord = std::array<std::uint8_t, kElabelRecordSize>;  // tag_DEVM_ManufactureInfo
inline constexpr std::size_t kElabelBarCodeOffset = 48;
inline constexpr std::size_t kOpticalRecordSize = 104;

// Shared text builders.
namespace text {
// "00:1A:0B:FF:01:02"
std::string mac(const MacBytes& mac);
// Dotted decimal of the four bytes in wire order; all-zero gives "".
std::string ipv4(const std::array<std::uint8_t, 4>& address);
// "%u", but 0 gives "".
std::string unsignedOrEmpty(std::uint32_t value);
// The 8-bit text of a fixed-width field: up to its first zero byte, never past the field.
// Valid UTF-8 is kept; other bytes are taken as Latin-1.
std::string field(ByteView field);
// "%c": one character of the byte's code (Latin-1 beyond 127), control characters included; a zero
// byte gives an empty text (it would end the text where a screen shows it).
std::string character(std::uint8_t byte);
}  // namespace text

// AM basic information (reply code 4).
struct AMInfo {
    std::array<std::uint8_t, 4> ip{};
    std::uint32_t tpid1 = 0;
    std::uint32_t tpid2 = 0;
    std::uint16_t pevlan = 0;
    std::uint16_t cevlan = 0;
    std::string hostName;  // bytes before the first zero, as text
    std::string portName;
    Bytes hostNameBytes;  // the same, raw, for the burn read-back
    Bytes portNameBytes;
    std::array<std::string, 4> version;
    std::string resultAMInfo;  // the information text, without the MAC line
};

// Other-functions screen's checks and messages. A body under 212 bytes fails as a wrong
// basic-information tag, one under 336 bytes as a wrong version tag.
Result<AMInfo> decodeAMInfo(ByteView body, bool isCheckCrc,
                            const Translator& language = Translator::original());
// The burn screen's checks: same order, its own length message. It reads no further than the
// version record's length (216 bytes); version texts missing from a shorter body are empty.
Result<AMInfo> decodeAMInfoForBurn(ByteView body, bool isCheckCrc,
                                   const Translator& language = Translator::original());
// resultAMInfo + "\n" + "MAC Address: " + the MAC text.
std::string amInfoDialogText(const std::string& resultAMInfo, const MacBytes& storedMac,
                             const Translator& language = Translator::original());
// "MAC Address: " + the MAC text.
std::string macAddressLine(const MacBytes& mac,
                           const Translator& language = Translator::original());

// Port MAC (reply code 127): nothing when the flag is clear or the tag is not 2 (no message);
// the failure when the length is not 6; else the MAC.
std::optional<Result<MacBytes>> decodePortMac(ByteView body, bool isCheckCrc,
                                              const Translator& language = Translator::original());

// Electronic label (reply code 24). The body is cut at 280 bytes. A body too short for its tag
// and status (8 bytes), or with status 1 and too short for the whole record, fails as a wrong tag.
struct ElabelReply {
    std::uint32_t status = 0;
    std::optional<ElabelRecord> record;  // present only when status is 1
};
Result<ElabelReply> decodeElabel(ByteView body, bool isCheckCrc,
                                 const Translator& language = Translator::original());
std::string elabelText(const ElabelRecord& record,
                       const Translator& language = Translator::original());
// The bar code (ESN) field of a record.
EsnBytes barCodeOf(const ElabelRecord& record);

// Check-node page (reply code 133). A page shorter than its node count announces fails as a wrong
// tag; nothing of it is shown.
struct CheckNode {
    std::string deviceName;         // "Dev name"
    std::string checkName;          // "Check name"
    std::int32_t failTimes = 0;     // "Last failtimes": failures the AM counted lately
    std::uint16_t lastSeconds = 0;  // time of the last log entry: seconds part
    std::uint16_t lastMillis = 0;   // and milliseconds part
    std::uint8_t logThreshold = 0;  // shown as one character ("%c"), as in the text
    std::uint8_t alarmThreshold = 0;

    // The AM counted failures of this check lately (any count but 0: a count read as negative is
    // no clean bill either).
    bool failedRecently() const { return failTimes != 0; }
};
struct CheckNodePage {
    std::string text;              // the lines of this page's nodes
    std::vector<CheckNode> nodes;  // the same nodes, as values
    std::uint8_t lastPageFlag = 0;
};
Result<CheckNodePage> decodeCheckNodePage(ByteView body, bool isCheckCrc,
                                          const Translator& language = Translator::original());
// What a page with a wrong tag shows; also the read-out's end when a page is neither the last nor
// followed by more.
inline constexpr const char* kCheckNodeTagMessage = N_("读AM自检结果的Tag错误!");

// Set-default-key (135) and restore-factory (137) results: always an alert to show.
struct MaintenanceOutcome {
    bool succeeded = false;
    Failure alert;  // title and message to show, success included
};
MaintenanceOutcome decodeSetDefaultKeyResult(ByteView body, bool isCheckCrc,
                                             const Translator& language = Translator::original());
MaintenanceOutcome decodeClearCfgResult(ByteView body, bool isCheckCrc,
                                        const Translator& language = Translator::original());

// Optical-module record (sub-type 3 payload): the whole text; fields missing from a short record
// show empty.
std::string lightVersionText(ByteView record, const Translator& language = Translator::original());

// Burn results (the reply codes of kBurnItems): 8 bytes, tag 1 at offset 0, result code at 4.
enum class BurnResultStatus : std::uint8_t {
    Stored,
    FailedCheck,  // the reply check (CRC) failed
    WrongTag,     // another tag, or a body too short for one
    NotStored,    // the AM reports that it did not store the item
};
BurnResultStatus checkBurnResult(ByteView body, bool isCheckCrc);
// The item's message for a status other than Stored (untranslated).
const char* burnResultMessage(BurnItem item, BurnResultStatus status);
// Nothing on success, else the failure to show, in `language`.
std::optional<Failure> checkBurnResult(BurnItem item, ByteView body, bool isCheckCrc,
                                       const Translator& language = Translator::original());

}  // namespace amfield
