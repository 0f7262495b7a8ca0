#pragma once
// The state of the key-bindings window, without a screen: the window's own
// copy of the configuration's rows, group names and disabled applications
// (reloaded when the store announces a change), the selection with its guard
// for unsaved inspector edits, the quick filter, sort order, view mode and
// app-scope context, the new-binding panel's drafts, the side panes' widths,
// keyboard navigation over the list and outline, and the derived data the
// list, outline and inspector show.
//
// Everything runs on the main thread. Work the window defers (the discard
// question two turns after a refused selection change, the delete-menu route,
// clearing a closed panel's drafts) goes through the injected scheduler, so
// tests drive the turns. The widgets bind to this class and forward user
// actions to it; what must happen on screen goes through KeyBindingsContentHost.
//
// The editing road (updating, deleting, pasting and importing rows, with
// undo) is built on this class separately; `Dependencies::deleteRowsAfterConfirmation`
// is where the Edit menu's Delete hands over to it.
#include <QObject>
#include <QSet>
#include <QUndoStack>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "common/Clock.h"
#include "common/SerialQueue.h"
#include "editor/ApplicationScopeDraft.h"
#include "editor/KeyBindingDerivations.h"
#include "editor/KeyBindingInspectorReports.h"
#include "editor/KeyBindingTreePresentation.h"
#include "editor/inspector/InspectorDraftMode.h"
#include "editor/window/KeyBindingAppScopeContext.h"
#include "editor/window/KeyBindingsAlerts.h"
#include "editor/window/KeyBindingsContentHost.h"
#include "editor/window/ResizableTrailingPaneLayoutState.h"
#include "model/FlatKeysAndActionRow.h"
#include "model/KeyGroupNames.h"
#include "model/PreferenceKeys.h"
#include "platform/UserDefaults.h"
#include "store/ConfigurationEdit.h"
#include "store/DebugKeyBindingsFile.h"
#include "store/KeyBindingPackage.h"
#include "store/NotificationNames.h"
#include "store/PackageMerge.h"

class ConfigurationStore;
namespace platform {
class ClipboardCapture;
class Pasteboard;
}
class PreferencesManager;

namespace editor {

// List table or outline; stored as "List" or "Outline".
enum class KeyBindingsViewMode { list, tree };

// The window's keys live in the one preference table.
namespace KeyBindingsWindowPreferenceKeys = ::PreferenceKeys;

namespace KeyBindingsWindowArguments {
inline const QString showDisabledApplications = QStringLiteral("--debug-show-disabled-applications");
inline const QString hideStarterBanner = QStringLiteral("--debug-hide-starter-key-bindings-banner");
inline const QString showStarterBanner = QStringLiteral("--debug-show-starter-key-bindings-banner");
inline const QString showNewKeyBindingInspector = QStringLiteral("--debug-show-new-key-binding-inspector");
inline const QString selectFirstKeyBinding = QStringLiteral("--debug-select-first-key-binding");
inline const QString showKeyboardShortcutHints = QStringLiteral("--debug-show-keyboard-shortcut-hints");
}  // namespace KeyBindingsWindowArguments

// How bindings were added, for the notification-permission request.
enum class NewBindingsOrigin { editorSave, importedBindings };

// A file panel the window asks for: an open panel for imports, a save panel
// for exports. The widget layer shows the desktop's file dialog.
struct KeyBindingsFilePanel {
  enum class Kind { open, save };
  Kind kind = Kind::open;
  QString title;
  QString prompt;
  QString directory;      // the Downloads folder, or empty
  QString suggestedName;  // save panels only
  QStringList nameFilters;
  bool operator==(const KeyBindingsFilePanel&) const = default;
};

class KeyBindingsContentState {
 public:
  using NavigationEntry = KeyBindingTreePresentation::NavigationEntry;
  using Node = KeyBindingTreePresentation::Node;

