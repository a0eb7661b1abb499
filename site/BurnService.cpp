/*
 * Keeps the run's burn jobs in the order they were started and creates them after checking the
 * port and its AM. Each job's steps are passed to weakly held listeners through the tell helpers.
 * Link events end jobs: when a port's AM generation no longer matches, its jobs are abandoned as
 * Offline, and when the link fails, every job is abandoned as LinkLost. Settled jobs are dropped
 * at each start and after each link event, so a job stays listed, and can still be reached by
 * earlierBurnFailed, until it settles.
 */
#include "site/BurnService.h"

#include <algorithm>

#include "site/SiteSession.h"

namespace amfield {

std::shared_ptr<BurnJob> BurnService::start(int port, const BurnValues& values,
                                            BurnJob::Options options) {
    // Dropping settled jobs first keeps busy() and activeJob() from scanning them.
    forgetSettled();
    Singleton& s = context_.singleton;
    // Only a Reading or Burning job blocks the port; one awaiting its read-back does not.
    if (port < 1 || port > 3 || !s.isOnline(port) || !s.isAMEsn(port) || busy(port))
        return nullptr;
    auto job = std::make_shared<BurnJob>(*this, port, values, options);
    // Listed before it runs, so anything job->start() triggers already finds it in jobs_.
    jobs_.push_back(job);
    job->start();
    return job;
}

std::shared_ptr<BurnJob> BurnService::activeJob(int port) const {
    // Searching from the newest returns the latest unended burn when older jobs of the port are
    // still listed.
    for (auto it = jobs_.rbegin(); it != jobs_.rend(); ++it) {
        if ((*it)->port() == port && (*it)->stage() != BurnStage::Ended)
            return *it;
    }
    return nullptr;
}

bool BurnService::busy(int port) const {
    return std::any_of(jobs_.begin(), jobs_.end(), [port](const auto& job) {
        return job->port() == port &&
               (job->stage() == BurnStage::Reading || job->stage() == BurnStage::Burning);
    });
}

void BurnService::addListener(std::weak_ptr<BurnServiceListener> listener) {
    listeners_.push_back(std::move(listener));
}

template <typename Event>
void BurnService::tell(Event event) {
    const auto listeners = listeners_;  // a listener may add another while it is told
    for (const auto& weak : listeners) {
        if (auto listener = weak.lock())
            event(*listener);
    }
    std::erase_if(listeners_, [](const auto& weak) { return weak.expired(); });
}

void BurnService::tellStarted(BurnJob& job) {
    tell([&](BurnServiceListener& l) { l.burnStarted(job); });
}

void BurnService::tellProgress(BurnJob& job) {
    tell([&](BurnServiceListener& l) { l.burnProgress(job); });
}

void BurnService::tellStored(BurnJob& job) {
    tell([&](BurnServiceListener& l) { l.burnStored(job); });
}

void BurnService::tellEnded(BurnJob& job, const BurnOutcome& outcome) {
    // Keeps the job alive while its listeners hear of it.
    const auto keep = job.shared_from_this();
    tell([&](BurnServiceListener& l) { l.burnEnded(job, outcome); });
}

void BurnService::linkPortsReported() {
    // Iterates over a copy: abandoning tells listeners, and a listener may call start(), which
    // erases from and appends to jobs_.
    const auto jobs = jobs_;
    for (const auto& job : jobs) {
        // A job keeps the AM generation it began with; a different one now means the AM on that
        // port went away or was replaced.
        if (job->amGeneration() != context_.link.amGeneration(job->port()))
            job->abandon(BurnReason::Offline);
    }
    forgetSettled();
}

void BurnService::linkFailed() {
    const auto jobs = jobs_;
    for (const auto& job : jobs)
        job->abandon(BurnReason::LinkLost);
    forgetSettled();
}

void BurnService::earlierBurnFailed(const BurnJob& earlier, BurnItem item,
                                    BurnResultStatus status) {
    const auto self = std::find_if(jobs_.begin(), jobs_.end(),
                                   [&](const auto& job) { return job.get() == &earlier; });
    // An earlier job that has already been forgotten passes nothing on.
    if (self == jobs_.end())
        return;
    // Only jobs started after the earlier one, copied so the loop does not depend on jobs_ staying
    // unchanged.
    const auto later = std::vector<std::shared_ptr<BurnJob>>(std::next(self), jobs_.end());
    for (const auto& job : later) {
        if (job->port() == earlier.port())
            job->earlierBurnFailed(item, status);
    }
}

std::string BurnService::boxAddress() const {
    const Singleton& s = context_.singleton;
    // An unknown host leaves just ":" and the port.
    return s.socketHost().value_or("") + ":" + std::to_string(s.socketPort());
}

std::optional<std::string> BurnService::record(const RecordEntry& entry) {
    return context_.site.record(entry);
}

void BurnService::forgetSettled() {
    std::erase_if(jobs_, [](const auto& job) { return job->settled(); });
}

}  // namespace amfield
