/*
 * Keeps, for each of ports 1 to 3, a map from reply code to a first-in first-out queue of owed
 * entries. Every access goes through queue(), which first drops stale entries from the front. sent
 * appends one entry under a single id to the queue of each code, arrived pops the oldest entry,
 * and abandon marks entries or erases them.
 */
#include "link/RequestLedger.h"

namespace amfield {

std::deque<RequestLedger::Entry>* RequestLedger::queue(int port, int replyCode,
                                                       std::uint64_t amGeneration, double now) {
    // A port outside 1..3 has no queue: sent records nothing but still returns an id, arrived
    // returns nothing and owed returns 0.
    if (port < 1 || port > 3)
        return nullptr;
    auto& owed = ports_[static_cast<std::size_t>(port - 1)][replyCode];
    // Only the front is pruned; pruning stops at the first entry of the current generation that is
    // still within the limit. With a 30-second limit, an entry sent at 10 is dropped at 41 but
    // kept at exactly 40.
    while (!owed.empty() &&
           (owed.front().amGeneration != amGeneration || now - owed.front().sentAt > owedSeconds_))
        owed.pop_front();
    return &owed;
}

std::uint64_t RequestLedger::sent(int port, std::span<const std::uint8_t> replyCodes,
                                  std::uint64_t amGeneration, double now,
                                  std::weak_ptr<LinkReplyHandler> taker) {
    // The id is pre-incremented, so the first id is 1 and 0 is never handed out.
    const std::uint64_t request = ++lastRequest_;
    for (std::uint8_t code : replyCodes) {
        if (auto* owed = queue(port, code, amGeneration, now))
            owed->push_back(Entry{Owed{request, taker}, amGeneration, now});
    }
    return request;
}

std::optional<RequestLedger::Owed> RequestLedger::arrived(int port, int replyCode,
                                                          std::uint64_t amGeneration, double now) {
    auto* owed = queue(port, replyCode, amGeneration, now);
    if (!owed || owed->empty())
        return std::nullopt;
    const Entry& oldest = owed->front();
    // When the oldest entry's asker has stopped waiting or is gone, the reply still pays it off,
    // and every younger entry in this same queue is flagged so that a later abandon forgets it.
    if (oldest.abandoned || oldest.owed.taker.expired()) {
        for (Entry& younger : *owed)
            younger.olderTookAReply = true;
    }
    Owed answered = std::move(owed->front().owed);
    owed->pop_front();
    return answered;
}

void RequestLedger::abandon(std::uint64_t request) {
    for (auto& codes : ports_) {
        for (auto& [code, owed] : codes) {
            for (auto it = owed.begin(); it != owed.end();) {
                if (it->owed.request != request) {
                    ++it;
                } else if (it->olderTookAReply) {
                    // Only the flagged entries are erased; the flags are set per queue, so the
                    // same request may stay owed under another code.
                    it = owed.erase(it);  // its reply was most likely the one taken
                } else {
                    it->abandoned = true;
                    ++it;
                }
            }
        }
    }
}

std::size_t RequestLedger::owed(int port, int replyCode, std::uint64_t amGeneration, double now) {
    // Querying also prunes, so this call can drop stale entries.
    auto* owed = queue(port, replyCode, amGeneration, now);
    return owed ? owed->size() : 0;
}

}  // namespace amfield
