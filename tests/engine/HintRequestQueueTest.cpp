/*
 * Checks that HintRequestQueue applies requests to the window in the order they were made,
 * whatever order their deliveries run in. HeldPosts stands in for the posting step and keeps the
 * deliveries, which the tests then run by hand in a chosen order. OrderWindow records the key
 * codes it receives, and that record is what the tests compare. The last two tests give the queue
 * no post function and let the Qt event loop deliver instead.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "engine/EngineNeighbours.h"

namespace {

// selectSharedRow is the one call that leaves a record; the other overrides just satisfy the
// interface.
struct OrderWindow : EngineHintWindow {
  std::vector<int> rows;
  void showSharedWindowWithDelay(const LeaderKey&, const std::vector<int>&) override {}
  void setSharedHint(const LeaderKey&, const std::vector<int>&) override {}
  void setSharedHintSearch(const LeaderKey&, const std::vector<int>&, const QString&) override {}
  void selectSharedSearchResult(std::optional<int>) override {}
  void selectSharedRow(int keyCode) override {
    // Checked on each applied request, so every test here also verifies the thread. It is also why
    // rows needs no lock.
    EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    rows.push_back(keyCode);
  }
  void stopShowingSharedWindow() override {}
  void noteSharedTapLeaderTimeoutScheduled(const HintTapTimeoutCountdown&) override {}
  bool deferTapLeaderTimeoutIfHovered(qint64, std::function<void()>) override { return false; }
  InteractionSnapshot interactionSnapshot() const override { return {}; }
};

}  // namespace

// Keeps the posted deliveries so that a test can run them in any order.
struct HeldPosts {
  // Guards the vector and the numbering while several threads post. The tests read posted without
  // it, once no thread is posting any more.
  std::mutex lock;
  std::vector<std::function<void()>> posted;
  // Counted from 0 in posting order, so 1 means the second request.
  std::set<size_t> failing;  // the posts (by number) that cannot be queued
  // The returned function refers to this object, so the HeldPosts has to outlive the queue's use
  // of it. A failing post is still stored, which keeps index and request number in step, but the
  // false result tells the queue that it will not be delivered.
  HintRequestQueue::Post post() {
    return [this](std::function<void()> work) {
      std::lock_guard guard(lock);
      const size_t number = posted.size();
      posted.push_back(std::move(work));
      return failing.count(number) == 0;
    };
  }
};

TEST(HintRequestQueue, DeliveriesArrivingOutOfOrderApplyInTicketOrder) {
  auto window = std::make_shared<OrderWindow>();
  HeldPosts posts;
  HintRequestQueue queue(window, posts.post());
  for (int value = 0; value < 5; ++value) queue.request([value](EngineHintWindow& w) { w.selectSharedRow(value); });
  const struct {
    size_t deliver;
    std::vector<int> appliedAfter;
  } steps[] = {{3, {}}, {1, {}}, {0, {0, 1}}, {4, {0, 1}}, {2, {0, 1, 2, 3, 4}}};
  // Deliveries 3 and 1 apply nothing while 0 is missing. Delivery 0 then releases 0 and 1,
  // delivery 4 waits for 2, and delivery 2 releases 2, 3 and 4 together.
  for (const auto& step : steps) {
    posts.posted[step.deliver]();
    EXPECT_EQ(window->rows, step.appliedAfter) << "after delivering ticket " << step.deliver + 1;
  }
}

TEST(HintRequestQueue, RequestsFromManyThreadsKeepEachThreadsOrderWhateverTheDelivery) {
  auto window = std::make_shared<OrderWindow>();
  HeldPosts posts;
  HintRequestQueue queue(window, posts.post());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // The value carries both the thread and its step: thread 3 at step 49 sends 3049, which
      // splits back into 3049 / 1000 = 3 and 3049 % 1000 = 49.
      for (int i = 0; i < 50; ++i) queue.request([value = t * 1000 + i](EngineHintWindow& w) { w.selectSharedRow(value); });
    });
  }
  for (auto& thread : threads) thread.join();
  // Runs the deliveries in the reverse of the order they were posted in.
  for (auto it = posts.posted.rbegin(); it != posts.posted.rend(); ++it) (*it)();
  ASSERT_EQ(window->rows.size(), 200u);
  std::map<int, int> lastByThread;
  for (int value : window->rows) {
    // emplace inserts only the first value seen from a thread; after that the stored step must
    // keep growing. The order between different threads is left open.
    const auto [it, fresh] = lastByThread.emplace(value / 1000, value % 1000);
    if (!fresh) {
      EXPECT_GT(value % 1000, it->second) << "thread " << value / 1000 << " applied out of order";
      it->second = value % 1000;
    }
  }
}

TEST(HintRequestQueue, ARequestThatCannotBePostedHoldsNothingBack) {
  auto window = std::make_shared<OrderWindow>();
  HeldPosts posts;
  posts.failing = {1};
  HintRequestQueue queue(window, posts.post());
  for (int value = 0; value < 4; ++value) queue.request([value](EngineHintWindow& w) { w.selectSharedRow(value); });
  // Request 1 was refused and is never run. Request 3 still has to wait for 0 and 2, but not for
  // 1, so the result is 0, 2, 3.
  posts.posted[3]();
  posts.posted[0]();
  posts.posted[2]();
  EXPECT_EQ(window->rows, (std::vector<int>{0, 2, 3}));
}

TEST(HintRequestQueue, DeliveriesRunOnTheMainThread) {
  auto window = std::make_shared<OrderWindow>();
  HintRequestQueue queue(window);
  // join makes sure the request has been posted before the main thread processes its events.
  std::thread([&] { queue.request([](EngineHintWindow& w) { w.selectSharedRow(9); }); }).join();
  QCoreApplication::processEvents();
  EXPECT_EQ(window->rows, (std::vector<int>{9}));
}

TEST(HintRequestQueue, RequestsQueuedBeforeTheQueueWentAwayStillApplySafely) {
  auto window = std::make_shared<OrderWindow>();
  {
    // The queue is destroyed at the end of this block, before the event loop has run either
    // request; the window lives on through the test's own pointer.
    HintRequestQueue queue(window);
    queue.request([](EngineHintWindow& w) { w.selectSharedRow(7); });
    queue.request([](EngineHintWindow& w) { w.selectSharedRow(8); });
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(window->rows, (std::vector<int>{7, 8}));
}
