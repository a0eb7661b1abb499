/*
 * Folds the records of one AM, oldest first, into what is known of the configuration it holds.
 * applyRecord branches on operation and outcome. A verified burn sets the values it sent, and a
 * failed burn sets the values read back, if any. A verified verify sets the values read, and so
 * does a shown information query that holds values. A burn item, a burn that is neither verified
 * nor failed, and a factory restore make the values unknown; every other case leaves the evidence
 * untouched.
 */
#include "commissioning/ConfigEvidence.h"

#include <string_view>

#include "commissioning/BurnRecord.h"

namespace amfield {

void applyRecord(ConfigEvidence& evidence, const Record& record) {
    const std::string_view op = record.operation;
    const std::string_view result = record.outcome;
    // The values, their source and the time are set together, so timeMs always belongs to the
    // record that last set holds, even when that set it to nothing.
    const auto learned = [&](std::optional<BurnValues> values, bool byRead) {
        evidence.holds = std::move(values);
        evidence.byRead = byRead;
        evidence.timeMs = record.timeMs;
    };
    if (op == operation::kBurn) {
        if (result == outcome::kVerified) {
            learned(sentBurnValues(record.details), false);
            evidence.failedAlert.reset();
        } else if (result == outcome::kFailed) {
            // A read-back that came shows what the AM holds; otherwise some items may be stored.
            learned(readBackBurnValues(record.details), true);
            evidence.failedAlert = record.alert;
            evidence.failedReason = record.reason;
        } else {
            learned(std::nullopt, false);  // stored, its read-back still to come
        }
    } else if (op == operation::kBurnItem) {
        learned(std::nullopt, false);
    } else if (op == operation::kVerify) {
        if (result == outcome::kVerified) {
            learned(readBackBurnValues(record.details), true);
            evidence.failedAlert.reset();
        }
    } else if (op == operation::kAmInfo) {
        if (result == outcome::kShown) {
            if (auto values = shownBurnValues(record.details)) {
                learned(std::move(values), true);
                evidence.failedAlert.reset();
            }
        }
    } else if (op == operation::kRestoreFactory) {
        // Whatever its outcome: a restore that timed out may have been done.
        learned(std::nullopt, false);
        evidence.failedAlert.reset();
    }
}

bool tellsOfConfiguration(const Record& record) {
    const std::string_view op = record.operation;
    return op == operation::kBurn || op == operation::kBurnItem || op == operation::kVerify ||
           op == operation::kAmInfo || op == operation::kRestoreFactory;
}

bool holdsValues(const ConfigEvidence& evidence, const BurnValues& row) {
    // No differing item means every item of the row agrees with what the AM holds.
    return evidence.holds && !firstDifferingItem(row, *evidence.holds);
}

}  // namespace amfield
