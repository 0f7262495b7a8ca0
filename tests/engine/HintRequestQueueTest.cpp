#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <mutex>
#include <thread>

#include "engine/EngineNeighbours.h"

namespace {

struct OrderWindow : EngineHintWindow {
  std::vector<int> rows;
  void showSharedWindowWithDelay(const LeaderKey&, const std::vector<int>&) override {}
  void setSharedHint(const LeaderKey&, const std::vector<int>&) override {}
  void setSharedHintSearch(const LeaderKey&, const std::vector<int>&, const QString&) override {}
  void selectSharedSearchResult(std::optional<int>) override {}
  void selectSharedRow(int keyCode) override {
    EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    rows.push_back(keyCode);
  }
  void stopShowingSharedWindow() override {}
  void noteSharedTapLeaderTimeoutScheduled(const HintTapTimeoutCountdown&) override {}
  bool deferTapLeaderTimeoutIfHovered(qint64, std::function<void()>) override { return false; }
  InteractionSnapshot interactionSnapshot() const override { return {}; }
};

}  // namespace

TEST(HintRequestQueue, RequestsFromManyThreadsApplyOnTheMainThreadInTicketOrder) {
  auto window = std::make_shared<OrderWindow>();
  HintRequestQueue queue(window);
  // Tickets are drawn under one lock; record the order in which they were drawn.
  std::mutex orderLock;
  std::vector<int> drawn;
  std::vector<std::thread> threads;
  std::atomic<int> next{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        std::lock_guard lock(orderLock);  // draw the ticket and note its value together
        const int value = next++;
        drawn.push_back(value);
        queue.request([value](EngineHintWindow& w) { w.selectSharedRow(value); });
      }
    });
  }
  for (auto& thread : threads) thread.join();
  QCoreApplication::processEvents();
  EXPECT_EQ(window->rows, drawn);
  EXPECT_EQ(window->rows.size(), 200u);
}

TEST(HintRequestQueue, RequestsQueuedBeforeTheQueueWentAwayStillApplySafely) {
  auto window = std::make_shared<OrderWindow>();
  {
    HintRequestQueue queue(window);
    queue.request([](EngineHintWindow& w) { w.selectSharedRow(7); });
    queue.request([](EngineHintWindow& w) { w.selectSharedRow(8); });
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(window->rows, (std::vector<int>{7, 8}));
}
