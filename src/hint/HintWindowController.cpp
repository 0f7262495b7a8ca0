/*
 * Runs the hint window for the engine: requests pick a leader's rows, the view model holds them,
 * and the panel host is sized, placed and drawn from them. Plain hints wait until the panel shows,
 * its state is read or the main thread's next turn; a search applies at once. A delayed show is
 * tied to a work item and a gate number. The user's moves and resizes are saved as a relative
 * layout, while a flag marks frames the controller sets itself. Timers and queued calls check the
 * alive token before touching the controller.
 */
#include "hint/HintWindowController.h"

#include <QCoreApplication>

#include <cmath>
#include <limits>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/RuntimeBindingTree.h"
#include "model/Assertion.h"
#include "model/KeyCodes.h"
#include "platform/UserDefaults.h"
#include "store/ConfigurationStore.h"
#include "store/KeyBindingUsageStore.h"
#include "store/PreferencesManager.h"

using namespace HintPanelMetrics;
namespace geometry = HintPanelGeometry;

namespace {

QString itemDescription(const std::optional<common::Scheduler::TimerId>& item) {
  return item ? QStringLiteral("work item %1").arg(*item) : QStringLiteral("nil");
}

// Asks glibc to give free heap memory back to the system; with another C library this does
// nothing.
void returnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

// Accepts a stored value only if its type is bool: the text "true" or the number 1 reads as false,
// as do a missing value and missing preferences.
bool boolDefault(PreferencesManager* preferences, const QString& key) {
  if (!preferences) return false;
  const auto value = preferences->userDefaults().value(key);
  return value && value->typeId() == QMetaType::Bool && value->toBool();
}

}  // namespace

HintWindowController::HintWindowController(Dependencies dependencies, std::shared_ptr<HintPanelHost> host)
    : m_d(std::move(dependencies)),
      m_host(std::move(host)),
      m_view({m_d.scheduler, [this] { return boolDefault(m_d.preferences, kClassicLayoutKey); }}),
      m_tapTimeout({[this](std::optional<HintTapTimeoutPresentation> p) { m_view.setTapTimeoutPresentation(p); },
                    [this] { return isSearchMode(); }, [this] { return isPointerOverVisiblePanel(); }}) {
  if (!m_d.clock) m_d.clock = common::Clock::system();
  HintListCache::Dependencies lists;
  lists.store = m_d.configurationStore;
  lists.inputs.usageStore = m_d.usageStore;
  lists.inputs.iconProvider = m_d.iconProvider;
  lists.inputs.workspace = m_d.workspace;
  auto clock = m_d.clock;
  lists.inputs.now = [clock] { return clock->now(); };
  lists.runInBackground = m_d.runInBackground;
  auto workspace = m_d.workspace;
  // Uses its own copy of the workspace handle and nothing of the controller. An application with
  // an empty path counts as none, the same rule as frontmostAppPath().
  lists.frontmostAppPath = [workspace]() -> std::optional<QString> {
    if (!workspace) return std::nullopt;
    const auto app = workspace->frontmostApplication();
    return app && !app->path.isEmpty() ? std::optional<QString>(app->path) : std::nullopt;
  };
  m_lists = std::make_unique<HintListCache>(std::move(lists));
  m_view.onRefresh = [this] { refresh(); };
  // Needs the host set, since converting an old saved frame reads the screens. The layout is
  // loaded here but moves no panel: showWindow() applies it.
  loadRelativeLayout();
  updateInteractionSnapshot();
  if (m_d.notificationCenter) {
    // The callback captures the cache and not the controller, so the observation has to end before
    // m_lists is destroyed.
    HintListCache* cache = m_lists.get();
    // Posted on the thread that changed the configuration: the cache takes it from any thread.
    m_rowsObservation = NotificationObservation(
        NotificationNames::OrvanePreferencesUpdatedKeyAndActionRows,
        [cache](const QVariant&) { cache->prepareInBackground(); }, nullptr, *m_d.notificationCenter);
  }
}

void HintWindowController::prepareHintLists() {
  // Without word of changes the lists would go stale: then every show reads the store.
  if (m_d.notificationCenter) m_lists->prepareInBackground();
}

HintWindowController::~HintWindowController() {
  // Ended first, while the cache its callback uses still exists. The alive token is cleared next
  // for work that cannot be cancelled here: the queued apply call and the screen change timer,
  // whose id is not kept.
  m_rowsObservation = NotificationObservation();
  *m_alive = false;
  m_view.onRefresh = nullptr;
  if (m_d.scheduler) {
    if (m_showWindowWorkItem) m_d.scheduler->cancel(*m_showWindowWorkItem);
    if (m_placementAnchorEndCheck) m_d.scheduler->cancel(*m_placementAnchorEndCheck);
  }
}

// MARK: requests

void HintWindowController::showSharedWindowWithDelay(const LeaderKey& leaderKey, const std::vector<int>& typedKeys) {
  // A delay of -1 means no hint window at all, which setHint(), setHintSearch() and
  // showWindowWithDelay() check as well.
  if (hintDelay() == -1) return;
  // A screen already chosen is kept, so the hints of one key sequence stay on the screen where it
  // began. close() forgets it.
  if (!m_presentationScreen) m_presentationScreen = screenForCurrentKeyboardContext();
  reloadFlatHintRows(leaderKey);
  if (m_view.rootHintList.empty()) return;  // neither shown nor closed
  setHint(leaderKey, typedKeys);
  showWindowWithDelay();
}