  struct Dependencies {
    QStringList arguments;  // the process's launch arguments
    // Switches the key engine on (after it dropped its cached preferences)
    // or off; the global on/off switch calls it after storing the value.
    std::function<void(bool enabled)> setKeyEngineEnabled;
    // The editing road's deletion with its confirmation, for the Edit menu's
    // Delete (never called with an empty set).
    // Without it the Edit menu's Delete runs this state's own deletion.
    std::function<void(const QSet<QUuid>&)> deleteRowsAfterConfirmation;
    // The clipboard that copy and paste use.
    platform::Pasteboard* pasteboard = nullptr;
    // Reads the clipboard for a paste off the main thread, bounded in time
    // and size; without it a paste reads `pasteboard` at once.
    platform::ClipboardCapture* clipboardCapture = nullptr;
    // Runs a file panel modally: the chosen path, or nothing when cancelled.
    std::function<std::optional<QString>(const KeyBindingsFilePanel&)> chooseFile;
    // Asks for notification permission for bindings the user just added,
    // when one of them is an enabled notification action.
    std::function<void(const std::vector<FlatKeysAndActionRow>&, NewBindingsOrigin)> ensureNotificationAuthorization;
    // Tells keystrokes in one field apart from later edits (default: the system clock).
    std::shared_ptr<common::Clock> clock;
  };

  static constexpr double toolbarControlHeight = 28;
  static constexpr double toolbarIconButtonWidth = 34;
  static constexpr double inspectorPanelMinWidth = 280;
  static constexpr double inspectorPanelMaxWidth = 560;
  static constexpr double keyBindingsListMinWidth = 500;
  static constexpr WidthRange newKeyBindingPanelResizeRange{320, 640};
  static constexpr double defaultInspectorPanelWidth = 320;
  static constexpr double defaultNewKeyBindingPanelWidth = 380;
  static constexpr double newKeyBindingPanelClearDelay = 0.28;  // seconds after closing
  static inline const QString alsoActiveNodeIDScope = QStringLiteral("also-active");
  // Edits of one field further apart than this are separate undo steps.
  static constexpr double typingPause = 3;

  // Reads the configuration and computes the derivations; observes the
  // store's rows-updated, show-row and show-new-panel notifications and the
  // user defaults until destroyed.
  KeyBindingsContentState(ConfigurationStore& store, PreferencesManager& preferences,
                          NotificationCenter& notifications, common::Scheduler& scheduler,
                          KeyBindingsAlertPresenter& alerts, KeyBindingsContentHost& host, Dependencies dependencies);
  ~KeyBindingsContentState();
  KeyBindingsContentState(const KeyBindingsContentState&) = delete;
  KeyBindingsContentState& operator=(const KeyBindingsContentState&) = delete;

  // ---- Configuration mirror

  const std::optional<std::vector<FlatKeysAndActionRow>>& flatKeysAndActionRows() const { return m_rows; }
  const std::vector<KeyBindingGroupMetadata>& keyBindingGroupMetadata() const { return m_groupMetadata; }
  const QStringList& disabledApplicationPaths() const { return m_disabledApplicationPaths; }
  const QStringList& suggestedDisabledApplicationPaths() const { return m_suggestedDisabledApplicationPaths; }
  // The rows from the store again; equal rows are kept as they are, group
  // names and disabled applications are always taken.
  void reloadConfigurationMirror();

  // ---- Stored preferences (read from the user defaults on every use)

  bool globalEnabled() const;
  // Stores the value, then switches the engine on (dropping its cached
  // preferences) or off, also when the value did not change.
  void setGlobalEnabled(bool enabled);
  bool starterKeyBindingsBannerDismissed() const;
  void setStarterKeyBindingsBannerDismissed(bool dismissed);
  KeyBindingsViewMode keyBindingsViewMode() const;
  void setKeyBindingsViewMode(KeyBindingsViewMode mode);
  bool showsDebugAppScopeEditingMode() const;
  void setShowsDebugAppScopeEditingMode(bool shows);
  bool isDebugInputActivityRecordingEnabled() const;
  void setDebugInputActivityRecordingEnabled(bool enabled);
  double inspectorPanelWidth() const;
  void setInspectorPanelWidth(double width);
  double newKeyBindingPanelWidth() const;
  void setNewKeyBindingPanelWidth(double width);

