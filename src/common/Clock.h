#pragma once
// Time for everything that depends on it: a clock that says what time it is and
// a scheduler that runs work later. Tests use ManualClock, which is both, and
// move time forward by hand.
#include <QDateTime>

class QThread;
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace common {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since 1970-01-01T00:00:00Z.
  virtual double now() const = 0;
  // Seconds from an arbitrary origin that never goes backwards.
  virtual double monotonic() const { return now(); }
  QDateTime nowDateTime() const;
  static std::shared_ptr<Clock> system();
};

class Scheduler {
 public:
  using TimerId = std::uint64_t;
  virtual ~Scheduler() = default;
  // Runs `work` once, `delaySeconds` from now. The scheduler decides the thread:
  // QtScheduler runs it on the thread that owns the scheduler's context object.
  virtual TimerId schedule(double delaySeconds, std::function<void()> work) = 0;
  // Cancels a timer that has not fired; unknown or fired ids are ignored.
  virtual void cancel(TimerId id) = 0;
};

class SystemClock final : public Clock {
 public:
  double now() const override;
  double monotonic() const override;
};

// Runs work through QTimer on the thread of the given QObject context (or of the
// scheduler's creating thread when none is given).
class QtScheduler final : public Scheduler {
 public:
  QtScheduler();
  ~QtScheduler() override;
  // Makes timers fire on `thread` from now on (call from the scheduler's
  // current thread, before scheduling; false when that is not possible).
  bool moveToThread(QThread* thread);
  TimerId schedule(double delaySeconds, std::function<void()> work) override;
  void cancel(TimerId id) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

// A clock and scheduler whose time moves only when a test advances it.
class ManualClock final : public Clock, public Scheduler {
 public:
  explicit ManualClock(double start = 1'000'000'000.0) : m_now(start) {}
  double now() const override;
  double monotonic() const override { return now(); }
  void set(double seconds);  // does not fire timers
  // Moves time forward, firing due timers in due-time order (equal times in
  // scheduling order) with now() equal to each timer's due time.
  void advance(double seconds);
  // Fires everything due now.
  void runDue() { advance(0); }
  std::size_t pendingCount() const;
  // Due time of the earliest pending timer, or a negative value when none.
  double nextDueTime() const;

  TimerId schedule(double delaySeconds, std::function<void()> work) override;
  void cancel(TimerId id) override;

 private:
  mutable std::recursive_mutex m_mutex;
  double m_now;
  TimerId m_nextId = 1;
  // (due time, id) -> work; ids grow, so equal due times keep scheduling order.
  std::map<std::pair<double, TimerId>, std::function<void()>> m_timers;
};

}  // namespace common