void HintWindowController::setSharedHint(const LeaderKey& leaderKey, const std::vector<int>& typedKeys) {
  setHint(leaderKey, typedKeys);
}

void HintWindowController::setSharedHintSearch(const LeaderKey& leaderKey, const std::vector<int>& typedKeys,
                                               const QString& query) {
  setHintSearch(leaderKey, typedKeys, query);
}

void HintWindowController::selectSharedSearchResult(std::optional<int> index) { selectSearchResult(index); }

void HintWindowController::selectSharedRow(int keyCode) {
  // The flash of a pressed key on a panel nobody sees is left out: it would
  // only cost the key its time. On screen it flashes in the rows it came with.
  if (!m_host || !m_host->isVisible()) return;
  // The pressed key belongs to the rows still waiting, not to those on screen. applyPendingHint()
  // flashes it once they are in; a second key before then replaces the first.
  if (m_pendingHint) {
    m_pendingFlashKeyCode = keyCode;
    return;
  }
  m_view.selectRow(keyCode);
}

void HintWindowController::stopShowingSharedWindow() {
  // The waiting show is cancelled before the panel closes, or its timer could bring the panel back
  // afterwards.
  m_tapTimeout.clearTapLeaderTimeoutPresentation();
  cancelShowWindowWithDelay();
  close();
}

void HintWindowController::noteSharedTapLeaderTimeoutScheduled(const HintTapTimeoutCountdown& countdown) {
  m_tapTimeout.noteTapLeaderTimeoutScheduled(countdown);
}

bool HintWindowController::deferTapLeaderTimeoutIfHovered(qint64 generation, std::function<void()> continuation) {
  return m_tapTimeout.deferTapLeaderTimeoutIfHovered(generation, std::move(continuation));
}

EngineHintWindow::InteractionSnapshot HintWindowController::interactionSnapshot() const {
  // The caller gets a copy made under the lock, so it sees visibility, frame and window from the
  // same update and needs no call into the host.
  std::lock_guard lock(m_snapshotLock);
  return m_snapshot;
}

void HintWindowController::updateInteractionSnapshot() {
  // The host is asked before the lock is taken, which keeps the lock to one assignment. Whatever
  // changes the panel's visibility or frame has to call this afterwards, or readers of the
  // snapshot work with the old place.
  InteractionSnapshot snapshot;
  snapshot.isVisible = m_host && m_host->isVisible();
  snapshot.frame = m_host ? m_host->frame() : QRectF();
  snapshot.window = m_host ? m_host->nativeWindow() : 0;
  std::lock_guard lock(m_snapshotLock);
  m_snapshot = snapshot;
}

// MARK: showing and closing

double HintWindowController::hintDelay() const {
  // Without preferences the delay is 0, so the window is still shown, through a timer that is due
  // at once.
  return m_d.preferences ? m_d.preferences->hintWindowDelayAfterSpaceKeyDown() : 0;
}

void HintWindowController::showWindow() {
  // The waiting hint goes in first, because its rows decide the height that the placement below
  // works out.
  applyPendingHint();
  if (!m_presentationScreen) m_presentationScreen = screenForCurrentKeyboardContext();
  // A panel already on screen stays where it is; one coming up is placed from the saved layout,
  // then drawn, then shown.
  if (m_host && !m_host->isVisible()) {
    applyRelativeLayoutToPresentationScreen();
    // A hidden panel draws nothing: it draws afresh as it comes up.
    m_host->render(viewState());
  }
  if (m_host) m_host->showWithoutActivating();
  // No enter event comes when the panel opens under a resting pointer.
  m_tapTimeout.setHovered(isPointerOverVisiblePanel());
  // setHovered() stores the state without publishing it, so the presentation is sent here. Without
  // this the countdown would not look subdued under a resting pointer.
  m_tapTimeout.updateTapTimeoutCountdownPresentation();
  updateInteractionSnapshot();
}

void HintWindowController::close() {
  // A drag the panel's hiding cut short is over: no release comes for it.
  m_userMoving = false;
  m_userResizing = false;
  cancelPlacementAnchorEndCheck();
  setShowsPlacementAnchor(false);
  m_tapTimeout.clearTapLeaderTimeoutPresentation();
  // Read before the query is cleared below, as it decides whether there is search memory to give
  // back.
  const bool searched = m_view.searchQuery().has_value();
  m_view.setSearchQuery(std::nullopt);
  m_view.setSelectedSearchResultIndex(std::nullopt);
  if (searched) {
    // A search's index and results are many small blocks: once they are
    // freed, the memory goes back to the system instead of staying with the process.
    m_view.releaseSearchIndex();
    returnFreedMemory();
  }
  if (m_host) m_host->hide();
  // The next show picks its screen afresh from the keyboard focus or the pointer.
  m_presentationScreen.reset();
  updateInteractionSnapshot();
}

