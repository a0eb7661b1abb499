/*
 * Wraps one main-queue timer: start() cancels any running one before scheduling, and cancel()
 * invalidates and drops it.
 */
#include "screens/RequestTimeout.h"

namespace amfield {

void RequestTimeout::start(MainQueue& queue, double seconds, std::function<void()> onExpiry) {
    cancel();
    timer_ = queue.scheduleOnce(seconds, std::move(onExpiry));
}

void RequestTimeout::cancel() {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
}

}  // namespace amfield
