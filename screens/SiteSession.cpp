/*
 * Keeps a run's state for plan rows and turns it into one status per row. The verified times are
 * rebuilt from the records whenever the plan or the records change, then kept current by
 * burnEnded; failures and the burn in progress exist only in this run. Each change that alters
 * what a row shows ends with changed(), which calls onChange when one is set.
 */
#include "screens/SiteSession.h"

#include "commissioning/BurnRecord.h"
#include "commissioning/UtcTime.h"
#include "protocol/ReplyDecoders.h"

namespace amfield {

void SiteSession::setPlan(SitePlan plan) {
    plan_ = std::move(plan);
    // A new plan drops this run's failures; the verified times are rebuilt from the records for
    // the new rows.
    failed_.clear();
    refreshVerified();
    changed();
}

const PlanRow* SiteSession::rowFor(std::string_view esn) const {
    return plan_ && !esn.empty() ? plan_->find(esn) : nullptr;
}

int SiteSession::portOf(std::string_view esn, Singleton& link, GlobalVariable& ams) {
    // Only ports 1 to 3 are searched; the first online AM whose ESN text equals `esn` wins, and 0
    // means none.
    for (int port = 1; port <= 3; ++port) {
        if (link.isOnline(port) && *link.isAMEsn(port) && text::field(*ams.esn(port)) == esn)
            return port;
    }
    return 0;
}

SiteSession::RowStatus SiteSession::status(const PlanRow& row, Singleton& link,
                                           GlobalVariable& ams) const {
    const int port = portOf(row.esn, link, ams);
    // Order decides: a running burn shows over a verification or failure, a verification over a
    // failure, and the link's port only when this run and the records say nothing.
    if (!burning_.empty() && burning_ == row.esn)
        return {RowState::Burning, port, {}};
    if (auto it = verifiedAt_.find(row.esn); it != verifiedAt_.end())
        return {RowState::Verified, port, it->second};
    if (auto it = failed_.find(row.esn); it != failed_.end())
        return {RowState::Failed, port, it->second};
    if (port != 0)
        return {RowState::Online, port, {}};
    return {RowState::Pending, 0, {}};
}

std::string SiteSession::describe(const RowStatus& status, const Translator& language) {
    switch (status.state) {
        case RowState::Pending:
            return language.tr("pending");
        case RowState::Online:
            return language.tr("online PORT%1", status.port);
        case RowState::Burning:
            return language.tr("burning on PORT%1", status.port);
        case RowState::Verified:
            return language.tr("verified %1", status.text);
        case RowState::Failed:
            return language.tr("failed: %1", status.text);
    }
    return {};
}

std::size_t SiteSession::verifiedRows() const {
    return verifiedAt_.size();
}

void SiteSession::setRecords(std::unique_ptr<RecordStore> records) {
    records_ = std::move(records);
    recordsProblem_.clear();
    refreshVerified();
    changed();
}

void SiteSession::setRecordsUnavailable(std::string why) {
    records_.reset();
    recordsProblem_ = std::move(why);
    // Without records no row counts as verified, but this run's failures are kept.
    verifiedAt_.clear();
    changed();
}

std::optional<std::string> SiteSession::record(const RecordEntry& entry) {
    if (!records_)
        return std::nullopt;  // running without records: said at start
    RecordEntry stamped = entry;
    // The caller's entry is copied so that stamping it with `origin` and the plan leaves the
    // original as it was.
    stampRecord(stamped, origin, plan());
    auto stored = records_->append(stamped);
    if (!stored)
        return stored.failure().message;
    return std::nullopt;
}

void SiteSession::refreshVerified() {
    verifiedAt_.clear();
    if (!plan_ || !records_)
        return;
    // Verified only while the AM's last burn is a verified one of the row's values: a later burn
    // of other values (or one that failed, and may have stored some items) changed the AM since.
    for (const PlanRow& row : plan_->rows) {
        auto burn = records_->latestBurn(row.esn);
        // A failed lookup and an ESN with no burn on record both leave the row unverified.
        if (!burn || !burn.value())
            continue;
        const Record& last = *burn.value();
        // The milliseconds are scaled by 1000 because formatUtcMillis is fed microseconds here, as
        // it is in burnEnded.
        if (last.outcome == outcome::kVerified && sentBurnValues(last.details) == row.values)
            verifiedAt_[row.esn] = formatUtcMillis(last.timeMs * 1000);
    }
}

void SiteSession::burnStarted(const std::string& esn) {
    burning_ = esn;
    changed();
}

void SiteSession::burnEnded(const std::string& esn, const std::optional<BurnValues>& verifiedValues,
                            const std::string& alert) {
    // Only the burn marked as running is cleared, so the end of a burn of another ESN leaves that
    // mark alone.
    if (burning_ == esn)
        burning_.clear();
    if (const PlanRow* row = rowFor(esn)) {
        // Values that were verified but differ from the row's remove the verification without
        // marking a failure, so the row falls back to online or pending.
        if (verifiedValues && *verifiedValues == row->values) {
            failed_.erase(std::string(esn));
            verifiedAt_[row->esn] = formatUtcMillis(utcNowMicros());
        } else {
            // The AM no longer holds (or may no longer hold) the row's values.
            verifiedAt_.erase(row->esn);
            if (!verifiedValues)
                failed_[row->esn] = alert;
        }
    }
    changed();
}

}  // namespace amfield
