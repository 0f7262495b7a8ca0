#pragma once
// The hint panel controller: fills the one floating hint panel with the keys
// that can follow the active leader, switches it into search mode, shows it
// after the configured delay and closes it; remembers where the user put it;
// sizes it to its rows; holds a tap leader's timeout while the pointer rests on
// it. The engine reaches it through EngineHintWindow, whose calls arrive on
// the main thread in the order the engine made them (HintRequestQueue).
//
// Screen-free: the window, the screens and the pointer are behind
// HintPanelHost, which the widget implements and tests fake.
#include <QRectF>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/Clock.h"
#include "engine/EngineNeighbours.h"
#include "hint/HintDisplayModel.h"
#include "hint/HintListCache.h"
#include "hint/HintPanelGeometry.h"
#include "hint/HintTapTimeout.h"
#include "hint/HintWindowViewState.h"
#include "model/PreferenceKeys.h"
#include "platform/WindowList.h"
#include "platform/Workspace.h"
#include "store/NotificationNames.h"

class ConfigurationStore;
class KeyBindingUsageStore;
class PreferencesManager;

struct HintScreenInfo {
  QString name;
  QRectF frame;
  QRectF availableGeometry;  // without panels and docks
};

// The panel window and the desktop around it, as the controller sees them.
class HintPanelHost {
 public:
  virtual ~HintPanelHost() = default;
  virtual bool isVisible() const = 0;
  virtual QRectF frame() const = 0;
  virtual void setFrame(const QRectF& frame) = 0;
  // Shows the panel above other windows without taking the focus.
  virtual void showWithoutActivating() = 0;
  virtual void hide() = 0;
  // The screen the panel is on, if it is on one.
  virtual std::optional<QString> screenName() const = 0;
  virtual std::vector<HintScreenInfo> screens() const = 0;
  // The screen of the window with the keyboard focus, when known.
  virtual std::optional<QString> keyboardFocusScreenName() const = 0;
  // The panel is about to be placed on this screen; only a screen with its
  // own coordinates (another X screen) needs telling.
  virtual void setPresentationScreen(const QString& name) { (void)name; }
  virtual QPointF pointerLocation() const = 0;
  virtual bool isPrimaryButtonPressed() const = 0;
  // The panel's native window, 0 while it has none.
  virtual std::uintptr_t nativeWindow() const { return 0; }
  // The font of the debug block's values, which its height depends on.
  virtual HintWindowDebugInfo::TextMetrics debugTextMetrics() const { return {}; }
  // Draws the state (the view is rebuilt from it as a whole).
  virtual void render(const HintWindowViewState& state) = 0;
};

class HintWindowController final : public EngineHintWindow {
 public:
  struct Dependencies {
    ConfigurationStore* configurationStore = nullptr;
    PreferencesManager* preferences = nullptr;
    KeyBindingUsageStore* usageStore = nullptr;
    std::shared_ptr<platform::Workspace> workspace;
    std::shared_ptr<platform::WindowList> windowList;  // debug info only
    std::shared_ptr<common::Clock> clock;
    std::shared_ptr<common::Scheduler> scheduler;  // main-thread timers
    HintIconProvider iconProvider;
    // Submits a stop request behind those the engine already made (the close
    // button); without one the panel stops at once.
    std::function<void()> requestStop;
    qint64 ownProcessId = 0;
    // Where the configuration store says its rows changed. With it the hint
    // lists are read once per configuration, ahead of time (see
    // prepareHintLists); without it every show reads the store.
    NotificationCenter* notificationCenter = nullptr;
    // Runs the reading of a changed configuration; empty: a thread of its own.
    std::function<void(std::function<void()>)> runInBackground;
  };

  static inline const QString& kRelativeLayoutKey = PreferenceKeys::HintWindowRelativeLayout.key;
  static inline const QString& kLegacyAutosaveKey = PreferenceKeys::LegacyHintWindowAutosave.key;
  static inline const QString& kClassicLayoutKey = PreferenceKeys::UseClassicHintWindowLayout.key;
  static inline const QString& kShowDebugInfoKey = PreferenceKeys::ShowHintWindowDebugInfo.key;
  static constexpr double kPlacementAnchorCheckInterval = 0.08;

