#pragma once
// The key-bindings window: banners, the filter bar, the list or outline with
// its header and bottom controls, the resizable inspector on the trailing
// side, and the new-binding panel over a scrim. It owns the window's state
// (KeyBindingsContentState), shows what the state holds and forwards what the
// user does to it. It makes and owns the inspector and the new-binding panel.
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QUuid>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "editor/inspector/KeyBindingInspectorPanelView.h"
#include "editor/recording/ShortcutRecorderView.h"
#include "editor/window/KeyBindingsAlerts.h"
#include "editor/window/KeyBindingsCommands.h"
#include "editor/window/KeyBindingsContentHost.h"
#include "editor/window/KeyBindingsContentState.h"

class ConfigurationStore;
class NotificationCenter;
class PreferencesManager;
class QAction;
class QScrollArea;

namespace common {
class Scheduler;
}

namespace editor {

class KeyBindingSearchBar;
class KeyBindingsBannerView;
class KeyBindingsShortcutBar;
class KeyBindingsWorkspaceView;
class KeyboardHintBadgeWidget;
class ShortcutRecordingInvocationReleaseMonitor;
class WindowCenteredModalView;
class WindowTrailingPanelView;

class KeyBindingsWindow : public QMainWindow, public KeyBindingsContentHost {
  Q_OBJECT

 public:
  // Makes a pane the window hosts. The pane reads the state and follows it
  // through KeyBindingsContentState::addChangeObserver (told once per turn
  // in which the state changed); the window owns the widget.
  using PaneFactory = std::function<QWidget*(KeyBindingsContentState& state, QWidget* parent)>;

  struct Dependencies {
    ConfigurationStore* store = nullptr;
    PreferencesManager* preferences = nullptr;
    NotificationCenter* notifications = nullptr;
    // Main-queue turns; none: a QtScheduler the window owns.
    common::Scheduler* scheduler = nullptr;
    // Modal alerts; none: message boxes over this window.
    KeyBindingsAlertPresenter* alerts = nullptr;
    // What the state needs from the app (engine switch, clipboard, file
    // panels, notification permission, the editing road's deletion).
    KeyBindingsContentState::Dependencies state;
    // What the inspector and the new-binding panel need from the app (the
    // action editor's services, the recorders, the Search Trigger key); none:
    // a plain "No Selection" page and a plain new-binding placeholder.
    std::optional<KeyBindingInspectorViewDependencies> inspector;
    // The sheet of disabled applications; none: a plain list of them.
    PaneFactory makeDisabledApplicationsView;
    // Opens the settings window at the pane shown last (settings button, Ctrl+,).
    std::function<void()> showSettings;
    // What the Find-by-Shortcut recorder needs: the key engine it switches
    // off while recording, the keyboard it asks about held keys.
    ShortcutRecorderView::Environment shortcutRecorder;
    // Called when the window closes (after it stored its geometry).
    std::function<void()> windowDidClose;
    // Ends the app (File > Quit Orvane, Ctrl+Q): where the desktop has no
    // tray, the window is the one way to quit. None: no File menu.
    std::function<void()> quit;
  };

  explicit KeyBindingsWindow(Dependencies dependencies, QWidget* parent = nullptr);
  ~KeyBindingsWindow() override;

  KeyBindingsContentState& state() { return *m_state; }
  const KeyBindingsContentState& state() const { return *m_state; }

  // Reveals one binding: all scopes, no filter, selected, scrolled to, focused.
  void revealRow(const QUuid& id);
  // Opens the new-binding panel with a fresh draft.
  void openNewKeyBindingPanel();
  // Moves keyboard focus into the search field (and shows it).
  void focusSearchField();
  // Puts the content in a scroll area, or takes it out again: for a screen
  // smaller than the window's least size, where what does not fit must still
  // be reached.
  void setContentScrollable(bool scrollable);

  // The Edit menu's Delete item, which the state routes to the editor.
  QAction* deleteMenuAction() const { return m_deleteAction; }

  // ---- KeyBindingsContentHost
  void installDeleteMenuRoute(bool canDelete, std::function<void()> onDelete) override;
  void focusKeyBindingsList() override;
  void disableUnderlyingTableTypeSelect() override;
  void stateDidChange() override;

 Q_SIGNALS:
  // The window redrew after its state changed (once per main-queue turn).
  void stateChanged();

 public:
  // Redraws from the state now instead of on the next turn.
  void refreshNow();

