#pragma once
// The key-binding inspector without a screen. It is used in two places: the
// key-bindings window's side panel (purpose inspector: it edits a stored
// binding, a group node of the outline or a selection of several bindings)
// and the body of the new-binding panel (purpose draftPanel: it edits the
// draft row of a new or duplicated binding).
//
// The host (KeyBindingInspectorHost) hands in fresh inputs whenever its own
// state changes; the model keeps the inspector's own editing state across
// those updates (the action draft, the shortcut editors, the selected scope
// application, the focused section) and resets it when the identity of the
// inspected binding changes. It never writes the configuration: every change
// of a binding leaves through the host's updateRow with an undo name.
//
// The model is the inspector-context seam of the action editor: the action
// section and the shortcut editing state read and write through it.
//
// What needs a screen (scrolling to a section, one main-thread hop, watching
// for the Ctrl-1 keys' release, the path chooser, the focus-and-click of a
// section's control) goes through KeyBindingInspectorScreen.
#include <QString>
#include <QUuid>
#include <Qt>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "editor/ApplicationScopeDraft.h"
#include "editor/KeyBindingConflicts.h"
#include "editor/KeyBindingInspectorReports.h"
#include "editor/KeyBindingTreePresentation.h"
#include "editor/action/ActionEditorDraft.h"
#include "editor/action/KeyBindingInspectorActionContext.h"
#include "editor/inspector/KeyBindingInspectorHost.h"
#include "editor/inspector/ShortcutEditingState.h"
#include "editor/recording/PathChooser.h"
#include "model/FlatKeysAndActionRow.h"

namespace editor {

// The scroll identities of the single-binding layout's blocks.
enum class InspectorScrollTarget { shortcut, action, params, description, scope, afterRunning };

// What the inspector shows, tested in this order.
enum class KeyBindingInspectorContent { multipleSelection, singleBinding, groupNode, empty };

// The inspector's inputs: values only, built anew by the host at every
// change. What the inspector does leaves through KeyBindingInspectorHost.
struct KeyBindingInspectorInputs {
  std::optional<FlatKeysAndActionRow> row;
  std::optional<KeyBindingTreePresentation::NodeSelection> selectedTreeNode;
  std::vector<FlatKeysAndActionRow> selectedRows;
  // Every binding, for conflict and availability queries (the draft panel:
  // the draft followed by the existing bindings).
  std::vector<FlatKeysAndActionRow> rows;
  std::vector<ShortcutConflict> conflicts;
  std::vector<HoldLeaderTapBehaviorConflict> holdLeaderTapBehaviorConflicts;
  std::vector<ShortcutPrefixActionEffect> prefixActionEffects;
  bool canEditKeyBindings = true;
  std::optional<Qt::CheckState> selectedEnabledState;
  std::optional<QString> saveAttemptShortcutValidationMessage;
  bool showsValidationMessages = true;
  bool showsShortcutValidationMessages = false;
  bool showsRowManagementActions = true;
  KeyBindingInspectorPurpose purpose = KeyBindingInspectorPurpose::inspector;
  // A change to a positive value asks for editing: focus goes to the action.
  int editFocusRequestID = 0;
  bool sectionShortcutsEnabled = true;
  bool showsSectionShortcutHints = false;
  // The global Search Trigger key; none while it is off.
  std::optional<int> reservedTriggerKeyCode;
};

// The screen's side of the inspector. Empty members do nothing (and a
// missing choosePath counts as cancelled).
struct KeyBindingInspectorScreen {
  std::function<void(InspectorScrollTarget, bool animated)> scrollToTarget;
  // Runs the task once on a later turn of the main thread.
  std::function<void(std::function<void()>)> runOnMainThread;
  // Watches until the Ctrl-1 keys (the "1" key and every modifier) are up,
  // then calls onRelease once; returns what cancels the watch.
  std::function<std::function<void()>(std::function<void()> onRelease)> watchInvocationRelease;
  std::function<std::optional<QString>(ChooseFileKind)> choosePath;
  // The focused section changed: give its control the keyboard focus.
  std::function<void(std::optional<InspectorSectionFocus>)> focusedSectionChanged;
  // Clicks the focused control once it stopped moving, while the request is
  // current (KeyBindingInspectorModel::isActivationRequestCurrent).
  std::function<void(const QUuid& requestID)> activateFocusedSectionControl;
};

class KeyBindingInspectorModel final : public KeyBindingInspectorActionContext {
 public:
  static inline const QString kEnableUndoName = QStringLiteral("Enable Key Binding");
  static inline const QString kDisableUndoName = QStringLiteral("Disable Key Binding");
  static inline const QString kEditDescriptionUndoName = QStringLiteral("Edit Key Binding Description");
  static inline const QString kEditScopeUndoName = QStringLiteral("Edit Key Binding Scope");
  static inline const QString kEditContinuationUndoName = QStringLiteral("Edit Key Binding Continuation");

