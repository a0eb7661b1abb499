/*
 * Keeps, for each of the three ports and each burn item, a queue of the burns still owed a result,
 * oldest first. Each arriving result pays off the oldest entry. Every public call goes through
 * queue(), which first drops entries that can no longer be answered.
 */
#include "screens/BurnLedger.h"

namespace amfield {

std::deque<BurnLedger::Owed>* BurnLedger::queue(int port, BurnItem item, std::uint64_t amGeneration,
                                                double now) {
    if (port < 1 || port > 3)
        return nullptr;
    auto& owed = ports_[static_cast<std::size_t>(port - 1)][static_cast<std::size_t>(item)];
    // Only the front is checked, and pruning stops at the first current, recent entry. Later stale
    // entries wait until they reach the front. Example: with owedSeconds_ 30, a front sent at 10
    // is dropped at now 45, since 35 > 30.
    while (!owed.empty() &&
           (owed.front().amGeneration != amGeneration || now - owed.front().sentAt > owedSeconds_))
        owed.pop_front();
    return &owed;
}

std::uint64_t BurnLedger::burnSent(int port, std::uint64_t amGeneration, double now) {
    // Ids start at 1, so resultArrived's 0 can only mean that nothing was owed.
    const std::uint64_t burn = ++lastBurn_;
    for (std::size_t i = 0; i < kItems; ++i) {
        if (auto* owed = queue(port, static_cast<BurnItem>(i), amGeneration, now))
            owed->push_back(Owed{burn, amGeneration, now});
    }
    return burn;
}

std::uint64_t BurnLedger::resultArrived(int port, BurnItem item, std::uint64_t amGeneration,
                                        double now) {
    auto* owed = queue(port, item, amGeneration, now);
    if (!owed || owed->empty())
        return 0;
    const std::uint64_t burn = owed->front().burn;
    owed->pop_front();
    return burn;
}

std::size_t BurnLedger::owed(int port, BurnItem item, std::uint64_t amGeneration, double now) {
    auto* owed = queue(port, item, amGeneration, now);
    return owed ? owed->size() : 0;
}

}  // namespace amfield
