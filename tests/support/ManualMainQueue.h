// A main queue that the test turns by hand, for the layers below the transport (the ui tests):
// posted tasks run in order when the test calls runPending(); timers run on a clock that only
// advance() moves.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "queue/MainQueue.h"

namespace amfield::testing {

class ManualMainQueue final : public MainQueue {
public:
    void post(std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    std::shared_ptr<MainQueueTimer> scheduleRepeating(double intervalSeconds,
                                                      std::function<void()> action) override {
        return add(intervalSeconds, true, std::move(action));
    }
    std::shared_ptr<MainQueueTimer> scheduleOnce(double delaySeconds,
                                                 std::function<void()> action) override {
        return add(delaySeconds, false, std::move(action));
    }

    // Runs every task posted, those that they post included, until none is left; how many ran.
    int runPending() {
        int ran = 0;
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(mutex_);
                if (tasks_.empty())
                    return ran;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
            ++ran;
        }
    }
    // Moves the clock on by `seconds`, running each timer as often as it falls due (in the order
    // of their times), and the tasks posted meanwhile.
    void advance(double seconds) {
        const double until = now_ + seconds;
        for (;;) {
            runPending();
            std::shared_ptr<Timer> next;
            for (const auto& timer : timers_) {
                if (timer->isValid() && timer->due <= until && (!next || timer->due < next->due))
                    next = timer;
            }
            if (!next)
                break;
            now_ = next->due;
            next->due += next->interval;
            next->fire();
        }
        now_ = until;
        std::erase_if(timers_, [](const auto& timer) { return !timer->isValid(); });
    }

private:
    struct Timer final : MainQueueTimer {
        Timer(double at, double every, bool repeats, std::function<void()> what)
            : due(at), interval(every), repeating(repeats), action(std::move(what)) {}
        void fire() override {
            if (!action)
                return;
            auto keep = action;  // the action may invalidate its own timer
            if (!repeating)
                invalidate();
            keep();
        }
        void invalidate() override { action = nullptr; }
        bool isValid() const override { return static_cast<bool>(action); }
        double due, interval;
        bool repeating;
        std::function<void()> action;
    };

    std::shared_ptr<MainQueueTimer> add(double seconds, bool repeating,
                                        std::function<void()> action) {
        auto timer = std::make_shared<Timer>(now_ + seconds, seconds, repeating, std::move(action));
        timers_.push_back(timer);
        return timer;
    }

    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::shared_ptr<Timer>> timers_;
    double now_ = 0;
};

}  // namespace amfield::testing