  // One hidden Ctrl-digit button of the single-binding layout.
  struct SectionShortcut {
    enum class Jump { shortcutSection, focusableSection, parameterSection };
    int number = 1;
    Jump jump = Jump::shortcutSection;
    InspectorSectionFocus focus = InspectorSectionFocus::shortcut;
    InspectorScrollTarget target = InspectorScrollTarget::shortcut;
    bool operator==(const SectionShortcut&) const = default;
  };

  // The host outlives the model.
  explicit KeyBindingInspectorModel(KeyBindingInspectorHost& host, KeyBindingInspectorScreen screen = {});
  ~KeyBindingInspectorModel() override;

  // ---- Inputs and lifecycle

  const KeyBindingInspectorInputs& inputs() const { return m_inputs; }
  KeyBindingInspectorHost& host() const { return m_host; }
  // New inputs. The first inputs are no change (shown() starts the action
  // draft). A change of the inspected binding's identity resets the
  // editing state, in order: activation request, release watch, selected
  // scope application, live shortcut editor, manual shortcut editor, action
  // draft. A later change of editFocusRequestID to a positive value focuses
  // the action. Of the host it only uses the reports of that reset (no edit,
  // no command, no inspectorDidChange), so a host may hand in inputs from
  // wherever it redraws without being re-entered.
  void setInputs(KeyBindingInspectorInputs inputs);
  // The panel came on screen: the action draft starts from the binding.
  void shown();
  // The panel left the screen: a pending Ctrl-1 release watch ends.
  void removed();

  KeyBindingInspectorContent content() const;
  ShortcutEditingState& shortcutEditing() { return m_shortcut; }
  const ShortcutEditingState& shortcutEditing() const { return m_shortcut; }

  // ---- Single-binding layout

  bool showsPrefixActionSection() const;
  // "Prefix Action" for one effect, else "%d Prefix Actions".
  QString prefixActionSectionTitle() const;
  bool showsAfterRunningSection(const FlatKeysAndActionRow& row) const;
  // The conflicts without the two branch kinds, in input order.
  std::vector<ShortcutConflict> displayedShortcutIssues() const;
  // Displayed shortcut conflicts plus hold-leader tap conflicts.
  int shortcutIssueCount() const;
  bool showsShortcutIssuesSection() const;
  // "%d Shortcut Issues" with the count.
  QString shortcutIssuesSectionTitle() const;
  // The empty state's "Add Binding" is enabled.
  bool canAddBindingFromEmptyState() const { return m_inputs.canEditKeyBindings; }

  // ---- Section numbers and jumps

  // The hidden Ctrl-digit buttons, in order; empty when there are none
  // (shortcuts off, no binding, or a multiple selection).
  std::vector<SectionShortcut> sectionShortcuts() const;
  // Their group's identity: rebuilt when the row or the Description number changes.
  QString sectionShortcutsIdentity() const;
  // Ctrl plus the digit: what a hidden button of that number does.
  void triggerSectionShortcut(int number);
  // "Ctrl+<n>" for a section number.
  static QString sectionBadgeText(int number);
  // Both flags on: the sections show their number badges.
  bool sectionBadgesActive() const;

