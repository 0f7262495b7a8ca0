#pragma once
// Detecting a window of a disabled application that floats over the frontmost
// application. While one does, the engine lets every event through. The answer
// is kept in a cache that a background queue recomputes from the window list;
// the event tap callback only reads a Bool.
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "common/Clock.h"
#include "common/SerialQueue.h"
#include "model/FlatKeysAndActionRow.h"
#include "model/HotKey.h"
#include "platform/WindowList.h"
#include "platform/Workspace.h"

namespace DisabledApplicationOverlayDetector {

struct Window {
  qint64 ownerPID = 0;
  int layer = 0;
  bool isOnscreen = false;
  std::optional<QRectF> bounds;  // plays no part in the decision

  // One window-list entry; nullopt without an owner process id.
  static std::optional<Window> fromWindowInfo(const platform::WindowInfo& windowInfo);
};

struct Decision {
  bool isOverlay = false;
  QString reason;
  bool operator==(const Decision&) const = default;
};

// One decision per window, front to back.
std::vector<Decision> decisions(const std::vector<Window>& windowsFrontToBack, qint64 currentPID,
                                std::optional<qint64> frontmostPID,
                                const std::function<bool(qint64)>& isDisabledApplication);

// Reads the window list and answers whether any window is a disabled overlay.
bool hasDisabledOverlay(const platform::WindowList& windowList, qint64 currentPID,
                        std::optional<qint64> frontmostProcessIdentifier,
                        const std::function<bool(qint64)>& isDisabledApplication);

}  // namespace DisabledApplicationOverlayDetector

class DisabledApplicationOverlayCache {
 public:
  struct Configuration {
    bool isEnabled = false;
    QStringList disabledApplicationPaths;
    std::optional<qint64> frontmostProcessIdentifier;
  };

  // `clock` gives the uptime (monotonic) and schedules delayed refreshes.
  DisabledApplicationOverlayCache(std::shared_ptr<platform::WindowList> windowList,
                                  std::shared_ptr<platform::Workspace> workspace, std::shared_ptr<common::Clock> clock,
                                  std::shared_ptr<common::Scheduler> scheduler, qint64 currentPID);
  ~DisabledApplicationOverlayCache();

  void configure(bool isEnabled, const QStringList& disabledApplicationPaths,
                 const std::optional<platform::ApplicationInfo>& frontmostApplication);
  void requestRefresh(double debounceInterval, double delay);
  bool cachedHasDisabledOverlay() const;
  // Blocks until queued refreshes have run (tests and shut-down).
  void waitUntilIdle();

 private:
  void refreshIfNeeded(double debounceInterval);  // on the queue
  void refresh();                                 // on the queue
  void setAnswer(bool value);

  std::shared_ptr<platform::WindowList> m_windowList;
  std::shared_ptr<platform::Workspace> m_workspace;
  std::shared_ptr<common::Clock> m_clock;
  std::shared_ptr<common::Scheduler> m_scheduler;
  qint64 m_currentPID;
  mutable std::mutex m_cacheLock;
  bool m_cachedHasDisabledOverlay = false;
  // Touched only on the queue.
  Configuration m_configuration;
  std::optional<double> m_lastRefreshUptime;
  // Cleared by the destructor, read by delayed requests on the scheduler's thread.
  std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
  common::SerialQueue m_queue{"overlay-cache"};
};

// Keys that may start a leader in the frontmost application: pressing one asks
// for a fresh overlay answer.
struct DisabledApplicationOverlayRefreshTriggers {
  struct ComboTapLeader {
    quint32 keyCode = 0;
    quint32 modifiersCode = 0;
    auto operator<=>(const ComboTapLeader&) const = default;
  };

  std::set<int> holdLeaderKeyCodes;
  std::set<ComboTapLeader> comboTapLeaders;
  std::set<SingleTapModifier> singleModifierTapLeaders;

  static DisabledApplicationOverlayRefreshTriggers active(const std::vector<FlatKeysAndActionRow>& rows,
                                                          const std::optional<QString>& frontmostAppPath);
  bool shouldRefreshOnKeyDown(int keyCode, quint32 carbonModifiers) const;
  bool shouldRefreshOnFlagsChanged(int keyCode, const std::set<SingleTapModifier>& pressedModifiers) const;
  // The two key codes of a modifier (left and right).
  static std::pair<int, int> keyCodes(SingleTapModifier modifier);
};
