/*
 * Runs queued work one item at a time on a single steady timer. push appends an entry and arms the
 * timer only when the queue is idle; each timer handler takes the front entry, runs it and arms
 * the timer for the next one. clear bumps a generation counter, so a handler started before it
 * returns without running anything.
 */
#include "emulator/AmRequestQueue.h"

#include <utility>

namespace amfield::emulator {

void AmRequestQueue::push(asio::io_context& io, std::chrono::milliseconds latency, Work work) {
    if (!timer_)
        timer_ = std::make_unique<asio::steady_timer>(io);
    waiting_.push_back(Entry{latency, std::move(work)});
    if (!busy_)
        startNext();
}

void AmRequestQueue::clear() {
    ++generation_;
    waiting_.clear();
    busy_ = false;
    timer_.reset();  // cancels the wait; its handler then sees the new generation
}

void AmRequestQueue::startNext() {
    if (waiting_.empty()) {
        busy_ = false;
        return;
    }
    busy_ = true;
    timer_->expires_after(waiting_.front().latency);
    timer_->async_wait([this, generation = generation_](asio::error_code) {
        if (generation != generation_ || waiting_.empty())
            return;
        Work work = std::move(waiting_.front().work);
        waiting_.pop_front();
        // The work may itself call clear(); the generation check after it then keeps startNext
        // from using the timer that clear() released.
        work();
        if (generation == generation_)
            startNext();
    });
}

}  // namespace amfield::emulator
