/*
 * Builds the window's parts, connects them to the store's notifications and the user defaults, and
 * passes outside changes on to them. Notifications go straight to the part concerned, while a
 * defaults change is compared with the last values seen, so the costlier reactions run just when
 * one of the two watched preferences really changed. The parts share one state context for
 * reporting changes. Panes that the window hosts register observers here and are told through
 * notifyChangeObservers.
 */
#include "editor/window/KeyBindingsContentState.h"

#include <QMetaObject>
#include <QUuid>

#include "store/ConfigurationStore.h"
#include "store/PreferencesManager.h"

namespace editor {

// Members are initialised in the order the header declares them, not the order written here. The
// dependencies and context must stay ahead of the parts that take them. Several parts receive
// references to parts not yet built, which is allowed as long as their constructors just store
// them.
KeyBindingsContentState::KeyBindingsContentState(ConfigurationStore& store, PreferencesManager& preferences,
                                                 NotificationCenter& notifications, common::Scheduler& scheduler,
                                                 KeyBindingsAlertPresenter& alerts, KeyBindingsContentHost& host,
                                                 Dependencies dependencies)
    : m_defaults(preferences.userDefaults()),
      m_d(std::move(dependencies)),
      m_context(scheduler, alerts, host),
      m_windowPreferences(m_defaults, m_d.setKeyEngineEnabled),
      m_inspectorPane(m_windowPreferences, m_context),
      m_appScope(m_windowPreferences, m_mirror, m_selection, m_context),
      m_view(m_windowPreferences, m_mirror, m_appScope, m_selection, m_context, m_d.launch),
      m_mirror(store, m_view, m_appScope, m_context),
      m_selection(m_mirror, m_windowPreferences, m_editing, m_context),
      m_navigation(m_selection, m_mirror, m_windowPreferences, m_appScope, m_view, m_context),
      m_panel(m_mirror, m_selection, m_appScope, preferences, m_d.arguments, m_context),
      m_editing(m_mirror, m_selection, m_navigation, m_panel, m_windowPreferences, m_context, m_d) {
  // Recorded before the defaults listener exists, so the first unrelated change is not mistaken
  // for a switch of mode.
  m_lastShowsDebugAppScopeEditingMode = m_windowPreferences.showsDebugAppScopeEditingMode();
  m_lastViewMode = m_windowPreferences.keyBindingsViewMode();

  // Observers run on the main thread: directly when posted there, queued
  // when posted elsewhere.
  m_observations.emplace_back(
      NotificationNames::OrvanePreferencesUpdatedKeyAndActionRows,
      [this](const QVariant&) { m_editing.configurationDidChange(); }, m_context.mainThread(), notifications);
  m_observations.emplace_back(
      NotificationNames::OrvaneShowKeyBindingRow,
      [this](const QVariant& object) {
        // A notification whose object is not a QUuid is ignored.
        if (object.metaType() == QMetaType::fromType<QUuid>()) m_navigation.showRow(object.value<QUuid>());
      },
      m_context.mainThread(), notifications);
  m_observations.emplace_back(
      NotificationNames::OrvaneShowNewKeyBindingPanel, [this](const QVariant&) { m_panel.open(); },
      m_context.mainThread(), notifications);
  m_defaultsListener = m_defaults.addChangeListener([this] {
    // A defaults change may be made on another thread. AutoConnection calls directly on the
    // receiver's thread and queues the call otherwise.
    QMetaObject::invokeMethod(m_context.mainThread(), [this] { preferencesDidChange(); }, Qt::AutoConnection);
  });
}

KeyBindingsContentState::~KeyBindingsContentState() {
  // The context is stopped while the parts still exist, and the listener is removed because it
  // captures this. The notification observations are declared after the parts, so they are
  // destroyed before them.
  m_context.stop();
  m_defaults.removeChangeListener(m_defaultsListener);
}

KeyBindingsContentState::ChangeObserverId KeyBindingsContentState::addChangeObserver(std::function<void()> observer) {
  // Ids count up and are not reused, so an old id cannot remove a later observer.
  const ChangeObserverId id = m_nextChangeObserverId++;
  m_changeObservers.emplace(id, std::move(observer));
  return id;
}

void KeyBindingsContentState::removeChangeObserver(ChangeObserverId id) { m_changeObservers.erase(id); }

void KeyBindingsContentState::notifyChangeObservers() {
  // An observer may remove itself or others while being told.
  std::vector<ChangeObserverId> ids;
  // Ids are collected first because changing the map during the loop could invalidate its
  // iterator. With observers 1, 2 and 3, if 1 removes 2, the lookup misses 2 and goes on to 3. One
  // added meanwhile waits for the next round.
  ids.reserve(m_changeObservers.size());
  for (const auto& [id, observer] : m_changeObservers) ids.push_back(id);
  for (const ChangeObserverId id : ids) {
    const auto it = m_changeObservers.find(id);
    if (it == m_changeObservers.end()) continue;
    // The copy keeps the callable alive if it removes its own map entry while running.
    auto observer = it->second;
    observer();
  }
}

void KeyBindingsContentState::preferencesDidChange() {
  const bool showsDebugMode = m_windowPreferences.showsDebugAppScopeEditingMode();
  if (showsDebugMode != m_lastShowsDebugAppScopeEditingMode) {
    // The new value is stored before reacting, so a nested call finds no difference and does not
    // repeat the work.
    m_lastShowsDebugAppScopeEditingMode = showsDebugMode;
    if (!showsDebugMode) {
      // Clears the stored scope as well, so turning the mode on again starts from all scopes.
      m_appScope.setAppScopeContext(KeyBindingAppScopeContext::allScopes());
    }
    // The effective context follows the mode.
    m_mirror.deriveAgainIfScopeChanged();
    m_selection.refreshDeleteMenuRoute();
  }
  const KeyBindingsViewMode mode = m_windowPreferences.keyBindingsViewMode();
  if (mode != m_lastViewMode) {
    m_lastViewMode = mode;
    m_context.host().disableUnderlyingTableTypeSelect();
  }
  // Runs for other preferences too, since the window may show them.
  m_context.changed();
}

void KeyBindingsContentState::viewDidAppear() {
  // The panel is opened on the first appearance alone; the other launch options below are applied
  // again whenever the window appears.
  if (!m_didApplyDebugSheetPresentation) {
    m_didApplyDebugSheetPresentation = true;
    if (m_d.launch.showNewKeyBindingInspector) m_panel.open();
  }
  const auto& rows = m_mirror.flatKeysAndActionRows();
  // The rows may be absent or empty, and front() needs at least one.
  if (m_d.launch.selectFirstKeyBinding && rows && !rows->empty()) {
    m_selection.setSelectedRowIDs({rows->front().id});
  }
  m_selection.refreshDeleteMenuRoute();
  m_context.host().disableUnderlyingTableTypeSelect();
  if (m_d.launch.showKeyboardShortcutHints) m_view.setShowsKeyboardShortcutHints(true);
  m_context.changed();
}

}  // namespace editor
