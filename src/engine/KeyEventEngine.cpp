/*
 * Runs an event tap on a thread of its own, asks a state-machine core what an input means and
 * carries out the effects it returns. Events enter at handle(), which numbers and caches them,
 * lets some bypass the core and passes the rest on; apply() then replays, executes, schedules and
 * settles whether the event goes through. Public operations post their work to the engine thread,
 * where the core, the event cache and the grabs live, and user interface work goes to the main
 * thread. Delayed work carries a generation number, by which a timer that outlived its state can
 * be told.
 */
#include "engine/KeyEventEngine.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <cmath>
#include <future>
#include <stdexcept>

#include "common/Overloaded.h"
#include "engine/TapGrabPolicy.h"
#include "engine/InputActivityLogFormatter.h"
#include "model/Assertion.h"
#include "model/CommandTree.h"
#include "store/ConfigurationStore.h"
#include "store/KeyBindingUsageStore.h"
#include "store/NotificationNames.h"
#include "store/PreferencesManager.h"

using Core = KeyEventEngineCore;
using platform::TapEvent;

// Lets work that outlives a moment of the engine's life find out whether the
// engine still exists (timers, main-thread blocks).
struct KeyEventEngine::Alive {
  // Atomic because the destructor clears it on its own thread while timers and queued blocks read
  // it on others.
  std::atomic<bool> alive{true};
};

namespace {

using Translation = TapEventTranslation;


using common::Overloaded;

}  // namespace

namespace {
// Passes a neighbour through when it is set and throws with its name when it is null, so
// construction fails at once instead of at the first use in a callback on another thread.
template <class T>
T&& required(T&& neighbour, const char* name) {
  if (!neighbour) throw std::invalid_argument(std::string("KeyEventEngine needs its ") + name);
  return std::forward<T>(neighbour);
}
}  // namespace

KeyEventEngine::KeyEventEngine(std::shared_ptr<platform::EventTap> eventTap,
                               std::shared_ptr<platform::Workspace> workspace, std::shared_ptr<common::Clock> clock,
                               std::shared_ptr<common::Scheduler> scheduler,
                               std::shared_ptr<EngineActionExecutor> actionExecutor,
                               std::shared_ptr<EngineHintWindow> hintWindow, ConfigurationStore& configurationStore,
                               PreferencesManager& preferences, NotificationCenter& notificationCenter,
                               Dependencies dependencies)
    : m_alive(std::make_shared<Alive>()) {
  // The struct behind d extends Dependencies, so this fills the optional part first; d.diagnostics
  // has to be in place before the recovery below receives it.
  static_cast<Dependencies&>(d) = std::move(dependencies);
  d.eventTap = required(std::move(eventTap), "event tap");
  d.workspace = required(std::move(workspace), "workspace");
  d.clock = required(std::move(clock), "clock");
  d.scheduler = required(std::move(scheduler), "scheduler");
  d.actionExecutor = required(std::move(actionExecutor), "action executor");
  d.hintWindow = required(std::move(hintWindow), "hint window");
  d.configurationStore = &configurationStore;
  d.preferences = &preferences;
  d.notificationCenter = &notificationCenter;
  m_hintRequests = std::make_unique<HintRequestQueue>(d.hintWindow);
  // The recovery gets closures instead of the engine, so it reads the current state at each call.
  // They capture this, which holds because the engine owns the recovery.
  m_tapDisabledRecovery = std::make_unique<TapDisabledRecovery>(TapDisabledRecovery::Neighbours{
      .now = [this] { return d.clock->monotonic(); },
      .shouldKeepTapEnabled = [this] { return m_shouldKeepEventTapEnabled; },
      .globalEnabled = [this] { return globalEnabled(); },
      .diagnosticsAllowed = [this] { return diagnosticsAllowed(); },
      .diagnostics = d.diagnostics,
      .isSecureInputEnabled = [this] { return d.eventTap->isSecureInputEnabled(); },
      .isTapEnabled = [this] { return d.eventTap->isEnabled(); },
      .enableTap = [this] { enableOnEngineThread(); },
      .scheduleOnEngineThread = [this](double delay, std::function<void()> work) {
        scheduleOnEngineThread(delay, std::move(work));
      },
      .note = [this](const QString& text) { recordNote(text); },
      .notify =
          [this](const QString& title, const QString& text) {
            auto executor = d.actionExecutor;
            runOnMainThread([executor, title, text] { executor->showNotification(title, text); });
          },
  });
  // Any change of any user default empties the preference snapshot.
  std::weak_ptr<Alive> alive = m_alive;
  // The token is checked before this is touched. The lock is needed because currentPreferences()
  // may be reading the snapshot on the engine thread.
  m_preferencesListener = d.preferences->userDefaults().addChangeListener([this, alive] {
    auto living = alive.lock();
    if (!living || !living->alive) return;
    std::lock_guard lock(m_cachedPreferencesLock);
    m_cachedPreferences.reset();
  });
}

