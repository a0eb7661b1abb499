// MainQueue on the Qt event loop of the GUI thread. Tasks arrive as queued invocations on a
// context object that lives in the GUI thread; timers are QTimers owned by this queue.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

#include "queue/MainQueue.h"

namespace amfield {

class QtMainQueue final : public MainQueue {
public:
    // Must be created on the GUI thread, after the QApplication.
    QtMainQueue();
    // Invalidates every timer still alive; tasks not yet run are dropped without running.
    ~QtMainQueue() override;
    QtMainQueue(const QtMainQueue&) = delete;
    QtMainQueue& operator=(const QtMainQueue&) = delete;

    void post(std::function<void()> task) override;
    std::shared_ptr<MainQueueTimer> scheduleRepeating(double intervalSeconds,
                                                      std::function<void()> action) override;
    std::shared_ptr<MainQueueTimer> scheduleOnce(double delaySeconds,
                                                 std::function<void()> action) override;

private:
    class Timer;
    std::shared_ptr<MainQueueTimer> schedule(double seconds, bool repeats,
                                             std::function<void()> action);
    void forget(Timer* timer);

    // Receives the queued tasks; deleting it drops whatever is still queued.
    std::unique_ptr<QObject> context_;
    // The queue keeps a scheduled timer alive until it is invalidated (run-loop semantics).
    std::vector<std::shared_ptr<Timer>> timers_;
};

}  // namespace amfield
