// A records file looked at from outside the handset, as a checker after a run or a kill sees it:
// its integrity, its size and its burn records in the order they were appended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commissioning/BurnFormCheck.h"
#include "protocol/Result.h"

namespace amfield::testing {

struct StoredBurn {
    std::int64_t rowid = 0;  // the order of appending
    std::string esn;
    std::string outcome;  // "succeeded", "verified", "failed"
    std::optional<BurnValues> sent;
    std::string alert;
};

// The record that ends a burn: "verified" or "failed" of a burn, or "verified" of the read that
// found the AM already set.
struct StoredOutcome {
    std::int64_t rowid = 0;
    std::string esn;
    std::string operation;
    std::string outcome;
    std::string burnId;
    std::string alert;
};

// "ok" when PRAGMA integrity_check finds nothing, else what it found (or why it could not run).
std::string integrityCheck(const std::string& path);
// The number of records, and the highest rowid (0 for none); failures say why.
Result<std::int64_t, std::string> recordCount(const std::string& path);
Result<std::int64_t, std::string> lastRowid(const std::string& path);
// Every burn record with a rowid above `afterRowid`, in the order of appending.
Result<std::vector<StoredBurn>, std::string> burnsAfter(const std::string& path,
                                                        std::int64_t afterRowid = 0);
// Every record that ends a burn, in the order of appending.
Result<std::vector<StoredOutcome>, std::string> burnOutcomes(const std::string& path);
// The ids of every record in the order of appending.
Result<std::vector<std::string>, std::string> recordIds(const std::string& path);

}  // namespace amfield::testing
