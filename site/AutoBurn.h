// Auto mode: with a plan loaded and the mode switched on, every planned AM whose row is not yet
// verified is burned and verified as soon as the link has identified it, with no tap and no key;
// AMs on different ports at the same time unless the box wants one at a time. Each burn reads the
// AM first and writes nothing when it already holds the row's values.
//
// What it never does: write an AM whose ESN is not in the plan, or whose row was rejected; touch
// an AM whose own screens the operator has open; start a burn again for an AM whose burn failed,
// until the AM is unplugged and plugged in again or the operator asks (retry); go on after the
// link is lost, until the operator has reconnected. Off at every start. Main queue only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/LinkObserver.h"
#include "site/BurnService.h"
#include "site/Listeners.h"
#include "site/SiteSession.h"

namespace amfield {

class AutoBurn : public LinkObserver,
                 public BurnServiceListener,
                 public std::enable_shared_from_this<AutoBurn> {
public:
    struct Context {
        BoxLink& link;
        BurnService& service;
        SiteSession& site;
        Singleton& singleton;
        GlobalVariable& ams;
    };
    explicit AutoBurn(Context context) : context_(context) {}

    // On only with a plan; false when refused (no plan).
    bool setEnabled(bool on);
    bool enabled() const { return enabled_; }
    // Burns one AM after another rather than three at once.
    bool oneAtATime = false;

    // The operator asks for the AM with `esn` to be burned again after a failure; false when no
    // such AM waits for a retry.
    bool retry(const std::string& esn);
    // The AM on `port` waits for a re-plug or a retry after its burn failed.
    bool waitingForRetry(int port) const;
    // Why the AM on `port` is left alone, for its card: not in the plan, its row rejected.
    enum class Standing { None, NotInPlan, Rejected };
    Standing standing(int port) const;

    // While a token is held, the AM on its port is the operator's: auto mode leaves it alone.
    class Hold {
    public:
        Hold(std::weak_ptr<AutoBurn> owner, int port);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        std::weak_ptr<AutoBurn> owner_;
        int port_;
    };
    std::unique_ptr<Hold> holdPort(int port);
    bool held(int port) const;

    // Told of every AM that auto mode leaves alone because it is not in the plan, once per plug.
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void autoNotInPlan(int port, const std::string& esn) {}
        virtual void autoChanged() {}
    };
    void addListener(std::weak_ptr<Listener> listener);

    // LinkObserver.
    void linkAMIdentified(int port) override;
    void linkPortsReported() override;
    void linkConnected() override;
    void linkFailed() override;
    // BurnServiceListener.
    void burnEnded(BurnJob& job, const BurnOutcome& outcome) override;

    // Starts what may be started now.
    void startWhatMay();

private:
    // The ESN of the identified AM on `port`, or empty.
    std::string esnOn(int port) const;

    Context context_;
    bool enabled_ = false;
    // The link was lost: nothing starts until the operator has reconnected.
    bool halted_ = false;
    // Per port: the AM generation whose burn failed (no burn again for it), the holds, and the
    // generation already told as not in the plan.
    std::array<std::optional<std::uint64_t>, 3> failedGeneration_{};
    std::array<int, 3> holds_{};
    std::array<std::uint64_t, 3> toldNotInPlan_{};
    Listeners<Listener> listeners_;
};

}  // namespace amfield