  HintWindowController(Dependencies dependencies, std::shared_ptr<HintPanelHost> host);
  ~HintWindowController() override;

  // EngineHintWindow: applied on the main thread in ticket order.
  void showSharedWindowWithDelay(const LeaderKey& leaderKey, const std::vector<int>& typedKeys) override;
  void setSharedHint(const LeaderKey& leaderKey, const std::vector<int>& typedKeys) override;
  void setSharedHintSearch(const LeaderKey& leaderKey, const std::vector<int>& typedKeys,
                           const QString& query) override;
  void selectSharedSearchResult(std::optional<int> index) override;
  void selectSharedRow(int keyCode) override;
  void stopShowingSharedWindow() override;
  void noteSharedTapLeaderTimeoutScheduled(const HintTapTimeoutCountdown& countdown) override;
  bool deferTapLeaderTimeoutIfHovered(qint64 generation, std::function<void()> continuation) override;
  InteractionSnapshot interactionSnapshot() const override;

  // The configuration has loaded: read it and build the lists the first show
  // needs, in the background. Later changes are followed by themselves.
  void prepareHintLists();

  // Main-thread operations.
  void showWindow();
  void close();
  void showWindowWithDelay();
  void cancelShowWindowWithDelay();
  void setHint(const LeaderKey& leaderKey, const std::vector<int>& typedKeys);
  void setHintSearch(const LeaderKey& leaderKey, const std::vector<int>& typedKeys, const QString& query);
  void selectSearchResult(std::optional<int> index);
  // The close button.
  void closeButtonPressed();
  // How the close button's stop request is submitted (the engine's request
  // queue, which exists only after the controller).
  void setRequestStop(std::function<void()> requestStop) { m_d.requestStop = std::move(requestStop); }

  // Window events from the host. Only a move or resize inside the user's drag
  // (from windowWillMove until the button is up, between the live-resize
  // calls) is remembered: the window manager's answers to the controller's
  // own frames are not.
  void windowWillMove();
  void windowDidMove();
  void windowWillStartLiveResize();
  void windowDidEndLiveResize();
  void windowDidResize();
  // The window system shows the panel now. The debug info's window list,
  // read as the panel was being shown, did not have the panel in it yet.
  void windowDidAppear();
  // While the user drags a side edge: the width given, the height follows.
  QSizeF windowWillResize(const QSizeF& proposed);
  // While the user drags the panel: the frame it takes for the place the
  // pointer gives it, moved only as far as it must to lie wholly on the
  // monitor the pointer is on (or was last on, while it is on none). A window
  // left on no monitor is put back by the window manager on a monitor of its
  // choosing, far from the pointer.
  QRectF frameForUserDrag(const QRectF& wanted, const QPointF& pointer);
  void screenParametersDidChange();
  void mouseEntered();
  void mouseExited();
  // The edge view's drag began or ended.
  void resizeInteractionChanged(bool active);

  // The view's state with every request applied (a hidden panel's content is
  // worked out when it is needed, see setHint).
  HintViewModel& viewModel() {
    applyPendingHint();
    return m_view;
  }
  const HintWindowRelativeLayout& relativeLayout() const { return m_relativeLayout; }
  const std::optional<QString>& typedKeysDescription() {
    applyPendingHint();
    return m_typedKeysDescription;
  }
  const std::optional<QString>& presentationScreen() const { return m_presentationScreen; }
  bool isShowPending() const { return m_showWindowWorkItem.has_value(); }
  const HintTapTimeoutTracker& tapTimeout() const { return m_tapTimeout; }
  // The state the view draws now.
  HintWindowViewState viewState();
  std::optional<HintWindowDebugInfo> hintWindowDebugInfo();
  // Names of key codes as the header shows them ("Unknown" without a name).
  static QStringList keyNames(const std::vector<int>& keyCodes);

