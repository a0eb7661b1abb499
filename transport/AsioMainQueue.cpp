#include "transport/AsioMainQueue.h"

#include <algorithm>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <cmath>
#include <utility>

namespace amfield {

namespace {

AsioMainQueue::Duration secondsToDuration(double seconds) {
    if (!(seconds > 0))
        return AsioMainQueue::Duration::zero();
    // Clamp far-future intervals so the time point arithmetic cannot overflow (about 30 years).
    const double clamped = std::min(seconds, 1e9);
    return std::chrono::duration_cast<AsioMainQueue::Duration>(
        std::chrono::duration<double>(clamped));
}

// Shortest repeat interval, so that a zero interval cannot monopolise the queue.
constexpr auto kMinimumRepeatInterval = std::chrono::microseconds(100);

}  // namespace

// While scheduled, the pending wait holds the timer alive (the queue retains it, as a run loop
// does); invalidate() cancels the wait and so lets it go.
class AsioMainQueue::Timer final : public MainQueueTimer,
                                   public std::enable_shared_from_this<Timer> {
public:
    Timer(asio::io_context& context, Duration interval, bool repeats, std::function<void()> action)
        : timer_(std::in_place, context),
          interval_(repeats ? std::max<Duration>(interval, kMinimumRepeatInterval) : interval),
          repeats_(repeats),
          action_(std::make_shared<std::function<void()>>(std::move(action))) {}

    void start() { arm(std::chrono::steady_clock::now() + interval_); }

    void fire() override {
        if (!valid_)
            return;
        runAction();
        if (!repeats_)
            invalidate();
    }

    void invalidate() override {
        if (!valid_)
            return;
        valid_ = false;
        action_.reset();
        if (timer_)
            timer_->cancel();
    }

    bool isValid() const override { return valid_; }

    // The owning queue is going away: the asio timer must not outlive its io_context.
    void detach() {
        invalidate();
        timer_.reset();
    }

private:
    void arm(std::chrono::steady_clock::time_point when) {
        timer_->expires_at(when);
        timer_->async_wait([self = shared_from_this()](const asio::error_code& error) {
            if (!error)
                self->expired();
        });
    }

    void expired() {
        if (!valid_)
            return;
        if (repeats_) {
            // Keep the cadence: the next run is one interval after the scheduled one, skipping
            // whole intervals that have already passed.
            auto next = timer_->expiry() + interval_;
            const auto now = std::chrono::steady_clock::now();
            if (next <= now) {
                const auto behind = now - next;
                next += interval_ * (behind / interval_ + 1);
            }
            arm(next);  // before the action, so that an invalidate() inside it cancels this run
            runAction();
        } else {
            auto action = std::move(action_);
            valid_ = false;
            if (action && *action)
                (*action)();
        }
    }

    void runAction() {
        // A local reference keeps the action alive if it invalidates its own timer.
        auto action = action_;
        if (action && *action)
            (*action)();
    }

    std::optional<asio::steady_timer> timer_;
    Duration interval_;
    bool repeats_;
    bool valid_ = true;
    std::shared_ptr<std::function<void()>> action_;
};

AsioMainQueue::AsioMainQueue() : keepRunning_(asio::make_work_guard(context_)) {}

AsioMainQueue::~AsioMainQueue() {
    for (auto& weak : timers_) {
        if (auto timer = weak.lock())
            timer->detach();
    }
}

void AsioMainQueue::post(std::function<void()> task) {
    // A plain post on a multi-threaded-hint io_context always goes through the shared queue, so
    // the order of post() calls is kept across threads.
    asio::post(context_, std::move(task));
}

std::shared_ptr<MainQueueTimer> AsioMainQueue::scheduleRepeating(double intervalSeconds,
                                                                 std::function<void()> action) {
    return schedule(intervalSeconds, true, std::move(action));
}

std::shared_ptr<MainQueueTimer> AsioMainQueue::scheduleOnce(double delaySeconds,
                                                            std::function<void()> action) {
    return schedule(delaySeconds, false, std::move(action));
}

std::shared_ptr<MainQueueTimer> AsioMainQueue::schedule(double seconds, bool repeats,
                                                        std::function<void()> action) {
    std::erase_if(timers_, [](const std::weak_ptr<Timer>& weak) { return weak.expired(); });
    auto timer =
        std::make_shared<Timer>(context_, secondsToDuration(seconds), repeats, std::move(action));
    timer->start();
    timers_.push_back(timer);
    return timer;
}

void AsioMainQueue::run() {
    context_.restart();
    context_.run();
}

std::size_t AsioMainQueue::runFor(Duration duration) {
    context_.restart();
    return context_.run_for(duration);
}

bool AsioMainQueue::runUntil(const std::function<bool()>& predicate, Duration timeout) {
    context_.restart();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (context_.stopped() || std::chrono::steady_clock::now() >= deadline)
            return predicate();
        context_.run_one_until(deadline);
    }
    return true;
}

void AsioMainQueue::stop() {
    context_.stop();
}

}  // namespace amfield
