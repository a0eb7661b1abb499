// The main queue on the Qt event loop: tasks run later and in order from any thread; timers with
// fire, invalidate and run-loop ownership.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <thread>
#include <utility>
#include <vector>

#include "apps/qt/QtMainQueue.h"

namespace amfield {
namespace {

// Tasks are posted from the test thread and two other threads; only the GUI thread runs them,
// while qWaitFor processes events, so ran needs no lock.
TEST(QtMainQueueTest, PostedTasksRunLaterInPostOrderFromAnyThread) {
    QtMainQueue queue;
    std::vector<std::pair<int, int>> ran;  // (poster, sequence); touched on the GUI thread only
    constexpr int kPerThread = 400;

    queue.post([&] { ran.emplace_back(0, 0); });
    // post only queues; nothing runs until the event loop turns.
    EXPECT_TRUE(ran.empty()) << "a task ran inside post()";
    std::vector<std::thread> posters;
    for (int poster = 1; poster <= 2; ++poster) {
        posters.emplace_back([&queue, &ran, poster] {
            for (int i = 0; i < kPerThread; ++i)
                queue.post([&ran, poster, i] { ran.emplace_back(poster, i); });
        });
    }
    for (auto& t : posters)
        t.join();
    queue.post([&] { ran.emplace_back(3, 0); });

    // 2 × 400 + 2 = 802 tasks in all.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == 2 * kPerThread + 2; }, 5000));
    EXPECT_EQ(ran.front(), std::make_pair(0, 0));
    EXPECT_EQ(ran.back(), std::make_pair(3, 0));
    // Indexed by poster; slot 0 goes unused. Only each poster's own order is checked, since the
    // two posters may interleave.
    int next[3] = {0, 0, 0};
    for (const auto& [poster, sequence] : ran) {
        if (poster == 1 || poster == 2) {
            EXPECT_EQ(sequence, next[poster]++) << "poster " << poster << " out of order";
        }
    }
}

TEST(QtMainQueueTest, RepeatingTimerFiresAtOnceRepeatsAndStopsForGood) {
    QtMainQueue queue;
    int runs = 0;
    auto timer = queue.scheduleRepeating(0.03, [&] { ++runs; });
    // fire runs the action at once, without waiting for the 0.03 s interval.
    timer->fire();
    EXPECT_EQ(runs, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs >= 4; }, 3000));
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    const int stoppedAt = runs;
    // After invalidate, neither fire nor the interval runs the action again.
    timer->fire();
    QTest::qWait(150);
    EXPECT_EQ(runs, stoppedAt);
}

TEST(QtMainQueueTest, QueueKeepsTimersWithoutHandlesAndOneShotsRunOnce) {
    QtMainQueue queue;
    int oneShot = 0;
    // The queue keeps the timer alive even with no handle held.
    queue.scheduleOnce(0.02, [&] { ++oneShot; });  // handle dropped at once

    // A repeating timer that invalidates itself from inside its own action.
    int selfStopping = 0;
    std::shared_ptr<MainQueueTimer> handle;
    handle = queue.scheduleRepeating(0.01, [&] {
        ++selfStopping;
        // handle is captured by reference, and invalidating from inside the action stops any
        // further run.
        handle->invalidate();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return oneShot == 1 && selfStopping == 1; }, 3000));
    QTest::qWait(120);
    EXPECT_EQ(oneShot, 1);
    EXPECT_EQ(selfStopping, 1);
    handle.reset();
}

// Destroying the queue drops the task and the timer still pending; the 50 ms wait gives them a
// chance to run if they were kept.
TEST(QtMainQueueTest, TasksStillQueuedWhenTheQueueGoesAreDropped) {
    bool ran = false;
    {
        QtMainQueue queue;
        queue.post([&] { ran = true; });
        auto timer = queue.scheduleRepeating(0.001, [&] { ran = true; });
    }
    QTest::qWait(50);
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace amfield