void HintWindowController::setShowWindowWorkItem(std::optional<common::Scheduler::TimerId> item) {
  // An item may go from none to set or from set to none. Setting one over another would lose the
  // id of a timer that may still be running; clearing twice points to a missed step. Either is
  // reported, and the new value is stored all the same.
  if (m_showWindowWorkItem.has_value() == item.has_value()) {
    reportSoftAssertion(QStringLiteral("unexpectedly found showWindowWorkItem was set from ") +
                            itemDescription(m_showWindowWorkItem) + QStringLiteral(" to ") + itemDescription(item),
                        QStringLiteral(__FILE__), __LINE__);
  }
  m_showWindowWorkItem = item;
}

void HintWindowController::showWindowWithDelay() {
  const double delay = hintDelay();
  if (delay == -1) {
    cancelShowWindowWithDelay();
    return;
  }
  if (!m_presentationScreen) m_presentationScreen = screenForCurrentKeyboardContext();
  cancelShowWindowWithDelay();
  // The callback carries this number and gives up once the gate has moved on. If the gate stands
  // at 4, the cancel above makes it 5 and this request gets 6; a later cancel makes it 7, so a
  // callback that still arrives with 6 shows nothing.
  const qint64 gate = ++m_showWindowRequestGate;
  // Whole milliseconds, truncated; a delay beyond any sensible range is capped.
  const double milliseconds = std::trunc(std::clamp(delay, 0.0, 86400.0) * 1000);
  std::weak_ptr<bool> alive = m_alive;
  const auto item = m_d.scheduler->schedule(milliseconds / 1000, [this, alive, gate] {
    const auto living = alive.lock();
    if (!living || !*living || gate != m_showWindowRequestGate) return;
    // The timer has fired, so its id is dropped before showing. Otherwise a later cancel would act
    // on a finished timer, and the next request would find an item still set.
    setShowWindowWorkItem(std::nullopt);
    showWindow();
  });
  setShowWindowWorkItem(item);
}

void HintWindowController::cancelShowWindowWithDelay() {
  // Raised even when no item is set, so that a callback already on its way is turned down too.
  ++m_showWindowRequestGate;
  if (m_showWindowWorkItem) {
    m_d.scheduler->cancel(*m_showWindowWorkItem);
    setShowWindowWorkItem(std::nullopt);
  }
}

// MARK: content

QStringList HintWindowController::keyNames(const std::vector<int>& keyCodes) {
  // A code without a name is reported but stays in the list as "Unknown", so the result has one
  // name per key code, in the order typed.
  QStringList names;
  for (int code : keyCodes) {
    const QString name = keyNameOrUnknown(code);
    if (name == QLatin1String("Unknown"))
      reportSoftAssertion(QStringLiteral("unknown key code string for %1").arg(code), QStringLiteral(__FILE__),
                          __LINE__);
    names << name;
  }
  return names;
}

void HintWindowController::setContext(const LeaderKey& leaderKey, const std::vector<int>& typedKeys) {
  // The leader comes first, then the typed keys: a leader named L followed by A and B gives "L ->
  // A -> B" as the description.
  QStringList names{leaderKey.keyShortName()};
  names << keyNames(typedKeys);
  m_typedKeysDescription = names.join(QStringLiteral(" -> "));
  if (names != m_view.contextKeyNames) {
    // contextKeyNames is a plain field, so the redraw has to be asked for here, and only when the
    // names differ.
    m_view.contextKeyNames = names;
    m_view.refreshHostedView();
  }
  if (m_view.contextLeaderKey() != leaderKey) m_view.setContextLeaderKey(leaderKey);
  if (m_view.contextKeyCodes() != typedKeys) m_view.setContextKeyCodes(typedKeys);
}

void HintWindowController::setHint(const LeaderKey& leaderKey, const std::vector<int>& typedKeys) {
  if (hintDelay() == -1) return;
  if (!m_host) {
    applyHint(leaderKey, typedKeys);
    return;
  }
  // Every trigger key sends its hint, and the rows are worked out later: for
  // a hidden panel when it shows or something reads them; for a panel on
  // screen on the main thread's next turn, so that the action the same key
  // runs, queued before, goes first. A later hint replaces this one whole;
  // only a leader without rows acts at once.
  m_pendingHint.reset();
  // A waiting flash goes with the hint it belonged to; in the rows of the new hint it would mark
  // the wrong key.
  m_pendingFlashKeyCode.reset();
  if (!reloadFlatHintRowsOrStop(leaderKey)) return;
  m_pendingHint = PendingHint{leaderKey, typedKeys};
  if (m_host->isVisible()) scheduleApplyPendingHint();
}

void HintWindowController::scheduleApplyPendingHint() {
  // One queued call is enough for several hints, since applyPendingHint() takes whichever is the
  // latest by then.
  if (m_applyPendingHintPosted) return;
  std::weak_ptr<bool> alive = m_alive;
  auto apply = [this, alive] {
    const auto living = alive.lock();
    if (!living || !*living) return;
    // Cleared before applying, so that a hint arriving during the work can post a new call.
    m_applyPendingHintPosted = false;
    applyPendingHint();
  };
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application object there is nothing to queue the call on, so the hint is applied
  // right here and the posted flag stays unset.
  if (!app) return apply();
  m_applyPendingHintPosted = true;
  QMetaObject::invokeMethod(app, std::move(apply), Qt::QueuedConnection);
}

