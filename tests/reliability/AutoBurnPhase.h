// The endurance run's auto-mode phase: a plan loaded and auto mode on, while the box injects
// random faults and plugs, unplugs and swaps AMs on all three ports (AMs circulate between the
// ports and a queue beside the box). The site holds AMs of three kinds: in the plan, with a row
// the plan rejects, and not in the plan at all. Each pass loads the next of two plans whose every
// value differs, so that each pass really changes the AMs it burns. The operator only answers
// alerts: a lost link's alert (which connects again) after marking the box's history.
// What the handset showed and recorded is kept for the check against that history
// (AutoHistoryCheck.h).
#pragma once

#include <string>
#include <vector>

#include "tests/reliability/AutoHistoryCheck.h"
#include "tests/reliability/EnduranceHandset.h"

namespace amfield::testing {

// The AMs waiting beside the box for swaps (siteAmProfile(1..kAutoSiteAms)).
inline constexpr int kAutoSiteAms = 9;

struct AutoPhaseOutcome {
    std::vector<std::map<std::string, BurnValues>> passRows;  // each pass's accepted rows
    std::vector<AutoShown> shown;
    std::vector<ShownVerifiedRow> rowsAtPassEnd;
    long passes = 0;
    long notInPlanTold = 0;  // AMs the handset told were outside the plan
    long stuck = 0;          // a pass whose burns did not end, or a mark the box did not take
    std::vector<std::string> problems;
};

// The two plans, written into `folder` as auto-a.csv and auto-b.csv; their paths.
std::vector<std::string> writeAutoPlans(const std::string& folder);

// Runs passes for `minutes` against the box that `h` is linked to, with the records at
// `recordsPath` (opened here). The box's mark for pass N is "auto-N", for the Nth reconnect
// "link-N"; after the last pass one more "auto-" mark ends it.
AutoPhaseOutcome runAutoPhase(Handset& h, Tally& t, const std::vector<std::string>& plans,
                              const std::string& recordsPath, double minutes);

// Puts together what the check needs: the box's history file, the records, the outcome above.
// Nothing, with `error` set, when a file cannot be read or a mark is missing.
std::optional<AutoRun> collectAutoRun(const std::string& historyPath,
                                      const std::string& recordsPath,
                                      const AutoPhaseOutcome& outcome, std::string& error);

}  // namespace amfield::testing