// The order matters: the flag falls first so that pending timers and main-thread blocks do
// nothing, then the tap is removed on the engine thread, and the thread ends last. It must not run
// on the engine thread itself, since the blocking calls would wait for their own caller.
KeyEventEngine::~KeyEventEngine() {
  m_alive->alive = false;
  d.preferences->userDefaults().removeChangeListener(m_preferencesListener);
  QThread* thread = nullptr;
  QObject* context = nullptr;
  {
    // The lock covers just the copying. Work still queued on the engine thread may take it in
    // performOnEngineThread(), so holding it across the blocking calls below could deadlock.
    std::lock_guard lock(m_engineThreadLock);
    thread = m_engineThread;
    context = m_engineContext;
  }
  if (thread) {
    QThread* destroyingThread = QThread::currentThread();
    QMetaObject::invokeMethod(
        context,
        [this, destroyingThread] {
          d.eventTap->remove();
          // Timers still pending must not outlive the thread they run on.
          if (auto* qtScheduler = dynamic_cast<common::QtScheduler*>(d.scheduler.get())) {
            // Qt lets an object be moved only from the thread it lives in, so this has to happen
            // here, while the engine thread still runs.
            qtScheduler->moveToThread(destroyingThread);
          }
        },
        Qt::BlockingQueuedConnection);
    // The context is deleted on the thread it lives in; work still queued for it is discarded with
    // it.
    QMetaObject::invokeMethod(context, [context] { delete context; }, Qt::BlockingQueuedConnection);
    thread->quit();
    // A QThread may be deleted only after it has finished, hence the wait.
    thread->wait();
    delete thread;
  }
}

// ---- Threads ---------------------------------------------------------------

void KeyEventEngine::startEngineThreadIfNeeded() {
  // Held for the whole set-up, so of several concurrent first callers one creates the thread and
  // the others find it ready.
  std::lock_guard lock(m_engineThreadLock);
  if (m_engineThread) return;
  m_engineThread = new QThread;
  m_engineThread->setObjectName(QStringLiteral("name.tirl.Orvane.KeyEventEngine"));
  m_engineContext = new QObject;
  // Work invoked on the context runs on the thread the context lives in, so this move is what
  // directs it to the engine thread.
  m_engineContext->moveToThread(m_engineThread);
  // Queued work reaches the context as soon as the thread's event loop runs;
  // posting before that is safe, so callers never wait here.
  m_engineThread->start(QThread::TimeCriticalPriority);
  // Engine timers are QTimers on the engine thread, so a busy main thread
  // cannot hold them back.
  if (auto* qtScheduler = dynamic_cast<common::QtScheduler*>(d.scheduler.get())) {
    // The move must be made from the thread the scheduler lives in, so the first operation on the
    // engine has to come from there. Other kinds of scheduler stay where they are, and
    // scheduleOnEngineThread() brings their callbacks over.
    qtScheduler->moveToThread(m_engineThread);
  }
}

// Runs the work at once when called on the engine thread and otherwise queues it and returns. A
// caller elsewhere must therefore not expect the effect to be visible yet, while nested calls on
// the engine thread see it immediately.
void KeyEventEngine::performOnEngineThread(std::function<void()> work) {
  startEngineThreadIfNeeded();
  QObject* context;
  {
    std::lock_guard lock(m_engineThreadLock);
    context = m_engineContext;
  }
  if (!context) {
    reportSoftAssertion(QStringLiteral("engine run loop is unavailable after thread start"),
                        QStringLiteral("KeyEventEngine"), __LINE__);
    return;
  }
  if (QThread::currentThread() == context->thread()) {
    work();
    return;
  }
  QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

// Waits until the work is done, so the work may refer to the caller's local variables. The caller
// must not hold a lock that the engine thread needs meanwhile.
void KeyEventEngine::performOnEngineThreadAndWait(const std::function<void()>& work) {
  startEngineThreadIfNeeded();
  QObject* context;
  {
    std::lock_guard lock(m_engineThreadLock);
    context = m_engineContext;
  }
  // Needed for more than speed: a blocking queued call to one's own thread would deadlock.
  if (QThread::currentThread() == context->thread()) {
    work();
    return;
  }
  QMetaObject::invokeMethod(context, work, Qt::BlockingQueuedConnection);
}

// Queues even when the caller is on the main thread, so the work runs after the current handler
// returns. Without an application object the work is dropped.
void KeyEventEngine::runOnMainThread(std::function<void()> work) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  std::weak_ptr<Alive> alive = m_alive;
  QMetaObject::invokeMethod(
      app,
      [alive, work = std::move(work)] {
        // The token keeps the flag readable, not the engine alive; the engine has to be destroyed
        // on the main thread for this check to hold until work() returns.
        auto living = alive.lock();
        if (living && living->alive) work();
      },
      Qt::QueuedConnection);
}

void KeyEventEngine::postNotificationOnMainThread(const QString& name) {
  NotificationCenter* center = d.notificationCenter;
  runOnMainThread([center, name] { center->post(name); });
}

void KeyEventEngine::hintRequest(std::function<void(EngineHintWindow&)> apply) {
  m_hintRequests->request(std::move(apply));
}

// ---- Public operations -----------------------------------------------------

void KeyEventEngine::start() {
  std::optional<QString> frontmostAppPath;
  // Read on the caller's thread and passed along by value; an application without a path counts as
  // none.
  if (const auto app = d.workspace->frontmostApplication(); app && !app->path.isEmpty()) frontmostAppPath = app->path;
  performOnEngineThread([this, frontmostAppPath] { startOnEngineThread(frontmostAppPath); });
}