void HintWindowController::applyPendingHint() {
  // Taken out before it is applied, because applying can redraw the panel, and refresh() comes
  // back here through viewState(). That inner call then finds nothing pending and returns instead
  // of recursing.
  auto pending = std::exchange(m_pendingHint, std::nullopt);
  if (!pending) return;
  applyHint(pending->leaderKey, pending->typedKeys);
  if (const auto flash = std::exchange(m_pendingFlashKeyCode, std::nullopt)) m_view.selectRow(*flash);
}

void HintWindowController::applyHint(const LeaderKey& leaderKey, const std::vector<int>& typedKeys) {
  // Looked up again although setHint() did so already: the configuration or the frontmost
  // application may have changed while the hint waited.
  if (!reloadFlatHintRowsOrStop(leaderKey)) return;
  setContext(leaderKey, typedKeys);
  // A plain hint ends search mode. The query goes before setHintRows(), which sizes the panel, and
  // that size depends on the mode.
  if (m_view.searchQuery()) m_view.setSearchQuery(std::nullopt);
  if (m_view.selectedSearchResultIndex()) m_view.setSelectedSearchResultIndex(std::nullopt);
  setHintRows(typedKeys);
}

void HintWindowController::setHintSearch(const LeaderKey& leaderKey, const std::vector<int>& typedKeys,
                                         const QString& query) {
  if (hintDelay() == -1) return;
  // Brings in the latest hint first, so that the comparison below sees its leader and keys and not
  // those of the hint before.
  applyPendingHint();
  if (!m_presentationScreen) m_presentationScreen = screenForCurrentKeyboardContext();
  // While the user types a query, the leader and keys stay the same and the rows are kept. An
  // empty root list forces a reload even then.
  const bool sameRows = m_view.contextLeaderKey() == leaderKey && m_view.contextKeyCodes() == typedKeys &&
                        !m_view.rootHintList.empty();
  if (!sameRows) {
    if (!reloadFlatHintRowsOrStop(leaderKey)) return;
    setHintRows(typedKeys);
  }
  setContext(leaderKey, typedKeys);
  // A search also looks through the other leaders' rows, which plain hints leave empty. This needs
  // the lists that reloadFlatHintRows() stored.
  loadGlobalHintLists();
  if (m_view.searchQuery() != query) m_view.setSearchQuery(query);
  if (m_view.selectedSearchResultIndex()) m_view.setSelectedSearchResultIndex(std::nullopt);
  m_tapTimeout.clearTapLeaderTimeoutPresentation();
  // Sized after the query is set, because list and chrome heights differ in search mode.
  updateHintWindowSize();
  // A search shows the panel without delay, so a show still waiting is no longer needed.
  cancelShowWindowWithDelay();
  showWindow();
}

void HintWindowController::selectSearchResult(std::optional<int> index) {
  if (m_view.selectedSearchResultIndex() == index) return;
  m_view.setSelectedSearchResultIndex(index);
}

void HintWindowController::closeButtonPressed() {
  // With a stop request set, closing is left to whoever answers it, and nothing is hidden here.
  // Without one the window closes itself.
  if (m_d.requestStop) {
    m_d.requestStop();
  } else {
    stopShowingSharedWindow();
  }
}

void HintWindowController::setHintRows(const std::vector<int>& typedKeys) {
  if (!m_host) {
    reportSoftAssertion(QStringLiteral("unexpectedly found a nil window property"), QStringLiteral(__FILE__), __LINE__);
    return;
  }
  // No result means the typed keys lead to no row in the tree. That is reported, and the rows and
  // size in place stay as they are.
  auto rows = HintListModel::rows(m_view.rootHintList, typedKeys);
  if (!rows) {
    QStringList path;
    for (int key : typedKeys) path << QString::number(key);
    reportSoftAssertion(QStringLiteral("failed to access current key and action row at [%1]").arg(path.join(", ")),
                        QStringLiteral(__FILE__), __LINE__);
    return;
  }
  m_view.setHintList(std::move(*rows));
  updateHintWindowSize();
}

// A leader without rows has nothing to show: the window stops showing.
bool HintWindowController::reloadFlatHintRowsOrStop(const LeaderKey& leaderKey) {
  reloadFlatHintRows(leaderKey);
  if (!m_view.rootHintList.empty()) return true;
  stopShowingSharedWindow();
  return false;
}

std::optional<QString> HintWindowController::frontmostAppPath() const {
  if (!m_d.workspace) return std::nullopt;
  const auto app = m_d.workspace->frontmostApplication();
  return app && !app->path.isEmpty() ? std::optional<QString>(app->path) : std::nullopt;
}

