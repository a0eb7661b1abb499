// The burns of the run: one job per AM being burned, AMs on different ports burned at the same
// time. The service starts jobs, keeps each until nothing more of it can arrive (its late results
// are recorded), ends them when their AM or the link goes, and tells its listeners of every step,
// so that a screen, the plan and a terminal show the same jobs. It belongs to the application's
// environment and outlives every screen. Main queue only.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commissioning/Record.h"
#include "i18n/Translator.h"
#include "link/BoxLink.h"
#include "link/Clock.h"
#include "link/LinkObserver.h"
#include "link/Singleton.h"
#include "protocol/GlobalVariable.h"
#include "queue/MainQueue.h"
#include "site/BurnJob.h"
#include "site/Listeners.h"

namespace amfield {

class SiteSession;

class BurnServiceListener {
public:
    virtual ~BurnServiceListener() = default;
    virtual void burnStarted(BurnJob& job) {}
    // Another item was stored (job.stored() of 7).
    virtual void burnProgress(BurnJob& job) {}
    // All seven were stored; the read-back is under way.
    virtual void burnStored(BurnJob& job) {}
    // The burn ended (recorded); `outcome.recordProblem` says when its record could not be
    // written. A burn that ended by its time limit may still go on to be stored and end again.
    virtual void burnEnded(BurnJob& job, const BurnOutcome& outcome) {}
};

// What the service works with; everything outlives it.
struct BurnServiceContext {
    BoxLink& link;
    Singleton& singleton;
    GlobalVariable& ams;
    SiteSession& site;
    // The main queue and the clock (read when used).
    const LinkSettings& settings;
    const Translator& language;
    // How long a burn waits for its next result, and for its read-back.
    const double& timeLimitSeconds;

    MainQueue& queue() const { return *settings.mainQueue; }
    double now() const { return settings.clock->secondsSince1970(); }
};

class BurnService : public LinkObserver {
public:
    explicit BurnService(BurnServiceContext context) : context_(context) {}
    BurnService(const BurnService&) = delete;
    BurnService& operator=(const BurnService&) = delete;

    // Starts a burn of `values` into the AM now on `port`. Nothing when the port is not 1..3,
    // its AM is not online and identified, or a burn of it is still under way.
    std::shared_ptr<BurnJob> start(int port, const BurnValues& values,
                                   BurnJob::Options options = {});
    // The burn of the AM on `port` that has not ended yet, or null.
    std::shared_ptr<BurnJob> activeJob(int port) const;
    // A burn of `port` is reading or writing the AM: no other may start. (One whose seven items
    // are stored and whose read-back is awaited does not hold the AM.)
    bool busy(int port) const;

    void addListener(std::weak_ptr<BurnServiceListener> listener);

    // LinkObserver: an AM that went offline ends its burns; a lost link ends every burn.
    void linkPortsReported() override;
    void linkFailed() override;

    // ---- for the jobs ----
    BurnServiceContext& context() { return context_; }
    // The box's address as the records name it ("host:port").
    std::string boxAddress() const;
    std::optional<std::string> record(const RecordEntry& entry);
    void tellStarted(BurnJob& job);
    void tellProgress(BurnJob& job);
    void tellStored(BurnJob& job);
    void tellEnded(BurnJob& job, const BurnOutcome& outcome);
    // A result that an earlier, ended burn of `port` was owed failed: the burn in progress there,
    // if its own request of the item is still owed, fails with it.
    void earlierBurnFailed(const BurnJob& earlier, BurnItem item, BurnResultStatus status);

private:
    // Lets go of the jobs that have settled.
    void forgetSettled();

    BurnServiceContext context_;
    // Every job that may still hear of its burn, in the order started.
    std::vector<std::shared_ptr<BurnJob>> jobs_;
    Listeners<BurnServiceListener> listeners_;
};

}  // namespace amfield