  // ---- Selection

  const QSet<QUuid>& selectedRowIDs() const { return m_selectedRowIDs; }
  const std::optional<QString>& selectedTreeNodeID() const { return m_selectedTreeNodeID; }
  const std::optional<QUuid>& scrollTargetRowID() const { return m_scrollTargetRowID; }
  // Empties the scroll target when it still holds `id` (the list scrolled).
  void clearScrollTarget(const QUuid& id);
  const QUuid& selectionPresentationResetID() const { return m_selectionPresentationResetID; }
  bool isSelectionConfirmationPending() const { return m_isSelectionConfirmationPending; }

  // The one way the selection of bindings changes. Applies at once unless
  // the single selected binding holds an unsaved inspector edit: then the old
  // selection is presented again and the user is asked two turns later.
  // While that question is open every further request is refused.
  void setSelectedRowIDs(const QSet<QUuid>& ids, std::function<void()> afterApply = {});
  // Makes `ids` the selection without a guard and has the list show it anew.
  void restoreSelectionPresentation(const QSet<QUuid>& ids);
  // The ids whose binding exists and is shown in `context`.
  QSet<QUuid> visibleSelection(const QSet<QUuid>& ids, const KeyBindingAppScopeContext& context) const;

  // The selected rows in stored order.
  std::vector<FlatKeysAndActionRow> selectedRows() const;
  std::optional<FlatKeysAndActionRow> selectedKeyBindingForDetails() const;
  std::optional<KeyBindingTreePresentation::NodeSelection> selectedTreeNodeForDetails() const;
  bool canDeleteSelectedKeyBindings() const;

  // Installs, one turn later, the Edit menu's Delete route for `ids` (the
  // current selection when none are given).
  void refreshDeleteMenuRoute(const std::optional<QSet<QUuid>>& ids = std::nullopt);

  // Reveals one binding: all scopes, no filter, selected, scrolled to, focused.
  void showRow(const QUuid& id);

  // ---- Filter, sort and display

  const QString& searchText() const { return m_searchText; }
  void setSearchText(const QString& text);
  bool isSearchVisible() const { return m_isSearchVisible; }
  void setSearchVisible(bool visible);
  const std::vector<KeyBindingSortDescriptor>& sortOrder() const { return m_sortOrder; }
  void setSortOrder(const std::vector<KeyBindingSortDescriptor>& sortOrder);
  static std::vector<KeyBindingSortDescriptor> defaultSortOrder();
  int searchFocusRequestID() const { return m_searchFocusRequestID; }
  // Shows the quick filter and moves keyboard focus into it.
  void focusQuickFilter();
  int inspectorFocusRequestID() const { return m_inspectorFocusRequestID; }
  // With a selection: keyboard focus to the inspector's action.
  void editSelectedKeyBinding();
  bool showsKeyboardShortcutHints() const { return m_showsKeyboardShortcutHints; }
  void setShowsKeyboardShortcutHints(bool shows);
  bool isCommandModifierPressed() const { return m_isCommandModifierPressed; }
  void setCommandModifierPressed(bool pressed);
  bool isShortcutLocatorPresented() const { return m_isShortcutLocatorPresented; }
  void setShortcutLocatorPresented(bool presented);
  // The Find-by-Shortcut panel's result: closes the panel and, when rows
  // matched, lists every one of them (no filter, all scopes in the debug
  // scope mode), selects them, scrolls to the first and focuses the list.
  void locateRecordedShortcut(const std::vector<QUuid>& ids);
  // The filter as the empty-result message names it, with the app scope.
  QString filterSummaryText() const;

  // ---- App-scope context