void HintWindowController::reloadFlatHintRows(const LeaderKey& leaderKey) {
  // Looked up, not rebuilt: the lists are built once per configuration and
  // application. Both lists come from the same configuration.
  auto lists = m_lists->lists(frontmostAppPath());
  m_view.rootHintList = lists->leaderList(leaderKey);
  // As long as the cache hands out the same lists, the other leaders' rows loaded for a search
  // remain valid. New lists mark them as not loaded, and they are cleared below.
  if (lists != m_currentLists) {
    m_currentLists = std::move(lists);
    m_globalListsLoaded = false;
  }
  // Search mode fills the other leaders' lists when it starts.
  if (!m_globalListsLoaded) m_view.globalRootHintLists.clear();
}

void HintWindowController::loadGlobalHintLists() {
  // Filled once for each set of lists, so further letters of a query cost nothing here.
  if (m_globalListsLoaded || !m_currentLists) return;
  m_view.globalRootHintLists = m_currentLists->globalLists();
  m_globalListsLoaded = true;
}

// MARK: view

std::optional<HintWindowDebugInfo> HintWindowController::hintWindowDebugInfo() {
  if (!boolDefault(m_d.preferences, kShowDebugInfoKey)) return std::nullopt;
  HintWindowDebugInfo info;
  const auto frontmost = m_d.workspace ? m_d.workspace->frontmostApplication() : std::nullopt;
  // The preferences need no null check from here on: boolDefault() returns true only when they
  // exist.
  if (m_d.preferences->showsHintWindowDebugCurrentApp())
    info.currentApplication = HintWindowDebugInfo::applicationDescription(frontmost);
  if (m_d.preferences->showsHintWindowDebugOverlayWindows() && m_d.windowList) {
    HintWindowDebugInfo::DetectionContext context;
    context.ownProcessId = m_d.ownProcessId;
    context.frontmostApplication = frontmost;
    if (m_d.configurationStore) context.disabledApplicationPaths = m_d.configurationStore->disabledApplications();
    auto workspace = m_d.workspace;
    // The context's callbacks hold their own copy of the workspace handle. Without a workspace, or
    // for a process it does not know, they answer false or no name.
    context.isSameApplication = [workspace](qint64 pid, const QString& path) {
      if (!workspace) return false;
      const auto app = workspace->runningApplication(pid);
      return app && workspace->isSame(*app, path);
    };
    context.ownerName = [workspace](qint64 pid) -> std::optional<QString> {
      if (!workspace) return std::nullopt;
      const auto app = workspace->runningApplication(pid);
      return app ? std::optional<QString>(app->name) : std::nullopt;
    };
    info.windowOptions = HintWindowDebugInfo::windowOptionSnapshots(*m_d.windowList, context);
  }
  return info;
}

HintWindowViewState HintWindowController::viewState() {
  // Reading the state settles the waiting hint, so what is drawn belongs to the latest request.
  applyPendingHint();
  HintWindowViewState state;
  state.items = m_view.displayItems();
  state.contextKeyNames = m_view.contextKeyNames;
  state.debugInfo = hintWindowDebugInfo();
  state.searchQuery = m_view.searchQuery();
  if (m_d.preferences) {
    if (const auto code = m_d.preferences->hintSearchTriggerKeyCode()) state.searchTriggerKeyName = displayString(*code);
  }
  // These two come from the last updateScrollContentHeight() and are not worked out here. Rows
  // changed without a sizing pass would be drawn with the old height.
  state.scrollContentHeight = m_view.scrollContentHeight;
  state.contentScrolls = m_view.contentScrolls;
  state.tapTimeoutPresentation = m_view.tapTimeoutPresentation();
  state.layoutStyle = m_view.usesClassicLayout() ? HintWindowLayoutStyle::classic : HintWindowLayoutStyle::modern;
  state.showsPlacementAnchor = m_view.showsPlacementAnchor;
  return state;
}

void HintWindowController::refresh() {
  // Nothing is drawn while the panel is hidden; showing it draws afresh.
  if (m_host && m_host->isVisible()) m_host->render(viewState());
}

// MARK: sizing and screens

bool HintWindowController::isPointerOverVisiblePanel() const {
  // A hidden panel counts as not hovered, even if the pointer is inside its last frame.
  return m_host && m_host->isVisible() && m_host->frame().contains(m_host->pointerLocation());
}

std::optional<HintScreenInfo> HintWindowController::screenNamed(const std::optional<QString>& name) const {
  // Screens are remembered by name and looked up in the current list each time. The name of a
  // screen since removed gives nothing, and the callers then fall back to another.
  if (!name || !m_host) return std::nullopt;
  for (const auto& screen : m_host->screens()) {
    if (screen.name == *name) return screen;
  }
  return std::nullopt;
}

std::optional<QString> HintWindowController::screenForCurrentKeyboardContext() const {
  if (!m_host) return std::nullopt;
  // The order of preference is the screen with the keyboard focus, the one under the pointer, the
  // screen of a drag in progress, and the first in the list. A focus screen that is not in the
  // host's list is passed over.
  if (auto name = m_host->keyboardFocusScreenName(); name && screenNamed(name)) return name;
  const auto screens = m_host->screens();
  const QPointF pointer = m_host->pointerLocation();
  for (const auto& screen : screens) {
    if (screen.frame.contains(pointer)) return screen.name;
  }
  if (m_userMoving && screenNamed(m_dragScreen)) return m_dragScreen;
  if (!screens.empty()) return screens.front().name;
  return std::nullopt;
}

