// The requests an AM has taken and not yet answered, when it takes time over each (as a real AM
// writing its flash does): the AM works on one request at a time, so a request waits for those
// that arrived before it, and its work runs `latency` after the AM started on it. Replies thus
// leave in the order the requests arrived, each at least `latency` after the one before.
// Emulator thread only; the io_context must outlive the queue's pending work or clear() must be
// called before it goes.
#pragma once

#include <asio.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace amfield::emulator {

class AmRequestQueue {
public:
    using Work = std::function<void()>;

    // Queues `work`; it runs on `io` once every earlier work has run and `latency` has passed
    // since the AM started on it.
    void push(asio::io_context& io, std::chrono::milliseconds latency, Work work);
    // Forgets every request not yet answered (the AM lost power): their work never runs. Releases
    // the timer, so the io_context may then go.
    void clear();
    std::size_t size() const { return waiting_.size(); }

private:
    struct Entry {
        std::chrono::milliseconds latency;
        Work work;
    };
    void startNext();

    std::deque<Entry> waiting_;  // the front one is being worked on while `busy_`
    std::unique_ptr<asio::steady_timer> timer_;
    bool busy_ = false;
    std::uint64_t generation_ = 0;  // a wait started before the last clear() does nothing
};

}  // namespace amfield::emulator