void KeyEventEngine::stop() {
  performOnEngineThread([this] { stopOnEngineThread(); });
}

void KeyEventEngine::enable() {
  {
    std::lock_guard lock(m_cachedPreferencesLock);
    // Makes the next event read the preferences afresh.
    m_cachedPreferences.reset();
  }
  performOnEngineThread([this] { enableOnEngineThread(); });
}

void KeyEventEngine::disable() {
  performOnEngineThread([this] { disableOnEngineThread(); });
}

void KeyEventEngine::updateBindings(const std::vector<FlatKeysAndActionRow>& rows,
                                    const std::optional<QString>& frontmostAppPath) {
  // The tree is built here, on the caller's thread: the engine thread answers
  // held keys meanwhile, and a frozen keyboard waits for nobody's rebuild.
  const std::vector<KeyBindingGroupMetadata> groupMetadata = d.configurationStore->groupMetadata();
  // Held by shared pointer so that copying the queued function copies a pointer and not the tree.
  // The function moves the tree out, so it must run just once.
  auto bindings = std::make_shared<RuntimeBindings>(
      RuntimeBindingTreeBuilder::tree(rows, frontmostAppPath, groupMetadata, d.workspace.get()));
  auto triggers = std::make_shared<DisabledApplicationOverlayRefreshTriggers>(
      DisabledApplicationOverlayRefreshTriggers::active(rows, frontmostAppPath));
  performOnEngineThread([this, bindings, triggers] { installBindingsOnEngineThread(std::move(*bindings), *triggers); });
}

void KeyEventEngine::cancelActiveInputForFrontmostApplicationChange(std::optional<double> changedAt) {
  performOnEngineThread([this, changedAt] {
    // A hold leader that has already run an action stays active; otherwise an action that brings
    // another application forward would end the very hold that triggered it.
    if (const auto* active = m_core.state.getIf<Core::State::LeaderActive>()) {
      if (active->leaderKey.isHold() && active->hasExecutedAction) return;
    }
    cancelActiveInputOnEngineThread(changedAt);
  });
}

void KeyEventEngine::refreshTapLeaderIdleTimeout() {
  performOnEngineThread([this] { refreshTapLeaderIdleTimeoutOnEngineThread(); });
}

void KeyEventEngine::refreshDisabledOverlayDetectionConfiguration(
    const std::optional<platform::ApplicationInfo>& frontmostApplication) {
  if (!d.overlayCache) return;
  // Both settings must be on. The cache is configured in either case, so that switching one of
  // them off reaches it too.
  const bool isEnabled =
      globalEnabled() && d.preferences->debugDisabledAppOverlayDetectionEnabled();
  const QStringList paths = d.configurationStore->disabledApplications();
  d.overlayCache->configure(isEnabled, paths, frontmostApplication);
}

// ---- Preferences -----------------------------------------------------------

bool KeyEventEngine::globalEnabled() const {
  return d.preferences->userDefaults().boolValue(PreferenceKeys::GlobalEnabled);
}

bool KeyEventEngine::diagnosticsAllowed() const {
  return d.preferences->userDefaults().boolValue(PreferenceKeys::AutomaticallySendDiagnostics);
}

Core::Preferences KeyEventEngine::currentPreferences() {
  {
    // The copy spares the events a read of the store; it is filled at the first call and again
    // after a preference change or enable() has emptied it.
    std::lock_guard lock(m_cachedPreferencesLock);
    if (m_cachedPreferences) return *m_cachedPreferences;
  }
  Core::Preferences snapshot;
  snapshot.tapPreservingHoldLeaderSuppressionAfterTypingDelay =
      d.preferences->tapPreservingHoldLeaderSuppressionAfterTypingDelay();
  snapshot.tapPreservingHoldLeaderActivationDelay = d.preferences->tapPreservingHoldLeaderActivationDelay();
  snapshot.tapLeaderIdleTimeout = d.preferences->tapLeaderIdleTimeout();
  snapshot.singleModifierTapMaximumDuration = d.preferences->singleModifierTapMaximumDuration();
  snapshot.hintSearchTriggerKeyCode = d.preferences->hintSearchTriggerKeyCode();
  snapshot.strictNormalTypingReplayOrdering =
      d.preferences->userDefaults().boolValue(PreferenceKeys::DefersNormalTypingReplayUntilAllKeysRelease);
  std::lock_guard lock(m_cachedPreferencesLock);
  m_cachedPreferences = snapshot;
  return snapshot;
}

// ---- Life cycle on the engine thread ----------------------------------------

