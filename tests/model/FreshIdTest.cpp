/*
 * Draws UUIDs on several threads at once and checks that each is a random version 4 one and that
 * none repeats.
 */
#include "model/FreshId.h"

#include <gtest/gtest.h>

#include <QSet>
#include <thread>
#include <vector>

namespace {

TEST(FreshId, RandomVersionFourUuidsDistinctAcrossThreads) {
  constexpr int kThreads = 4;
  constexpr int kEach = 2000;
  std::vector<std::vector<QUuid>> drawn(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&drawn, t] {
      // Each thread appends to its own inner vector, and the outer one keeps its size, so no lock
      // is needed.
      for (int i = 0; i < kEach; ++i) drawn[t].push_back(freshRandomUuid());
    });
  }
  for (auto& thread : threads) thread.join();
  QSet<QUuid> all;
  for (const auto& ids : drawn) {
    for (const QUuid& id : ids) {
      EXPECT_EQ(id.version(), QUuid::Random);
      EXPECT_EQ(id.variant(), QUuid::DCE);
      all.insert(id);
    }
  }
  EXPECT_EQ(all.size(), kThreads * kEach) << "threads must not share a sequence";
}

}  // namespace
