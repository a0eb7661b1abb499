// Which burn a burn result belongs to. Box messages carry no request identity, so results are
// attributed by item: each result pays off the oldest request of its item that is still owed on
// that port. A success counts toward a burn only when it pays off that burn's own request; a
// result that pays off an earlier burn's request is that burn's. Owed requests that can no longer
// be answered are forgotten: those sent to an AM that has since gone (or over a link since
// replaced), and those older than a time limit, so that one dropped reply cannot hold every later
// burn of the item for long. Main queue only.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

#include "protocol/ReplyDecoders.h"

namespace amfield {

class BurnLedger {
public:
    // `owedSeconds`: how long a request stays owed.
    explicit BurnLedger(double owedSeconds = 30.0) : owedSeconds_(owedSeconds) {}

    // The seven requests of a new burn went to `port`; `amGeneration` names the AM there as the
    // link knows it (it changes when the AM goes away or the link is replaced). The burn's id.
    std::uint64_t burnSent(int port, std::uint64_t amGeneration, double now);

    // A result of `item` came from `port`: the id of the burn whose request it pays off, or 0
    // when none is owed (a result nobody waits for).
    std::uint64_t resultArrived(int port, BurnItem item, std::uint64_t amGeneration, double now);

    // Requests of `item` still owed on `port` (for tests and the records).
    std::size_t owed(int port, BurnItem item, std::uint64_t amGeneration, double now);

private:
    struct Owed {
        std::uint64_t burn = 0;
        std::uint64_t amGeneration = 0;
        double sentAt = 0;
    };
    static constexpr std::size_t kItems = 7;
    using PortLedger = std::array<std::deque<Owed>, kItems>;

    // Forgets what can no longer be answered; the queue of `item` on `port`, or nullptr.
    std::deque<Owed>* queue(int port, BurnItem item, std::uint64_t amGeneration, double now);

    double owedSeconds_;
    std::array<PortLedger, 3> ports_;
    std::uint64_t lastBurn_ = 0;
};

}  // namespace amfield