void KeyEventEngine::startOnEngineThread(const std::optional<QString>& frontmostAppPath) {
  // A second start() enables the tap that exists and leaves its bindings as they are.
  if (d.eventTap->exists()) {
    enableOnEngineThread();
    return;
  }
  m_tapGrabs.reset();  // a new tap starts without grabs
  // The callback returns the event that should go through, or nothing to swallow it.
  const bool created = d.eventTap->create(Translation::eventMask(), [this](std::uint32_t type, const TapEvent& event) {
    return handle(type, event);
  });
  if (!created) {
    // The engine keeps no tap; a later start() tries again.
    auto eventTap = d.eventTap;
    // Without trust the user gets the permission request instead of the alert, which is kept for a
    // trusted process whose tap still could not be created. Both callbacks are optional, and where
    // one is not set its case ends quietly.
    runOnMainThread([this, eventTap] {
      if (!eventTap->isTrusted()) {
        if (d.requestAccessibilityPermission) d.requestAccessibilityPermission();
      } else if (d.showAlert) {
        d.showAlert(QObject::tr("Failed to start watching the keyboard"),
                    QObject::tr("Orvane watches the keyboard through the X server's XInput 2.1 and XTEST extensions. "
                                "Check that Orvane runs in an X11 session that offers them."));
      }
    });
    return;
  }
  enableOnEngineThread();
  const std::vector<FlatKeysAndActionRow> rows = d.configurationStore->bindings();
  // Reached even when the global switch is off and the call above ended in disabling, so a later
  // enable() finds the bindings installed.
  installBindingsOnEngineThread(
      RuntimeBindingTreeBuilder::tree(rows, frontmostAppPath, d.configurationStore->groupMetadata(), d.workspace.get()),
      DisabledApplicationOverlayRefreshTriggers::active(rows, frontmostAppPath));
}

void KeyEventEngine::enableOnEngineThread() {
  if (!d.eventTap->exists()) return;
  // The setting is read again here, so an enable() request while the engine is switched off takes
  // the disabling path, which also clears leftover state.
  if (!globalEnabled()) {
    disableOnEngineThread();
    return;
  }
  // Noted only on the change from off to on; repeated calls still enable the tap and post the
  // notification.
  if (!m_shouldKeepEventTapEnabled) recordNote(QStringLiteral("key event engine enabled"));
  m_shouldKeepEventTapEnabled = true;
  d.eventTap->setEnabled(true);
  postNotificationOnMainThread(NotificationNames::OrvaneBecameEnabled);
  m_tapDisabledRecovery->postNotificationIfPending();
}

void KeyEventEngine::disableOnEngineThread() {
  if (m_shouldKeepEventTapEnabled) {
    recordNote(QStringLiteral("key event engine disabled (turned off or frontmost app is in the disabled list)"));
  }
  // Reset before the grabs are worked out, so that they follow from the cleared core; in the other
  // order, keys of the abandoned input could stay grabbed.
  m_core.reset();
  updateTapGrabs();
  // Cleared before the tap goes off, since the recovery asks this flag whether the tap should be
  // kept running.
  m_shouldKeepEventTapEnabled = false;
  m_tapDisabledRecovery->reset();
  if (d.eventTap->exists()) d.eventTap->setEnabled(false);
  hintRequest([](EngineHintWindow& w) { w.stopShowingSharedWindow(); });
  postNotificationOnMainThread(NotificationNames::OrvaneBecameNotReadyToKey);
}

void KeyEventEngine::stopOnEngineThread() {
  // Goes further than disabling: the tap itself is removed, so the next start() creates a new one
  // and loads the bindings again.
  if (!d.eventTap->exists()) return;
  m_shouldKeepEventTapEnabled = false;
  m_tapDisabledRecovery->reset();
  d.eventTap->setEnabled(false);
  d.eventTap->remove();
  if (d.overlayCache) d.overlayCache->configure(false, {}, std::nullopt);
  m_core.reset();
  m_tapGrabs.reset();  // a new tap starts without grabs
}

void KeyEventEngine::installBindingsOnEngineThread(RuntimeBindings bindings,
                                                  const DisabledApplicationOverlayRefreshTriggers& triggers) {
  // The new tree goes in first, because the search results and the typed prefix below are worked
  // out again from it.
  m_core.bindings = std::move(bindings);
  if (m_core.state.is<Core::State::HintSearch>()) m_core.refreshHintSearchResults();
  const Core::Effects effects = m_core.revalidateLeaderActiveKeyedPrefixAfterBindingsChange();
  m_disabledOverlayRefreshTriggers = triggers;
  // No event is at hand here, so the effects run but there is nothing to pass or suppress.
  apply(effects, std::nullopt);
}

void KeyEventEngine::cancelActiveInputOnEngineThread(std::optional<double> begunBefore) {
  std::optional<QString> cancelled;
  // The text is taken before the cancellation because the state it describes is gone afterwards;
  // it is recorded further down, once the core has really cancelled.
  if (d.recorder && d.recorder->enabled() && !m_core.state.is<Core::State::Idle>()) {
    cancelled = InputActivityLogFormatter::text(m_core.debugStateSnapshot());
  }
  // The tap goes on seeing every release, so the swallowed keys stay known.
  if (!m_core.cancelActiveInput(begunBefore)) return;  // begun since: it stays
  if (cancelled) d.recorder->recordNote(QStringLiteral("active input cancelled while ") + *cancelled);
  updateTapGrabs();
  hintRequest([](EngineHintWindow& w) { w.stopShowingSharedWindow(); });
  postNotificationOnMainThread(NotificationNames::OrvaneBecameNotReadyToKey);
}

