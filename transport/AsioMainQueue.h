// MainQueue on an asio::io_context run by the thread that calls run(), runFor() or runUntil()
// (the main thread of the console front end, the emulator and the tests).
#pragma once

#include <asio/io_context.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "queue/MainQueue.h"

namespace amfield {

class AsioMainQueue final : public MainQueue {
public:
    using Duration = std::chrono::steady_clock::duration;

    AsioMainQueue();
    // Invalidates every timer still alive; tasks not yet run are dropped without running.
    ~AsioMainQueue() override;
    AsioMainQueue(const AsioMainQueue&) = delete;
    AsioMainQueue& operator=(const AsioMainQueue&) = delete;

    void post(std::function<void()> task) override;
    std::shared_ptr<MainQueueTimer> scheduleRepeating(double intervalSeconds,
                                                      std::function<void()> action) override;
    std::shared_ptr<MainQueueTimer> scheduleOnce(double delaySeconds,
                                                 std::function<void()> action) override;

    // Each run call makes the calling thread the main queue until it returns. A stop() made
    // while nothing runs is forgotten by the next run call.
    // Runs tasks and timers until stop(); sleeps while there is nothing to do.
    void run();
    // Runs for `duration`, or until stop(); returns the number of tasks and timer runs executed.
    std::size_t runFor(Duration duration);
    // Runs until `predicate` holds (checked before the first task and after each one), the
    // timeout passes, or stop(); returns the predicate's final value.
    bool runUntil(const std::function<bool()>& predicate, Duration timeout);
    // Makes the current run call return soon. Safe from any thread and from inside a task.
    void stop();

    asio::io_context& context() { return context_; }

private:
    class Timer;
    std::shared_ptr<MainQueueTimer> schedule(double seconds, bool repeats,
                                             std::function<void()> action);

    asio::io_context context_;
    asio::executor_work_guard<asio::io_context::executor_type> keepRunning_;
    std::vector<std::weak_ptr<Timer>>
        timers_;  // main queue only; to invalidate them on destruction
};

}  // namespace amfield
