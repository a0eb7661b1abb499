// "Burn plan": every planned AM that is online and whose row is not verified gets a burn job of
// its row's values, AMs on different ports at the same time unless the box wants one at a time.
// Each AM is burned at most once per plan burn; one that fails waits for the next plan burn. The
// plan burn ends when nothing is left to start and its burns have ended, when the operator stops
// it (the burns under way finish first), or at once when the link is lost; its summary says how
// many were burned, verified and failed, and how many were skipped and why. Below every screen:
// it goes on whatever the operator does with them. Main queue only.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "site/BurnService.h"
#include "site/Listeners.h"
#include "site/SiteSession.h"

namespace amfield {

struct PlanBurnSummary {
    std::size_t burned = 0;      // burns started
    std::size_t verified = 0;    // of those, verified (already set included)
    std::size_t alreadySet = 0;  // of those verified, found set without writing
    std::size_t failed = 0;      // of those, failed
    // Rows left alone, by why.
    std::size_t skippedVerified = 0;  // verified before the plan burn began
    std::size_t skippedOffline = 0;   // their AM was not online
    std::size_t skippedRejected = 0;  // refused when the plan was read
    std::size_t skippedBusy = 0;      // their AM was being burned already (by hand)
    bool stoppedByOperator = false;
    bool linkLost = false;
};

// The summary in the operator's words, one line per fact; the first line is the plan's count.
std::string planBurnSummaryText(const PlanBurnSummary& summary, const SiteSession& site,
                                const Translator& language);

class PlanBurn : public BurnServiceListener, public std::enable_shared_from_this<PlanBurn> {
public:
    struct Context {
        BurnService& service;
        SiteSession& site;
        Singleton& singleton;
        GlobalVariable& ams;
        const Translator& language;
    };
    explicit PlanBurn(Context context) : context_(context) {}

    // Burns AMs one after another instead of three at once.
    bool oneAtATime = false;

    // Starts a plan burn; false when one is under way or there is no plan.
    bool start();
    // No further burn is started; the plan burn ends once its burns under way have ended.
    void stop();
    bool running() const { return running_; }
    const PlanBurnSummary& summary() const { return summary_; }

    class Listener {
    public:
        virtual ~Listener() = default;
        // A burn of the plan burn ended: the ESN, the outcome and its alert.
        virtual void planRowBurned(const std::string& esn, const BurnOutcome& outcome,
                                   const std::string& alert) {}
        // The plan burn ended.
        virtual void planBurnFinished(const PlanBurnSummary& summary) {}
    };
    void addListener(std::weak_ptr<Listener> listener);

    void burnEnded(BurnJob& job, const BurnOutcome& outcome) override;

private:
    // Starts what may be started now; ends the plan burn when nothing is left.
    void startNext();
    // Counts a burn's outcome and tells of it.
    void account(BurnJob& job, const BurnOutcome& outcome);
    void finish();

    Context context_;
    Listeners<Listener> listeners_;
    bool running_ = false;
    bool stopping_ = false;
    PlanBurnSummary summary_;
    std::set<std::string> attempted_;  // ESNs burned by this plan burn
    std::set<BurnJob*> jobs_;          // its burns under way
};

}  // namespace amfield
