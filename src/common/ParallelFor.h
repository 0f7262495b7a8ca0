#pragma once
// Runs `work(i)` for every i in [0, count) on up to eight threads (the caller's
// among them) and rethrows the first failure once all threads have stopped.
#include <cstddef>
#include <functional>

namespace common {

void parallelFor(std::size_t count, const std::function<void(std::size_t)>& work);

}  // namespace common