void KeyEventEngine::refreshTapLeaderIdleTimeoutOnEngineThread() {
  const Core::Preferences preferences = currentPreferences();
  const auto* active = m_core.state.getIf<Core::State::LeaderActive>();
  if (active && active->leaderKey.isTap()) {
    // A new generation makes timers set under the old one lapse. If it goes from 7 to 8, a pending
    // hint window timer that carries 7 does no more than refresh the grabs, while the timeout
    // scheduled here carries 8.
    m_core.stateGeneration += 1;
    apply({Core::Effect::ScheduleTapLeaderTimeout{m_core.stateGeneration, preferences.tapLeaderIdleTimeout}},
          std::nullopt);
  } else {
    // The empty list is deliberate: apply() still ends by bringing the grabs up to date.
    apply({}, std::nullopt);
  }
}

void KeyEventEngine::recordNote(const QString& text) {
  if (d.recorder) d.recorder->recordNote(text);
}

// ---- The tap callback ------------------------------------------------------

qint64 KeyEventEngine::allocateEventID(const TapEvent& event) {
  const qint64 id = ++m_nextEventID;
  m_eventsByID.emplace_back(id, event);
  // Keep the current event and the 256 before it, and every older one the
  // core may still replay (a leader held for many seconds).
  if (!m_pinnedEvents.empty()) {
    // Pinned events the core has let go of are removed at the next event, so the list does not
    // outgrow what can still be replayed.
    std::erase_if(m_pinnedEvents, [this](const auto& entry) { return !m_core.refersToEvent(entry.first); });
  }
  // At id 300 the entries below 44 leave and 44 to 300 stay. Those the core still refers to move
  // to the pinned list instead of staying at the front, because cachedEvent() relies on this queue
  // having no gaps.
  while (!m_eventsByID.empty() && m_eventsByID.front().first < id - 256) {
    if (m_core.refersToEvent(m_eventsByID.front().first)) m_pinnedEvents.push_back(std::move(m_eventsByID.front()));
    m_eventsByID.pop_front();
  }
  return id;
}

std::optional<TapEvent> KeyEventEngine::cachedEvent(qint64 id) const {
  // Pinned events lie outside the unbroken sequence, so they are searched one by one.
  for (const auto& [pinnedID, pinned] : m_pinnedEvents) {
    if (pinnedID == id) return pinned;
  }
  // Ids are handed out one by one and cached in that order, so an id's place
  // follows from the oldest one kept.
  if (m_eventsByID.empty() || id < m_eventsByID.front().first) return std::nullopt;
  // With 44 as the oldest id, id 50 is at index 6. An id not handed out yet falls beyond the end
  // and gives nothing.
  const auto index = static_cast<size_t>(id - m_eventsByID.front().first);
  if (index >= m_eventsByID.size() || m_eventsByID[index].first != id) return std::nullopt;
  return m_eventsByID[index].second;
}

void KeyEventEngine::updateTapGrabs() {
  platform::TapGrabs grabs = TapGrabPolicy::grabs(m_core);
  // Adds the held events the core may still want replayed. One that is not held has reached its
  // application already, so there is nothing left to replay.
  for (qint64 id : m_core.replayableEventIDs()) {
    if (auto event = cachedEvent(id); event && event->isHeld) grabs.mayReplay.push_back(*event);
  }
  // The tap is told only about a change. An empty m_tapGrabs, as after a stop, forces the next set
  // through.
  if (m_tapGrabs && *m_tapGrabs == grabs) return;
  m_tapGrabs = grabs;
  d.eventTap->setGrabs(grabs);
}

