/*
 * Supplies real time from the system clocks, delayed work through Qt timers, and a simulated clock
 * that fires its own timers. QtScheduler hands out an id at once and passes both scheduling and
 * cancelling to its context object's thread, so timers are made, stopped and deleted there; its
 * mutex guards the id counter and the id table. ManualClock keeps pending work in one map ordered
 * by due time and runs it on the thread that calls advance().
 */
#include "common/Clock.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <unordered_map>

namespace common {

QDateTime Clock::nowDateTime() const {
  // The fraction below a millisecond is cut off: 1.2345 seconds becomes 1234 ms.
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(now() * 1000.0), Qt::UTC);
}

std::shared_ptr<Clock> Clock::system() {
  static auto clock = std::make_shared<SystemClock>();
  return clock;
}

double SystemClock::now() const {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

double SystemClock::monotonic() const {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct QtScheduler::Impl {
  QObject context;
  std::mutex mutex;
  TimerId nextId = 1;
  std::unordered_map<TimerId, QPointer<QTimer>> timers;
};

QtScheduler::QtScheduler() : d(std::make_unique<Impl>()) {}
QtScheduler::~QtScheduler() = default;

bool QtScheduler::moveToThread(QThread* thread) {
  // Qt lets an object be moved away only from the thread it lives on.
  if (d->context.thread() != QThread::currentThread()) return false;
  d->context.moveToThread(thread);
  return d->context.thread() == thread;
}

Scheduler::TimerId QtScheduler::schedule(double delaySeconds, std::function<void()> work) {
  TimerId id;
  {
    std::lock_guard lock(d->mutex);
    id = d->nextId++;
  }
  // Rounds to the nearest millisecond: 0.0016 s gives 1.6 + 0.5, cut to 2 ms.
  const int ms = delaySeconds <= 0 ? 0 : static_cast<int>(delaySeconds * 1000.0 + 0.5);
  // Create the timer on the context's thread so it fires there.
  QMetaObject::invokeMethod(&d->context, [this, id, ms, work = std::move(work)]() mutable {
    auto* timer = new QTimer(&d->context);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, &d->context, [this, id, timer, work = std::move(work)] {
      {
        std::lock_guard lock(d->mutex);
        // Forgotten before the work runs, and the lock is released by then: work may call
        // schedule() or cancel() without a deadlock on this non-recursive mutex.
        d->timers.erase(id);
      }
      // Deletion waits for the event loop, since the timer is still emitting its signal here.
      timer->deleteLater();
      work();
    });
    {
      std::lock_guard lock(d->mutex);
      d->timers[id] = timer;
    }
    timer->start(ms);
  });
  return id;
}

void QtScheduler::cancel(TimerId id) {
  QMetaObject::invokeMethod(&d->context, [this, id] {
    QPointer<QTimer> timer;
    {
      std::lock_guard lock(d->mutex);
      auto it = d->timers.find(id);
      if (it == d->timers.end()) return;
      timer = it->second;
      d->timers.erase(it);
    }
    if (timer) {
      timer->stop();
      timer->deleteLater();
    }
  });
}

double ManualClock::now() const {
  std::lock_guard lock(m_mutex);
  return m_now;
}

void ManualClock::set(double seconds) {
  std::lock_guard lock(m_mutex);
  m_now = seconds;
}

void ManualClock::advance(double seconds) {
  std::unique_lock lock(m_mutex);
  const double target = m_now + seconds;
  for (;;) {
    auto it = m_timers.begin();
    if (it == m_timers.end() || it->first.first > target) break;
    // Time never steps back: after set(100), a timer due at 50 runs with now() at 100.
    m_now = std::max(m_now, it->first.first);
    // Taken out of the map before it runs, so changes made by the work cannot invalidate an
    // iterator in use; the loop then looks up the earliest timer afresh.
    auto work = std::move(it->second);
    m_timers.erase(it);
    work();  // may schedule or cancel more timers (recursive mutex)
  }
  m_now = target;
}

std::size_t ManualClock::pendingCount() const {
  std::lock_guard lock(m_mutex);
  return m_timers.size();
}

double ManualClock::nextDueTime() const {
  std::lock_guard lock(m_mutex);
  return m_timers.empty() ? -1.0 : m_timers.begin()->first.first;
}

Scheduler::TimerId ManualClock::schedule(double delaySeconds, std::function<void()> work) {
  std::lock_guard lock(m_mutex);
  const TimerId id = m_nextId++;
  // A negative delay counts as zero, and even then the work waits for the next advance() or
  // runDue().
  m_timers.emplace(std::make_pair(m_now + std::max(0.0, delaySeconds), id), std::move(work));
  return id;
}

void ManualClock::cancel(TimerId id) {
  std::lock_guard lock(m_mutex);
  // The map is ordered by due time first, so finding an id takes a scan.
  for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
    if (it->first.second == id) {
      m_timers.erase(it);
      return;
    }
  }
}

}  // namespace common