  const KeyBindingAppScopeContext& appScopeContext() const { return m_appScopeContext; }
  // The context while the debug app-scope mode is on, else all scopes.
  KeyBindingAppScopeContext effectiveAppScopeContext() const;
  // Stores the context (all scopes while the debug mode is off) and narrows
  // the selection to what the context shows, through the selection guard.
  void setAppScopeContext(const KeyBindingAppScopeContext& context);
  // The scope new bindings start in.
  ApplicationScope scopeForNewBindings() const;
  // The app-scope menu's scopes, most specific first, all applications last.
  std::vector<ApplicationScope> appScopeMenuScopes() const;
  // "All Scopes" or the scope's display text.
  QString appScopeContextTitle() const;
  QString appScopeContextSubtitle() const;
  // The debug mode is on and a scope is chosen.
  bool isAppScopeContextActive() const;
  const ApplicationScopeDraft& customAppScopeDraft() const { return m_customAppScopeDraft; }
  void setCustomAppScopeDraft(const ApplicationScopeDraft& draft);
  const std::optional<QString>& selectedCustomScopeApplicationRowPath() const {
    return m_selectedCustomScopeApplicationRowPath;
  }
  void setSelectedCustomScopeApplicationRowPath(const std::optional<QString>& path);
  bool isCustomAppScopeSheetPresented() const { return m_isCustomAppScopeSheetPresented; }
  // "Use Custom App Scope...": an empty `only` draft in the sheet.
  void beginCustomAppScope();
  // The sheet's "Use" and "Cancel".
  void useCustomAppScope(const ApplicationScope& scope);
  void cancelCustomAppScope();

  // ---- Banners and sheets

  bool showDisabledApplications() const { return m_showDisabledApplications; }
  void setShowDisabledApplications(bool shows);
  bool starterKeyBindingsBannerDismissedThisLaunch() const { return m_starterKeyBindingsBannerDismissedThisLaunch; }
  // "Got it": hidden for this run and for good.
  void dismissStarterKeyBindingsBanner();
  bool shouldShowStarterKeyBindingsBanner() const;
  // All of them under four, else the first three.
  QStringList disabledApplicationPreviewPaths() const;
  std::optional<DebugKeyBindingsFileStatus> debugKeyBindingsFileStatus() const;
  // A debug key-bindings file is in use and cannot be written.
  bool keyBindingsAreReadOnly() const;

  // ---- New-binding panel and inspector reports

  const std::optional<FlatKeysAndActionRow>& newKeyBindingPanelInitialDraft() const { return m_panelInitialDraft; }
  const std::optional<FlatKeysAndActionRow>& newKeyBindingPanelDraft() const { return m_panelDraft; }
  InspectorDraftMode inspectorDraftMode() const { return m_inspectorDraftMode; }
  bool newKeyBindingPanelIsPresented() const { return m_panelIsPresented; }
  const QUuid& newKeyBindingPanelDismissalToken() const { return m_panelDismissalToken; }
  bool newKeyBindingPanelWasEdited() const { return m_panelWasEdited; }
  // Opens the panel with a fresh draft in the scope for new bindings.
  void openNewKeyBindingPanel();
  // Opens the panel with `draft`; with read-only key bindings it alerts and
  // opens nothing.
  void beginInspectorDraft(InspectorDraftMode mode, const FlatKeysAndActionRow& draft);
  // The panel wrote its draft; a different draft marks the panel edited.
  void setNewKeyBindingPanelDraft(const FlatKeysAndActionRow& draft);
  // Closing the panel loses work.
  bool newKeyBindingPanelHasChanges() const;
  // Hides the panel; its drafts are cleared a moment later unless it opens again.
  void dismissNewKeyBindingPanel();

  const std::optional<KeyBindingInspectorInvalidActionDraft>& inspectorInvalidActionDraft() const {
    return m_invalidActionDraft;
  }
  void setInspectorInvalidActionDraft(const std::optional<KeyBindingInspectorInvalidActionDraft>& draft);
  const std::optional<KeyBindingInspectorUnsavedShortcutDraft>& inspectorUnsavedShortcutDraft() const {
    return m_unsavedShortcutDraft;
  }
  void setInspectorUnsavedShortcutDraft(const std::optional<KeyBindingInspectorUnsavedShortcutDraft>& draft);
  bool shortcutEditorIsActive() const { return m_shortcutEditorIsActive; }
  void setShortcutEditorIsActive(bool active);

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