 private:
  double hintDelay() const;
  bool isSearchMode() const { return m_view.searchQuery().has_value(); }
  bool isPointerOverVisiblePanel() const;
  std::optional<HintScreenInfo> screenNamed(const std::optional<QString>& name) const;
  std::optional<QString> screenForCurrentKeyboardContext() const;
  std::optional<QRectF> visibleFrame(const QRectF& rect) const;
  void reloadFlatHintRows(const LeaderKey& leaderKey);
  bool reloadFlatHintRowsOrStop(const LeaderKey& leaderKey);
  void applyHint(const LeaderKey& leaderKey, const std::vector<int>& typedKeys);
  void applyPendingHint();
  void scheduleApplyPendingHint();
  // The lists of every leader, which search mode needs.
  void loadGlobalHintLists();
  std::optional<QString> frontmostAppPath() const;
  void setHintRows(const std::vector<int>& typedKeys);
  void setContext(const LeaderKey& leaderKey, const std::vector<int>& typedKeys);
  void setShowWindowWorkItem(std::optional<common::Scheduler::TimerId> item);
  void updateScrollContentHeight(double contentWidth, double visibleHeight);
  void updateScrollContentHeightForPanel();
  void updateHintWindowSize();
  void resizeWindow(double width, double height);
  void setPanelFrame(const QRectF& frame);
  void updateInteractionSnapshot();
  void refresh();
  // Placement memory.
  void loadRelativeLayout();
  void persistRelativeLayout();
  void persistCurrentRelativeLayout(bool includesWidth);
  void applyRelativeLayoutToPresentationScreen();
  void setShowsPlacementAnchor(bool shows);
  void beginShowingPlacementAnchor();
  void schedulePlacementAnchorEndCheck();
  void cancelPlacementAnchorEndCheck();

  Dependencies m_d;
  std::shared_ptr<HintPanelHost> m_host;
  std::unique_ptr<HintListCache> m_lists;
  // The lists the view's rows came from.
  std::shared_ptr<HintListCache::Lists> m_currentLists;
  bool m_globalListsLoaded = false;
  // The last setHint, applied when anything needs its result (see setHint).
  struct PendingHint {
    LeaderKey leaderKey;
    std::vector<int> typedKeys;
  };
  std::optional<PendingHint> m_pendingHint;
  std::optional<int> m_pendingFlashKeyCode;  // a flash for the pending rows
  bool m_applyPendingHintPosted = false;
  HintViewModel m_view;
  HintTapTimeoutTracker m_tapTimeout;
  HintWindowRelativeLayout m_relativeLayout;
  std::optional<LegacyHintWindowRelativeLayout> m_pendingLegacyRelativeLayout;
  std::optional<QString> m_presentationScreen;
  bool m_isApplyingRelativeLayout = false;
  bool m_userMoving = false;    // the user's drag of the panel is under way
  // The screen of the user's drag: where it began, then the last the pointer
  // was on. The drag keeps it while the pointer is on no monitor (between
  // monitors of different sizes), where no other screen can be told.
  std::optional<QString> m_dragScreen;
  bool m_userResizing = false;  // the user's drag of an edge is under way
  // Where the panel stands: the last frame the controller set, or the one the
  // user's drag left. The window manager's view of the window can differ
  // (its placement inside a frame, a stale report): new content grows from here.
  std::optional<QRectF> m_placedFrame;
  std::optional<common::Scheduler::TimerId> m_placementAnchorEndCheck;
  std::optional<QString> m_typedKeysDescription;
  qint64 m_showWindowRequestGate = 0;
  std::optional<common::Scheduler::TimerId> m_showWindowWorkItem;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

  mutable std::mutex m_snapshotLock;
  InteractionSnapshot m_snapshot;
  // Last: removed before the lists it prepares go.
  NotificationObservation m_rowsObservation;
};