std::optional<TapEvent> KeyEventEngine::handle(std::uint32_t type, const TapEvent& event) {
  // Comes before the early returns, so events that bypass the core are cached too and the ids stay
  // consecutive.
  const qint64 id = allocateEventID(event);
  m_tapDisabledRecovery->recordDisabled(type);
  const bool isTapDisabledNotice =
      type == platform::kTapDisabledByTimeout || type == platform::kTapDisabledByUserInput;
  const auto input = Translation::inputEvent(id, type, event);
  // What passes here without the core still changes what the application
  // holds; the core keeps its key bookkeeping in step.
  const auto passWithoutCore = [&] {
    if (input) m_core.notePassedWithoutCore(*input);
    return std::optional<TapEvent>(event);
  };

  // Mouse work inside the hint window belongs to the window, not to the engine.
  EngineHintWindow::InteractionSnapshot snapshot;
  if (Translation::isMouseDown(type) || Translation::isMouseUp(type)) {
    // Taken once per mouse event, so the checks below agree on whether the window was visible.
    snapshot = d.hintWindow->interactionSnapshot();
    // Where the window system has the panel now: the toolkit's frame can lag
    // behind a window manager that placed it elsewhere than asked.
    const auto onScreen = snapshot.isVisible && snapshot.window ? d.eventTap->isPointerInside(snapshot.window)
                                                                : std::nullopt;
    // The window system's answer wins; the frame test decides only when there is none.
    const bool inside =
        snapshot.isVisible && onScreen.value_or(snapshot.frame.contains(d.eventTap->pointerLocation()));
    if (Translation::isMouseDown(type) && inside) {
      // Remembered so that the release goes to the window as well, even if the pointer has left it
      // by then.
      m_isHintWindowMouseInteractionActive = true;
      return passWithoutCore();
    }
    if (Translation::isMouseUp(type)) {
      if (inside || m_isHintWindowMouseInteractionActive) {
        m_isHintWindowMouseInteractionActive = false;
        // The idle timeout starts again after a click in the window, so that using it does not
        // count as idling.
        refreshTapLeaderIdleTimeoutOnEngineThread();
        return passWithoutCore();
      }
      m_isHintWindowMouseInteractionActive = false;
    }
  }

  // Comes before the cached answer is read, so events that pass because of an overlay still ask
  // for a refresh; otherwise a vanished overlay might go unnoticed.
  requestDisabledOverlayRefreshIfNeeded(type, event);

  if (d.overlayCache && d.overlayCache->cachedHasDisabledOverlay()) {
    if (d.recorder && d.recorder->enabled() && !m_core.state.is<Core::State::Idle>()) {
      d.recorder->recordNote(QStringLiteral("input bypassed, active input cancelled — disabled app overlay detected"));
    }
    cancelActiveInputOnEngineThread();
    // The overlay's keys pass, but a tap the system switched off must still come back.
    if (isTapDisabledNotice) m_tapDisabledRecovery->reenable();
    return passWithoutCore();
  }

  if (Translation::isKeyType(type) && d.eventTap->isSecureInputEnabled()) {
    // With no input in progress there is nothing to cancel, so the key just passes. Mouse events
    // are not held back by this check and still reach the core.
    if (m_core.state.is<Core::State::Idle>()) return passWithoutCore();
    if (d.recorder && d.recorder->enabled()) {
      d.recorder->recordNote(QStringLiteral("input bypassed, active input cancelled — another program holds the keyboard"));
    }
    cancelActiveInputOnEngineThread();
    return passWithoutCore();
  }

  if (Translation::isMouseDown(type) && snapshot.isVisible) {
    // A press inside the window has returned above, so this one landed outside and closes it.
    hintRequest([](EngineHintWindow& w) { w.stopShowingSharedWindow(); });
  }

  if (!input) return event;

  const bool recording = d.recorder && d.recorder->enabled();
  std::optional<Core::DebugStateSnapshot> stateBefore;
  // Copied before the core runs, because handling the event changes the state; skipped when nobody
  // records.
  if (recording) stateBefore = m_core.debugStateSnapshot();

  const Core::Effects effects = m_core.handle(*input, currentPreferences());

  if (recording) {
    if (const auto kind = Translation::recorderEventKind(type)) {
      d.recorder->recordInput(InputActivityRecorder::InputDetails{
          *kind, input->keyCode, input->carbonModifiersCode, input->isAutoRepeat, input->isSelfGenerated,
          input->timestamp, *stateBefore, m_core.debugStateSnapshot(), m_core.lastTrace, effects});
    }
  }

  if (d.eventLog) {
    QStringList effectTexts;
    for (const auto& effect : effects) effectTexts << effect.debugDescription();
    d.eventLog(QStringLiteral("event id=%1 type=%2 key=%3 marked=%4 autoRepeat=%5 effects=[%6]")
                                   .arg(id)
                                   .arg(type)
                                   .arg(input->keyCode)
                                   .arg(input->isSelfGenerated ? "true" : "false")
                                   .arg(input->isAutoRepeat ? "true" : "false")
                                   .arg(effectTexts.join(QStringLiteral(", "))));
  }

  // Tells replay() which event is at hand, so that a replay of that same event can become a pass.
  // It goes back to 0 afterwards, so replays from timers match no event.
  m_currentEventID = id;
  auto result = apply(effects, event);
  m_currentEventID = 0;
  return result;
}

void KeyEventEngine::requestDisabledOverlayRefreshIfNeeded(std::uint32_t type, const TapEvent& event) {
  if (!d.overlayCache) return;
  if (Translation::isMouseDown(type)) {
    d.overlayCache->requestRefresh(0, 0);
  } else if (Translation::isMouseUp(type)) {
    d.overlayCache->requestRefresh(0, 0);
    d.overlayCache->requestRefresh(0, 0.15);
  } else if (type == platform::kTapKeyDown) {
    // Only keys named by the installed triggers ask for a refresh, which keeps ordinary typing
    // from causing one per key.
    if (m_disabledOverlayRefreshTriggers.shouldRefreshOnKeyDown(event.keyCode, Translation::carbonModifiers(event.flags))) {
      d.overlayCache->requestRefresh(0.15, 0);
    }
  } else if (type == platform::kTapFlagsChanged) {
    // The flags are indexed by the modifier's enum value; the trigger check wants them as a set.
    std::set<SingleTapModifier> pressed;
    const auto flags = Translation::pressedModifiers(event.flags);
    for (SingleTapModifier modifier : allCases<SingleTapModifier>()) {
      if (flags[static_cast<size_t>(modifier)]) pressed.insert(modifier);
    }
    if (m_disabledOverlayRefreshTriggers.shouldRefreshOnFlagsChanged(event.keyCode, pressed)) {
      d.overlayCache->requestRefresh(0.15, 0);
    }
  }
}

