#pragma once
// The key engine: the session event tap on its own thread, the state machine
// over the runtime binding tree, and the application of its effects (pass,
// swallow or replay events, run actions, drive the hint window, engine timers),
// with recovery when the system switches the tap off.
//
// All engine state lives on the engine thread. Public operations may be called
// from any thread: they run at once when called on the engine thread and are
// queued to it otherwise.
#include <QObject>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/Clock.h"
#include "engine/DisabledApplicationOverlay.h"
#include "engine/EngineNeighbours.h"
#include "engine/InputActivityRecorder.h"
#include "engine/KeyEventEngineCore.h"
#include "engine/TapDisabledRecovery.h"
#include "engine/TapEventTranslation.h"
#include "model/FlatKeysAndActionRow.h"
#include "model/KeyGroupNames.h"
#include "platform/EventTap.h"
#include "platform/Workspace.h"

class ConfigurationStore;
class PreferencesManager;
class KeyBindingUsageStore;
class NotificationCenter;

class KeyEventEngine {
 public:
  // What the engine can do without: each left empty turns off only what it
  // names. The neighbours it cannot work without are constructor arguments.
  struct Dependencies {
    KeyBindingUsageStore* usageStore = nullptr;  // null: uses are not counted
    InputActivityRecorder* recorder = nullptr;   // null: nothing is recorded
    DisabledApplicationOverlayCache* overlayCache = nullptr;  // null: no overlay detection
    EngineDiagnostics diagnostics;
    // Main-thread work of the shell.
    std::function<void()> showKeyBindingsWindow;
    std::function<void()> requestAccessibilityPermission;
    std::function<void(const QString& messageText, const QString& informativeText)> showAlert;
    // One line for each event handled (the developer's event log).
    std::function<void(const QString& line)> eventLog;
  };

  // The scheduler runs the engine timers (hint delay, tap-leader idle
  // timeout, single-modifier tap, ready indicator); the work they run hops to
  // the engine thread (or the main thread for the tap-leader timeout) by
  // itself. A QtScheduler is moved to the engine thread, so give the engine
  // one of its own. A null pointer among them is refused with
  // std::invalid_argument.
  KeyEventEngine(std::shared_ptr<platform::EventTap> eventTap, std::shared_ptr<platform::Workspace> workspace,
                 std::shared_ptr<common::Clock> clock, std::shared_ptr<common::Scheduler> scheduler,
                 std::shared_ptr<EngineActionExecutor> actionExecutor, std::shared_ptr<EngineHintWindow> hintWindow,
                 ConfigurationStore& configurationStore, PreferencesManager& preferences,
                 NotificationCenter& notificationCenter, Dependencies dependencies);
  KeyEventEngine(std::shared_ptr<platform::EventTap> eventTap, std::shared_ptr<platform::Workspace> workspace,
                 std::shared_ptr<common::Clock> clock, std::shared_ptr<common::Scheduler> scheduler,
                 std::shared_ptr<EngineActionExecutor> actionExecutor, std::shared_ptr<EngineHintWindow> hintWindow,
                 ConfigurationStore& configurationStore, PreferencesManager& preferences,
                 NotificationCenter& notificationCenter)
      : KeyEventEngine(std::move(eventTap), std::move(workspace), std::move(clock), std::move(scheduler),
                       std::move(actionExecutor), std::move(hintWindow), configurationStore, preferences,
                       notificationCenter, Dependencies()) {}
  ~KeyEventEngine();
  KeyEventEngine(const KeyEventEngine&) = delete;
  KeyEventEngine& operator=(const KeyEventEngine&) = delete;

  void start();
  void stop();
  void enable();
  void disable();
  void updateBindings(const std::vector<FlatKeysAndActionRow>& rows, const std::optional<QString>& frontmostAppPath);
  // Another application came to the front at `changedAt` (the key events'
  // clock; none when unknown): the input begun before it ends, the input
  // begun since (reported late, the change may follow keys typed after it)
  // stays.
  void cancelActiveInputForFrontmostApplicationChange(std::optional<double> changedAt = std::nullopt);
  void refreshTapLeaderIdleTimeout();
  void refreshDisabledOverlayDetectionConfiguration(const std::optional<platform::ApplicationInfo>& frontmostApplication);

  // Hands a request to the hint window behind those already made (any thread);
  // the window's close button uses it too.
  void hintRequest(std::function<void(EngineHintWindow&)> apply);

  // Runs `work` on the engine thread: at once when already there, else queued
  // (items queued from one thread run in order).
  void performOnEngineThread(std::function<void()> work);
  // Runs `work` on the engine thread and waits for it (and for everything
  // queued before it). Not for use on the engine thread's own callers' paths
  // that the engine thread waits on.
  void performOnEngineThreadAndWait(const std::function<void()>& work);

