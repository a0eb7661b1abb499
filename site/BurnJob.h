// One burn of one AM, below every screen: the seven configuration requests in one write, each
// result attributed to this burn by the link's ledger, the read-back of the AM's basic information
// and its comparison with what was sent, and the records of all of it, each written before the
// step it records is reported. A job goes on, and its outcome is recorded, whatever the operator
// does with the screens; the burn service owns it. Main queue only.
//
// Stages: (reading the AM before burning, when asked) -> burning -> verifying -> ended.
// A burn whose results stop coming ends by its time limit; should its last results still arrive
// (before the ledger forgets them) and all seven be stored, it goes on to its read-back after all.
// Every result of this burn that arrives after it ended is recorded on its own (operation
// "burn_item"), so that the records tell what the AM holds now.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "commissioning/BurnRecord.h"
#include "commissioning/Record.h"
#include "link/LinkReplyHandler.h"
#include "protocol/BurnItems.h"
#include "protocol/ReplyDecoders.h"
#include "queue/MainQueue.h"

namespace amfield {

class BurnService;

// Why a burn ended as it did.
enum class BurnReason : std::uint8_t {
    Verified,            // stored and read back as sent
    AlreadySet,          // the read before burning found the values: nothing was written
    ItemCheckFailed,     // a result failed its reply check (item)
    ItemWrongTag,        // a result carried another tag (item)
    ItemNotStored,       // the AM did not store an item (item)
    Timeout,             // the results stopped coming
    ReadBackTimeout,     // the read-back did not arrive: the values are unknown
    ReadBackUnreadable,  // the read-back failed its checks (message)
    ReadBackDiffers,     // the AM holds another value (item)
    Offline,             // the AM went offline
    LinkLost,            // the link to the box went
    NotStarted,          // the AM was not online when the burn was to start
};

struct BurnOutcome {
    BurnReason reason = BurnReason::Verified;
    std::optional<BurnItem> item;  // the item the reason is about
    std::string message;           // ReadBackUnreadable: the decoder's message (untranslated)
    // The seven were stored (the burn reached its read-back).
    bool stored = false;
    // A record of this step could not be written: why (tell the operator with the outcome).
    std::optional<std::string> recordProblem;

    bool verified() const {
        return reason == BurnReason::Verified || reason == BurnReason::AlreadySet;
    }
};

// Language-independent code of a reason, as the records keep it ("item_not_stored", ...).
const char* reasonCode(BurnReason reason);

enum class BurnStage : std::uint8_t { Reading, Burning, Verifying, Ended };

class BurnJob : public LinkReplyHandler, public std::enable_shared_from_this<BurnJob> {
public:
    // How long after its write a burn's results may still come (the link's ledger forgets them
    // then too).
    static constexpr double kOwedSeconds = 30.0;

    struct Options {
        // Read the AM first: when it already holds exactly the values, nothing is written.
        bool readFirst = false;
        // The screen that started it tells the operator of its outcome, record problems
        // included; otherwise the environment's alerts do.
        bool toldOnItsScreen = false;
    };

    // Made by the service; start() sends.
    BurnJob(BurnService& service, int port, BurnValues values, Options options);
    ~BurnJob() override;
    BurnJob(const BurnJob&) = delete;
    BurnJob& operator=(const BurnJob&) = delete;

    void start();

    int port() const { return port_; }
    // The AM this burn is for, as the link names it (it changes when the AM goes).
    std::uint64_t amGeneration() const { return amGeneration_; }
    const std::string& esn() const { return esn_; }
    const std::string& burnId() const { return burnId_; }
    const BurnValues& values() const { return values_; }
    const Options& options() const { return options_; }
    BurnStage stage() const { return stage_; }
    // Items stored so far (n of 7).
    int stored() const { return stored_; }
    // The last outcome reported; nothing while none has been.
    const std::optional<BurnOutcome>& outcome() const { return outcome_; }
    // Ended, and no result of this burn is owed any more: the service may let it go.
    bool settled() const;
    // Why the record of the seven stored could not be written, if it could not.
    const std::optional<std::string>& storedRecordProblem() const { return storedRecordProblem_; }

    // The link's replies to this job's requests.
    void handleReply(const Reply& reply) override;
    // The AM went offline, or the link went: the burn ends (if it had not) and nothing more of
    // it can arrive.
    void abandon(BurnReason reason);
    // A result owed to an earlier burn of this port failed while this burn's own request of the
    // item was still owed: it may be this burn's, so this burn fails too.
    void earlierBurnFailed(BurnItem item, BurnResultStatus status);

private:
    void readFirst();
    void sendBurn();
    void handleResult(BurnItem item, BurnResultStatus status);
    void handleInfo(const Reply& reply);
    void allStored();
    void end(BurnOutcome outcome);
    RecordEntry entry(const char* operation, const char* outcome, const std::string& alert) const;
    // Appends one record of this burn with its details; the problem when it could not be written.
    std::optional<std::string> record(const char* operation, const char* outcome,
                                      const std::string& alert,
                                      const std::optional<BurnOutcome>& reason = std::nullopt);
    void startTimeLimit();
    void stopTimeLimit();
    void timeLimitReached();

    BurnService& service_;
    const int port_;
    const BurnValues values_;
    const Options options_;
    std::string esn_;
    std::string mac_;
    std::uint64_t amGeneration_ = 0;
    std::string burnId_;

    BurnStage stage_ = BurnStage::Reading;
    std::uint64_t readRequest_ = 0;  // the read before burning, or the read-back
    std::uint64_t burnRequest_ = 0;
    double sentAt_ = 0;
    std::optional<std::string> storedRecordProblem_;
    std::array<std::optional<BurnResultStatus>, kBurnItemCount> results_{};
    int answered_ = 0;
    int stored_ = 0;
    bool failed_ = false;  // a result failed: the burn can no longer be stored whole
    bool gone_ = false;    // the AM or the link went: nothing more of this burn can arrive
    BurnRecordDetails details_;
    std::optional<BurnOutcome> outcome_;
    std::shared_ptr<MainQueueTimer> timeLimit_;
};

}  // namespace amfield
