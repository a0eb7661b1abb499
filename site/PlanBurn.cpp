/*
 * Runs a plan burn on top of BurnService. start() resets the state and calls startNext(), which
 * starts a job for each unattempted plan row whose AM is Online and not busy. burnEnded() then
 * accounts for each of its own jobs and calls startNext() again. attempted_ holds the ESNs tried
 * in this run, so each AM gets at most one burn, and jobs_ holds raw pointers to its unended jobs,
 * matched by address. finish() runs once jobs_ is empty: it counts the rows never attempted by
 * their present state and hands the summary to listeners.
 */
#include "site/PlanBurn.h"

#include "site/BurnOutcomeText.h"

namespace amfield {

std::string planBurnSummaryText(const PlanBurnSummary& s, const SiteSession& site,
                                const Translator& language) {
    std::string text = site.countText(language);
    const std::string verified =
        s.alreadySet ? language.tr("%1 verified (%2 already set)", s.verified, s.alreadySet)
                     : language.tr("%1 verified", s.verified);
    text += "\n" + language.tr("Burned %1: %2, %3 failed", s.burned, verified, s.failed);
    // Busy rows are shown together with offline ones as "not online", so the parts shown add up to
    // the total: 2 verified, 1 offline, 1 busy and 3 rejected give "Skipped 7: 2 verified before,
    // 2 not online, 3 rejected".
    const std::size_t skipped =
        s.skippedVerified + s.skippedOffline + s.skippedRejected + s.skippedBusy;
    text +=
        "\n" + language.tr("Skipped %1: %2 verified before, %3 not online, %4 rejected", skipped,
                           s.skippedVerified, s.skippedOffline + s.skippedBusy, s.skippedRejected);
    // When the link was lost after the operator stopped, only the link message is shown.
    if (s.linkLost)
        text += "\n" + language.tr("Stopped: the link to the box was lost.");
    else if (s.stoppedByOperator)
        text += "\n" + language.tr("Stopped by the operator.");
    return text;
}

void PlanBurn::addListener(std::weak_ptr<Listener> listener) {
    listeners_.add(std::move(listener));
}

bool PlanBurn::start() {
    if (running_ || !context_.site.plan())
        return false;
    running_ = true;
    stopping_ = false;
    summary_ = PlanBurnSummary{};
    attempted_.clear();
    jobs_.clear();
    startNext();
    return true;
}

void PlanBurn::stop() {
    if (!running_ || stopping_)
        return;
    stopping_ = true;
    summary_.stoppedByOperator = true;
    // With no burns under way nothing else would call finish(); otherwise the last burnEnded
    // finishes it through startNext().
    if (jobs_.empty())
        finish();
}

void PlanBurn::startNext() {
    if (!running_)
        return;
    const SitePlan* plan = context_.site.plan();
    if (plan && !stopping_) {
        for (const PlanRow& row : plan->rows) {
            // A job that ended at once never enters jobs_, so in one-at-a-time mode the loop moves
            // on to the next row.
            if (oneAtATime && !jobs_.empty())
                break;
            if (attempted_.count(row.esn))
                continue;
            const auto status = context_.site.status(row, context_.singleton, context_.ams);
            // Only the Online state qualifies, so rows that are Burning, Verified or Failed are
            // passed over.
            if (status.state != SiteSession::RowState::Online || context_.service.busy(status.port))
                continue;
            // Marked before starting, so a row whose start is refused is not tried again in this
            // run; only jobs that were created count as burned.
            attempted_.insert(row.esn);
            if (auto job = context_.service.start(status.port, row.values)) {
                ++summary_.burned;
                // A job that ended inside start() was absent from jobs_ when any burnEnded it sent
                // arrived, so it is accounted here instead.
                if (job->stage() != BurnStage::Ended)
                    jobs_.insert(job.get());
                else if (job->outcome())
                    account(*job, *job->outcome());  // it ended before it was under way
            }
        }
    }
    if (jobs_.empty())
        finish();
}

void PlanBurn::burnEnded(BurnJob& job, const BurnOutcome& outcome) {
    if (!running_ || jobs_.erase(&job) == 0)
        return;  // not this plan burn's, or ended before (a burn that timed out and came back)
    account(job, outcome);
    // After a LinkLost, stopping_ keeps startNext() from starting anything, and it finishes once
    // jobs_ is empty.
    startNext();
}

void PlanBurn::account(BurnJob& job, const BurnOutcome& outcome) {
    if (outcome.verified()) {
        ++summary_.verified;
        summary_.alreadySet += outcome.reason == BurnReason::AlreadySet;
    } else {
        ++summary_.failed;
    }
    const std::string alert = burnOutcomeText(outcome, job.port(), context_.language);
    listeners_.tell([&](Listener& l) { l.planRowBurned(job.esn(), outcome, alert); });
    // Stops new starts; BurnService::linkFailed abandons every job, so the jobs under way end as
    // well.
    if (outcome.reason == BurnReason::LinkLost) {
        summary_.linkLost = true;
        stopping_ = true;
    }
}

void PlanBurn::finish() {
    // Cleared before listeners are told, so running() reads false inside planBurnFinished.
    running_ = false;
    stopping_ = false;
    if (const SitePlan* plan = context_.site.plan()) {
        summary_.skippedRejected = plan->rejected.size();
        for (const PlanRow& row : plan->rows) {
            // Untried rows are classified by their state now: Verified and Burning have their own
            // counts, and every other state, including rows still Online when the run was stopped,
            // counts as offline.
            if (attempted_.count(row.esn))
                continue;
            const auto status = context_.site.status(row, context_.singleton, context_.ams);
            if (status.state == SiteSession::RowState::Verified)
                ++summary_.skippedVerified;
            else if (status.state == SiteSession::RowState::Burning)
                ++summary_.skippedBusy;
            else
                ++summary_.skippedOffline;
        }
    }
    listeners_.tell([&](Listener& l) { l.planBurnFinished(summary_); });
}

}  // namespace amfield