std::optional<QRectF> HintWindowController::visibleFrame(const QRectF& rect) const {
  // The chosen presentation screen comes before the one the host reports. Failing both, the screen
  // `rect` overlaps most is taken: overlap is measured on whole screens, but the usable area is
  // returned.
  if (auto screen = screenNamed(m_presentationScreen)) return screen->availableGeometry;
  if (!m_host) return std::nullopt;
  if (auto screen = screenNamed(m_host->screenName())) return screen->availableGeometry;
  const auto screens = m_host->screens();
  std::vector<QRectF> frames;
  for (const auto& screen : screens) frames.push_back(screen.frame);
  if (auto index = geometry::screenWithLargestOverlap(rect, frames)) return screens[*index].availableGeometry;
  return std::nullopt;
}

void HintWindowController::updateScrollContentHeight(double contentWidth, double visibleHeight) {
  // The width matters because the debug block's text is measured against it. This stores the list
  // height and whether the list scrolls; giving the panel that height is up to the callers.
  const auto debugInfo = hintWindowDebugInfo();
  geometry::ListContent content;
  content.debugHeight =
      debugInfo && m_host ? debugInfo->estimatedDisplayHeight(contentWidth - kDebugWidthInset, m_host->debugTextMetrics())
                          : 0;
  content.rows = static_cast<int>(m_view.displayRows().size());
  content.secondLineRows = m_view.displaySecondLineRowCount();
  content.separators = m_view.displaySeparatorCount();
  const auto height = geometry::listHeight(content, visibleHeight, isSearchMode());
  m_view.scrollContentHeight = height.scrollContentHeight;
  m_view.contentScrolls = height.contentScrolls;
  m_view.refreshHostedView();
}

void HintWindowController::updateScrollContentHeightForPanel() {
  const QRectF frame = m_host->frame();
  const auto visible = visibleFrame(frame);
  // With no screen to go by, the panel's own height stands in as the limit.
  updateScrollContentHeight(frame.width(), visible ? visible->height() : frame.height());
}

void HintWindowController::updateHintWindowSize() {
  if (!m_host) {
    reportSoftAssertion(QStringLiteral("unexpectedly found a nil window property"), QStringLiteral(__FILE__), __LINE__);
    return;
  }
  // The list height has to be renewed before it is read on the next line, which adds the header
  // and the other fixed parts for the current mode.
  updateScrollContentHeightForPanel();
  resizeWindow(m_host->frame().width(), m_view.scrollContentHeight + chromeHeight(isSearchMode()));
}

void HintWindowController::resizeWindow(double width, double height) {
  if (!m_host) return;
  // Starts from the frame last placed, not from where the window system may have put the panel.
  // The top edge is held, so the height changes at the bottom, and the clamp then brings the
  // result onto the usable area.
  QRectF frame = geometry::resizedFrameKeepingTop(m_placedFrame.value_or(m_host->frame()), width, height);
  if (const auto visible = visibleFrame(frame)) frame = geometry::clampedFrame(frame, *visible);
  setPanelFrame(frame);
}

void HintWindowController::setPanelFrame(const QRectF& frame) {
  m_placedFrame = frame;
  // The flag covers events the host sends from within setFrame(). The handlers then neither
  // correct the size again nor take the change for the user's move and save it.
  m_isApplyingRelativeLayout = true;
  m_host->setFrame(frame);
  m_isApplyingRelativeLayout = false;
  updateInteractionSnapshot();
}

QSizeF HintWindowController::windowWillResize(const QSizeF& proposed) {
  const auto visible = m_host ? visibleFrame(m_host->frame()) : std::nullopt;
  updateScrollContentHeight(proposed.width(), visible ? visible->height() : proposed.height());
  // The proposed width is accepted, but the height follows from the content, so dragging an edge
  // changes only the width.
  return QSizeF(proposed.width(), m_view.scrollContentHeight + chromeHeight(isSearchMode()));
}

QRectF HintWindowController::frameForUserDrag(const QRectF& wanted, const QPointF& pointer) {
  if (!m_host) return wanted;
  // The drag screen changes once the pointer is on another one. Between screens no frame contains
  // the pointer, and the last drag screen goes on limiting the panel.
  for (const auto& screen : m_host->screens()) {
    if (screen.frame.contains(pointer)) {
      m_dragScreen = screen.name;
      break;
    }
  }
  const auto screen = screenNamed(m_dragScreen);
  return screen ? geometry::clampedFrame(wanted, screen->availableGeometry) : wanted;
}

void HintWindowController::windowDidResize() {
  if (!m_host) return;
  updateScrollContentHeightForPanel();
  if (!m_isApplyingRelativeLayout) {
    const QRectF frame = m_host->frame();
    // The user's edge drag gives the width; anything else keeps the panel's own.
    if (m_userResizing) m_placedFrame = frame;
    // Outside a user's resize the width comes from the placed frame, so a size imposed from
    // elsewhere is not taken over.
    const double width = m_placedFrame.value_or(frame).width();
    const double wanted = m_view.scrollContentHeight + chromeHeight(isSearchMode());
    // The correction causes another resize event. The tolerance ends that exchange: a height close
    // enough to the wanted one is left alone.
    if (std::abs(frame.height() - wanted) >= kHeightTolerance) resizeWindow(width, wanted);
    if (m_userResizing) persistCurrentRelativeLayout(true);
  }
  updateInteractionSnapshot();
}

