// The main queue: the one thread on which the link, the screens and the front ends run.
// Two implementations: AsioMainQueue (an io_context run by the main thread: console front end,
// emulator, tests) and one on the Qt event loop (GUI).
#pragma once

#include <functional>
#include <memory>

namespace amfield {

// A timer on the main queue, with the semantics of a run-loop timer: the queue keeps a scheduled
// timer alive until it is invalidated (a one-shot timer also after it has run), so dropping the
// last handle does not stop it. All members are called on the main queue only.
class MainQueueTimer {
public:
    virtual ~MainQueueTimer() = default;
    // Runs the action now, on the calling (main) thread. A repeating timer keeps its schedule
    // (the next run stays where it was); a one-shot timer is invalidated after running.
    // Does nothing on an invalidated timer.
    virtual void fire() = 0;
    // Stops the timer for good and releases its action; the action never runs again. Idempotent,
    // and safe from inside the action itself.
    virtual void invalidate() = 0;
    virtual bool isValid() const = 0;
};

class MainQueue {
public:
    virtual ~MainQueue() = default;
    // Runs `task` later on the main queue, never inside this call. Safe from any thread. Tasks run
    // in the order in which their post() calls completed, also across threads: the transport posts
    // from its worker and from the caller's thread and relies on that order.
    virtual void post(std::function<void()> task) = 0;
    // Main queue only. The action runs every `intervalSeconds` (first after one interval) until
    // invalidated; runs keep the original cadence (a late run does not shift later ones, missed
    // runs are skipped, not bunched).
    virtual std::shared_ptr<MainQueueTimer> scheduleRepeating(double intervalSeconds,
                                                              std::function<void()> action) = 0;
    // Main queue only. The action runs once after `delaySeconds` unless invalidated first.
    virtual std::shared_ptr<MainQueueTimer> scheduleOnce(double delaySeconds,
                                                         std::function<void()> action) = 0;
};

}  // namespace amfield
