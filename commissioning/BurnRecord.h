// The details of a burn record, as JSON: the values sent, each item's result, what the AM reported
// back and the verification's outcome. The plan reads the values sent back out of a record to
// tell whether a row has been burned and verified.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commissioning/BurnFormCheck.h"

namespace amfield {

struct BurnItemResult {
    std::string item;    // "ip", "tpid1", "tpid2", "pevlan", "cevlan", "device_name", "port_name"
    std::string result;  // "stored", or the alert the item's reply raised
};

struct BurnRecordDetails {
    BurnValues sent;
    std::vector<BurnItemResult> items;   // in the order the replies came
    std::optional<BurnValues> readBack;  // what the AM reported after the burn, if it answered
    std::string verification;            // empty when the read-back matched, else its alert
};

// {"sent":{...},"items":[{"item":..,"result":..}],"read_back":{...}|null,"verification":".."}
// Each values object holds ip (dotted text), ip_add, tpid1, tpid2, pevlan, cevlan, device_name and
// port_name. Bytes that are not UTF-8 in a name are replaced by U+FFFD.
std::string burnDetailsJson(const BurnRecordDetails& details);

// {"item":"..","result":".."}: one result of a burn that came after the burn ended.
std::string burnItemResultJson(std::string_view item, std::string_view result);

// The values sent, read from a burn record's details; nothing when they are not there whole.
std::optional<BurnValues> sentBurnValues(std::string_view detailsJson);
// The values the AM reported after the burn (or before it, for a verify), likewise.
std::optional<BurnValues> readBackBurnValues(std::string_view detailsJson);

// Both value sets of a burn record's details, each when it is there whole.
struct SentAndReadBack {
    std::optional<BurnValues> sent;
    std::optional<BurnValues> readBack;
};
SentAndReadBack burnValuesOf(std::string_view detailsJson);

// "a.b.c.d" of an address as the burn values hold it (the first octet in the high byte).
std::string dottedIpText(std::uint32_t address);

// The details of an information query or a maintenance action: what the operator was shown,
// {"title":"..","text":".."}; with the seven items as the AM reported them, when given, under
// "values" (the basic information).
std::string shownDetailsJson(std::string_view title, std::string_view text,
                             const BurnValues* values = nullptr);
// The values of shown details, when they hold them whole.
std::optional<BurnValues> shownBurnValues(std::string_view detailsJson);

// A record's details as lines a person reads, in `language`: the values sent, each item's result,
// the values read back and the verification of a burn; the title and text that were shown. The
// alerts and texts inside are kept as they were shown. Details of any other form come back as they
// are.
std::string describeRecordDetails(std::string_view detailsJson,
                                  const Translator& language = Translator::original());

}  // namespace amfield