  void jumpToShortcutSection();
  void jumpToFocusableSection(InspectorSectionFocus focus, InspectorScrollTarget target);
  void jumpToParameterSection();
  const QUuid& sectionActivationRequestID() const { return m_sectionActivationRequestID; }
  bool isActivationRequestCurrent(const QUuid& requestID) const { return requestID == m_sectionActivationRequestID; }
  // Ctrl-1 waits for its keys to be released.
  bool isAwaitingInvocationRelease() const { return m_isAwaitingInvocationRelease; }
  const std::optional<InspectorSectionFocus>& focusedSection() const { return m_focusedSection; }
  // The user moved the keyboard focus to a section's control (or away); the
  // screen is not told back.
  void setFocusedSection(std::optional<InspectorSectionFocus> focus);

  // ---- General fields and description

  bool enabledValue(const FlatKeysAndActionRow& row) const;
  void setEnabled(const FlatKeysAndActionRow& row, bool enabled);
  bool canToggleEnabled() const { return m_inputs.canEditKeyBindings; }
  bool showsRowManagementActions() const { return m_inputs.showsRowManagementActions; }
  // Duplicate and Delete need editing; Export is always enabled.
  bool canDuplicateOrDelete() const { return m_inputs.canEditKeyBindings; }
  // Ctrl+D exists only while the section shortcuts are on.
  bool duplicateShortcutEnabled() const { return m_inputs.sectionShortcutsEnabled; }
  void duplicate();
  void deleteRow(const FlatKeysAndActionRow& row);
  void exportSelection();
  QString descriptionText(const FlatKeysAndActionRow& row) const;
  bool canEditDescription(const FlatKeysAndActionRow& row) const;
  // Every change of the text commits at once; blank text removes the description.
  void setDescription(const FlatKeysAndActionRow& row, const QString& text);

  // ---- Availability

  // The scope being edited: the stored scope's draft in the inspector, the
  // panel's own draft in the new-binding panel.
  ApplicationScopeDraft scopeDraft(const FlatKeysAndActionRow& row) const;
  QString scopeHelpText(const FlatKeysAndActionRow& row) const;
  const std::optional<QString>& selectedScopeApplicationRowPath() const { return m_selectedScopeApplicationRowPath; }
  void setSelectedScopeApplicationRowPath(const std::optional<QString>& path);
  bool canEditScope() const { return m_inputs.canEditKeyBindings; }
  bool canRemoveScopeApplication() const;
  void changeScopeKind(const FlatKeysAndActionRow& row, ApplicationScopeDraftKind kind);
  // Asks for an application and adds it (an application already listed is
  // only selected); a cancelled chooser changes nothing.
  void addScopeApplication(const FlatKeysAndActionRow& row);
  // Adds a chosen application.
  void addScopeApplication(const FlatKeysAndActionRow& row, const QString& path);
  void removeSelectedScopeApplication(const FlatKeysAndActionRow& row);

  // ---- After running and prefix actions

  std::vector<HoldContinuationOption> continuationOptions(const FlatKeysAndActionRow& row) const;
  // The picker's shown tag (an option's storage index).
  std::optional<int> selectedContinuationTag(const FlatKeysAndActionRow& row) const;
  bool canChooseContinuation() const { return m_inputs.canEditKeyBindings; }
  // The picker's new tag; normalised against the keys stored at commit time.
  void chooseContinuation(const FlatKeysAndActionRow& row, std::optional<int> tag);
  // The longer bindings that run after this binding's prefix action.
  std::vector<ShortcutPrefixActionImpact> affectedShortcuts(const FlatKeysAndActionRow& row) const;
  void showPrefixRow(const FlatKeysAndActionRow& row);

  // ---- Issue rows and the group node

  void showConflictingRow(ShortcutConflictAction action, const FlatKeysAndActionRow& row);
  void renameGroup(const QString& name);
  void addPrefixActionAtTreeNode();

  // ---- Multiple selection

  void toggleSelectedEnabledState();
  void deleteSelectedRows();
  void exportSelectedRows();

  // ---- KeyBindingInspectorActionContext

