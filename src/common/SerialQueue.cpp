/*
 * Runs queued items one at a time on a single worker thread, and can lend that exclusive turn to a
 * calling thread. async appends to m_items and run pops from it, while sync appends a marker that
 * parks the worker as the caller does its work. One mutex guards the shared state, and one
 * condition variable serves both the worker and the sync callers, hence notify_all.
 */
#include "common/SerialQueue.h"

#include <memory>
#include <pthread.h>

namespace common {

SerialQueue::SerialQueue(const char* name) {
  m_worker = std::thread([this] { run(); });
  // Linux rejects thread names over 15 bytes, so a longer one is cut.
  pthread_setname_np(m_worker.native_handle(), std::string(name).substr(0, 15).c_str());
}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_cv.notify_all();
  m_worker.join();
}

void SerialQueue::async(std::function<void()> work) {
  {
    std::lock_guard lock(m_mutex);
    m_items.push_back(std::move(work));
  }
  m_cv.notify_all();
}

void SerialQueue::sync(const std::function<void()>& work) {
  if (isCurrent()) {
    work();
    return;
  }
  // Queue a marker; when the worker reaches it, it hands the queue to us and
  // waits until we are done. The state is shared: the worker may wake after we return.
  struct Handoff {
    bool reached = false;
    bool done = false;
  };
  auto handoff = std::make_shared<Handoff>();
  std::unique_lock lock(m_mutex);
  m_items.push_back([this, handoff] {
    std::unique_lock inner(m_mutex);
    handoff->reached = true;
    m_cv.notify_all();
    m_cv.wait(inner, [&] { return handoff->done; });
  });
  m_cv.notify_all();
  m_cv.wait(lock, [&] { return handoff->reached; });
  // The worker is still inside the marker, so m_busy stays true; with m_holder set to this thread,
  // a nested sync runs at once instead of waiting for itself.
  const auto previousHolder = m_holder;
  m_holder = std::this_thread::get_id();
  lock.unlock();
  auto release = [&] {
    lock.lock();
    m_holder = previousHolder;
    handoff->done = true;
    m_cv.notify_all();
  };
  try {
    work();
  } catch (...) {
    // Without this, an exception would leave the worker parked in the marker for good.
    release();
    throw;
  }
  release();
}

void SerialQueue::waitUntilIdle() {
  if (isCurrent()) return;
  sync([] {});
}

bool SerialQueue::isCurrent() const {
  std::lock_guard lock(m_mutex);
  return m_busy && m_holder == std::this_thread::get_id();
}

void SerialQueue::run() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_cv.wait(lock, [&] { return m_stopping || !m_items.empty(); });
    if (m_items.empty()) {
      if (m_stopping) return;
      continue;
    }
    auto item = std::move(m_items.front());
    m_items.pop_front();
    m_busy = true;
    m_holder = std::this_thread::get_id();
    // Unlocked while the item runs, because items may call async or isCurrent, and the sync marker
    // locks m_mutex itself.
    lock.unlock();
    item();
    lock.lock();
    m_busy = false;
    m_holder = {};
  }
}

}  // namespace common
