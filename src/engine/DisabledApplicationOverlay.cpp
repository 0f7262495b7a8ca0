/*
 * Works out whether a window of a disabled application floats above the frontmost application, and
 * keeps the latest answer ready for quick reads. The detector turns a front-to-back window list
 * into one decision per window, and a single positive decision makes the whole answer true. The
 * cache runs that detector on its serial queue, where configure() and requestRefresh() put their
 * work, and publishes the resulting bool under a lock. The refresh triggers are derived from the
 * binding rows and tell which key events match a leader that calls for a new answer.
 */
#include "engine/DisabledApplicationOverlay.h"

#include <QHash>
#include <unistd.h>

#include "engine/RuntimeBindingTree.h"

namespace DisabledApplicationOverlayDetector {

std::optional<Window> Window::fromWindowInfo(const platform::WindowInfo& windowInfo) {
  if (!windowInfo.ownerPID) return std::nullopt;
  return Window{*windowInfo.ownerPID, windowInfo.layer, windowInfo.isOnscreen, windowInfo.bounds};
}

// Walks from the front until a regular window (layer 0 or below) of another process is met;
// everything behind it is rejected. Own and offscreen windows are tested first, so they never end
// the walk. Example: a disabled app at layer 3, the frontmost app at layer 0, then a disabled app
// at layer 5 give true, false, false, the last because the layer 0 window was already reached.
std::vector<Decision> decisions(const std::vector<Window>& windowsFrontToBack, qint64 currentPID,
                                std::optional<qint64> frontmostPID,
                                const std::function<bool(qint64)>& isDisabledApplication) {
  std::vector<Decision> out;
  out.reserve(windowsFrontToBack.size());
  bool reachedRegularWindow = false;
  for (const Window& window : windowsFrontToBack) {
    if (window.ownerPID == currentPID) {
      out.push_back({false, QStringLiteral("self")});
    } else if (!window.isOnscreen) {
      out.push_back({false, QStringLiteral("offscreen")});
    } else if (reachedRegularWindow) {
      out.push_back({false, QStringLiteral("behind the topmost regular window")});
    } else if (frontmostPID && *frontmostPID == window.ownerPID) {
      out.push_back({false, QStringLiteral("frontmost app")});
      // The flag is still false in this branch, so the assignment can only raise it. A floating
      // window of the frontmost app, say at layer 3, leaves the walk open for windows behind it.
      reachedRegularWindow = window.layer <= 0;
    } else if (isDisabledApplication(window.ownerPID)) {
      if (window.layer >= 1) {
        out.push_back({true, QStringLiteral("disabled owner and layer > 0")});
      } else {
        out.push_back({false, QStringLiteral("disabled owner but not likely overlay")});
        reachedRegularWindow = true;
      }
    } else {
      out.push_back({false, QStringLiteral("owner app is not disabled")});
      reachedRegularWindow = window.layer <= 0;
    }
  }
  return out;
}

bool hasDisabledOverlay(const platform::WindowList& windowList, qint64 currentPID,
                        std::optional<qint64> frontmostProcessIdentifier,
                        const std::function<bool(qint64)>& isDisabledApplication) {
  const auto entries = windowList.onScreenWindowsFrontToBack();
  // Without a window list the answer is "no overlay".
  if (!entries) return false;
  std::vector<Window> windows;
  windows.reserve(entries->size());
  for (const platform::WindowInfo& entry : *entries) {
    // Entries without an owner are dropped here, so they neither count as an overlay nor end the
    // walk, even at layer 0.
    if (auto window = Window::fromWindowInfo(entry)) windows.push_back(*window);
  }
  for (const Decision& decision : decisions(windows, currentPID, frontmostProcessIdentifier, isDisabledApplication)) {
    if (decision.isOverlay) return true;
  }
  return false;
}

}  // namespace DisabledApplicationOverlayDetector