  std::optional<FlatKeysAndActionRow> currentRow(const QUuid& rowID) const override;
  std::optional<ActionEditorDraft> actionDraft() const override { return m_actionDraft; }
  std::optional<QUuid> actionDraftRowID() const override { return m_actionDraftRowID; }
  void setActionDraft(const ActionEditorDraft& draft, const QUuid& rowID) override;
  std::optional<QString> actionValidationMessage() const override { return m_actionValidationMessage; }
  void setActionValidationMessage(const std::optional<QString>& message) override;
  void updateRow(const QUuid& rowID, const QString& undoName, const RowTransform& transform) override;
  void invalidActionDraftChanged(const std::optional<KeyBindingInspectorInvalidActionDraft>& draft) override;
  bool canEditKeyBindings() const override { return m_inputs.canEditKeyBindings; }
  bool showsValidationMessages() const override { return m_inputs.showsValidationMessages; }
  bool sectionShortcutsEnabled() const override { return m_inputs.sectionShortcutsEnabled; }
  bool showsSectionShortcutHints() const override { return m_inputs.showsSectionShortcutHints; }
  InspectorNumberedShortcutLayout numberedShortcutLayout(const FlatKeysAndActionRow& row) const override;
  bool showsOpenAppOptions() const override { return m_showsOpenAppOptions; }
  void setShowsOpenAppOptions(bool shows) override { m_showsOpenAppOptions = shows; }
  std::optional<QString> copiedBrimblePreviewURLString() const override { return m_copiedBrimblePreviewURLString; }
  void setCopiedBrimblePreviewURLString(const std::optional<QString>& url) override {
    m_copiedBrimblePreviewURLString = url;
  }
  KeyBindingInspectorPurpose purpose() const override { return m_inputs.purpose; }
  const std::vector<FlatKeysAndActionRow>& rows() const override { return m_inputs.rows; }
  bool showsShortcutValidationMessages() const override { return m_inputs.showsShortcutValidationMessages; }
  std::optional<int> reservedTriggerKeyCode() const override { return m_inputs.reservedTriggerKeyCode; }
  void unsavedShortcutDraftChanged(const std::optional<KeyBindingInspectorUnsavedShortcutDraft>& draft) override;
  void shortcutEditingStateChanged(bool isEditing) override;
  void shortcutRecordingCompleted() override;
  void conflictActionHandler(ShortcutConflictAction action, const FlatKeysAndActionRow& row) override;
  void shortcutConflictActionHandler(const ShortcutConflict& conflict, ShortcutConflictAction action) override;

 private:
  void resetActionDraft(const FlatKeysAndActionRow& row);
  // Whether the action draft of the shown row saves as `stored` (the change
  // came from this inspector's own edit).
  bool draftExplains(const Action::Kind& stored) const;
  void cancelInvocationReleaseWatch();
  QUuid renewActivationRequest();
  // Focuses a section and has the screen follow.
  void focusSection(InspectorSectionFocus focus);
  void focusAndActivateSection(InspectorSectionFocus focus, const QUuid& requestID);
  void scrollTo(InspectorScrollTarget target, bool animated);
  // One main-thread hop (at once without a screen), dropped once the model is gone.
  void later(std::function<void()> work);
  void updateScopeAppRowsInspector(const FlatKeysAndActionRow& row,
                                   const std::function<void(ApplicationScopeDraft&)>& transform);
  void updateScopeAppRowsDraftPanel(const FlatKeysAndActionRow& row,
                                    const std::function<void(ApplicationScopeDraft&)>& transform);
  void updateScopeAppRows(const FlatKeysAndActionRow& row,
                          const std::function<void(ApplicationScopeDraft&)>& transform);

  KeyBindingInspectorHost& m_host;
  KeyBindingInspectorScreen m_screen;
  KeyBindingInspectorInputs m_inputs;
  bool m_hasInputs = false;
  ShortcutEditingState m_shortcut{*this};

  std::optional<ActionEditorDraft> m_actionDraft;
  std::optional<QUuid> m_actionDraftRowID;
  std::optional<QString> m_actionValidationMessage;
  std::optional<QString> m_selectedScopeApplicationRowPath;
  bool m_showsOpenAppOptions = false;
  std::optional<QString> m_copiedBrimblePreviewURLString;
  QUuid m_sectionActivationRequestID = QUuid::createUuid();
  std::optional<InspectorSectionFocus> m_focusedSection;
  bool m_isAwaitingInvocationRelease = false;
  std::function<void()> m_cancelInvocationReleaseWatch;
  // Ends deferred work once the model is gone.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace editor