// ---- Effects -----------------------------------------------------------------

std::optional<TapEvent> KeyEventEngine::apply(const Core::Effects& effects,
                                              const std::optional<TapEvent>& currentEvent) {
  // Starts empty, so an event for which the core returns no pass is swallowed. Effects run in
  // order and the last word counts: a pass followed by a suppress gives nothing.
  std::optional<TapEvent> result;
  for (const Core::Effect& effect : effects) {
    std::visit(
        Overloaded{
            [&](const Core::Effect::Pass&) {
              if (currentEvent) result = currentEvent;
            },
            [&](const Core::Effect::Suppress&) { result.reset(); },
            [&](const Core::Effect::Replay& e) { replay(e.eventIDs); },
            [&](const Core::Effect::Execute& e) { execute(e); },
            [&](const Core::Effect::ShowKeyBinding& e) {
              showKeyBindingsWindowThenPost(NotificationNames::OrvaneShowKeyBindingRow, QVariant::fromValue(e.rowID));
            },
            [&](const Core::Effect::ShowNewKeyBinding&) {
              showKeyBindingsWindowThenPost(NotificationNames::OrvaneShowNewKeyBindingPanel, QVariant());
            },
            [&](const Core::Effect::PostNotification& e) { postNotificationOnMainThread(e.name); },
            [&](const Core::Effect::ShowHintWindow& e) {
              // The effect is captured by copy, since the request may run after this list is gone;
              // the hint window cases below do the same.
              hintRequest([e](EngineHintWindow& w) { w.showSharedWindowWithDelay(e.leaderKey, e.typedKeys); });
            },
            [&](const Core::Effect::UpdateHintWindow& e) {
              hintRequest([e](EngineHintWindow& w) { w.setSharedHint(e.leaderKey, e.typedKeys); });
            },
            [&](const Core::Effect::UpdateHintSearch& e) {
              hintRequest([e](EngineHintWindow& w) { w.setSharedHintSearch(e.leaderKey, e.typedKeys, e.query); });
            },
            [&](const Core::Effect::SelectHintSearchResult& e) {
              hintRequest([e](EngineHintWindow& w) { w.selectSharedSearchResult(e.index); });
            },
            [&](const Core::Effect::SelectHintRow& e) {
              hintRequest([e](EngineHintWindow& w) { w.selectSharedRow(e.keyCode); });
            },
            [&](const Core::Effect::HideHintWindow&) {
              hintRequest([](EngineHintWindow& w) { w.stopShowingSharedWindow(); });
            },
            [&](const Core::Effect::ScheduleHintWindow& e) { scheduleHintWindow(e.generation, e.delay); },
            [&](const Core::Effect::ScheduleReadyIndicator& e) { scheduleReadyIndicator(e.generation, e.delay); },
            [&](const Core::Effect::ScheduleTapLeaderTimeout& e) { scheduleTapLeaderTimeout(e.generation, e.delay); },
            [&](const Core::Effect::ScheduleSingleModifierTapConfirmation& e) {
              scheduleSingleModifierTapConfirmation(e.generation, e.delay);
            },
            [&](const Core::Effect::EnableEventTap&) { m_tapDisabledRecovery->reenable(); },
        },
        effect.value);
  }
  // Stands after the loop so that it overrides a suppress in the same list: an event that was not
  // held cannot be taken back.
  if (currentEvent && !currentEvent->isHeld && m_currentEventReplayedInPlace) result = currentEvent;
  m_currentEventReplayedInPlace = false;
  // Runs after any list, even an empty one, because the core may have changed state without asking
  // for an effect.
  updateTapGrabs();
  return result;
}

void KeyEventEngine::showKeyBindingsWindowThenPost(const QString& name, const QVariant& object) {
  // The window comes up first; the notification goes out in a later main-thread
  // block, after whatever the window queued while it came up.
  runOnMainThread([this, name, object] {
    if (d.showKeyBindingsWindow) d.showKeyBindingsWindow();
    NotificationCenter* center = d.notificationCenter;
    runOnMainThread([center, name, object] { center->post(name, object); });
  });
}

void KeyEventEngine::replay(const std::vector<qint64>& eventIDs) {
  for (qint64 id : eventIDs) {
    auto event = cachedEvent(id);
    if (!event) continue;  // older than the cache
    if (!event->isHeld) {
      // The desktop delivered it in its place already; for the event at hand
      // that makes the answer a pass.
      if (id == m_currentEventID) m_currentEventReplayedInPlace = true;
      continue;
    }
    // The mark lets the tap recognise the posted event as the engine's own when it comes round
    // again. It is set on a copy, so the cached event stays unmarked.
    SelfGeneratedEventMarker::mark(*event);
    d.eventTap->post(*event);
  }
}

void KeyEventEngine::execute(const Core::Effect::Execute& e) {
  if (d.usageStore) d.usageStore->recordExecutionInBackground(e.bindingID, e.leaderKey);
  // Copies, because the block runs on the main thread after the effect is gone; the shared pointer
  // keeps the executor alive until then.
  auto executor = d.actionExecutor;
  const Action action = e.action;
  const LeaderKey leaderKey = e.leaderKey;
  runOnMainThread([executor, action, leaderKey] { executor->execute(action, leaderKey); });
}