DisabledApplicationOverlayCache::DisabledApplicationOverlayCache(std::shared_ptr<platform::WindowList> windowList,
                                                                 std::shared_ptr<platform::Workspace> workspace,
                                                                 std::shared_ptr<common::Clock> clock,
                                                                 std::shared_ptr<common::Scheduler> scheduler,
                                                                 qint64 currentPID)
    : m_windowList(std::move(windowList)),
      m_workspace(std::move(workspace)),
      m_clock(std::move(clock)),
      m_scheduler(std::move(scheduler)),
      m_currentPID(currentPID) {}

DisabledApplicationOverlayCache::~DisabledApplicationOverlayCache() {
  *m_alive = false;  // delayed requests still pending find the cache gone
  // Queued work captures a bare `this`, so it has to finish before the members are destroyed.
  m_queue.waitUntilIdle();
}

void DisabledApplicationOverlayCache::configure(bool isEnabled, const QStringList& disabledApplicationPaths,
                                                const std::optional<platform::ApplicationInfo>& frontmostApplication) {
  Configuration configuration{isEnabled, disabledApplicationPaths,
                              frontmostApplication ? std::optional<qint64>(frontmostApplication->processId)
                                                   : std::nullopt};
  // The configuration is copied into the task and stored on the queue, so refreshes queued later
  // see it. This path calls refresh() directly: a new configuration is never held back by the
  // debounce.
  m_queue.async([this, configuration] {
    m_configuration = configuration;
    if (!m_configuration.isEnabled || m_configuration.disabledApplicationPaths.isEmpty()) {
      setAnswer(false);
    } else {
      refresh();
    }
  });
}

void DisabledApplicationOverlayCache::requestRefresh(double debounceInterval, double delay) {
  // Without a scheduler a delayed request is queued at once instead of being dropped. The debounce
  // is judged when the task runs, not when it was requested.
  if (delay > 0 && m_scheduler) {
    std::weak_ptr<std::atomic<bool>> alive = m_alive;
    m_scheduler->schedule(delay, [this, alive, debounceInterval] {
      // The lock fails once the cache is destroyed; the flag covers the time while its destructor
      // is still running.
      auto living = alive.lock();
      if (!living || !*living) return;
      m_queue.async([this, debounceInterval] { refreshIfNeeded(debounceInterval); });
    });
    return;
  }
  m_queue.async([this, debounceInterval] { refreshIfNeeded(debounceInterval); });
}

bool DisabledApplicationOverlayCache::cachedHasDisabledOverlay() const {
  // The lock guards only the bool. refresh() computes its answer before setAnswer() takes the
  // lock, so a reader does not wait for a window list walk.
  std::lock_guard lock(m_cacheLock);
  return m_cachedHasDisabledOverlay;
}

void DisabledApplicationOverlayCache::waitUntilIdle() { m_queue.waitUntilIdle(); }

void DisabledApplicationOverlayCache::setAnswer(bool value) {
  std::lock_guard lock(m_cacheLock);
  m_cachedHasDisabledOverlay = value;
}

void DisabledApplicationOverlayCache::refreshIfNeeded(double debounceInterval) {
  if (!m_configuration.isEnabled || m_configuration.disabledApplicationPaths.isEmpty()) {
    setAnswer(false);
    return;
  }
  // An interval of 0 or less, or no earlier refresh, skips the debounce.
  if (debounceInterval > 0 && m_lastRefreshUptime) {
    // Whole nanoseconds, as the uptime clock counts them.
    const qint64 elapsedNs = static_cast<qint64>((m_clock->monotonic() - *m_lastRefreshUptime) * 1e9 + 0.5);
    // With an interval of 0.05 s, 49,000,000 ns since the last refresh returns here and keeps the
    // old answer, while exactly 50,000,000 ns refreshes.
    if (static_cast<double>(elapsedNs) < debounceInterval * 1e9) return;
  }
  refresh();
}