  // ---- Derived data

  const KeyBindingDerivations& derivations() const { return m_derivationCache.derivations(); }
  // Derives everything again from all rows.
  void recomputeDerivations();

  // ---- Keyboard navigation over the list and outline

  const QSet<QString>& collapsedTreeNodeIDs() const { return m_collapsedTreeNodeIDs; }
  // Up/Down stops in display order; none while no rows are loaded.
  std::vector<NavigationEntry> navigationEntries() const;
  std::optional<NavigationEntry> currentNavigationEntry() const;
  void selectNavigationEntry(const NavigationEntry& entry);
  void selectKeyBindingRow(const QUuid& id);
  // Selects a group node of the outline in place of rows, through the guard.
  void selectTreeNode(const Node& node);
  enum class SelectionMove { up, down };
  enum class SelectionEdge { first, last };
  void moveKeyBindingSelection(SelectionMove move);
  void selectEdge(SelectionEdge edge);
  void collapseFocusedOutlineNode();
  void expandFocusedOutlineNode();
  void collapseAllOutlineNodes();
  void expandAllOutlineNodes();
  // The disclosure triangle of one node.
  void toggleTreeNode(const Node& node);
  void collapseTreeNodeAndSelect(const QString& nodeID, const KeyBindingTreePresentation& presentation);
  void preserveTreeSelectionAfterCollapse(const std::optional<Node>& fallbackNode,
                                          const KeyBindingTreePresentation& presentation);
  std::optional<Node> nearestVisibleAncestorNode(const QSet<QUuid>& actionIDs,
                                                 const KeyBindingTreePresentation& presentation) const;
  QSet<QString> visibleNodeIDSet(const KeyBindingTreePresentation& presentation) const;

  // ---- Inspector pane

  // The inspector's width in a window content this wide.
  double inspectorPaneWidth(double containerWidth) const;
  // The divider moved `translation` points since the drag began.
  void inspectorPaneDragChanged(double translation, double containerWidth);
  // Stores the dragged width, once per drag.
  void inspectorPaneDragEnded();
  const ResizableTrailingPaneLayoutState& inspectorPaneLayout() const { return m_inspectorPane; }

  // ---- Editing road
  //
  // Every change updates the window's copy of the rows or group names and
  // reaches the store as the rows and names it touches (a ConfigurationEdit),
  // applied to the configuration as the store holds it then, so that what
  // another writer added meanwhile stays; after the read-only guard: with a
  // read-only debug key-bindings file nothing changes, not even the window's
  // copy. An undo step undoes its own change the same way; there is no redo.
  // A change of the rows or group names from elsewhere drops only the steps
  // whose rows or names it changed, which undoing would take back.

  struct UndoStep;  // what one entry of the undo stack undoes
  QUndoStack& undoStack() { return *m_undoStack; }
  // Undoes the newest step that is still possible; nothing is left to redo.
  void undo();
  // The keyboard focus moved: the next edit of a field is a new undo step,
  // not more of the typing before.
  void endContinuousTyping();