  // Reads for tests and the shell; take them on the engine thread.
  const KeyEventEngineCore& core() const { return m_core; }
  bool shouldKeepEventTapEnabled() const { return m_shouldKeepEventTapEnabled; }
  bool isWaitingForSecureInputToClear() const { return m_tapDisabledRecovery->isWaitingForSecureInputToClear(); }
  const TapDisabledReportGate& tapDisabledReportGate() const { return m_tapDisabledRecovery->reportGate(); }
  std::optional<platform::TapEvent> cachedEvent(qint64 id) const;
  KeyEventEngineCore::Preferences currentPreferences();

  // The tap callback's work for one event (engine thread).
  std::optional<platform::TapEvent> handle(std::uint32_t type, const platform::TapEvent& event);
  // Carries out effects (engine thread); returns the event to deliver.
  std::optional<platform::TapEvent> apply(const KeyEventEngineCore::Effects& effects,
                                          const std::optional<platform::TapEvent>& currentEvent);


 private:
  struct Alive;

  void startEngineThreadIfNeeded();
  void runOnMainThread(std::function<void()> work);
  void postNotificationOnMainThread(const QString& name);

  void startOnEngineThread(const std::optional<QString>& frontmostAppPath);
  void enableOnEngineThread();
  void disableOnEngineThread();
  void stopOnEngineThread();
  void installBindingsOnEngineThread(RuntimeBindings bindings, const DisabledApplicationOverlayRefreshTriggers& triggers);
  // `begunBefore`: see Core::cancelActiveInput.
  void cancelActiveInputOnEngineThread(std::optional<double> begunBefore = std::nullopt);
  void refreshTapLeaderIdleTimeoutOnEngineThread();

  qint64 allocateEventID(const platform::TapEvent& event);
  void requestDisabledOverlayRefreshIfNeeded(std::uint32_t type, const platform::TapEvent& event);
  void recordNote(const QString& text);
  bool globalEnabled() const;
  bool diagnosticsAllowed() const;

  void replay(const std::vector<qint64>& eventIDs);
  void execute(const KeyEventEngineCore::Effect::Execute& execute);
  void scheduleHintWindow(qint64 generation, double delay);
  void scheduleReadyIndicator(qint64 generation, double delay);
  void scheduleTapLeaderTimeout(qint64 generation, double delay);
  void scheduleSingleModifierTapConfirmation(qint64 generation, double delay);
  void scheduleOnEngineThread(double delay, std::function<void()> work);
  void scheduleTimerOnEngineThread(double delay, std::function<void()> work);
  void showKeyBindingsWindowThenPost(const QString& name, const QVariant& object);
  void recordEngineDecisionIfNeeded(const KeyEventEngineCore::Effects& effects);
  void updateTapGrabs();

  struct Wiring : Dependencies {
    std::shared_ptr<platform::EventTap> eventTap;
    std::shared_ptr<platform::Workspace> workspace;
    std::shared_ptr<common::Clock> clock;
    std::shared_ptr<common::Scheduler> scheduler;
    std::shared_ptr<EngineActionExecutor> actionExecutor;
    std::shared_ptr<EngineHintWindow> hintWindow;
    ConfigurationStore* configurationStore = nullptr;
    PreferencesManager* preferences = nullptr;
    NotificationCenter* notificationCenter = nullptr;
  };

  Wiring d;
  std::shared_ptr<Alive> m_alive;
  std::unique_ptr<HintRequestQueue> m_hintRequests;

  // Engine thread state.
  KeyEventEngineCore m_core;
  qint64 m_nextEventID = 0;
  std::deque<std::pair<qint64, platform::TapEvent>> m_eventsByID;
  // Events older than the recent ones that the core may still replay.
  std::vector<std::pair<qint64, platform::TapEvent>> m_pinnedEvents;
  bool m_shouldKeepEventTapEnabled = false;
  DisabledApplicationOverlayRefreshTriggers m_disabledOverlayRefreshTriggers;
  std::unique_ptr<TapDisabledRecovery> m_tapDisabledRecovery;
  bool m_isHintWindowMouseInteractionActive = false;
  std::optional<platform::TapGrabs> m_tapGrabs;  // last told to the tap
  qint64 m_currentEventID = 0;                  // the event whose effects are being applied
  bool m_currentEventReplayedInPlace = false;

  std::mutex m_engineThreadLock;
  QThread* m_engineThread = nullptr;
  QObject* m_engineContext = nullptr;

  std::mutex m_cachedPreferencesLock;
  std::optional<KeyEventEngineCore::Preferences> m_cachedPreferences;
  std::uint64_t m_preferencesListener = 0;
};
