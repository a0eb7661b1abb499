/*
 * Runs one burn through its stages: an optional read of the AM, one write holding every item's
 * frame, per-item results matched to that write's request, a read-back compared with the values
 * sent, and the end. The end records the outcome before the service reports it. One time limit,
 * restarted at each step, moves a stuck stage on. Results that arrive after the end are still
 * taken and recorded alone; if all seven are then stored, the read-back resumes. Requests and the
 * timer get only weak references to the job.
 */
#include "site/BurnJob.h"

#include "commissioning/BurnFormValidation.h"
#include "commissioning/Uuid.h"
#include "site/BurnOutcomeText.h"
#include "site/BurnService.h"

namespace amfield {
namespace {

// The reply codes of the seven results, in the order of the items.
std::array<std::uint8_t, kBurnItemCount> resultCodes() {
    // Indexed like kBurnItems, so the codes line up with the frames that sendBurn writes in the
    // same order.
    std::array<std::uint8_t, kBurnItemCount> codes{};
    for (std::size_t i = 0; i < kBurnItemCount; ++i)
        codes[i] = kBurnItems[i].replyCode;
    return codes;
}

BurnReason reasonOf(BurnResultStatus status) {
    switch (status) {
        case BurnResultStatus::FailedCheck:
            return BurnReason::ItemCheckFailed;
        case BurnResultStatus::WrongTag:
            return BurnReason::ItemWrongTag;
        default:
            // Any status other than the two named, Stored included, maps to ItemNotStored.
            return BurnReason::ItemNotStored;
    }
}

}  // namespace

const char* reasonCode(BurnReason reason) {
    switch (reason) {
        case BurnReason::Verified:
            return "verified";
        case BurnReason::AlreadySet:
            return "already_set";
        case BurnReason::ItemCheckFailed:
            return "item_check_failed";
        case BurnReason::ItemWrongTag:
            return "item_wrong_tag";
        case BurnReason::ItemNotStored:
            return "item_not_stored";
        case BurnReason::Timeout:
            return "timeout";
        case BurnReason::ReadBackTimeout:
            return "read_back_timeout";
        case BurnReason::ReadBackUnreadable:
            return "read_back_unreadable";
        case BurnReason::ReadBackDiffers:
            return "read_back_differs";
        case BurnReason::Offline:
            return "offline";
        case BurnReason::LinkLost:
            return "link_lost";
        case BurnReason::NotStarted:
            return "not_started";
    }
    return "";
}

BurnJob::BurnJob(BurnService& service, int port, BurnValues values, Options options)
    : service_(service), port_(port), values_(std::move(values)), options_(options) {
    BurnServiceContext& c = service_.context();
    // The ESN, MAC and AM generation are taken when the job is made, so its records still name the
    // AM after it goes; burnId is empty when no UUID could be made.
    if (const EsnBytes* esn = c.ams.esn(port_))
        esn_ = text::field(*esn);
    if (const MacBytes* mac = c.ams.mac(port_))
        mac_ = text::mac(*mac);
    amGeneration_ = c.link.amGeneration(port_);
    burnId_ = randomUuid().value_or("");
    details_.sent = values_;
}

BurnJob::~BurnJob() {
    stopTimeLimit();
}

void BurnJob::start() {
    service_.tellStarted(*this);
    // Started is told before anything is sent, so listeners see the job before any progress or
    // end.
    if (options_.readFirst)
        readFirst();
    else
        sendBurn();
}

bool BurnJob::settled() const {
    if (stage_ != BurnStage::Ended)
        return false;
    // Settled once nothing more can arrive: the AM or link went, the write never went out, all
    // seven answered, or the owed time passed, e.g. sent at 100 s and now 130.5 s, which is more
    // than 30 s later.
    return gone_ || burnRequest_ == 0 || answered_ == static_cast<int>(kBurnItemCount) ||
           service_.context().now() - sentAt_ > kOwedSeconds;
}

// ---- Sending ----

void BurnJob::askForTheAMsInformation() {
    BurnServiceContext& c = service_.context();
    readRequest_ = c.link.sendRequest(
        c.link.format().encodeAMInfoPacket(port_, c.singleton.channelType(port_)), port_,
        code::kAMInfoReply, weak_from_this());
    // A request number of 0 means the link could not send it, which ends the job as LinkLost.
    if (readRequest_ == 0)
        return abandon(BurnReason::LinkLost);
    startTimeLimit();
}

void BurnJob::readFirst() {
    stage_ = BurnStage::Reading;
    askForTheAMsInformation();
}

void BurnJob::sendBurn() {
    stage_ = BurnStage::Burning;
    BurnServiceContext& c = service_.context();
    // Built right before the write: a management packet takes the port's next sequence number
    // when it is built.
    const int type = c.singleton.channelType(port_);
    MessageFormat& format = c.link.format();
    Bytes all;
    for (const BurnItemEntry& itemEntry : kBurnItems) {
        const auto frame =
            itemEntry.number
                ? (format.*itemEntry.encodeNumber)(values_.*itemEntry.number, port_, type)
                : (format.*itemEntry.encodeName)(utf16FromUtf8(values_.*itemEntry.name), port_,
                                                 type);
        // An item whose encoder gives no frame adds nothing to the write.
        if (frame)
            all.insert(all.end(), frame->begin(), frame->end());
    }
    static const auto codes = resultCodes();
    burnRequest_ = c.link.sendRequest(all, port_, codes, weak_from_this());
    // The send time is kept even when the request fails; settled() then relies on burnRequest_
    // being 0.
    sentAt_ = c.now();
    if (burnRequest_ == 0)
        return abandon(BurnReason::LinkLost);
    service_.tellProgress(*this);
    startTimeLimit();
}

// ---- Receiving ----

void BurnJob::handleReply(const Reply& reply) {
    if (reply.code == code::kAMInfoReply) {
        // Only the reply to the current read is taken; the reply to an abandoned read carries a
        // request number that no longer matches.
        if (readRequest_ != 0 && reply.request == readRequest_)
            handleInfo(reply);
        return;
    }
    const auto item = burnItemForReplyCode(reply.code);
    // A result counts only when it answers this job's own write.
    if (!item || reply.request != burnRequest_)
        return;
    handleResult(*item, checkBurnResult(reply.body, reply.checked));
}

void BurnJob::handleResult(BurnItem item, BurnResultStatus status) {
    auto& result = results_[static_cast<std::size_t>(item)];
    if (result)
        return;  // each request is answered once
    result = status;
    // Counted in every stage, so answered_ can reach seven for settled() even after the job ended.
    ++answered_;
    const bool ok = status == BurnResultStatus::Stored;
    const std::string text = ok ? std::string("stored")
                                : service_.context().language.tr(burnResultMessage(item, status));
    details_.items.push_back({burnItemEntry(item).key, text});
    if (ok)
        ++stored_;
    else
        failed_ = true;

    if (stage_ == BurnStage::Ended) {
        // A result that came after the burn ended: recorded on its own, so that the records tell
        // what the AM holds now.
        RecordEntry late = entry(operation::kBurnItem, ok ? outcome::kSucceeded : outcome::kFailed,
                                 ok ? "" : text);
        late.details = burnItemResultJson(burnItemEntry(item).key, text);
        service_.record(late);
        // A late failure is passed to the service with this job and the item, and handling stops
        // there; the outcome already reported stays as it is.
        if (!ok) {
            service_.earlierBurnFailed(*this, item, status);
            return;
        }
        service_.tellProgress(*this);
        // Timed out, but every result has come after all: the burn was stored whole.
        if (stored_ == static_cast<int>(kBurnItemCount) && !failed_ && !gone_)
            allStored();
        return;
    }
    // Results that arrive while reading or verifying are only counted and kept in the details.
    if (stage_ != BurnStage::Burning)
        return;
    if (!ok) {
        end(BurnOutcome{reasonOf(status), item});
        return;
    }
    service_.tellProgress(*this);
    // E.g. the fifth stored result restarts the limit; the seventh, with none failed, moves on to
    // the read-back.
    if (stored_ == static_cast<int>(kBurnItemCount) && !failed_)
        allStored();
    else
        startTimeLimit();  // the limit runs from the last result
}

void BurnJob::earlierBurnFailed(BurnItem item, BurnResultStatus status) {
    // Ignored unless this job is still burning and has no result of its own for that item yet.
    if (stage_ != BurnStage::Burning || results_[static_cast<std::size_t>(item)])
        return;
    // It may be this burn's own result, paid to the earlier request after one of its replies was
    // lost: a false failure is safe, a false success is not.
    failed_ = true;
    end(BurnOutcome{reasonOf(status), item});
}

void BurnJob::allStored() {
    stopTimeLimit();
    stage_ = BurnStage::Verifying;
    // Clears a Timeout outcome when the seven arrive late, since the burn goes on to verify.
    outcome_.reset();
    // The stored record is written before tellStored, and its problem is kept for whoever reports
    // it.
    storedRecordProblem_ = record(operation::kBurn, outcome::kSucceeded,
                                  service_.context().language.tr("Burn Succeed!"));
    service_.tellStored(*this);
    askForTheAMsInformation();
}

void BurnJob::handleInfo(const Reply& reply) {
    stopTimeLimit();
    readRequest_ = 0;
    // Decoded with the original translator, so a failure message stays untranslated, as
    // BurnOutcome.message is documented to be.
    auto decoded = decodeAMInfoForBurn(reply.body, reply.checked, Translator::original());
    if (stage_ == BurnStage::Reading) {
        if (decoded) {
            const BurnValues held = reportedBurnValues(decoded.value());
            // An unreadable read, or any item that differs, falls through to the burn; only an
            // exact match ends as AlreadySet with nothing written.
            if (!firstDifferingItem(values_, held)) {
                details_.readBack = held;
                end(BurnOutcome{BurnReason::AlreadySet});
                return;
            }
        }
        sendBurn();
        return;
    }
    if (stage_ != BurnStage::Verifying)
        return;
    if (!decoded) {
        BurnOutcome outcome{BurnReason::ReadBackUnreadable};
        outcome.message = decoded.failure().message;
        // All seven were acknowledged as stored, so stored is true even though the values held are
        // unknown.
        outcome.stored = true;
        end(std::move(outcome));
        return;
    }
    details_.readBack = reportedBurnValues(decoded.value());
    BurnOutcome outcome{BurnReason::Verified};
    // The first item that differs names the outcome; when none does, the burn is Verified.
    if (auto item = firstDifferingItem(values_, *details_.readBack))
        outcome = BurnOutcome{BurnReason::ReadBackDiffers, item};
    outcome.stored = true;
    end(std::move(outcome));
}

// ---- Ending ----

void BurnJob::abandon(BurnReason reason) {
    // gone_ is set even on an ended job, so settled() lets it go and a late completion no longer
    // resumes the read-back.
    gone_ = true;
    readRequest_ = 0;
    if (stage_ != BurnStage::Ended)
        end(BurnOutcome{reason});
}

void BurnJob::end(BurnOutcome outcome) {
    stopTimeLimit();
    stage_ = BurnStage::Ended;
    const std::string alert = burnOutcomeText(outcome, port_, service_.context().language);
    // A verified outcome leaves the verification text empty; any other keeps its alert in the
    // details.
    details_.verification = outcome.verified() ? "" : alert;
    // A burn that wrote nothing is recorded as a verify, not as a burn.
    if (outcome.reason == BurnReason::AlreadySet)
        outcome.recordProblem = record(operation::kVerify, outcome::kVerified, alert, outcome);
    else
        outcome.recordProblem =
            record(operation::kBurn, outcome.verified() ? outcome::kVerified : outcome::kFailed,
                   alert, outcome);
    // The outcome is recorded before tellEnded, so the record exists when the outcome is shown.
    outcome_ = outcome;
    service_.tellEnded(*this, outcome);
}

RecordEntry BurnJob::entry(const char* operation, const char* outcome,
                           const std::string& alert) const {
    RecordEntry e;
    e.box = service_.boxAddress();
    e.port = port_;
    e.esn = esn_;
    e.mac = mac_;
    e.operation = operation;
    e.outcome = outcome;
    e.alert = alert;
    e.burnId = burnId_;
    return e;
}

std::optional<std::string> BurnJob::record(const char* operation, const char* outcome,
                                           const std::string& alert,
                                           const std::optional<BurnOutcome>& reason) {
    RecordEntry e = entry(operation, outcome, alert);
    e.details = burnDetailsJson(details_);
    // Only ending records carry a reason code; the stored record passes none.
    if (reason)
        e.reason = reasonCode(reason->reason);
    return service_.record(e);
}

// ---- The time limit ----

void BurnJob::startTimeLimit() {
    stopTimeLimit();
    BurnServiceContext& c = service_.context();
    // The timer keeps only a weak reference, so firing after the job is destroyed does nothing;
    // the destructor also invalidates it.
    std::weak_ptr<BurnJob> self = weak_from_this();
    timeLimit_ = c.queue().scheduleOnce(c.timeLimitSeconds, [self] {
        if (auto job = self.lock())
            job->timeLimitReached();
    });
}

void BurnJob::stopTimeLimit() {
    if (timeLimit_)
        timeLimit_->invalidate();
    timeLimit_.reset();
}

void BurnJob::timeLimitReached() {
    timeLimit_.reset();
    switch (stage_) {
        case BurnStage::Reading:
            // The read before burning is a courtesy: without it, the burn goes ahead.
            service_.context().link.abandonRequest(readRequest_);
            readRequest_ = 0;
            sendBurn();
            break;
        case BurnStage::Burning:
            // The write is not abandoned, so its late results may still arrive and be recorded.
            end(BurnOutcome{BurnReason::Timeout});
            break;
        case BurnStage::Verifying: {
            // The read-back is given up, but the seven were stored, so the outcome is
            // ReadBackTimeout with stored set.
            service_.context().link.abandonRequest(readRequest_);
            readRequest_ = 0;
            BurnOutcome outcome{BurnReason::ReadBackTimeout};
            outcome.stored = true;
            end(std::move(outcome));
            break;
        }
        case BurnStage::Ended:
            break;
    }
}

}  // namespace amfield