  // The inspector's one road for an edit of one binding. The result keeps the
  // row's id; an identical result saves nothing.
  void updateRow(const QUuid& id, const QString& actionName,
                 const std::function<FlatKeysAndActionRow(FlatKeysAndActionRow)>& transform);
  // Names the group on `keys` (a blank name removes it); saved at once.
  void updateGroupName(const LeaderKey& leaderKey, const std::vector<int>& keys, const QString& name);
  // Opens the panel with a copy of the one selected binding under a fresh id.
  void newWithSelectedRow();
  void beginNewKeyBindingDraft() { openNewKeyBindingPanel(); }
  // Opens the panel with a prefix action on the node's key path.
  void beginInspectorNewKeyBinding(const KeyBindingTreePresentation::NodeSelection& selection);
  // Asks "Delete N key bindings?", then deletes and selects a neighbour.
  void deleteRowsAfterConfirmation(const QSet<QUuid>& ids);
  // Nothing without a selection, else all on, all off or mixed.
  std::optional<Qt::CheckState> selectedKeyBindingsEnabledState() const;
  void toggleSelectedKeyBindingsEnabledState();
  void setEnabledForRows(const QSet<QUuid>& ids, bool enabled);
  // The Enabled cell of one row: its flag in the window's copy (the row's
  // own when gone), and writing it as an undoable step.
  bool enabledValue(const FlatKeysAndActionRow& row) const;
  void setEnabledValue(const FlatKeysAndActionRow& row, bool enabled);
  // The ids of the rows the current view shows, in display order.
  std::vector<QUuid> visibleKeyBindingIDs() const;
  // The panel's save and discard (the scrim too).
  void saveNewKeyBindingPanelDraft(const FlatKeysAndActionRow& row);
  void requestDiscardNewKeyBindingPanel();

  // Copy and paste through the clipboard; Delete of the keyboard map. With a
  // clipboard capture the paste finishes later, once the clipboard answered
  // and its package was read (one paste at a time).
  void copySelectedKeyBindings();
  void pasteKeyBindings();
  // A paste or import is waiting for the clipboard or reading its package.
  bool isReadingPackage() const { return m_pasteInProgress || m_packageReads > 0; }
  void deleteSelectedRow();

  // Import and export of key-bindings packages. The chosen file is read off
  // the main thread; the import goes on once it is read.
  void importKeyBindings();
  void exportKeyBindings(const std::vector<FlatKeysAndActionRow>& rows);
  // "Merge New", "Replace All" or "Cancel".
  void applyKeyBindingsPackage(const KeyBindingPackage& package, const QString& sourceName);
  // Asks about every duplicate unless an answer was applied to all.
  void mergeKeyBindingsPackage(const KeyBindingPackage& package, const QString& sourceName);

 private:
  // Hands `edit` (already made in the window's copy) to the store, which
  // applies it to the configuration it holds, and brings the window's copy up
  // to date with anything the store had taken in meanwhile. Returns the edit
  // with the group names the store dropped along with their last rows.
  ConfigurationEdit saveEdit(const ConfigurationEdit& edit);
  // Pushes an undo step for `edit`. An edit with the same typing key as the
  // newest step, made soon after it with nothing else in between, joins that
  // step (keystrokes in one field).
  void registerUndo(const QString& actionName, ConfigurationEdit edit, const QString& typingKey = QString());
  void pushUndoStep(const std::shared_ptr<UndoStep>& step);
  // Undoes one step when the rows and names it touched are still as it left
  // them (checked in the store); false when it is no longer possible.
  bool undoStep(const ConfigurationEdit& edit);
  // Drops the steps that the rows and names now shown make impossible
  // (`pending`: an edit saved whose step is not pushed yet, newest of all).
  void dropImpossibleUndoSteps(const ConfigurationEdit* pending = nullptr);

  void applyMergedKeyBindings(std::vector<FlatKeysAndActionRow> rows, std::vector<FlatKeysAndActionRow> oldRows,
                              const QSet<QUuid>& selectedIDs, qint64 skippedCount, const QString& sourceName);

