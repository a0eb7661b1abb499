// The check after a long run of plan burns under faults: every burn the handset recorded or showed
// as verified, and every burn it recorded as succeeded, held against what the emulator's AMs
// really stored and reported (the emulator's settings history).
//
// The run is cut into passes. Before pass K the driving program puts the mark "pass-K" into the
// emulator's history (and waits until it is there) and notes the records' last rowid; a pass
// burns each AM of the plan at most once. So everything the handset did in pass K lies, on the
// emulator's side, between marks K and K+1 and, in the records, between the two rowids: records
// are matched to the AMs' events by order alone, with no clock shared between the processes.
//
// Rules, for each pass and AM:
// - "succeeded": each of the seven items was stored, with the value the record says was sent, by
//   a request the AM received in that pass.
// - "verified": that pass holds the burn's "succeeded" record before it, and an undamaged
//   AM-information reply that left the box after those stores reporting exactly the values sent.
// - shown verified (the plan's per-row outcome): a "verified" record of that AM in the pass.
// - shown failed: a "failed" record of that AM in the pass, unless no burn request of the pass
//   reached the AM (nothing was sent: nothing to record).
// - a row shown verified when the pass ended: the AM's last burn request before the next mark
//   was followed by an undamaged reply reporting exactly the row's values.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "commissioning/BurnFormCheck.h"
#include "emulator/SettingsHistory.h"
#include "tests/reliability/RecordsOnDisk.h"

namespace amfield::testing {

struct PassStart {
    std::uint64_t markOrder = 0;  // the order number of the mark "pass-K" in the history
    std::int64_t lastRowid = 0;   // the records' highest rowid when the pass began
};

struct ShownOutcome {
    int pass = 0;  // 0-based index into `passes`
    std::string esn;
    bool verified = false;
    std::string alert;
};

struct ShownVerifiedRow {
    int pass = 0;
    std::string esn;
    BurnValues values;
};

struct BurnRun {
    std::vector<emulator::SettingsEvent> history;  // the emulator's, in order
    std::vector<PassStart> passes;                 // in order; a last mark ends the last pass
    std::uint64_t endMarkOrder = 0;
    std::vector<StoredBurn> burns;  // in the order of appending
    std::map<std::string, int> portOfEsn;
    std::vector<ShownOutcome> shown;
    std::vector<ShownVerifiedRow> rowsAtPassEnd;
};

struct BurnCheckReport {
    std::size_t passes = 0;
    std::size_t burns = 0;  // burns that ended: verified + failed records
    std::size_t verified = 0, failed = 0, succeeded = 0;
    std::size_t shownVerified = 0, shownFailed = 0, rowsShownVerified = 0;
    std::size_t itemsStored = 0, itemsRefused = 0, readBacksIntact = 0, readBacksDamaged = 0;
    std::vector<std::string> problems;  // empty when the run passes
};

BurnCheckReport checkBurnRun(const BurnRun& run);

// The AM's settings that hold exactly `values` (names as sent, one byte per character).
emulator::AmSettings settingsOf(const BurnValues& values);
// The burn item's field of `after` (the AM's settings once the item was stored) is what `sent`
// holds; false for a request that is not a burn item.
bool itemHolds(emulator::FrameKind item, const emulator::AmSettings& after,
               const emulator::AmSettings& sent);

}  // namespace amfield::testing
