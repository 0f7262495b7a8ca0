/*
 * Tests the serial queue and two schedulers, one with time set by hand and one on Qt timers. The
 * queue tests collect results in local variables captured by reference, so they wait for the queue
 * to be idle, or use sync(), before reading them. ManualClock moves only through advance(), which
 * makes its results exact. The QtScheduler test uses a real thread and orders the two sides with
 * semaphores.
 */
#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <thread>
#include <vector>

#include "common/Clock.h"
#include "common/SerialQueue.h"

TEST(SerialQueue, RunsItemsOneAtATimeInOrder) {
  common::SerialQueue queue;
  std::vector<int> order;
  std::atomic<int> running{0};
  bool overlapped = false;
  for (int i = 0; i < 100; ++i) {
    queue.async([&, i] {
      // fetch_add returns the count before the addition, so anything but 0 means another item is
      // still inside. The vector has no lock of its own and relies on the queue for that.
      if (running.fetch_add(1) != 0) overlapped = true;
      order.push_back(i);
      running.fetch_sub(1);
    });
  }
  queue.waitUntilIdle();
  EXPECT_FALSE(overlapped);
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST(SerialQueue, SyncRunsOnTheCallersThreadAfterEarlierItems) {
  common::SerialQueue queue;
  std::vector<int> order;
  for (int i = 0; i < 10; ++i) queue.async([&, i] { order.push_back(i); });
  std::thread::id ranOn;
  queue.sync([&] {
    ranOn = std::this_thread::get_id();
    EXPECT_TRUE(queue.isCurrent());
    order.push_back(99);
    // Re-entering the queue from inside it must not deadlock.
    queue.sync([&] { order.push_back(100); });
  });
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  // Ten queued items, then 99 and the nested 100: the sync block had to wait for all earlier work.
  ASSERT_EQ(order.size(), 12u);
  EXPECT_EQ(order[10], 99);
  EXPECT_EQ(order[11], 100);
  EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, SyncHoldsTheQueueAgainstAsyncWork) {
  common::SerialQueue queue;
  std::atomic<bool> inSync{false};
  std::atomic<bool> asyncRanDuringSync{false};
  std::thread other;
  queue.sync([&] {
    inSync = true;
    // Queues the item from another thread while this one holds the queue. The join also shows that
    // async() returns without waiting for its item, as waiting here would be a deadlock.
    other = std::thread([&] { queue.async([&] { asyncRanDuringSync = inSync.load(); }); });
    other.join();
    // Give the worker every chance to (wrongly) run the item now.
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    // Cleared before the queue is released, so an item that runs in its proper turn reads false.
    inSync = false;
  });
  queue.waitUntilIdle();
  EXPECT_FALSE(asyncRanDuringSync);
}

TEST(ManualClock, FiresTimersInDueOrderWithTimeSetToTheDueTime) {
  common::ManualClock clock(100.0);
  std::vector<std::pair<int, double>> fired;
  clock.schedule(0.5, [&] { fired.push_back({1, clock.now()}); });
  // Timers 2, 3 and 5 are all due at 100.2. The cancelled one must not fire, and the others keep
  // the order in which they were scheduled.
  const auto cancelled = clock.schedule(0.2, [&] { fired.push_back({2, clock.now()}); });
  clock.schedule(0.2, [&] {
    fired.push_back({3, clock.now()});
    // Scheduled from inside a timer, the delay counts from that timer's due time: 100.2 + 0.1 =
    // 100.3, which lies past the first advance to 100.25.
    clock.schedule(0.1, [&] { fired.push_back({4, clock.now()}); });
  });
  clock.schedule(0.2, [&] { fired.push_back({5, clock.now()}); });
  clock.cancel(cancelled);
  clock.advance(0.25);
  EXPECT_EQ(fired, (std::vector<std::pair<int, double>>{{3, 100.2}, {5, 100.2}}));
  EXPECT_DOUBLE_EQ(clock.now(), 100.25);
  // Moves to 101.25, which fires timer 4 at 100.3 before timer 1 at 100.5, although timer 1 was
  // scheduled first.
  clock.advance(1.0);
  ASSERT_EQ(fired.size(), 4u);
  EXPECT_EQ(fired[2].first, 4);
  EXPECT_DOUBLE_EQ(fired[2].second, 100.3);
  EXPECT_EQ(fired[3].first, 1);
  EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST(QtScheduler, FiresOnTheThreadItWasMovedTo) {
  QThread thread;
  thread.start();
  common::QtScheduler scheduler;
  ASSERT_TRUE(scheduler.moveToThread(&thread));
  QSemaphore fired;
  QThread* firedOn = nullptr;
  // Hold the thread while both timers are scheduled and one is cancelled: the
  // cancel is then handled before any timer can run out.
  QObject holder;
  holder.moveToThread(&thread);
  QSemaphore held;
  QSemaphore go;
  // The holder lives on the other thread, so this call is queued there and blocks that event loop
  // until go is released.
  QMetaObject::invokeMethod(&holder, [&] {
    held.release();
    go.acquire();
  });
  ASSERT_TRUE(held.tryAcquire(1, 10000));
  scheduler.schedule(0.001, [&] {
    firedOn = QThread::currentThread();
    fired.release();
  });
  // Would release ten at once, so a cancelled timer that fires anyway shows in the final count.
  const auto cancelled = scheduler.schedule(0.001, [&] { fired.release(10); });
  scheduler.cancel(cancelled);
  go.release();
  ASSERT_TRUE(fired.tryAcquire(1, 10000));
  EXPECT_EQ(firedOn, &thread);
  // The thread is ended before the count is checked, so no late timer can change it. The one
  // release of the first timer has been taken already, which leaves 0.
  thread.quit();
  thread.wait();
  EXPECT_EQ(fired.available(), 0);
}