  // Large packages: the merge, the store's new configuration, the row index
  // and the derivations are worked out on the package reader's thread; the
  // main thread asks the duplicate questions and swaps the results in (or,
  // when the rows or the store changed meanwhile, applies the change itself).
  struct PreparedRows;
  struct MergeOutcome;
  using SharedPackage = std::shared_ptr<const KeyBindingPackage>;
  void applyKeyBindingsPackage(const SharedPackage& package, const QString& sourceName);
  void mergeKeyBindingsPackageAway(const SharedPackage& package, const QString& sourceName);
  void replaceKeyBindingsAway(const SharedPackage& package, const QString& sourceName);
  // On the reader thread: everything `edit` (from `oldRows` to `rows`) needs
  // before it is shown and saved.
  static void prepareRows(PreparedRows& prepared, ConfigurationStore& store, const ConfigurationEdit& edit);
  // Swaps `prepared` in and hands its configuration to the store; false when
  // the window's rows or the store moved on since it was prepared.
  bool commitPreparedRows(PreparedRows& prepared);
  PreparedRows preparationInputs(std::shared_ptr<const std::vector<FlatKeysAndActionRow>> oldRows) const;
  // The Replace / Skip / Cancel question for one duplicate; `appliesToAll`
  // when its check box was on.
  KeyBindingPackageDuplicateDecision askAboutDuplicate(const KeyBindingPackageDuplicateContext& context,
                                                       const QString& sourceName, bool& appliesToAll);
  // The alert after a merge that added nothing or skipped duplicates; false
  // when nothing was added or replaced.
  bool reportMergeWithoutChanges(qint64 skippedCount, const QString& sourceName);
  void reportMergeSummary(qint64 appendedCount, qint64 replacedCount, qint64 skippedCount, const QString& sourceName);
  void requestNotificationAuthorization(const std::vector<FlatKeysAndActionRow>& rows, NewBindingsOrigin origin);
  void configurationDidChange();

  std::optional<ApplicationScope> derivationScope() const;
  void applySelectedRowIDs(const QSet<QUuid>& ids);
  void confirmSelectionChangeAfterRestoringPresentation(const QSet<QUuid>& oldIDs, const QSet<QUuid>& newIDs,
                                                        std::function<bool()> shouldDiscard,
                                                        std::function<void()> discardDraft,
                                                        std::function<void()> afterApply);
  bool confirmDiscardInvalidActionDraft(const KeyBindingInspectorInvalidActionDraft& draft);
  bool confirmDiscardUnsavedShortcutDraft();
  // Shows the read-only alert and returns false when the bindings cannot be written.
  bool confirmKeyBindingsAreWritable();
  void deleteSelectedRowsFromMenu(const QSet<QUuid>& ids);
  void preferencesDidChange();
  void setRows(std::vector<FlatKeysAndActionRow> rows);
  // Brings the derivations up to date after `rowChange`.
  void updateDerivations(const KeyBindingDerivationCache::RowChange& rowChange);
  // The quick filter, sort order or app scope changed, not the rows.
  void deriveFromUnchangedRows();
  void setGroupMetadata(std::vector<KeyBindingGroupMetadata> metadata);
  std::optional<Node> findNode(const QString& id, const KeyBindingTreePresentation& presentation) const;
  const FlatKeysAndActionRow* rowWithID(const QUuid& id) const;
  // Runs `work` on a later turn of the main queue, unless this state is gone.
  void later(double delaySeconds, std::function<void()> work);
  void changed();

  ConfigurationStore& m_store;
  PreferencesManager& m_preferences;
  platform::UserDefaults& m_defaults;
  common::Scheduler& m_scheduler;
  KeyBindingsAlertPresenter& m_alerts;
  KeyBindingsContentHost& m_host;
  Dependencies m_d;

  // Configuration mirror.
  std::optional<std::vector<FlatKeysAndActionRow>> m_rows;
  std::vector<KeyBindingGroupMetadata> m_groupMetadata;
  QStringList m_disabledApplicationPaths;
  QStringList m_suggestedDisabledApplicationPaths;
  // Row position by id, rebuilt with the rows.
  QHash<QUuid, size_t> m_rowIndex;
  // Counts changes of m_rows: work prepared on other threads checks it.
  std::uint64_t m_rowsGeneration = 0;
  // The store's revision of the configuration mirrored.
  std::optional<std::uint64_t> m_mirroredRevision;

  // Selection and navigation.
  QSet<QUuid> m_selectedRowIDs;
  std::optional<QString> m_selectedTreeNodeID;
  std::optional<QUuid> m_scrollTargetRowID;
  QUuid m_selectionPresentationResetID;
  bool m_isSelectionConfirmationPending = false;
  QSet<QString> m_collapsedTreeNodeIDs;

