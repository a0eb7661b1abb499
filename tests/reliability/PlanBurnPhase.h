// The endurance run's plan phase: the operator burns the site plan of the box's three AMs again
// and again, alternating between two plans whose every value differs (so that every burn changes
// every item of the AM), while the box injects its random faults. Each pass loads the next plan,
// marks the box's settings history, presses Burn plan and waits for it to end; what the handset
// showed and recorded is kept for the check against that history (BurnHistoryCheck.h).
#pragma once

#include <string>
#include <vector>

#include "tests/reliability/BurnHistoryCheck.h"
#include "tests/reliability/EnduranceHandset.h"

namespace amfield::testing {

struct PlanPhaseOutcome {
    std::vector<std::int64_t> passStartRowids;  // the records' last rowid as each pass began
    std::vector<ShownOutcome> shown;
    std::vector<ShownVerifiedRow> rowsAtPassEnd;
    long passes = 0;
    long stuck = 0;  // a pass that did not end within its limit, or a mark the box did not take
    std::vector<std::string> problems;
};

// The two plans, written into `folder` as plan-a.csv and plan-b.csv; their paths.
std::vector<std::string> writeAlternatingPlans(const std::string& folder);

// Runs passes for `minutes` against the box that `h` is linked to, with the records at
// `recordsPath` (opened here). The box's mark for pass N is "pass-N"; after the last pass one more
// mark ends it.
PlanPhaseOutcome runPlanPhase(Handset& h, Tally& t, const std::vector<std::string>& plans,
                              const std::string& recordsPath, double minutes);

// Puts together what the check needs: the box's history file, the records, the outcome above.
// Nothing, with `error` set, when a file cannot be read or a mark is missing.
std::optional<BurnRun> collectBurnRun(const std::string& historyPath,
                                      const std::string& recordsPath,
                                      const PlanPhaseOutcome& outcome, std::string& error);

}  // namespace amfield::testing
