#pragma once
// The key-bindings window: banners, the filter bar, the list or outline with
// its header and bottom controls, the resizable inspector on the trailing
// side, and the new-binding panel over a scrim. It owns the window's state
// (KeyBindingsContentState), shows what the state holds and forwards what the
// user does to it. The inspector and the new-binding panel come from
// factories the app passes, so this folder does not depend on them.
#include <QMainWindow>
#include <QPointer>
#include <QUuid>
#include <functional>
#include <memory>

#include "editor/recording/ShortcutRecorderView.h"
#include "editor/window/KeyBindingsAlerts.h"
#include "editor/window/KeyBindingsContentHost.h"
#include "editor/window/KeyBindingsContentState.h"

class ConfigurationStore;
class NotificationCenter;
class PreferencesManager;
class QAction;

namespace common {
class Scheduler;
}

namespace editor {

class KeyBindingsWindowContentView;

class KeyBindingsWindow : public QMainWindow, public KeyBindingsContentHost {
  Q_OBJECT

 public:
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
    // The inspector of the selection; none: a plain "No Selection" page.
    PaneFactory makeInspector;
    // The new-binding panel's content; none: a plain placeholder.
    PaneFactory makeNewKeyBindingPanel;
    // The sheet of disabled applications; none: a plain list of them.
    PaneFactory makeDisabledApplicationsView;
    // Opens the settings window at the pane shown last (settings button, Ctrl+,).
    std::function<void()> showSettings;
    // What the Find-by-Shortcut recorder needs: the key engine it switches
    // off while recording, the keyboard it asks about held keys.
    ShortcutRecorderView::Environment shortcutRecorder;
    // Called when the window closes (after it stored its geometry).
    std::function<void()> windowDidClose;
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

  // The Edit menu's Delete item, which the state routes to the editor.
  QAction* deleteMenuAction() const { return m_deleteAction; }

  // ---- KeyBindingsContentHost
  void installDeleteMenuRoute(bool canDelete, std::function<void()> onDelete) override;
  void focusKeyBindingsList() override;
  void disableUnderlyingTableTypeSelect() override;
  void stateDidChange() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  class WidgetAlertPresenter;

  Dependencies m_d;
  std::unique_ptr<common::Scheduler> m_ownScheduler;
  std::unique_ptr<KeyBindingsAlertPresenter> m_ownAlerts;
  std::unique_ptr<KeyBindingsContentState> m_state;
  QAction* m_deleteAction = nullptr;
  std::function<void()> m_deleteRoute;
  KeyBindingsWindowContentView* m_content = nullptr;
  bool m_didAppear = false;
};

}  // namespace editor
