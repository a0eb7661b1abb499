/*
 * Checks the asio main queue. Posted tasks run later, on the thread that runs the queue, in post
 * order even when posted from other threads. Repeating timers keep their schedule after fire() and
 * stop once invalidated, even from their own action. One-shot timers run once without a kept
 * handle and can be cancelled. stop() ends run(), and runUntil gives up after its timeout.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "transport/AsioMainQueue.h"

namespace amfield {
namespace {

using namespace std::chrono_literals;

TEST(AsioMainQueue, PostRunsLaterInOrderAcrossThreads) {
    AsioMainQueue queue;
    std::vector<int> order;
    queue.post([&] { order.push_back(0); });
    EXPECT_TRUE(order.empty()) << "a posted task must not run inside post()";
    // The worker's 100 posts land after task 0 and before task 101, because join returns before
    // 101 is posted.
    std::thread worker([&] {
        for (int i = 1; i <= 100; ++i)
            queue.post([&order, i] { order.push_back(i); });
    });
    worker.join();
    queue.post([&] { order.push_back(101); });
    ASSERT_TRUE(queue.runUntil([&] { return order.size() == 102; }, 2s));
    for (int i = 0; i <= 101; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(AsioMainQueue, RepeatingTimerRunsUntilInvalidatedFromItsOwnAction) {
    AsioMainQueue queue;
    int runs = 0;
    std::shared_ptr<MainQueueTimer> timer;
    // timer is captured by reference and assigned before the first run, so the invalidate() in the
    // third run reaches it.
    timer = queue.scheduleRepeating(0.01, [&] {
        if (++runs == 3)
            timer->invalidate();
    });
    EXPECT_EQ(runs, 0) << "first run comes one interval later";
    timer->fire();
    EXPECT_EQ(runs, 1) << "fire() runs the action at once";
    EXPECT_TRUE(timer->isValid());
    ASSERT_TRUE(queue.runUntil([&] { return runs >= 3; }, 2s));
    EXPECT_FALSE(timer->isValid());
    // Running 50 ms more shows that nothing runs after invalidation.
    queue.runFor(50ms);
    EXPECT_EQ(runs, 3);
    timer->invalidate();  // idempotent
    timer->fire();        // no effect on an invalidated timer
    EXPECT_EQ(runs, 3);
}

TEST(AsioMainQueue, RepeatingTimerKeepsItsCadenceAfterFire) {
    AsioMainQueue queue;
    std::vector<std::chrono::steady_clock::time_point> runs;
    const auto start = std::chrono::steady_clock::now();
    auto timer =
        queue.scheduleRepeating(0.2, [&] { runs.push_back(std::chrono::steady_clock::now()); });
    queue.runFor(100ms);
    // fire() adds a run at about 100 ms. The timer's own next run is expected at about 200 ms, not
    // 300 ms, so runs[1] is bounded by 290 ms to allow for jitter.
    timer->fire();  // half-way: must not push the scheduled run back by a whole interval
    ASSERT_TRUE(queue.runUntil([&] { return runs.size() >= 2; }, 2s));
    timer->invalidate();
    EXPECT_LT(runs[1] - start, 290ms) << "the scheduled run after fire() stays at ~200 ms";
}

TEST(AsioMainQueue, OneShotTimerRunsOnceEvenWithoutAHandleAndCanBeCancelled) {
    AsioMainQueue queue;
    int kept = 0;
    int cancelled = 0;
    queue.scheduleOnce(0.01, [&] { ++kept; });  // handle dropped: the queue keeps it
    auto doomed = queue.scheduleOnce(0.01, [&] { ++cancelled; });
    doomed->invalidate();
    ASSERT_TRUE(queue.runUntil([&] { return kept == 1; }, 2s));
    queue.runFor(50ms);
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(cancelled, 0);

    int fired = 0;
    // A 10 s delay keeps the scheduled run out of the test, so only fire() can have run the
    // action.
    auto once = queue.scheduleOnce(10.0, [&] { ++fired; });
    once->fire();
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(once->isValid()) << "a one-shot timer is spent once fired";
}

TEST(AsioMainQueue, StopEndsRunAndRunUntilTimesOut) {
    AsioMainQueue queue;
    queue.scheduleOnce(0.01, [&] { queue.stop(); });
    queue.run();  // returns because of stop(); a hang here fails the test by its timeout
    // A predicate that never holds makes runUntil return false once 30 ms have passed.
    EXPECT_FALSE(queue.runUntil([] { return false; }, 30ms));
}

}  // namespace
}  // namespace amfield
