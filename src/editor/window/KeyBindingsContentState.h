#pragma once
// The state of the key-bindings window, without a screen. It owns the parts
// the window is made of and wires them together:
//
//   mirror()          the window's copy of the configuration's rows and what
//                     is derived from them; the one writer to the store
//   editing()         the editing road: update, delete, enable, paste,
//                     import, export, undo
//   selection()       the selection with its guard for unsaved inspector edits
//   navigation()      keyboard navigation, the outline's collapsed nodes,
//                     revealing a binding
//   view()            filter, sort order, hints, banners
//   appScope()        the app-scope context and the custom-scope sheet
//   newBindingPanel() the new-binding panel's draft
//   preferences()     the window's stored preferences
//   inspectorPane()   the inspector pane's width and divider drag
//
// Everything runs on the main thread. Work the window defers (the discard
// question two turns after a refused selection change, the delete-menu route,
// clearing a closed panel's drafts) goes through the injected scheduler, so
// tests drive the turns. The widgets bind to the parts and forward user
// actions to them; what must happen on screen goes through KeyBindingsContentHost.
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "common/Clock.h"
#include "editor/window/KeyBindingsAppScopeOptions.h"
#include "editor/window/KeyBindingsEditingRoad.h"
#include "editor/window/KeyBindingsInspectorPane.h"
#include "editor/window/KeyBindingsNavigation.h"
#include "editor/window/KeyBindingsNewBindingPanel.h"
#include "editor/window/KeyBindingsRowMirror.h"
#include "editor/window/KeyBindingsSelection.h"
#include "editor/window/KeyBindingsStateContext.h"
#include "editor/window/KeyBindingsViewOptions.h"
#include "editor/window/KeyBindingsWindowLaunchOptions.h"
#include "editor/window/KeyBindingsWindowPreferences.h"
#include "platform/UserDefaults.h"
#include "store/NotificationNames.h"

class ConfigurationStore;
class PreferencesManager;

namespace editor {

class KeyBindingsContentState {
 public:
  struct Dependencies : KeyBindingsEditingRoad::Services {
    // The process's launch arguments; they seed new-binding drafts under UI testing.
    QStringList arguments;
    // What the developer launch arguments ask of the window.
    KeyBindingsWindowLaunchOptions launch;
    // Switches the key engine on (after it dropped its cached preferences)
    // or off; the global on/off switch calls it after storing the value.
    std::function<void(bool enabled)> setKeyEngineEnabled;
  };

  // Reads the configuration and computes the derivations; observes the
  // store's rows-updated, show-row and show-new-panel notifications and the
  // user defaults until destroyed.
  KeyBindingsContentState(ConfigurationStore& store, PreferencesManager& preferences,
                          NotificationCenter& notifications, common::Scheduler& scheduler,
                          KeyBindingsAlertPresenter& alerts, KeyBindingsContentHost& host, Dependencies dependencies);
  ~KeyBindingsContentState();
  KeyBindingsContentState(const KeyBindingsContentState&) = delete;
  KeyBindingsContentState& operator=(const KeyBindingsContentState&) = delete;

  KeyBindingsRowMirror& mirror() { return m_mirror; }
  const KeyBindingsRowMirror& mirror() const { return m_mirror; }
  KeyBindingsEditingRoad& editing() { return m_editing; }
  const KeyBindingsEditingRoad& editing() const { return m_editing; }
  KeyBindingsSelection& selection() { return m_selection; }
  const KeyBindingsSelection& selection() const { return m_selection; }
  KeyBindingsNavigation& navigation() { return m_navigation; }
  const KeyBindingsNavigation& navigation() const { return m_navigation; }
  KeyBindingsViewOptions& view() { return m_view; }
  const KeyBindingsViewOptions& view() const { return m_view; }
  KeyBindingsAppScopeOptions& appScope() { return m_appScope; }
  const KeyBindingsAppScopeOptions& appScope() const { return m_appScope; }
  KeyBindingsNewBindingPanel& newBindingPanel() { return m_panel; }
  const KeyBindingsNewBindingPanel& newBindingPanel() const { return m_panel; }
  KeyBindingsWindowPreferences& preferences() { return m_windowPreferences; }
  const KeyBindingsWindowPreferences& preferences() const { return m_windowPreferences; }
  KeyBindingsInspectorPane& inspectorPane() { return m_inspectorPane; }
  const KeyBindingsInspectorPane& inspectorPane() const { return m_inspectorPane; }

  // ---- Panes that follow the state
  //
  // Views the window hosts but does not build (the inspector, the new-binding
  // panel) observe the state here. The window tells them once per main-queue
  // turn in which the state changed, after it redrew itself.
  using ChangeObserverId = int;
  ChangeObserverId addChangeObserver(std::function<void()> observer);
  void removeChangeObserver(ChangeObserverId id);
  void notifyChangeObservers();

  bool didApplyDebugSheetPresentation() const { return m_didApplyDebugSheetPresentation; }
  // The window came on screen: the debug launch arguments, the delete route,
  // type-to-select off.
  void viewDidAppear();

 private:
  // A preference changed, here or elsewhere: react to the two that drive the window.
  void preferencesDidChange();

  platform::UserDefaults& m_defaults;
  const Dependencies m_d;
  KeyBindingsStateContext m_context;

  // The parts. Each holds references to the ones it works with; none uses
  // another before all are built. The editing road is last: it goes first,
  // finishing its package reader's work while the others are still there.
  KeyBindingsWindowPreferences m_windowPreferences;
  KeyBindingsInspectorPane m_inspectorPane;
  KeyBindingsAppScopeOptions m_appScope;
  KeyBindingsViewOptions m_view;
  KeyBindingsRowMirror m_mirror;
  KeyBindingsSelection m_selection;
  KeyBindingsNavigation m_navigation;
  KeyBindingsNewBindingPanel m_panel;
  KeyBindingsEditingRoad m_editing;

  bool m_didApplyDebugSheetPresentation = false;
  // Preference values last reacted to.
  bool m_lastShowsDebugAppScopeEditingMode = false;
  KeyBindingsViewMode m_lastViewMode = KeyBindingsViewMode::list;

  std::vector<NotificationObservation> m_observations;
  platform::UserDefaults::ListenerId m_defaultsListener = 0;
  std::map<ChangeObserverId, std::function<void()>> m_changeObservers;
  ChangeObserverId m_nextChangeObserverId = 1;
};

}  // namespace editor
