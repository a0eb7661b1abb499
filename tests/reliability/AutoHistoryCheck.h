// The check after a run of auto mode under faults, plugs, unplugs and swaps on all three ports:
// what the handset showed and recorded, held against the emulator's settings history.
//
// The run is cut into passes. Before pass K the driving program switches auto mode off, waits
// until no burn is under way, puts the mark "auto-K" into the history, loads the pass's plan and
// switches auto mode on again; a last mark ends the last pass. Before it answers a lost link's
// alert (which connects again) it puts a mark "link-N". The history names every AM by its ESN, so
// AMs that move between ports and the queue beside the box are followed.
//
// Rules:
// - nothing is written to an AM outside the pass's plan (not in it, or its row rejected), and
//   every item stored holds the row's value;
// - an AM is written at most once while it stays plugged in (between its plug and unplug events,
//   a pass's marks and reconnects): a burn that verified leaves it alone, one that failed waits
//   for a re-plug;
// - a burn shown verified or already set: the AM was seen in that pass, by an undamaged
//   AM-information reply after its last store, holding exactly the row's values, and it still
//   held them when the pass ended; a row shown verified at a pass end: the AM held the row's values
//   then, and was seen holding them after its last store;
// - every outcome shown has its record, under the burn's id, with the same outcome (and alert).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "commissioning/BurnFormCheck.h"
#include "emulator/SettingsHistory.h"
#include "tests/reliability/BurnHistoryCheck.h"
#include "tests/reliability/RecordsOnDisk.h"

namespace amfield::testing {

struct AutoPass {
    std::uint64_t markOrder = 0;             // the mark "auto-K" in the history
    std::map<std::string, BurnValues> rows;  // the plan's accepted rows, by ESN
};

struct AutoShown {
    enum class Kind { Verified, AlreadySet, Failed };
    int pass = 0;  // 0-based index into `passes`
    std::string esn;
    std::string burnId;
    Kind kind = Kind::Verified;
    std::string alert;  // Failed: the text shown
};

struct AutoRun {
    std::vector<emulator::SettingsEvent> history;  // the emulator's, in order
    std::vector<AutoPass> passes;                  // in order
    std::uint64_t endMarkOrder = 0;                // the mark after the last pass
    std::vector<StoredOutcome> records;            // in the order of appending
    std::vector<AutoShown> shown;
    std::vector<ShownVerifiedRow> rowsAtPassEnd;
};

struct AutoCheckReport {
    std::size_t passes = 0;
    std::size_t shownVerified = 0, shownAlreadySet = 0, shownFailed = 0, rowsAtPassEnd = 0;
    std::size_t burnsWritten = 0;  // burns that reached an AM (its IP request stored or refused)
    std::size_t plugs = 0, unplugs = 0, reconnects = 0;
    std::size_t outsidePlanPlugs = 0;   // AMs plugged in while outside the pass's plan
    std::vector<std::string> problems;  // empty when the run passes
};

AutoCheckReport checkAutoRun(const AutoRun& run);

}  // namespace amfield::testing
