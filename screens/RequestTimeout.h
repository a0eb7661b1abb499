// The time limit of a request that the operator waits for under a progress overlay. A screen
// starts it when it writes such a request and cancels it when the reply, a failure or its own
// hiding of the overlay ends the wait; when it runs out first the screen lifts the overlay and
// shows the timeout alert, so the operator is never left under an overlay that nothing will lift.
// Main queue only.
#pragma once

#include <functional>
#include <memory>

#include "i18n/Translator.h"
#include "queue/MainQueue.h"
#include "site/OperatorTexts.h"

namespace amfield {

class RequestTimeout {
public:
    RequestTimeout() = default;
    // A screen that goes away takes its limit with it.
    ~RequestTimeout() { cancel(); }
    RequestTimeout(const RequestTimeout&) = delete;
    RequestTimeout& operator=(const RequestTimeout&) = delete;

    // (Re)starts the limit: `onExpiry` runs once on the main queue after `seconds`, unless
    // cancel() or another start() comes first. `onExpiry` must not own the screen (capture it
    // weakly).
    void start(MainQueue& queue, double seconds, std::function<void()> onExpiry);
    void cancel();
    bool isRunning() const { return timer_ && timer_->isValid(); }

private:
    std::shared_ptr<MainQueueTimer> timer_;
};

}  // namespace amfield
