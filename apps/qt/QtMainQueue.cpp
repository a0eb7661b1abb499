#include "apps/qt/QtMainQueue.h"

#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace amfield {

namespace {

int toMilliseconds(double seconds) {
    if (!(seconds > 0))
        return 0;
    const double ms = std::ceil(seconds * 1000.0);
    return ms > 2'000'000'000.0 ? 2'000'000'000 : static_cast<int>(ms);
}

}  // namespace

class QtMainQueue::Timer final : public MainQueueTimer {
public:
    Timer(QtMainQueue& queue, int intervalMs, bool repeats, std::function<void()> action)
        : queue_(&queue), repeats_(repeats), action_(std::move(action)) {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setSingleShot(!repeats);
        timer_.setInterval(intervalMs);
        // A QTimer keeps its cadence from start(); a late run does not shift later ones and
        // missed runs are not delivered twice.
        QObject::connect(&timer_, &QTimer::timeout, [this] { run(); });
        timer_.start();
    }

    void fire() override {
        if (!valid_)
            return;
        run();
    }

    void invalidate() override {
        if (!valid_)
            return;
        valid_ = false;
        timer_.stop();
        // run() and fire() hold their own copy of the action, so releasing it here is safe even
        // from inside the action.
        action_ = nullptr;
        if (queue_)
            queue_->forget(this);
    }

    bool isValid() const override { return valid_; }

    // The queue is going away: stop without posting.
    void detach() {
        valid_ = false;
        timer_.stop();
        action_ = nullptr;
        queue_ = nullptr;
    }

private:
    void run() {
        if (!valid_ || !action_)
            return;
        // Keep the action alive while it runs even if it invalidates this timer.
        auto action = action_;
        if (!repeats_)
            invalidate();
        action();
    }

    QtMainQueue* queue_;
    bool repeats_;
    bool valid_ = true;
    std::function<void()> action_;
    QTimer timer_;
};

QtMainQueue::QtMainQueue() : context_(std::make_unique<QObject>()) {}

QtMainQueue::~QtMainQueue() {
    auto timers = std::move(timers_);
    for (auto& t : timers)
        t->detach();
    context_.reset();
}

void QtMainQueue::post(std::function<void()> task) {
    // A queued invocation is an event posted to the GUI thread's queue under Qt's lock, so tasks
    // run in the order their post() calls completed, from any thread, and never inside this call.
    QMetaObject::invokeMethod(
        context_.get(), [task = std::move(task)] { task(); }, Qt::QueuedConnection);
}

void QtMainQueue::forget(Timer* timer) {
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [timer](const std::shared_ptr<Timer>& t) { return t.get() == timer; });
    if (it == timers_.end())
        return;
    // The timer may be running this very call: its last reference goes later, on the queue.
    auto keep = std::move(*it);
    timers_.erase(it);
    post([keep = std::move(keep)] {});
}

std::shared_ptr<MainQueueTimer> QtMainQueue::scheduleRepeating(double intervalSeconds,
                                                               std::function<void()> action) {
    return schedule(intervalSeconds, true, std::move(action));
}

std::shared_ptr<MainQueueTimer> QtMainQueue::scheduleOnce(double delaySeconds,
                                                          std::function<void()> action) {
    return schedule(delaySeconds, false, std::move(action));
}

std::shared_ptr<MainQueueTimer> QtMainQueue::schedule(double seconds, bool repeats,
                                                      std::function<void()> action) {
    int ms = toMilliseconds(seconds);
    if (repeats && ms == 0)
        ms = 1;  // a zero interval would spin the event loop
    auto timer = std::make_shared<Timer>(*this, ms, repeats, std::move(action));
    timers_.push_back(timer);
    return timer;
}

}  // namespace amfield