  // ---- Pieces, for tests and the screenshot program
  QWidget* contentColumn() const { return m_column; }
  KeyBindingsBannerView* globalDisabledBanner() const { return m_globalBanner; }
  KeyBindingsBannerView* debugFileBanner() const { return m_debugBanner; }
  KeyBindingsBannerView* starterBanner() const { return m_starterBanner; }
  KeyBindingSearchBar* searchBar() const { return m_searchBar; }
  KeyBindingsWorkspaceView* workspace() const { return m_workspace; }
  KeyBindingsShortcutBar* shortcutBar() const { return m_shortcutBar; }
  WindowTrailingPanelView* newKeyBindingPanel() const { return m_newBindingPanel; }
  WindowCenteredModalView* shortcutLocator() const { return m_locator; }
  WindowCenteredModalView* sheet() const { return m_sheet; }
  KeyboardHintBadgeWidget* newKeyBindingBadge() const { return m_addBadge; }
  KeyboardHintBadgeWidget* settingsBadge() const { return m_settingsBadge; }
  QAction* undoMenuAction() const { return m_undoAction; }
  // The focus situation the keyboard map decides in.
  bool isKeyBindingsListFocused() const;
  bool isTextInputFocused() const;
  // Whether the Edit menu's Delete acts now (the window is active, no text
  // field has focus and the installed route allows it).
  bool shouldHandleDelete() const;
  // The keyboard map's decision for one key press: true when it consumed it.
  bool handleKeyPress(int keyCode, Qt::KeyboardModifiers modifiers, const QString& text, bool isAutoRepeat);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Tab and Shift+Tab stay inside a panel or sheet shown over the window.
  bool focusNextPrevChild(bool next) override;

 private:
  class WidgetAlertPresenter;

  void buildContent();
  void buildMenus();
  void scheduleRefresh();
  void refreshBanners();
  void refreshSearchBar();
  void refreshShortcutHints();
  void refreshNewKeyBindingPanel();
  void refreshShortcutLocator();
  void refreshSheet();
  void refreshEditMenu();
  void execute(const KeyBindingsCommand& command);
  void setCommandModifierPressed(bool pressed);
  void storeGeometry();
  QWidget* makeNewKeyBindingPanelPlaceholder();
  QWidget* makeDisabledApplicationsPlaceholder();
  // The panel or sheet shown over the window, which keeps the keyboard.
  QWidget* presentedLayer() const;

  Dependencies m_d;
  std::unique_ptr<common::Scheduler> m_ownScheduler;
  std::unique_ptr<KeyBindingsAlertPresenter> m_ownAlerts;
  std::unique_ptr<KeyBindingsContentState> m_state;
  QAction* m_deleteAction = nullptr;
  QAction* m_undoAction = nullptr;
  QAction* m_copyAction = nullptr;
  QAction* m_pasteAction = nullptr;
  std::function<void()> m_deleteRoute;
  bool m_canDelete = false;
  QWidget* m_column = nullptr;
  QScrollArea* m_contentScroll = nullptr;  // only while the content scrolls
  KeyBindingsBannerView* m_globalBanner = nullptr;
  QWidget* m_globalDivider = nullptr;
  KeyBindingsBannerView* m_debugBanner = nullptr;
  QWidget* m_debugDivider = nullptr;
  KeyBindingsBannerView* m_starterBanner = nullptr;
  QWidget* m_starterDivider = nullptr;
  KeyBindingSearchBar* m_searchBar = nullptr;
  QWidget* m_searchDivider = nullptr;
  KeyBindingsWorkspaceView* m_workspace = nullptr;
  QWidget* m_shortcutDivider = nullptr;
  KeyBindingsShortcutBar* m_shortcutBar = nullptr;
  WindowTrailingPanelView* m_newBindingPanel = nullptr;
  QUuid m_panelDraftID;
  WindowCenteredModalView* m_locator = nullptr;
  WindowCenteredModalView* m_sheet = nullptr;
  enum class SheetKind { none, disabledApplications, customAppScope };
  SheetKind m_sheetKind = SheetKind::none;
  KeyboardHintBadgeWidget* m_addBadge = nullptr;
  KeyboardHintBadgeWidget* m_settingsBadge = nullptr;
  std::unique_ptr<ShortcutRecordingInvocationReleaseMonitor> m_locatorReleaseMonitor;
  bool m_refreshScheduled = false;
  bool m_refreshing = false;
  int m_modifierMonitor = 0;
  // The presses the key map took at their shortcut-override step, oldest
  // first, until the press itself comes and is swallowed. While an assistive
  // technology listens on the accessibility bus, the toolkit holds each
  // press back, asks the bus, and hands in a copy of it later (no timestamp,
  // not spontaneous), after the next keys' shortcut-override steps may have
  // come: each press or copy takes back its own entry, and the map acts on
  // none of them.
  struct TakenPress {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    quint32 scanCode = 0;
    qint64 takenAt = 0;  // milliseconds on m_keyClock
  };
  std::deque<TakenPress> m_takenPresses;
  QElapsedTimer m_keyClock;
};

}  // namespace editor
