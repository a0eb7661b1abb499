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
    // Why the operation failed, as one of the words in namespace reason; empty otherwise. The
    // alert says it in the operator's language, this says it the same way in every language.
    std::string reason;

    // Who and what made the record, stamped by the site session from the run's RecordOrigin
    // (fields a producer set itself are kept).
    std::string handset;       // this installation's id, made at its first start
    std::string host;          // the machine's host name
    std::string operatorName;  // the operator named in the settings or with --operator
    std::string version;       // the program's version, "1.0.0 build 1"
    std::string boxMac;        // the box's MAC from the kernel's neighbour table; may be empty
    std::string wifiName;      // the Wi-Fi network the machine is on, where the system tells it
    // The site plan loaded when the record was made: its file name (without folders), and the
    // line of the AM's row when its ESN is in the plan (0 otherwise); empty and 0 without a plan.
    std::string planFile;
    int planLine = 0;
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

// Why an operation failed, independent of the language the operator reads.
namespace reason {
inline constexpr const char* kLinkLost = "link_lost";      // the link to the box broke
inline constexpr const char* kTimeout = "timeout";         // no reply within the time limit
inline constexpr const char* kItemFailed = "item_failed";  // the AM refused an item
}  // namespace reason

}  // namespace amfield