void HintWindowController::windowDidAppear() {
  // The debug block is read afresh at each sizing, so its height may differ now that the panel is
  // up. Without the block nothing needs a second pass.
  if (m_host && m_host->isVisible() && boolDefault(m_d.preferences, kShowDebugInfoKey)) updateHintWindowSize();
}

void HintWindowController::screenParametersDidChange() {
  std::weak_ptr<bool> alive = m_alive;
  // Put off with a zero delay, so the screens are read after the current signal has been handled,
  // not in the middle of it.
  m_d.scheduler->schedule(0, [this, alive] {
    const auto living = alive.lock();
    if (!living || !*living) return;
    if (m_host && m_host->isVisible()) {
      // A visible panel has its screen chosen again and is placed there from the saved layout. A
      // hidden one just forgets its screen and picks one when it next shows.
      m_presentationScreen = screenForCurrentKeyboardContext();
      applyRelativeLayoutToPresentationScreen();
    } else {
      m_presentationScreen.reset();
    }
  });
}

void HintWindowController::mouseEntered() { m_tapTimeout.mouseEntered(); }

void HintWindowController::mouseExited() { m_tapTimeout.mouseExited(); }

void HintWindowController::resizeInteractionChanged(bool active) {
  if (active != m_view.showsPlacementAnchor) setShowsPlacementAnchor(active);
}

// MARK: placement memory

void HintWindowController::loadRelativeLayout() {
  if (!m_d.preferences) return;
  platform::UserDefaults& defaults = m_d.preferences->userDefaults();
  const QString& layoutKey = kRelativeLayoutKey;
  const QString& autosaveKey = kLegacyAutosaveKey;
  // The sources are tried from newest to oldest: the current format, the earlier format under the
  // same key, and then the frame text under the autosave key. Each path ends by removing that
  // text.
  if (const auto data = defaults.dataValue(layoutKey)) {
    if (auto layout = HintWindowRelativeLayout::fromJSON(*data)) {
      m_relativeLayout = *layout;
      defaults.removeValue(autosaveKey);
      return;
    }
    if (auto legacy = LegacyHintWindowRelativeLayout::fromJSON(*data)) {
      // Kept aside instead of converted, because the conversion needs the panel's height on a real
      // screen. applyRelativeLayoutToPresentationScreen() finishes it.
      m_pendingLegacyRelativeLayout = *legacy;
      defaults.removeValue(autosaveKey);
      return;
    }
  }
  if (const auto text = defaults.stringValue(autosaveKey); text && m_host) {
    if (const auto bottomLeftFrame = geometry::legacyAutosaveFrame(*text)) {
      const auto screens = m_host->screens();
      if (!screens.empty()) {
        // The old coordinates start at the bottom left of the first screen.
        const QRectF frame = geometry::flippedFromBottomLeft(*bottomLeftFrame, screens.front().frame.height());
        // The screen is found by its whole frame, while the ratios are then taken against its
        // usable area.
        std::vector<QRectF> frames;
        for (const auto& screen : screens) frames.push_back(screen.frame);
        if (const auto index = geometry::screenContaining(frame, frames, 0))
          m_relativeLayout = HintWindowRelativeLayout::fromFrame(frame, screens[*index].availableGeometry);
      }
    }
  }
  // Reached also when nothing usable was stored. The default layout is then written, and the next
  // start reads it in the first branch.
  persistRelativeLayout();
  defaults.removeValue(autosaveKey);
}

void HintWindowController::persistRelativeLayout() {
  if (!m_d.preferences) return;
  m_d.preferences->userDefaults().setValue(kRelativeLayoutKey, m_relativeLayout.toJSON());
}

void HintWindowController::persistCurrentRelativeLayout(bool includesWidth) {
  // Frames set by the controller itself are derived from the layout; saving them back would
  // overwrite the user's choice.
  if (m_isApplyingRelativeLayout || !m_host) return;
  // The user's drag keeps the panel wholly on its screen.
  std::optional<QString> screen = m_userMoving && screenNamed(m_dragScreen) ? m_dragScreen : m_host->screenName();
  if (!screenNamed(screen)) screen = m_presentationScreen;
  if (!screenNamed(screen)) screen = screenForCurrentKeyboardContext();
  const auto info = screenNamed(screen);
  if (!info) return;
  // The presentation screen follows the panel, so that later sizing is limited by the screen it
  // was moved to.
  m_presentationScreen = screen;
  HintWindowRelativeLayout candidate = HintWindowRelativeLayout::fromFrame(m_host->frame(), info->availableGeometry);
  // A plain move keeps the saved width, even if the panel has another one at the moment.
  if (!includesWidth) candidate.preferredWidth = m_relativeLayout.preferredWidth;
  m_relativeLayout = HintWindowRelativeLayout::make(candidate.centerXRatio, candidate.topYRatio,
                                                    candidate.preferredWidth);
  persistRelativeLayout();
}

