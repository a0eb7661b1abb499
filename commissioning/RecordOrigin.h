// Who and what makes the records of a run: the handset, its host, the operator, the program's
// version, and (looked up for each record) the box's MAC and the Wi-Fi network's name. The
// application fills it once at start; the site session stamps every record with it, whoever
// produced the record.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "commissioning/Record.h"
#include "commissioning/SitePlan.h"

namespace amfield {

struct RecordOrigin {
    std::string handset;       // this installation's id
    std::string host;          // the machine's host name
    std::string operatorName;  // may be empty: nobody named
    std::string version;       // "1.0.0 build 1"
    // The MAC of the box at `boxHost` (an address as the record's box field has it before the
    // port), or empty when the system does not know it. Unset: always empty.
    std::function<std::string(std::string_view boxHost)> boxMacOf;
    // The name of the Wi-Fi network the machine is on, or empty. Unset: always empty.
    std::function<std::string()> wifiName;
};

// Fills the fields of `entry` that its producer left empty from `origin`; with a plan loaded, the
// plan's file name (without folders), and the line of the entry's row when its ESN is in the plan.
void stampRecord(RecordEntry& entry, const RecordOrigin& origin, const SitePlan* plan);

// The host part of a record's box field: "192.168.1.1" of "192.168.1.1:2222", "fe80::1" of
// "[fe80::1]:2222".
std::string_view boxHostOf(std::string_view box);

}  // namespace amfield
