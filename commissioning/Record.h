// One record of an operation on an AM: what was done, to which AM, and what the operator was
// shown. Records are written before the outcome is shown and are never changed afterwards.
#pragma once

#include <cstdint>
#include <string>

namespace amfield {

// What the caller knows about the operation.
struct RecordEntry {
    std::string box;        // the burner box's address as host:port
    int port = 0;           // the box port (1..3) to which the AM is cabled
    std::string esn;        // the AM's ESN as text
    std::string mac;        // the AM's MAC, e.g. "02:00:00:00:00:01"
    std::string operation;  // one of the words in namespace operation
    std::string details;    // JSON text: what was sent, read or shown
    std::string outcome;    // one of the words in namespace outcome
    std::string alert;      // the alert or text shown, as shown
    // The burn this record belongs to (its stored result, then its verification), the same
    // for every record of one burn; empty for other operations.
    std::string burnId;
    // Why the operation failed, in words that do not depend on the operator's language
    // ("item_not_stored", "read_back_timeout", "link_lost", ...); empty otherwise.
    std::string reason;
};

// A stored record: the entry with its identity and time.
struct Record : RecordEntry {
    // A random (version 4) UUID. Records exported from several handsets merge without duplicates
    // by this id: two records with the same id are the same record.
    std::string id;
    std::int64_t timeMs = 0;  // UTC, milliseconds since 1970
};

struct RecordsError {
    std::string message;  // names the records file
};

namespace operation {
inline constexpr const char* kBurn = "burn";
// A result of a burn that came after the burn had ended (its failure already shown).
inline constexpr const char* kBurnItem = "burn_item";
// The AM was read and found to hold the values it was to be burned with: nothing was written.
inline constexpr const char* kVerify = "verify";
inline constexpr const char* kDefaultKey = "default_key";
inline constexpr const char* kRestoreFactory = "restore_factory";
inline constexpr const char* kAmInfo = "am_info";
inline constexpr const char* kElectronicLabel = "electronic_label";
inline constexpr const char* kSelfCheck = "self_check";
inline constexpr const char* kOpticalModule = "optical_module";
}  // namespace operation

namespace outcome {
inline constexpr const char* kVerified = "verified";    // a burn whose read-back matched
inline constexpr const char* kFailed = "failed";        // the operation ended with an error alert
inline constexpr const char* kSucceeded = "succeeded";  // done, nothing to verify
inline constexpr const char* kShown = "shown";          // information shown to the operator
}  // namespace outcome

}  // namespace amfield
