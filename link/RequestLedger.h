// Which request a reply answers. Replies carry no request identity, so they are attributed by
// port and reply code: an AM answers its requests in order, and each reply pays off the oldest
// request of its code that is still owed on that port. A request stays owed after its asker has
// stopped waiting (its time limit ran out, or the asker went), so that its late reply is never
// taken as a later request's.
//
// A reply that never comes would then shift every later reply onto the request before it. That
// shows: a request whose reply went to an abandoned request older than it, and which then gets
// no reply of its own in time, is forgotten when its asker gives up on it, so one lost reply
// costs at most the one request after it. Owed requests that can no longer be answered are
// forgotten too: those sent to an AM that has since gone (or over a link since replaced), and
// those older than a time limit. Main queue only.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>

namespace amfield {

class LinkReplyHandler;

class RequestLedger {
public:
    // `owedSeconds`: how long a request stays owed.
    explicit RequestLedger(double owedSeconds = 30.0) : owedSeconds_(owedSeconds) {}

    // A request went to `port` that owes one reply of each of `replyCodes` to `taker`;
    // `amGeneration` names the AM there as the link knows it. The request's id (never 0).
    std::uint64_t sent(int port, std::span<const std::uint8_t> replyCodes,
                       std::uint64_t amGeneration, double now,
                       std::weak_ptr<LinkReplyHandler> taker);

    struct Owed {
        std::uint64_t request = 0;
        std::weak_ptr<LinkReplyHandler> taker;
    };
    // A reply of `replyCode` came from `port`: the request it pays off, or nothing when none is
    // owed (a reply nobody waits for).
    std::optional<Owed> arrived(int port, int replyCode, std::uint64_t amGeneration, double now);

    // The asker of `request` no longer waits for its replies (its time limit ran out): they stay
    // owed, unless a reply already went to an abandoned request older than it (see above).
    void abandon(std::uint64_t request);

    // Replies of `replyCode` still owed on `port`.
    std::size_t owed(int port, int replyCode, std::uint64_t amGeneration, double now);

private:
    struct Entry {
        Owed owed;
        std::uint64_t amGeneration = 0;
        double sentAt = 0;
        bool abandoned = false;  // its asker stopped waiting
        // A reply came, after this request was sent, that went to an abandoned older one.
        bool olderTookAReply = false;
    };
    // Forgets what can no longer be answered; the queue of `replyCode` on `port`, or nullptr.
    std::deque<Entry>* queue(int port, int replyCode, std::uint64_t amGeneration, double now);

    double owedSeconds_;
    std::array<std::map<int, std::deque<Entry>>, 3> ports_;
    std::uint64_t lastRequest_ = 0;
};

}  // namespace amfield