void DisabledApplicationOverlayCache::refresh() {
  if (!m_configuration.isEnabled || m_configuration.disabledApplicationPaths.isEmpty()) {
    setAnswer(false);
    return;
  }
  // Stamped before the walk, so the debounce interval counts from the start of a refresh,
  // including those that configure() starts.
  m_lastRefreshUptime = m_clock->monotonic();
  if (!m_windowList) {
    setAnswer(false);
    return;
  }
  QHash<qint64, bool> known;  // per refresh: an app with many windows is tested once
  const QStringList paths = m_configuration.disabledApplicationPaths;
  // A process that the workspace does not know counts as not disabled, and that negative result is
  // remembered for this refresh too.
  auto isDisabled = [&](qint64 pid) {
    auto it = known.constFind(pid);
    if (it != known.constEnd()) return it.value();
    bool disabled = false;
    if (m_workspace) {
      if (const auto app = m_workspace->runningApplication(pid)) {
        for (const QString& path : paths) {
          if (m_workspace->isSame(*app, path)) {
            disabled = true;
            break;
          }
        }
      }
    }
    known.insert(pid, disabled);
    return disabled;
  };
  setAnswer(DisabledApplicationOverlayDetector::hasDisabledOverlay(
      *m_windowList, m_currentPID, m_configuration.frontmostProcessIdentifier, isDisabled));
}

DisabledApplicationOverlayRefreshTriggers DisabledApplicationOverlayRefreshTriggers::active(
    const std::vector<FlatKeysAndActionRow>& rows, const std::optional<QString>& frontmostAppPath) {
  DisabledApplicationOverlayRefreshTriggers triggers;
  for (const FlatKeysAndActionRow& row : rows) {
    // Rows that are switched off, have no keys or are scoped to another application add no
    // trigger. The sets merge rows that share a leader.
    if (!row.enabled || row.keys.empty()) continue;
    if (!RuntimeBindingTreeBuilder::scopeAdmits(row.applicationScope, frontmostAppPath)) continue;
    if (const auto* hold = row.leaderKey.holdInfo()) {
      triggers.holdLeaderKeyCodes.insert(hold->keyCode);
    } else if (const auto* tap = row.leaderKey.tapInfo()) {
      if (const auto* combo = tap->hotKey.comboInfo()) {
        triggers.comboTapLeaders.insert({combo->keyCode, combo->modifiersCode});
      } else if (const auto* single = tap->hotKey.singleModifierInfo()) {
        triggers.singleModifierTapLeaders.insert(single->singleTapModifier);
      }
    }
  }
  return triggers;
}

bool DisabledApplicationOverlayRefreshTriggers::shouldRefreshOnKeyDown(int keyCode, quint32 carbonModifiers) const {
  // A hold leader matches only with no modifiers down, whereas a combo needs exactly its own
  // modifiers: one stored as {40, 256} matches key 40 with 256, but not with 768.
  if (carbonModifiers == 0 && holdLeaderKeyCodes.count(keyCode)) return true;
  return comboTapLeaders.count({static_cast<quint32>(keyCode), carbonModifiers}) > 0;
}

bool DisabledApplicationOverlayRefreshTriggers::shouldRefreshOnFlagsChanged(
    int keyCode, const std::set<SingleTapModifier>& pressedModifiers) const {
  for (SingleTapModifier modifier : singleModifierTapLeaders) {
    // The modifier must be in the pressed set and the changed key must be one of its two. With a
    // shift leader, key code 56 matches while shift is in the set, but not once it has left it.
    if (!pressedModifiers.count(modifier)) continue;
    const auto [left, right] = keyCodes(modifier);
    if (keyCode == left || keyCode == right) return true;
  }
  return false;
}

std::pair<int, int> DisabledApplicationOverlayRefreshTriggers::keyCodes(SingleTapModifier modifier) {
  switch (modifier) {
    case SingleTapModifier::command: return {54, 55};
    case SingleTapModifier::shift: return {56, 60};
    case SingleTapModifier::option: return {58, 61};
    case SingleTapModifier::control: return {59, 62};
  }
  // Reached only for a value outside the enumeration; -1 equals no real key code.
  return {-1, -1};
}
