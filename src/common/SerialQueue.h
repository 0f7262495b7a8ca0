#pragma once
// A serial work queue on its own worker thread. Work runs one item at a time in
// submission order. A synchronous submission waits until the queue is free and
// then runs on the caller's thread while holding the queue.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace common {

class SerialQueue {
 public:
  explicit SerialQueue(const char* name = "serial-queue");
  ~SerialQueue();  // finishes queued work, then stops the worker
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void async(std::function<void()> work);
  // Runs `work` on the calling thread once every earlier item has run; no other
  // item runs meanwhile. Calling sync from inside an item of the same queue
  // runs `work` at once (it already holds the queue).
  void sync(const std::function<void()>& work);
  // Blocks until every item submitted so far has run.
  void waitUntilIdle();
  // True on the worker thread or inside a sync item of this queue.
  bool isCurrent() const;

 private:
  void run();

  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<std::function<void()>> m_items;
  bool m_busy = false;      // an item (async or sync) holds the queue
  bool m_stopping = false;
  std::thread::id m_holder;  // thread holding the queue
  std::thread m_worker;
};

}  // namespace common
