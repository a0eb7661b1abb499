/*
 * Decides, on each link report, which identified AMs to burn with their plan row's values, and
 * keeps the per-port marks that hold a burn back: operator holds, the AM generation whose burn
 * failed, and the generation already told as not in the plan. startWhatMay is where burns start;
 * link events call it, and setEnabled and retry call it after lifting a bar. Listeners are held
 * weakly and told of changes through tell.
 */
#include "site/AutoBurn.h"

#include <algorithm>

namespace amfield {

bool AutoBurn::setEnabled(bool on) {
    if (on && !context_.site.plan())
        return false;
    // Asking for the current state is accepted without telling listeners again.
    if (enabled_ == on)
        return true;
    enabled_ = on;
    tell([](Listener& l) { l.autoChanged(); });
    if (on)
        startWhatMay();
    return true;
}

void AutoBurn::addListener(std::weak_ptr<Listener> listener) {
    listeners_.push_back(std::move(listener));
}

template <typename Event>
void AutoBurn::tell(Event event) {
    // Listeners are called on a copy so that one added during a call does not disturb the loop;
    // expired ones are pruned afterwards.
    const auto listeners = listeners_;
    for (const auto& weak : listeners) {
        if (auto listener = weak.lock())
            event(*listener);
    }
    std::erase_if(listeners_, [](const auto& weak) { return weak.expired(); });
}

std::string AutoBurn::esnOn(int port) const {
    Singleton& s = context_.singleton;
    if (!s.isOnline(port) || !s.isAMEsn(port))
        return {};
    return text::field(*context_.ams.esn(port));
}

AutoBurn::Standing AutoBurn::standing(int port) const {
    const std::string esn = esnOn(port);
    if (esn.empty() || !context_.site.plan())
        return Standing::None;
    if (context_.site.rowFor(esn))
        return Standing::None;
    return context_.site.rejectionFor(esn) ? Standing::Rejected : Standing::NotInPlan;
}

bool AutoBurn::waitingForRetry(int port) const {
    if (port < 1 || port > 3)
        return false;
    const auto& failed = failedGeneration_[static_cast<std::size_t>(port - 1)];
    // The mark holds only for the AM generation that failed: a re-plug gives the port a new
    // generation, e.g. failed at 7 and now 8, and the port is free again.
    return failed && *failed == context_.link.amGeneration(port);
}

bool AutoBurn::retry(const std::string& esn) {
    for (int port = 1; port <= 3; ++port) {
        if (esnOn(port) == esn && waitingForRetry(port)) {
            // Only the first port that shows this ESN and is waiting gets released.
            failedGeneration_[static_cast<std::size_t>(port - 1)].reset();
            tell([](Listener& l) { l.autoChanged(); });
            startWhatMay();
            return true;
        }
    }
    return false;
}

AutoBurn::Hold::Hold(std::weak_ptr<AutoBurn> owner, int port)
    : owner_(std::move(owner)), port_(port) {
    // Holds are counted, so two holds on a port keep it held until both are gone; once the
    // AutoBurn is destroyed, a Hold does nothing.
    if (auto o = owner_.lock())
        ++o->holds_[static_cast<std::size_t>(port_ - 1)];
}

AutoBurn::Hold::~Hold() {
    // What the operator leaves is taken up at the next report of the ports.
    if (auto o = owner_.lock())
        --o->holds_[static_cast<std::size_t>(port_ - 1)];
}

std::unique_ptr<AutoBurn::Hold> AutoBurn::holdPort(int port) {
    if (port < 1 || port > 3)
        return nullptr;
    return std::make_unique<Hold>(weak_from_this(), port);
}

bool AutoBurn::held(int port) const {
    return port >= 1 && port <= 3 && holds_[static_cast<std::size_t>(port - 1)] > 0;
}

void AutoBurn::startWhatMay() {
    if (!enabled_ || halted_ || !context_.site.plan())
        return;
    for (int port = 1; port <= 3; ++port) {
        const BurnService& service = context_.service;
        // Checked at each port rather than once, so any job active when a port is reached ends the
        // whole pass.
        if (oneAtATime && (service.activeJob(1) || service.activeJob(2) || service.activeJob(3)))
            return;
        const std::string esn = esnOn(port);
        // A burn still reading back holds its AM too: its outcome decides.
        if (esn.empty() || service.activeJob(port) || held(port) || waitingForRetry(port))
            continue;
        const PlanRow* row = context_.site.rowFor(esn);
        if (!row) {
            // Never written; told once while it stays plugged in.
            auto& told = toldNotInPlan_[static_cast<std::size_t>(port - 1)];
            const std::uint64_t generation = context_.link.amGeneration(port);
            // Comparing generations tells each plug once: the same AM seen on the next report is
            // not told again, a re-plugged one is.
            if (told != generation) {
                told = generation;
                tell([&](Listener& l) { l.autoNotInPlan(port, esn); });
            }
            continue;
        }
        const auto status = context_.site.status(*row, context_.singleton, context_.ams);
        // Rows already verified, by the records or by this run, are never written again; the
        // others start with readFirst set.
        if (status.state == SiteSession::RowState::Verified)
            continue;
        context_.service.start(port, row->values, BurnJob::Options{true});
    }
}

void AutoBurn::linkAMIdentified(int) {
    startWhatMay();
}

void AutoBurn::linkPortsReported() {
    startWhatMay();
}

void AutoBurn::linkConnected() {
    // Connections are made only when the operator asks: a reconnect is the go-ahead.
    halted_ = false;
    // Reconnecting clears the failure marks but starts nothing itself; the next identification or
    // port report does.
    failedGeneration_ = {};
    tell([](Listener& l) { l.autoChanged(); });
}

void AutoBurn::linkFailed() {
    halted_ = true;
    tell([](Listener& l) { l.autoChanged(); });
}

void AutoBurn::burnEnded(BurnJob& job, const BurnOutcome& outcome) {
    // A burn ended by a lost link leaves no failure mark, so its AM is not kept waiting for a
    // re-plug or a retry.
    if (!outcome.verified() && outcome.reason != BurnReason::LinkLost) {
        // No burn loop: this AM waits for a re-plug or the operator.
        failedGeneration_[static_cast<std::size_t>(job.port() - 1)] = job.amGeneration();
        tell([](Listener& l) { l.autoChanged(); });
    }
}

}  // namespace amfield
