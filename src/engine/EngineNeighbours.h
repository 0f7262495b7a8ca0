#pragma once
// What the key engine needs of its neighbours: the action executor, the hint
// window and the shell. The engine holds them as interfaces so that tests can
// record what it asks for.
#include <QDateTime>
#include <QRectF>
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "model/Action.h"
#include "model/LeaderKey.h"

// The countdown a tap leader's idle timeout shows in the hint window.
struct HintTapTimeoutCountdown {
  qint64 generation = 0;
  QDateTime scheduledAt;
  QDateTime endDate;
  double duration = 0;
  bool operator==(const HintTapTimeoutCountdown&) const = default;
};

// Runs actions and posts user notifications; called on the main thread.
class EngineActionExecutor {
 public:
  virtual ~EngineActionExecutor() = default;
  virtual void execute(const Action& action, const std::optional<LeaderKey>& leaderKey) = 0;
  virtual void showNotification(const QString& messageText, const QString& informativeText) = 0;
};

// The hint window's requests, applied on the main thread (see HintRequestQueue
// for their order), plus the two reads other threads may make.
class EngineHintWindow {
 public:
  struct InteractionSnapshot {
    bool isVisible = false;
    QRectF frame;
    // The panel's native window (0 without one): the window system knows
    // where it is on screen, also when the frame above lags behind.
    std::uintptr_t window = 0;
  };
  virtual ~EngineHintWindow() = default;
  virtual void showSharedWindowWithDelay(const LeaderKey& leaderKey, const std::vector<int>& typedKeys) = 0;
  virtual void setSharedHint(const LeaderKey& leaderKey, const std::vector<int>& typedKeys) = 0;
  virtual void setSharedHintSearch(const LeaderKey& leaderKey, const std::vector<int>& typedKeys,
                                   const QString& query) = 0;
  virtual void selectSharedSearchResult(std::optional<int> index) = 0;
  virtual void selectSharedRow(int keyCode) = 0;
  virtual void stopShowingSharedWindow() = 0;
  virtual void noteSharedTapLeaderTimeoutScheduled(const HintTapTimeoutCountdown& countdown) = 0;
  // Main thread. True when the pointer is over the visible panel showing this
  // generation's countdown: the continuation then runs when it leaves.
  virtual bool deferTapLeaderTimeoutIfHovered(qint64 generation, std::function<void()> continuation) = 0;
  // Any thread; guarded by the window's own lock.
  virtual InteractionSnapshot interactionSnapshot() const = 0;
};

// Hands hint-window requests to the main thread so that they take effect in
// the order they were made, from whatever thread: each request draws a ticket
// on the calling thread, and the main thread applies a ticket only after all
// smaller ones. A ticket whose delivery could not be posted is skipped, so it
// never holds back the requests after it.
class HintRequestQueue {
 public:
  // Queues `work` for the main thread; false when it cannot be queued.
  using Post = std::function<bool(std::function<void()> work)>;

  explicit HintRequestQueue(std::shared_ptr<EngineHintWindow> window, Post post = {});
  void request(std::function<void(EngineHintWindow&)> apply);
  EngineHintWindow* window() const { return m_state->window.get(); }

 private:
  // Shared with the deliveries still queued on the main thread, which may run
  // after the queue itself is gone.
  struct State {
    std::shared_ptr<EngineHintWindow> window;
    std::mutex ticketLock;
    quint64 lastTicket = 0;
    std::set<quint64> lostTickets;  // guarded by ticketLock
    // Main thread only.
    quint64 lastApplied = 0;
    std::map<quint64, std::function<void(EngineHintWindow&)>> waiting;
    void deliver(quint64 ticket, std::function<void(EngineHintWindow&)> apply);
  };
  std::shared_ptr<State> m_state;
  Post m_post;
};

// Crash-reporter breadcrumbs and handled errors; the shell plugs in the
// reporter. Both do nothing unless the user allows diagnostics.
struct EngineDiagnostics {
  std::function<void(const QString& name, const QVariantMap& metadata)> leaveBreadcrumb;
  std::function<void(const QString& errorDescription)> sendHandledError;
  // Refreshes the crash reporter's metadata; run just before a handled error
  // is sent so that the report describes the current set-up.
  std::function<void()> refreshCrashReporterAttributes;
};
