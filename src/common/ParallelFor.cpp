/*
 * Spreads calls of one function over threads that draw the next index from a shared atomic
 * counter, so a slow item does not hold up the rest.
 */
#include "common/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace common {

void parallelFor(std::size_t count, const std::function<void(std::size_t)>& work) {
  // hardware_concurrency() may return 0, which 1u lifts to one thread.
  const size_t threads = std::min<size_t>(count, std::max(1u, std::min(8u, std::thread::hardware_concurrency())));
  if (threads <= 1) {
    for (size_t i = 0; i < count; ++i) work(i);
    return;
  }
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr failure;
  std::mutex failureMutex;
  auto run = [&] {
    for (size_t i = next++; i < count && !failed; i = next++) {
      try {
        work(i);
      } catch (...) {
        std::lock_guard lock(failureMutex);
        // Keeps only the first exception; the other threads see failed before their next item and
        // stop.
        if (!failure) failure = std::current_exception();
        failed = true;
      }
    }
  };
  std::vector<std::thread> pool;
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(run);
  run();
  for (auto& thread : pool) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace common