void HintWindowController::applyRelativeLayoutToPresentationScreen() {
  if (!m_host) return;
  std::optional<QString> screen = m_presentationScreen;
  if (!screenNamed(screen)) screen = screenForCurrentKeyboardContext();
  const auto info = screenNamed(screen);
  if (!info) return;
  m_presentationScreen = screen;
  m_host->setPresentationScreen(info->name);
  const QRectF visible = info->availableGeometry;

  // Placement takes two passes. The first gives the width, from which the content height follows;
  // the second places the panel with that height.
  HintWindowRelativeLayout working = m_relativeLayout;
  if (const auto& legacy = m_pendingLegacyRelativeLayout) {
    // The old centre stands in for the top edge in this first pass.
    working = HintWindowRelativeLayout::make(legacy->centerXRatio, legacy->centerYRatio,
                                             legacy->widthRatio * visible.width());
  }
  const QRectF first = geometry::frameForLayout(working, visible, m_host->frame().height());
  updateScrollContentHeight(first.width(), visible.height());
  const double needed = m_view.scrollContentHeight + chromeHeight(isSearchMode());
  // Taken out as it is used, so the conversion happens once. The old ratio gives the centre and
  // the new one the top edge, half the height further up: a centre at 0.5 with 400 needed on 1000
  // visible becomes 0.5 + 400 / 2000 = 0.7.
  if (const auto legacy = std::exchange(m_pendingLegacyRelativeLayout, std::nullopt)) {
    m_relativeLayout = HintWindowRelativeLayout::make(
        legacy->centerXRatio, legacy->centerYRatio + needed / (2 * visible.height()), legacy->widthRatio * visible.width());
    persistRelativeLayout();
  }
  // Placing the panel from the layout ends a drag. Move events that follow would otherwise be
  // saved as the user's.
  m_userMoving = false;
  setPanelFrame(geometry::frameForLayout(m_relativeLayout, visible, needed));
}

void HintWindowController::windowWillMove() {
  if (m_isApplyingRelativeLayout) return;
  m_userMoving = true;
  // The drag starts on the screen the host reports, or on the presentation screen if that one is
  // not in the list.
  m_dragScreen = m_host && screenNamed(m_host->screenName()) ? m_host->screenName() : m_presentationScreen;
  beginShowingPlacementAnchor();
  schedulePlacementAnchorEndCheck();
}

void HintWindowController::windowDidMove() {
  if (!m_host) return;
  // Only the user's drag changes the placed frame and the saved layout, and it leaves the width
  // out. A move by the window manager just updates the snapshot.
  if (m_userMoving && !m_isApplyingRelativeLayout) {
    m_placedFrame = m_host->frame();
    persistCurrentRelativeLayout(false);
  }
  // A click on the panel where it stands now is the panel's, not the engine's,
  // wherever it went: by the user's drag, or by the window manager, which may
  // place a window coming on screen elsewhere than asked (xfwm4).
  updateInteractionSnapshot();
}

void HintWindowController::windowWillStartLiveResize() {
  m_userResizing = true;
  beginShowingPlacementAnchor();
}

void HintWindowController::windowDidEndLiveResize() {
  // A resize has an end event, so the anchor is hidden here directly, unlike after a move, where
  // the button is polled.
  m_userResizing = false;
  setShowsPlacementAnchor(false);
}

void HintWindowController::setShowsPlacementAnchor(bool shows) {
  if (m_view.showsPlacementAnchor == shows) return;
  m_view.showsPlacementAnchor = shows;
  m_view.refreshHostedView();
}

void HintWindowController::cancelPlacementAnchorEndCheck() {
  if (m_placementAnchorEndCheck && m_d.scheduler) m_d.scheduler->cancel(*m_placementAnchorEndCheck);
  m_placementAnchorEndCheck.reset();
}

void HintWindowController::beginShowingPlacementAnchor() {
  // A check left over from an earlier move would hide the anchor in the middle of this
  // interaction, so it is cancelled first.
  if (m_placementAnchorEndCheck && m_d.scheduler) m_d.scheduler->cancel(*m_placementAnchorEndCheck);
  setShowsPlacementAnchor(true);
}

void HintWindowController::schedulePlacementAnchorEndCheck() {
  // At most one check waits at a time; a new move replaces the one before.
  cancelPlacementAnchorEndCheck();
  if (!m_d.scheduler) return;
  std::weak_ptr<bool> alive = m_alive;
  m_placementAnchorEndCheck = m_d.scheduler->schedule(kPlacementAnchorCheckInterval, [this, alive] {
    const auto living = alive.lock();
    if (!living || !*living) return;
    // This timer has fired, so its id is dropped before another may be scheduled. While the
    // primary button is down the check repeats; once it is up, the move counts as over and the
    // anchor goes.
    m_placementAnchorEndCheck.reset();
    if (m_host && m_host->isPrimaryButtonPressed()) {
      schedulePlacementAnchorEndCheck();
      return;
    }
    m_userMoving = false;
    setShowsPlacementAnchor(false);
  });
}
