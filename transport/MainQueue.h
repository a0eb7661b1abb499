// The main queue: the one thread on which the link, the screens and the front ends run.
// Two implementations: AsioMainQueue (an io_context run by the main thread: console front end,
// tests) and the Qt event loop (GUI).
#pragma once

#include <functional>
#include <memory>

namespace amfield {

// A timer on the main queue. Repeating timers keep their interval after fire().
class MainQueueTimer {
public:
    virtual ~MainQueueTimer() = default;
    // Runs the action now, on the calling (main) thread; a repeating timer keeps its schedule.
    virtual void fire() = 0;
    // Stops the timer for good; the action never runs again. Idempotent.
    virtual void invalidate() = 0;
    virtual bool isValid() const = 0;
};

class MainQueue {
public:
    virtual ~MainQueue() = default;
    // Runs `task` later on the main queue, never inside this call. Safe from any thread; tasks
    // posted from one thread run in the order posted.
    virtual void post(std::function<void()> task) = 0;
    // Main queue only. The action runs every `intervalSeconds` until invalidated.
    virtual std::shared_ptr<MainQueueTimer> scheduleRepeating(double intervalSeconds,
                                                              std::function<void()> action) = 0;
    // Main queue only. The action runs once after `delaySeconds` unless invalidated first.
    virtual std::shared_ptr<MainQueueTimer> scheduleOnce(double delaySeconds, std::function<void()> action) = 0;
};

}  // namespace amfield