  // Filter, sort and display.
  QString m_searchText;
  // The filter field is on screen when the window opens, so a person finds it;
  // Escape or a click elsewhere hides it while it is empty.
  bool m_isSearchVisible = true;
  bool m_isShortcutLocatorPresented = false;
  bool m_isAskingToDiscardNewKeyBindingPanel = false;
  std::vector<KeyBindingSortDescriptor> m_sortOrder;
  int m_searchFocusRequestID = 0;
  int m_inspectorFocusRequestID = 0;
  bool m_showsKeyboardShortcutHints = false;
  bool m_isCommandModifierPressed = false;

  // App-scope context.
  KeyBindingAppScopeContext m_appScopeContext;
  ApplicationScopeDraft m_customAppScopeDraft;
  std::optional<QString> m_selectedCustomScopeApplicationRowPath;
  bool m_isCustomAppScopeSheetPresented = false;

  // Sheets and banners.
  bool m_showDisabledApplications = false;
  bool m_starterKeyBindingsBannerDismissedThisLaunch = false;
  bool m_didApplyDebugSheetPresentation = false;

  // New-binding panel and inspector reports.
  std::optional<FlatKeysAndActionRow> m_panelInitialDraft;
  std::optional<FlatKeysAndActionRow> m_panelDraft;
  InspectorDraftMode m_inspectorDraftMode = InspectorDraftMode::newBinding;
  bool m_panelIsPresented = false;
  QUuid m_panelDismissalToken;
  bool m_panelWasEdited = false;
  std::optional<KeyBindingInspectorInvalidActionDraft> m_invalidActionDraft;
  std::optional<KeyBindingInspectorUnsavedShortcutDraft> m_unsavedShortcutDraft;
  bool m_shortcutEditorIsActive = false;

  // Derived data, and the app scope it was computed with.
  KeyBindingDerivationCache m_derivationCache;
  std::optional<ApplicationScope> m_derivedScope;

  ResizableTrailingPaneLayoutState m_inspectorPane{{inspectorPanelMinWidth, inspectorPanelMaxWidth},
                                                   keyBindingsListMinWidth};

  // Preference values last reacted to.
  bool m_lastShowsDebugAppScopeEditingMode = false;
  KeyBindingsViewMode m_lastViewMode = KeyBindingsViewMode::list;

  // Undo steps of the editing road; a save of this window's own is running
  // (its notice is handled when the save returns).
  std::unique_ptr<QUndoStack> m_undoStack = std::make_unique<QUndoStack>();
  bool m_isSavingOwnChange = false;
  std::shared_ptr<common::Clock> m_clock;
  // The step that keystrokes in one field join, and when the last one came.
  std::weak_ptr<UndoStep> m_typingStep;
  double m_lastTypingTime = 0;
  bool m_undoApplied = false;

  // Main-thread context of the observers; late calls after destruction drop.
  QObject m_context;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  std::vector<NotificationObservation> m_observations;
  platform::UserDefaults::ListenerId m_defaultsListener = 0;
  std::map<ChangeObserverId, std::function<void()>> m_changeObservers;
  ChangeObserverId m_nextChangeObserverId = 1;

  // Runs `read` on the package reader's thread, then `done` on the main
  // thread with a function that gives the result or throws the read's error.
  template <class Result>
  void readAway(std::function<Result()> read, std::function<void(const std::function<Result()>&)> done);
  bool m_pasteInProgress = false;
  int m_packageReads = 0;
  // Set when this state goes: work on the reader thread waiting for the main
  // thread gives up.
  std::shared_ptr<std::atomic<bool>> m_stopped = std::make_shared<std::atomic<bool>>(false);
  // Reads packages away from the main thread. Last, so that it finishes its
  // work while the context that results are delivered to is still there.
  std::unique_ptr<common::SerialQueue> m_packageReader;
};

QString rawValue(KeyBindingsViewMode mode);

}  // namespace editor