void KeyEventEngine::scheduleOnEngineThread(double delay, std::function<void()> work) {
  std::weak_ptr<Alive> alive = m_alive;
  // Checks the token before touching this, then goes through performOnEngineThread(), which runs
  // the work directly if the scheduler fires on the engine thread and queues it if not.
  d.scheduler->schedule(delay, [this, alive, work = std::move(work)]() mutable {
    auto living = alive.lock();
    if (!living || !living->alive) return;
    performOnEngineThread(std::move(work));
  });
}

namespace {
// Engine timers count whole milliseconds, truncated toward zero. A delay that is
// not a finite number (a broken preference) must not upset the conversion: one
// that is not a number fires at once, an infinite one never.
std::optional<double> wholeMilliseconds(double delay) {
  if (std::isnan(delay)) return 0.0;
  if (std::isinf(delay)) return delay > 0 ? std::nullopt : std::optional<double>(0.0);
  // A delay of 0.2509 becomes 250.9, is cut to 250 and returns as 0.25; one below a millisecond
  // becomes 0.
  return std::trunc(delay * 1000.0) / 1000.0;
}
}  // namespace

void KeyEventEngine::scheduleTimerOnEngineThread(double delay, std::function<void()> work) {
  // No value means an infinite delay, for which no timer is set.
  if (const auto milliseconds = wholeMilliseconds(delay)) scheduleOnEngineThread(*milliseconds, std::move(work));
}

void KeyEventEngine::scheduleHintWindow(qint64 generation, double delay) {
  scheduleTimerOnEngineThread(delay, [this, generation] {
    const auto* active = m_core.state.getIf<Core::State::LeaderActive>();
    // The typed keys are read when the timer fires, but a changed generation or a leader that has
    // ended leaves the window hidden.
    if (generation == m_core.stateGeneration && active) {
      apply({Core::Effect::ShowHintWindow{active->leaderKey, active->keyedSoFar}}, std::nullopt);
    } else {
      apply({}, std::nullopt);
    }
  });
}

void KeyEventEngine::scheduleReadyIndicator(qint64 generation, double delay) {
  scheduleTimerOnEngineThread(delay, [this, generation] {
    if (generation == m_core.stateGeneration && m_core.state.is<Core::State::LeaderActive>()) {
      apply({Core::Effect::PostNotification{NotificationNames::OrvaneBecameReadyToKey}}, std::nullopt);
    } else {
      apply({}, std::nullopt);
    }
  });
}

void KeyEventEngine::scheduleSingleModifierTapConfirmation(qint64 generation, double delay) {
  scheduleTimerOnEngineThread(delay, [this, generation] {
    // The preferences are read when the timer fires, so a change made during the delay already
    // counts.
    const Core::Effects effects = m_core.singleModifierTapConfirmationEffects(generation, currentPreferences());
    recordEngineDecisionIfNeeded(effects);
    apply(effects, std::nullopt);
  });
}

void KeyEventEngine::scheduleTapLeaderTimeout(qint64 generation, double delay) {
  // Negative delays become 0. A value that is not a number does too, because the comparison inside
  // std::max is false and its first argument is kept.
  delay = std::max(0.0, delay);
  if (std::isinf(delay)) return;  // no idle timeout at all
  const QDateTime now = d.clock->nowDateTime();
  // Gives the window both ends of the countdown: a delay of 2.5 puts the end 2500 ms after now.
  const HintTapTimeoutCountdown countdown{generation, now, now.addMSecs(static_cast<qint64>(delay * 1000.0)), delay};
  hintRequest([countdown](EngineHintWindow& w) { w.noteSharedTapLeaderTimeoutScheduled(countdown); });
  std::weak_ptr<Alive> alive = m_alive;
  d.scheduler->schedule(delay, [this, alive, generation] {
    auto living = alive.lock();
    if (!living || !living->alive) return;
    // Takes a detour over the main thread, because that is where the window is asked whether the
    // pointer rests on it.
    runOnMainThread([this, alive, generation] {
      auto continuation = [this, alive, generation] {
        // Checked once more, because the window may keep this function and call it much later,
        // when the engine could be gone.
        auto stillLiving = alive.lock();
        if (!stillLiving || !stillLiving->alive) return;
        performOnEngineThread([this, generation] {
          const Core::Effects effects = m_core.tapLeaderTimeoutEffects(generation);
          recordEngineDecisionIfNeeded(effects);
          apply(effects, std::nullopt);
        });
      };
      // True means the window has taken over the continuation for later; otherwise it runs at
      // once.
      if (!d.hintWindow->deferTapLeaderTimeoutIfHovered(generation, continuation)) continuation();
    });
  });
}

void KeyEventEngine::recordEngineDecisionIfNeeded(const Core::Effects& effects) {
  // A timer that led to no effects leaves no entry. Call this between the core's answer and
  // apply(), so that trace and state belong to the decision just made.
  if (effects.empty() || !d.recorder || !d.recorder->enabled() || !m_core.lastTrace) return;
  d.recorder->recordEngineDecision(*m_core.lastTrace, m_core.debugStateSnapshot());
}
