/*
 * Holds the site's plan, the evidence built from the records and the burns under way, and derives
 * each plan row's status from them. setPlan and setRecords rebuild the evidence by replaying the
 * whole store; record() appends one entry and applies it at once. The burn hooks track each ESN's
 * stored count while its burn runs. Every change ends in changed(), which calls each callback
 * whose owner still lives.
 */
#include "site/SiteSession.h"

#include "commissioning/UtcTime.h"
#include "protocol/ReplyDecoders.h"

namespace amfield {

void SiteSession::onChange(std::weak_ptr<void> owner, std::function<void()> changed) {
    changeListeners_.emplace_back(std::move(owner), std::move(changed));
}

void SiteSession::changed() {
    // Expired owners are pruned first, and a copy is iterated so that a callback may register
    // another.
    std::erase_if(changeListeners_, [](const auto& l) { return l.first.expired(); });
    const auto listeners = changeListeners_;
    for (const auto& [owner, call] : listeners) {
        if (auto alive = owner.lock())
            call();
    }
}

void SiteSession::setPlan(SitePlan plan) {
    plan_ = std::move(plan);
    rowIndex_.clear();
    // With duplicate ESNs, emplace keeps the first row's index, so rowFor never returns the later
    // rows.
    for (std::size_t i = 0; i < plan_->rows.size(); ++i)
        rowIndex_.emplace(plan_->rows[i].esn, i);
    // Which records count depends on the plan's ESNs, so the evidence is rebuilt.
    refreshEvidence();
    changed();
}

const PlanRow* SiteSession::rowFor(std::string_view esn) const {
    // An empty ESN never matches, even if a row has one.
    if (!plan_ || esn.empty())
        return nullptr;
    const auto it = rowIndex_.find(esn);
    return it == rowIndex_.end() ? nullptr : &plan_->rows[it->second];
}

const PlanRejection* SiteSession::rejectionFor(std::string_view esn) const {
    if (!plan_ || esn.empty())
        return nullptr;
    for (const PlanRejection& r : plan_->rejected) {
        if (r.esn == esn)
            return &r;
    }
    return nullptr;
}

int SiteSession::portOf(std::string_view esn, Singleton& link, GlobalVariable& ams) {
    // Ports are checked in order; the first online, identified AM reporting the ESN wins, and 0
    // means none.
    for (int port = 1; port <= 3; ++port) {
        if (link.isOnline(port) && link.isAMEsn(port) && text::field(*ams.esn(port)) == esn)
            return port;
    }
    return 0;
}

const ConfigEvidence* SiteSession::evidenceFor(std::string_view esn) const {
    const auto it = evidence_.find(esn);
    return it == evidence_.end() ? nullptr : &it->second;
}

bool SiteSession::verified(const PlanRow& row) const {
    const ConfigEvidence* evidence = evidenceFor(row.esn);
    // True only when the evidence holds the row's current values; changing a row's values makes a
    // burned row unverified.
    return evidence && holdsValues(*evidence, row.values);
}

SiteSession::RowStatus SiteSession::status(const PlanRow& row, Singleton& link,
                                           GlobalVariable& ams) const {
    RowStatus status;
    status.port = portOf(row.esn, link, ams);
    const ConfigEvidence* evidence = evidenceFor(row.esn);
    // Order decides: a row being burned again shows Burning even if its evidence verifies it.
    if (auto it = burning_.find(row.esn); it != burning_.end()) {
        status.state = RowState::Burning;
        status.stored = it->second;
    } else if (evidence && holdsValues(*evidence, row.values)) {
        status.state = RowState::Verified;
        status.time = formatLocalSeconds(evidence->timeMs * 1000);
        status.timeMs = evidence->timeMs;
        status.alreadySet = evidence->byRead;
    } else if (status.port != 0) {
        // Online again after a failure: it may be burned again; the failure stays in sight.
        status.state = RowState::Online;
        if (evidence && evidence->failedAlert)
            status.alert = *evidence->failedAlert;
    } else if (evidence && evidence->failedAlert) {
        status.state = RowState::Failed;
        status.alert = *evidence->failedAlert;
    }
    return status;
}

std::string SiteSession::describe(const RowStatus& status, const Translator& language) {
    switch (status.state) {
        case RowState::Pending:
            return language.tr("pending");
        case RowState::Online:
            return status.alert.empty() ? language.tr("online PORT%1", status.port)
                                        : language.tr("online PORT%1 (last burn failed: %2)",
                                                      status.port, status.alert);
        case RowState::Burning:
            return language.tr("burning %1/7 on PORT%2", status.stored, status.port);
        case RowState::Verified:
            return status.alreadySet ? language.tr("already set %1", status.time)
                                     : language.tr("verified %1", status.time);
        case RowState::Failed:
            return language.tr("failed: %1", status.alert);
    }
    return {};
}

std::size_t SiteSession::verifiedRows() const {
    if (!plan_)
        return 0;
    std::size_t count = 0;
    for (const PlanRow& row : plan_->rows)
        count += verified(row);
    return count;
}

std::size_t SiteSession::rowCount() const {
    // Counts rejected rows too: 10 rows and 2 rejected give "n of 12 verified, 2 rejected", while
    // verifiedRows only counts the 10.
    return plan_ ? plan_->rows.size() + plan_->rejected.size() : 0;
}

std::size_t SiteSession::rejectedRows() const {
    return plan_ ? plan_->rejected.size() : 0;
}

std::string SiteSession::countText(const Translator& language) const {
    return language.tr("%1 of %2 verified, %3 rejected", verifiedRows(), rowCount(),
                       rejectedRows());
}

// ---- the records ----

void SiteSession::setRecords(std::unique_ptr<RecordStore> records) {
    records_ = std::move(records);
    recordsProblem_.clear();
    refreshEvidence();
    changed();
}

void SiteSession::setRecordsUnavailable(std::string why) {
    records_.reset();
    recordsProblem_ = std::move(why);
    // Without records no row has evidence, so none shows Verified.
    evidence_.clear();
    changed();
}

std::optional<std::string> SiteSession::record(const RecordEntry& entry) {
    RecordEntry stamped = entry;
    stampRecord(stamped, origin, plan());
    Record known;
    static_cast<RecordEntry&>(known) = stamped;
    // This fallback time is 0 without a clock. The record is used when there is no store or the
    // append fails, so the evidence still updates while the problem is returned.
    known.timeMs = clock_ ? static_cast<std::int64_t>(clock_->secondsSince1970() * 1000.0) : 0;
    std::optional<std::string> problem;
    if (records_) {
        auto stored = records_->append(stamped);
        if (stored)
            known = stored.value();
        else
            problem = stored.failure().message;
    }
    apply(known);
    return problem;
}

void SiteSession::apply(const Record& record) {
    // Records for ESNs outside the plan neither change the evidence nor notify.
    if (!rowFor(record.esn))
        return;
    // operator[] creates an empty entry for an ESN seen for the first time.
    applyRecord(evidence_[record.esn], record);
    changed();
}

void SiteSession::refreshEvidence() {
    evidence_.clear();
    if (!plan_ || !records_)
        return;
    // One pass over the records in the order they were appended: the newest word on each AM's
    // configuration is the one that stays.
    RecordQuery everything;
    everything.appendOrder = true;
    records_->forEach(everything, [this](const Record& record) {
        if (rowFor(record.esn))
            applyRecord(evidence_[record.esn], record);
    });
}

// ---- the burns under way ----

void SiteSession::burnStarted(BurnJob& job) {
    // Keyed by ESN; burnEnded erases the entry, so the row falls back to its evidence.
    burning_[job.esn()] = 0;
    changed();
}

void SiteSession::burnProgress(BurnJob& job) {
    burning_[job.esn()] = job.stored();
    changed();
}

void SiteSession::burnStored(BurnJob& job) {
    burning_[job.esn()] = job.stored();
    changed();
}

void SiteSession::burnEnded(BurnJob& job, const BurnOutcome&) {
    burning_.erase(job.esn());
    changed();
}

}  // namespace amfield
