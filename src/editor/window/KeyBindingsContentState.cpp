#include "editor/window/KeyBindingsContentState.h"

#include <QMetaObject>
#include <algorithm>

#include "editor/EditorText.h"
#include "editor/KeyBindingFilter.h"
#include "editor/KeyBindingPresentation.h"
#include "editor/window/InspectorNewBindingDraft.h"
#include "model/Assertion.h"
#include "store/ConfigurationStore.h"
#include "store/PreferencesManager.h"

namespace editor {

namespace Keys = KeyBindingsWindowPreferenceKeys;
namespace Args = KeyBindingsWindowArguments;

QString rawValue(KeyBindingsViewMode mode) {
  return mode == KeyBindingsViewMode::tree ? QStringLiteral("Outline") : QStringLiteral("List");
}

KeyBindingsContentState::KeyBindingsContentState(ConfigurationStore& store, PreferencesManager& preferences,
                                                 NotificationCenter& notifications, common::Scheduler& scheduler,
                                                 KeyBindingsAlertPresenter& alerts, KeyBindingsContentHost& host,
                                                 Dependencies dependencies)
    : m_store(store),
      m_preferences(preferences),
      m_defaults(preferences.userDefaults()),
      m_scheduler(scheduler),
      m_alerts(alerts),
      m_host(host),
      m_d(std::move(dependencies)),
      m_selectionPresentationResetID(QUuid::createUuid()),
      m_sortOrder(defaultSortOrder()),
      m_customAppScopeDraft(ApplicationScope::allBut()),
      m_showDisabledApplications(m_d.arguments.contains(Args::showDisabledApplications)),
      m_panelDismissalToken(QUuid::createUuid()),
      m_clock(m_d.clock ? m_d.clock : common::Clock::system()) {
  m_mirroredRevision = m_store.configurationRevision();
  const AppConfiguration configuration = m_store.configuration();
  setRows(configuration.bindings());
  m_groupMetadata = configuration.groupMetadata;
  m_disabledApplicationPaths = configuration.disabledApplications;
  m_suggestedDisabledApplicationPaths = configuration.suggestedDisabledApplicationPaths;
  m_lastShowsDebugAppScopeEditingMode = showsDebugAppScopeEditingMode();
  m_lastViewMode = keyBindingsViewMode();
  // The first derivations never carry an app scope: the context starts at all scopes.
  recomputeDerivations();

  // Observers run on the main thread: directly when posted there, queued
  // when posted elsewhere.
  m_observations.emplace_back(
      NotificationNames::OrvanePreferencesUpdatedKeyAndActionRows,
      [this](const QVariant&) { configurationDidChange(); }, &m_context, notifications);
  m_observations.emplace_back(
      NotificationNames::OrvaneShowKeyBindingRow,
      [this](const QVariant& object) {
        if (object.metaType() == QMetaType::fromType<QUuid>()) showRow(object.value<QUuid>());
      },
      &m_context, notifications);
  m_observations.emplace_back(
      NotificationNames::OrvaneShowNewKeyBindingPanel, [this](const QVariant&) { openNewKeyBindingPanel(); },
      &m_context, notifications);
  m_defaultsListener = m_defaults.addChangeListener([this] {
    QMetaObject::invokeMethod(&m_context, [this] { preferencesDidChange(); }, Qt::AutoConnection);
  });
}

KeyBindingsContentState::~KeyBindingsContentState() {
  m_stopped->store(true);
  m_defaults.removeChangeListener(m_defaultsListener);
}

void KeyBindingsContentState::later(double delaySeconds, std::function<void()> work) {
  std::weak_ptr<bool> alive = m_alive;
  m_scheduler.schedule(delaySeconds, [alive, work = std::move(work)] {
    if (alive.lock()) work();
  });
}

void KeyBindingsContentState::changed() { m_host.stateDidChange(); }

KeyBindingsContentState::ChangeObserverId KeyBindingsContentState::addChangeObserver(std::function<void()> observer) {
  const ChangeObserverId id = m_nextChangeObserverId++;
  m_changeObservers.emplace(id, std::move(observer));
  return id;
}

void KeyBindingsContentState::removeChangeObserver(ChangeObserverId id) { m_changeObservers.erase(id); }

void KeyBindingsContentState::notifyChangeObservers() {
  // An observer may remove itself or others while being told.
  std::vector<ChangeObserverId> ids;
  ids.reserve(m_changeObservers.size());
  for (const auto& [id, observer] : m_changeObservers) ids.push_back(id);
  for (const ChangeObserverId id : ids) {
    const auto it = m_changeObservers.find(id);
    if (it == m_changeObservers.end()) continue;
    auto observer = it->second;
    observer();
  }
}

// ---- Configuration mirror

void KeyBindingsContentState::setRows(std::vector<FlatKeysAndActionRow> rows) {
  m_rows = std::move(rows);
  ++m_rowsGeneration;
  m_rowIndex.clear();
  m_rowIndex.reserve(static_cast<qsizetype>(m_rows->size()));
  // The first row with an id wins, as everywhere rows are looked up by id.
  for (size_t i = 0; i < m_rows->size(); ++i) {
    if (!m_rowIndex.contains((*m_rows)[i].id)) m_rowIndex.insert((*m_rows)[i].id, i);
  }
}

void KeyBindingsContentState::setGroupMetadata(std::vector<KeyBindingGroupMetadata> metadata) {
  m_groupMetadata = std::move(metadata);
}

void KeyBindingsContentState::reloadConfigurationMirror() {
  // The store has handed out nothing new since the last read: the mirror is current.
  const std::optional<std::uint64_t> revision = m_store.configurationRevision();
  if (revision && revision == m_mirroredRevision) {
    changed();
    return;
  }
  // One read: the four parts come from the same configuration.
  AppConfiguration configuration = m_store.configuration();
  m_mirroredRevision = revision;
  std::vector<FlatKeysAndActionRow> rows = CommandTree::bindings(std::move(configuration.commandTrees));
  std::optional<QSet<QUuid>> changedIDs;
  if (m_rows) changedIDs = changedRowIDs(*m_rows, rows, m_rowIndex.size() == static_cast<qsizetype>(m_rows->size()));
  bool needsDerivations = false;
  std::vector<FlatKeysAndActionRow> replaced;  // the earlier versions of the changed rows
  if (!changedIDs) {
    setRows(std::move(rows));
    needsDerivations = true;
  } else if (!changedIDs->isEmpty()) {
    // Equal rows stay as they are; only the changed ones are taken.
    const bool samePlaces = rows.size() == m_rows->size() &&
                            std::none_of(changedIDs->begin(), changedIDs->end(), [&](const QUuid& id) {
                              const auto at = m_rowIndex.constFind(id);
                              return at == m_rowIndex.cend() || rows[*at].id != id;
                            });
    if (samePlaces) {
      ++m_rowsGeneration;
      // Every id kept its place: the changed rows are swapped in where they are.
      for (const QUuid& id : *changedIDs) {
        auto& row = (*m_rows)[m_rowIndex.value(id)];
        replaced.push_back(std::move(row));
        row = std::move(rows[m_rowIndex.value(id)]);
      }
    } else {
      for (auto& row : rows) {
        if (!changedIDs->contains(row.id)) row = std::move((*m_rows)[m_rowIndex.value(row.id)]);
      }
      for (auto& row : *m_rows) {
        if (changedIDs->contains(row.id)) replaced.push_back(std::move(row));
      }
      setRows(std::move(rows));
    }
    needsDerivations = true;
  }
  if (!(m_groupMetadata == configuration.groupMetadata)) {
    setGroupMetadata(std::move(configuration.groupMetadata));
    needsDerivations = true;
  }
  m_disabledApplicationPaths = std::move(configuration.disabledApplications);
  m_suggestedDisabledApplicationPaths = std::move(configuration.suggestedDisabledApplicationPaths);
  if (needsDerivations) {
    if (changedIDs) {
      updateDerivations({&replaced, std::move(changedIDs)});
    } else {
      recomputeDerivations();
    }
  }
  changed();
}

// ---- Stored preferences

bool KeyBindingsContentState::globalEnabled() const {
  return m_defaults.optionalBoolValue(PreferenceKeys::GlobalEnabled).value_or(true);
}

void KeyBindingsContentState::setGlobalEnabled(bool enabled) {
  m_defaults.setBool(PreferenceKeys::GlobalEnabled, enabled);
  if (m_d.setKeyEngineEnabled) m_d.setKeyEngineEnabled(enabled);
}

bool KeyBindingsContentState::starterKeyBindingsBannerDismissed() const {
  return m_defaults.optionalBoolValue(Keys::StarterKeyBindingsBannerDismissed).value_or(false);
}

void KeyBindingsContentState::setStarterKeyBindingsBannerDismissed(bool dismissed) {
  m_defaults.setBool(Keys::StarterKeyBindingsBannerDismissed, dismissed);
}

KeyBindingsViewMode KeyBindingsContentState::keyBindingsViewMode() const {
  // Any text other than the two raw values reads as the default.
  return m_defaults.stringValue(Keys::KeyBindingsViewMode) == rawValue(KeyBindingsViewMode::tree)
             ? KeyBindingsViewMode::tree
             : KeyBindingsViewMode::list;
}

void KeyBindingsContentState::setKeyBindingsViewMode(KeyBindingsViewMode mode) {
  m_defaults.setString(Keys::KeyBindingsViewMode, rawValue(mode));
}

bool KeyBindingsContentState::showsDebugAppScopeEditingMode() const {
  return m_defaults.optionalBoolValue(Keys::ShowDebugAppScopeEditingMode).value_or(false);
}

void KeyBindingsContentState::setShowsDebugAppScopeEditingMode(bool shows) {
  m_defaults.setBool(Keys::ShowDebugAppScopeEditingMode, shows);
}

bool KeyBindingsContentState::isDebugInputActivityRecordingEnabled() const {
  return m_defaults.optionalBoolValue(Keys::DebugInputActivityRecordingEnabled).value_or(false);
}

void KeyBindingsContentState::setDebugInputActivityRecordingEnabled(bool enabled) {
  m_defaults.setBool(Keys::DebugInputActivityRecordingEnabled, enabled);
}

double KeyBindingsContentState::inspectorPanelWidth() const {
  return m_defaults.numberValue(Keys::KeyBindingsInspectorPanelWidth).value_or(defaultInspectorPanelWidth);
}

void KeyBindingsContentState::setInspectorPanelWidth(double width) {
  m_defaults.setNumber(Keys::KeyBindingsInspectorPanelWidth, width);
}

double KeyBindingsContentState::newKeyBindingPanelWidth() const {
  return m_defaults.numberValue(Keys::NewKeyBindingPanelWidth).value_or(defaultNewKeyBindingPanelWidth);
}

void KeyBindingsContentState::setNewKeyBindingPanelWidth(double width) {
  m_defaults.setNumber(Keys::NewKeyBindingPanelWidth, width);
}

// A preference changed, here or elsewhere: react to the two that drive the window.
void KeyBindingsContentState::preferencesDidChange() {
  const bool showsDebugMode = showsDebugAppScopeEditingMode();
  if (showsDebugMode != m_lastShowsDebugAppScopeEditingMode) {
    m_lastShowsDebugAppScopeEditingMode = showsDebugMode;
    if (!showsDebugMode) {
      setAppScopeContext(KeyBindingAppScopeContext::allScopes());
    }
    // The effective context follows the mode.
    if (derivationScope() != m_derivedScope) deriveFromUnchangedRows();
    refreshDeleteMenuRoute();
  }
  const KeyBindingsViewMode mode = keyBindingsViewMode();
  if (mode != m_lastViewMode) {
    m_lastViewMode = mode;
    m_host.disableUnderlyingTableTypeSelect();
  }
  changed();
}

// ---- Selection

void KeyBindingsContentState::clearScrollTarget(const QUuid& id) {
  if (m_scrollTargetRowID == id) {
    m_scrollTargetRowID.reset();
    changed();
  }
}

void KeyBindingsContentState::applySelectedRowIDs(const QSet<QUuid>& ids) {
  if (ids != m_selectedRowIDs) endContinuousTyping();
  if (!ids.isEmpty()) m_selectedTreeNodeID.reset();
  m_selectedRowIDs = ids;
  refreshDeleteMenuRoute(ids);
  changed();
}

void KeyBindingsContentState::restoreSelectionPresentation(const QSet<QUuid>& ids) {
  applySelectedRowIDs(ids);
  m_selectionPresentationResetID = QUuid::createUuid();
  m_host.disableUnderlyingTableTypeSelect();
  changed();
}

void KeyBindingsContentState::setSelectedRowIDs(const QSet<QUuid>& ids, std::function<void()> afterApply) {
  if (ids == m_selectedRowIDs) {
    if (afterApply) afterApply();
    return;
  }
  if (m_isSelectionConfirmationPending) {
    // One question at a time: this request is dropped.
    restoreSelectionPresentation(m_selectedRowIDs);
    return;
  }
  if (m_invalidActionDraft) {
    if (m_selectedRowIDs == QSet<QUuid>{m_invalidActionDraft->rowID}) {
      const KeyBindingInspectorInvalidActionDraft draft = *m_invalidActionDraft;
      confirmSelectionChangeAfterRestoringPresentation(
          m_selectedRowIDs, ids, [this, draft] { return confirmDiscardInvalidActionDraft(draft); },
          [this] { m_invalidActionDraft.reset(); }, std::move(afterApply));
      return;
    }
    m_invalidActionDraft.reset();  // a report about a row no longer alone in the selection
  } else if (m_unsavedShortcutDraft) {
    if (m_selectedRowIDs == QSet<QUuid>{m_unsavedShortcutDraft->rowID}) {
      confirmSelectionChangeAfterRestoringPresentation(
          m_selectedRowIDs, ids, [this] { return confirmDiscardUnsavedShortcutDraft(); },
          [this] { m_unsavedShortcutDraft.reset(); }, std::move(afterApply));
      return;
    }
    m_unsavedShortcutDraft.reset();
  }
  applySelectedRowIDs(ids);
  if (afterApply) afterApply();
}

void KeyBindingsContentState::confirmSelectionChangeAfterRestoringPresentation(
    const QSet<QUuid>& oldIDs, const QSet<QUuid>& newIDs, std::function<bool()> shouldDiscard,
    std::function<void()> discardDraft, std::function<void()> afterApply) {
  m_isSelectionConfirmationPending = true;
  // The list may already show the new selection: show the old one again.
  restoreSelectionPresentation(oldIDs);
  auto decide = [this, oldIDs, newIDs, shouldDiscard = std::move(shouldDiscard),
                 discardDraft = std::move(discardDraft), afterApply = std::move(afterApply)] {
    if (shouldDiscard()) {
      discardDraft();
      applySelectedRowIDs(newIDs);
      if (afterApply) afterApply();
    } else {
      restoreSelectionPresentation(oldIDs);
    }
    m_isSelectionConfirmationPending = false;
    changed();
  };
  // Two turns later: the list has presented the old selection by then.
  later(0, [this, decide = std::move(decide)]() mutable { later(0, std::move(decide)); });
}

bool KeyBindingsContentState::confirmDiscardInvalidActionDraft(const KeyBindingInspectorInvalidActionDraft& draft) {
  return m_alerts.runModal(KeyBindingsAlert::discardInvalidActionDraft(draft.message)) == 0;
}

bool KeyBindingsContentState::confirmDiscardUnsavedShortcutDraft() {
  return m_alerts.runModal(KeyBindingsAlert::discardUnsavedShortcutDraft()) == 0;
}

QSet<QUuid> KeyBindingsContentState::visibleSelection(const QSet<QUuid>& ids,
                                                      const KeyBindingAppScopeContext& context) const {
  QSet<QUuid> result;
  for (const QUuid& id : ids) {
    const FlatKeysAndActionRow* row = rowWithID(id);
    if (!row) continue;
    if (!context.scope || row->applicationScope == *context.scope ||
        !KeyBindingAppScopeContextPresentation::alsoActiveRows({*row}, context.scope).empty()) {
      result.insert(id);
    }
  }
  return result;
}

const FlatKeysAndActionRow* KeyBindingsContentState::rowWithID(const QUuid& id) const {
  if (!m_rows) return nullptr;
  const auto it = m_rowIndex.constFind(id);
  return it == m_rowIndex.constEnd() ? nullptr : &(*m_rows)[*it];
}

std::vector<FlatKeysAndActionRow> KeyBindingsContentState::selectedRows() const {
  std::vector<FlatKeysAndActionRow> result;
  if (!m_rows || m_selectedRowIDs.isEmpty()) return result;
  for (const auto& row : *m_rows) {
    if (m_selectedRowIDs.contains(row.id)) result.push_back(row);
  }
  return result;
}

std::optional<FlatKeysAndActionRow> KeyBindingsContentState::selectedKeyBindingForDetails() const {
  if (m_selectedRowIDs.size() != 1) return std::nullopt;
  const FlatKeysAndActionRow* row = rowWithID(*m_selectedRowIDs.constBegin());
  return row ? std::optional(*row) : std::nullopt;
}

std::optional<KeyBindingTreePresentation::NodeSelection> KeyBindingsContentState::selectedTreeNodeForDetails() const {
  if (keyBindingsViewMode() != KeyBindingsViewMode::tree || !m_selectedTreeNodeID) return std::nullopt;
  for (const KeyBindingTreePresentation* presentation :
       {&derivations().treePresentation, &derivations().alsoActiveTreePresentation}) {
    for (const auto& section : presentation->sections) {
      if (auto node = KeyBindingTreePresentation::node(*m_selectedTreeNodeID, section.nodes)) {
        return KeyBindingTreePresentation::NodeSelection{section.leaderKey, std::move(*node)};
      }
    }
  }
  return std::nullopt;
}

bool KeyBindingsContentState::canDeleteSelectedKeyBindings() const {
  return !keyBindingsAreReadOnly() && !m_selectedRowIDs.isEmpty();
}

void KeyBindingsContentState::refreshDeleteMenuRoute(const std::optional<QSet<QUuid>>& ids) {
  const QSet<QUuid> captured = ids.value_or(m_selectedRowIDs);
  const bool canDelete = !keyBindingsAreReadOnly() && !captured.isEmpty();
  later(0, [this, captured, canDelete] {
    m_host.installDeleteMenuRoute(canDelete, [this, captured, alive = std::weak_ptr<bool>(m_alive)] {
      if (alive.lock()) deleteSelectedRowsFromMenu(captured);
    });
  });
}

void KeyBindingsContentState::deleteSelectedRowsFromMenu(const QSet<QUuid>& ids) {
  if (!confirmKeyBindingsAreWritable()) return;
  if (ids.isEmpty()) {
    reportSoftAssertion(QStringLiteral("delete selected row requested without selected rows"),
                        QStringLiteral(__FILE__), __LINE__);
    return;
  }
  if (m_d.deleteRowsAfterConfirmation) {
    m_d.deleteRowsAfterConfirmation(ids);
  } else {
    deleteRowsAfterConfirmation(ids);
  }
}

void KeyBindingsContentState::showRow(const QUuid& id) {
  if (showsDebugAppScopeEditingMode()) {
    m_appScopeContext = KeyBindingAppScopeContext::allScopes();
    if (derivationScope() != m_derivedScope) deriveFromUnchangedRows();
  }
  setSearchText(QString());
  m_isSearchVisible = false;
  setSelectedRowIDs({id});
  // Also when a question held the selection back.
  m_scrollTargetRowID = id;
  m_host.focusKeyBindingsList();
  changed();
}

// ---- Filter, sort and display

std::vector<KeyBindingSortDescriptor> KeyBindingsContentState::defaultSortOrder() {
  return {KeyBindingSortDescriptor{KeyBindingSortDescriptor::Column::trigger, true,
                                   KeyBindingSortDescriptor::Comparison::plain}};
}

void KeyBindingsContentState::setSearchText(const QString& text) {
  if (text == m_searchText) return;
  m_searchText = text;
  deriveFromUnchangedRows();
  changed();
}

void KeyBindingsContentState::setSearchVisible(bool visible) {
  m_isSearchVisible = visible;
  changed();
}

void KeyBindingsContentState::setSortOrder(const std::vector<KeyBindingSortDescriptor>& sortOrder) {
  if (sortOrder == m_sortOrder) return;
  m_sortOrder = sortOrder;
  deriveFromUnchangedRows();
  changed();
}

void KeyBindingsContentState::focusQuickFilter() {
  m_isSearchVisible = true;
  ++m_searchFocusRequestID;
  changed();
}

void KeyBindingsContentState::editSelectedKeyBinding() {
  if (m_selectedRowIDs.isEmpty()) return;
  ++m_inspectorFocusRequestID;
  changed();
}

void KeyBindingsContentState::setShowsKeyboardShortcutHints(bool shows) {
  m_showsKeyboardShortcutHints = shows;
  changed();
}

void KeyBindingsContentState::setCommandModifierPressed(bool pressed) {
  m_isCommandModifierPressed = pressed;
  changed();
}

void KeyBindingsContentState::setShortcutLocatorPresented(bool presented) {
  m_isShortcutLocatorPresented = presented;
  changed();
}

void KeyBindingsContentState::locateRecordedShortcut(const std::vector<QUuid>& ids) {
  m_isShortcutLocatorPresented = false;
  if (ids.empty()) {
    changed();
    return;
  }
  const QUuid first = ids.front();
  if (showsDebugAppScopeEditingMode()) {
    m_appScopeContext = KeyBindingAppScopeContext::allScopes();
    if (derivationScope() != m_derivedScope) deriveFromUnchangedRows();
  }
  setSearchText(QString());
  m_isSearchVisible = false;
  // Held back by a question, the selection moves (and scrolls) only if the
  // user lets it.
  setSelectedRowIDs(QSet<QUuid>(ids.begin(), ids.end()), [this, first] {
    m_scrollTargetRowID = first;
    m_host.focusKeyBindingsList();
    changed();
  });
  changed();
}

QString KeyBindingsContentState::filterSummaryText() const {
  const auto expression = KeyBindingFilterExpression::from(m_searchText);
  const QString text = expression ? expression->displayText() : m_searchText;
  if (showsDebugAppScopeEditingMode() && m_appScopeContext.scope) {
    const QString scopeText = scopeDisplayText(*m_appScopeContext.scope);
    return text.isEmpty() ? scopeText : localized("%1 and %2").arg(scopeText, text);
  }
  return text;
}

// ---- App-scope context

KeyBindingAppScopeContext KeyBindingsContentState::effectiveAppScopeContext() const {
  return showsDebugAppScopeEditingMode() ? m_appScopeContext : KeyBindingAppScopeContext::allScopes();
}

std::optional<ApplicationScope> KeyBindingsContentState::derivationScope() const {
  return effectiveAppScopeContext().scope;
}

void KeyBindingsContentState::setAppScopeContext(const KeyBindingAppScopeContext& context) {
  m_appScopeContext = showsDebugAppScopeEditingMode() ? context : KeyBindingAppScopeContext::allScopes();
  if (derivationScope() != m_derivedScope) deriveFromUnchangedRows();
  // The selection change keeps its guard: the context has changed already
  // when the user is asked about an unsaved edit.
  setSelectedRowIDs(visibleSelection(m_selectedRowIDs, m_appScopeContext));
  changed();
}

ApplicationScope KeyBindingsContentState::scopeForNewBindings() const {
  return derivationScope().value_or(ApplicationScope::allBut());
}

std::vector<ApplicationScope> KeyBindingsContentState::appScopeMenuScopes() const {
  QSet<ApplicationScope> scopes;
  if (m_rows) {
    for (const auto& row : *m_rows) scopes.insert(row.applicationScope);
  }
  scopes.insert(ApplicationScope::allBut());
  if (showsDebugAppScopeEditingMode() && m_appScopeContext.scope) scopes.insert(*m_appScopeContext.scope);
  std::vector<ApplicationScope> result(scopes.begin(), scopes.end());
  std::stable_sort(result.begin(), result.end());
  return result;
}

QString KeyBindingsContentState::appScopeContextTitle() const {
  return m_appScopeContext.scope ? scopeDisplayText(*m_appScopeContext.scope) : localized("All Scopes");
}

QString KeyBindingsContentState::appScopeContextSubtitle() const {
  return m_appScopeContext.scope
             ? localized("New key bindings are added here.")
             : localized("Showing every App Scope. New key bindings are added to All Applications.");
}

bool KeyBindingsContentState::isAppScopeContextActive() const {
  return showsDebugAppScopeEditingMode() && m_appScopeContext.scope.has_value();
}

void KeyBindingsContentState::setCustomAppScopeDraft(const ApplicationScopeDraft& draft) {
  m_customAppScopeDraft = draft;
  changed();
}

void KeyBindingsContentState::setSelectedCustomScopeApplicationRowPath(const std::optional<QString>& path) {
  m_selectedCustomScopeApplicationRowPath = path;
  changed();
}

void KeyBindingsContentState::beginCustomAppScope() {
  m_customAppScopeDraft = ApplicationScopeDraft();
  m_customAppScopeDraft.kind = ApplicationScopeDraftKind::only;
  m_selectedCustomScopeApplicationRowPath.reset();
  m_isCustomAppScopeSheetPresented = true;
  changed();
}

void KeyBindingsContentState::useCustomAppScope(const ApplicationScope& scope) {
  setAppScopeContext(KeyBindingAppScopeContext::scoped(scope));
  m_isCustomAppScopeSheetPresented = false;
  changed();
}

void KeyBindingsContentState::cancelCustomAppScope() {
  m_isCustomAppScopeSheetPresented = false;
  changed();
}

// ---- Banners and sheets

void KeyBindingsContentState::setShowDisabledApplications(bool shows) {
  m_showDisabledApplications = shows;
  changed();
}

void KeyBindingsContentState::dismissStarterKeyBindingsBanner() {
  m_starterKeyBindingsBannerDismissedThisLaunch = true;
  setStarterKeyBindingsBannerDismissed(true);
  changed();
}

bool KeyBindingsContentState::shouldShowStarterKeyBindingsBanner() const {
  if (m_d.arguments.contains(Args::hideStarterBanner)) return false;
  const bool hasStarterRow =
      m_rows && std::any_of(m_rows->begin(), m_rows->end(), [](const FlatKeysAndActionRow& row) {
        return row.action.actionDescription && row.action.actionDescription->startsWith(QStringLiteral("Starter:"));
      });
  if (!hasStarterRow) return false;
  if (m_starterKeyBindingsBannerDismissedThisLaunch) return false;
  if (m_d.arguments.contains(Args::showStarterBanner)) return true;
  return !starterKeyBindingsBannerDismissed();
}

QStringList KeyBindingsContentState::disabledApplicationPreviewPaths() const {
  return m_disabledApplicationPaths.size() < 4 ? m_disabledApplicationPaths : m_disabledApplicationPaths.mid(0, 3);
}

std::optional<DebugKeyBindingsFileStatus> KeyBindingsContentState::debugKeyBindingsFileStatus() const {
  return m_store.debugKeyBindingsFileStatus();
}

bool KeyBindingsContentState::keyBindingsAreReadOnly() const {
  const auto status = debugKeyBindingsFileStatus();
  return status && !status->isWritable;
}

bool KeyBindingsContentState::confirmKeyBindingsAreWritable() {
  if (!keyBindingsAreReadOnly()) return true;
  m_alerts.runModal(KeyBindingsAlert::readOnlyKeyBindings());
  return false;
}

// ---- New-binding panel and inspector reports

void KeyBindingsContentState::openNewKeyBindingPanel() {
  beginInspectorDraft(InspectorDraftMode::newBinding,
                      inspectorNewBindingDraft(scopeForNewBindings(), m_preferences.defaultLeaderKeyForNewBindings(),
                                               m_d.arguments));
}

void KeyBindingsContentState::beginInspectorDraft(InspectorDraftMode mode, const FlatKeysAndActionRow& draft) {
  if (!confirmKeyBindingsAreWritable()) return;
  m_inspectorDraftMode = mode;
  // A clearing still pending from an earlier close now finds another token.
  m_panelDismissalToken = QUuid::createUuid();
  m_panelWasEdited = false;
  m_invalidActionDraft.reset();
  m_unsavedShortcutDraft.reset();
  m_panelInitialDraft = draft;
  m_panelDraft = draft;
  m_panelIsPresented = true;
  changed();
}

void KeyBindingsContentState::setNewKeyBindingPanelDraft(const FlatKeysAndActionRow& draft) {
  if (m_panelDraft && *m_panelDraft == draft) return;
  m_panelDraft = draft;
  m_panelWasEdited = true;
  changed();
}

bool KeyBindingsContentState::newKeyBindingPanelHasChanges() const {
  if (!m_panelDraft || !m_panelInitialDraft) return false;
  // Rows compare by their stored text: an edit undone by hand is no change.
  return (m_panelWasEdited && !(*m_panelDraft == *m_panelInitialDraft)) || m_unsavedShortcutDraft.has_value();
}

void KeyBindingsContentState::dismissNewKeyBindingPanel() {
  const QUuid token = QUuid::createUuid();
  m_panelDismissalToken = token;
  m_panelIsPresented = false;
  m_shortcutEditorIsActive = false;
  // The panel slides out with its content; clear it once it is gone.
  later(newKeyBindingPanelClearDelay, [this, token] {
    if (m_panelDismissalToken != token) return;
    m_panelDraft.reset();
    m_panelInitialDraft.reset();
    m_panelWasEdited = false;
    m_invalidActionDraft.reset();
    m_unsavedShortcutDraft.reset();
    m_inspectorDraftMode = InspectorDraftMode::newBinding;
    changed();
  });
  changed();
}

void KeyBindingsContentState::setInspectorInvalidActionDraft(
    const std::optional<KeyBindingInspectorInvalidActionDraft>& draft) {
  m_invalidActionDraft = draft;
  changed();
}

void KeyBindingsContentState::setInspectorUnsavedShortcutDraft(
    const std::optional<KeyBindingInspectorUnsavedShortcutDraft>& draft) {
  m_unsavedShortcutDraft = draft;
  if (draft) endContinuousTyping();
  changed();
}

void KeyBindingsContentState::setShortcutEditorIsActive(bool active) {
  m_shortcutEditorIsActive = active;
  // Recording a shortcut is not typing: the next change is a step of its own.
  if (active) endContinuousTyping();
  changed();
}

void KeyBindingsContentState::viewDidAppear() {
  if (!m_didApplyDebugSheetPresentation) {
    m_didApplyDebugSheetPresentation = true;
    if (m_d.arguments.contains(Args::showNewKeyBindingInspector)) openNewKeyBindingPanel();
  }
  if (m_d.arguments.contains(Args::selectFirstKeyBinding) && m_rows && !m_rows->empty()) {
    setSelectedRowIDs({m_rows->front().id});
  }
  refreshDeleteMenuRoute();
  m_host.disableUnderlyingTableTypeSelect();
  if (m_d.arguments.contains(Args::showKeyboardShortcutHints)) m_showsKeyboardShortcutHints = true;
  changed();
}

// ---- Derived data

void KeyBindingsContentState::recomputeDerivations() { updateDerivations({}); }

void KeyBindingsContentState::updateDerivations(const KeyBindingDerivationCache::RowChange& rowChange) {
  m_derivedScope = derivationScope();
  KeyBindingDerivationCache::Inputs inputs{&m_rows,          m_searchText,    m_sortOrder,
                                           m_derivedScope,   m_groupMetadata, alsoActiveNodeIDScope};
  m_derivationCache.update(inputs, rowChange);
}

void KeyBindingsContentState::deriveFromUnchangedRows() {
  static const std::vector<FlatKeysAndActionRow> none;
  updateDerivations({&none, QSet<QUuid>()});
}

// ---- Inspector pane

double KeyBindingsContentState::inspectorPaneWidth(double containerWidth) const {
  return m_inspectorPane.clampedTrailingWidth(containerWidth, inspectorPanelWidth());
}

void KeyBindingsContentState::inspectorPaneDragChanged(double translation, double containerWidth) {
  m_inspectorPane.dragChanged(translation, containerWidth, inspectorPanelWidth());
  changed();
}

void KeyBindingsContentState::inspectorPaneDragEnded() {
  if (const auto width = m_inspectorPane.dragEnded()) setInspectorPanelWidth(*width);
  changed();
}

// ---- Keyboard navigation

std::vector<KeyBindingsContentState::NavigationEntry> KeyBindingsContentState::navigationEntries() const {
  if (!derivations().filteredRows) return {};
  if (keyBindingsViewMode() == KeyBindingsViewMode::tree) {
    return derivations().treePresentation.visibleNavigationEntries(m_collapsedTreeNodeIDs);
  }
  std::vector<NavigationEntry> entries;
  entries.reserve(derivations().filteredRows->size());
  for (const auto& row : *derivations().filteredRows) entries.push_back(NavigationEntry::action(row.id));
  return entries;
}

std::optional<KeyBindingsContentState::NavigationEntry> KeyBindingsContentState::currentNavigationEntry() const {
  if (m_selectedTreeNodeID) return NavigationEntry::node(*m_selectedTreeNodeID);
  if (m_selectedRowIDs.size() == 1) return NavigationEntry::action(*m_selectedRowIDs.constBegin());
  return std::nullopt;
}

std::optional<KeyBindingsContentState::Node> KeyBindingsContentState::findNode(
    const QString& id, const KeyBindingTreePresentation& presentation) const {
  for (const auto& section : presentation.sections) {
    if (auto node = KeyBindingTreePresentation::node(id, section.nodes)) return node;
  }
  return std::nullopt;
}

void KeyBindingsContentState::selectNavigationEntry(const NavigationEntry& entry) {
  switch (entry.kind) {
    case NavigationEntry::Kind::action: selectKeyBindingRow(entry.actionID); return;
    case NavigationEntry::Kind::node:
      if (const auto node = findNode(entry.nodeID, derivations().treePresentation)) selectTreeNode(*node);
      return;
  }
}

void KeyBindingsContentState::selectKeyBindingRow(const QUuid& id) {
  setSelectedRowIDs({id});
  // The list scrolls at once, whatever the guard decides; the outline keeps its place.
  if (keyBindingsViewMode() == KeyBindingsViewMode::list) {
    m_scrollTargetRowID = id;
    changed();
  }
}

void KeyBindingsContentState::selectTreeNode(const Node& node) {
  const QString id = node.id();
  setSelectedRowIDs({}, [this, id] {
    m_selectedTreeNodeID = id;
    refreshDeleteMenuRoute(QSet<QUuid>{});
    changed();
  });
}

void KeyBindingsContentState::moveKeyBindingSelection(SelectionMove move) {
  const auto entries = navigationEntries();
  if (entries.empty()) return;
  const auto current = currentNavigationEntry();
  const auto it = current ? std::find(entries.begin(), entries.end(), *current) : entries.end();
  if (it == entries.end()) {
    selectNavigationEntry(move == SelectionMove::down ? entries.front() : entries.back());
    return;
  }
  const auto index = static_cast<size_t>(it - entries.begin());
  const size_t next = move == SelectionMove::down ? std::min(index + 1, entries.size() - 1) : (index == 0 ? 0 : index - 1);
  selectNavigationEntry(entries[next]);
}

void KeyBindingsContentState::selectEdge(SelectionEdge edge) {
  const auto entries = navigationEntries();
  if (entries.empty()) return;
  selectNavigationEntry(edge == SelectionEdge::first ? entries.front() : entries.back());
}

void KeyBindingsContentState::collapseFocusedOutlineNode() {
  if (keyBindingsViewMode() != KeyBindingsViewMode::tree) return;
  const auto current = currentNavigationEntry();
  if (!current) return;
  const KeyBindingTreePresentation& presentation = derivations().treePresentation;
  if (current->kind == NavigationEntry::Kind::action) {
    if (const auto parent = presentation.branchParentNodeID(current->actionID)) {
      collapseTreeNodeAndSelect(*parent, presentation);
    }
    return;
  }
  const auto node = findNode(current->nodeID, presentation);
  if (node && !node->children.empty() && !m_collapsedTreeNodeIDs.contains(current->nodeID)) {
    m_collapsedTreeNodeIDs.insert(current->nodeID);
    changed();
    return;
  }
  if (const auto parent = presentation.branchParentNodeID(current->nodeID)) {
    collapseTreeNodeAndSelect(*parent, presentation);
  }
}

void KeyBindingsContentState::expandFocusedOutlineNode() {
  if (keyBindingsViewMode() != KeyBindingsViewMode::tree) return;
  const auto current = currentNavigationEntry();
  if (!current || current->kind != NavigationEntry::Kind::node) return;
  if (!m_collapsedTreeNodeIDs.contains(current->nodeID)) return;
  const auto node = findNode(current->nodeID, derivations().treePresentation);
  if (!node || node->children.empty()) return;
  m_collapsedTreeNodeIDs.remove(current->nodeID);
  changed();
}

void KeyBindingsContentState::collapseAllOutlineNodes() {
  m_collapsedTreeNodeIDs = derivations().treePresentation.collapsibleNodeIDs();
  changed();
  preserveTreeSelectionAfterCollapse(std::nullopt, derivations().treePresentation);
}

void KeyBindingsContentState::expandAllOutlineNodes() {
  m_collapsedTreeNodeIDs.clear();
  changed();
}

void KeyBindingsContentState::toggleTreeNode(const Node& node) {
  const QString id = node.id();
  if (m_collapsedTreeNodeIDs.remove(id)) {
    changed();
    return;
  }
  m_collapsedTreeNodeIDs.insert(id);
  changed();
  preserveTreeSelectionAfterCollapse(node, derivations().treePresentation);
}

void KeyBindingsContentState::collapseTreeNodeAndSelect(const QString& nodeID,
                                                        const KeyBindingTreePresentation& presentation) {
  const auto node = findNode(nodeID, presentation);
  if (!node || node->children.empty()) return;
  m_collapsedTreeNodeIDs.insert(nodeID);
  changed();
  selectTreeNode(*node);
}

QSet<QString> KeyBindingsContentState::visibleNodeIDSet(const KeyBindingTreePresentation& presentation) const {
  QSet<QString> ids;
  for (const auto& entry : presentation.visibleNavigationEntries(m_collapsedTreeNodeIDs)) {
    if (entry.kind == NavigationEntry::Kind::node) ids.insert(entry.nodeID);
  }
  return ids;
}

std::optional<KeyBindingsContentState::Node> KeyBindingsContentState::nearestVisibleAncestorNode(
    const QSet<QUuid>& actionIDs, const KeyBindingTreePresentation& presentation) const {
  if (actionIDs.isEmpty()) return std::nullopt;
  const QSet<QString> visible = visibleNodeIDSet(presentation);
  std::optional<QString> candidate = presentation.branchParentNodeID(*actionIDs.constBegin());
  while (candidate) {
    if (visible.contains(*candidate)) return findNode(*candidate, presentation);
    candidate = presentation.branchParentNodeID(*candidate);
  }
  return std::nullopt;
}

void KeyBindingsContentState::preserveTreeSelectionAfterCollapse(const std::optional<Node>& fallbackNode,
                                                                 const KeyBindingTreePresentation& presentation) {
  if (m_selectedTreeNodeID || m_selectedRowIDs.isEmpty()) return;
  QSet<QUuid> kept;
  for (const QUuid& id : presentation.visibleActionIDs(m_collapsedTreeNodeIDs)) {
    if (m_selectedRowIDs.contains(id)) kept.insert(id);
  }
  if (!kept.isEmpty()) {
    if (kept != m_selectedRowIDs) setSelectedRowIDs(kept);
    return;
  }
  const std::optional<Node> node = fallbackNode ? fallbackNode : nearestVisibleAncestorNode(m_selectedRowIDs, presentation);
  if (node) selectTreeNode(*node);
}

}  // namespace editor
