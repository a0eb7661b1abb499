// What the records say about the configuration an AM holds, so that a plan row counts as
// verified only while the newest thing known about its AM agrees with the row: a verified burn
// of exactly the row's values, or a read that showed them, with nothing later that changed or may
// have changed the AM's configuration (a factory restore, a burn of other values, a burn that
// failed or whose results are still coming) and no later read that showed other values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "commissioning/Record.h"
#include "protocol/BurnItems.h"

namespace amfield {

struct ConfigEvidence {
    // The values the AM was last known to hold; nothing when what it holds is unknown since.
    std::optional<BurnValues> holds;
    // `holds` comes from a read (an information query, or the read before a burn) rather than
    // from a verified burn.
    bool byRead = false;
    // The last burn of the AM failed: its alert. Cleared by a verified burn, a read of the AM's
    // values or a factory restore.
    std::optional<std::string> failedAlert;
    std::string failedReason;  // its language-independent reason, when the record has one
    std::int64_t timeMs = 0;   // of the record that set `holds`
};

// Folds one record of the AM, appended after every record already folded into `evidence`.
// Records that tell nothing of the configuration (a label, a self-check...) leave it as it is.
void applyRecord(ConfigEvidence& evidence, const Record& record);

// The record may say something of the AM's configuration (applyRecord may change the evidence).
bool tellsOfConfiguration(const Record& record);

// The AM is known to hold `row`'s values.
bool holdsValues(const ConfigEvidence& evidence, const BurnValues& row);

}  // namespace amfield
