#pragma once
// The new-binding panel without a screen: it composes one new (or
// duplicated) binding in the inspector's draft-panel form, decides which
// validation messages show, and lets Save through only when the draft has
// keys, a valid action, no unsaved recorded shortcut, applications for a
// listed scope and no blocking conflict. The host owns the draft row; the
// panel reads and writes it through the host and hands the row over on Save.
#include <QString>
#include <optional>
#include <vector>

#include "editor/ApplicationScopeDraft.h"
#include "editor/KeyBindingConflicts.h"
#include "editor/KeyBindingInspectorReports.h"
#include "editor/action/ActionEditorDraft.h"
#include "editor/inspector/InspectorDraftMode.h"
#include "editor/inspector/KeyBindingInspectorHost.h"
#include "editor/inspector/KeyBindingInspectorInputs.h"
#include "model/FlatKeysAndActionRow.h"

namespace editor {

// What the new-binding panel asks of whoever opened it: the window's draft
// and what becomes of it. The window implements it; tests record the calls.
class NewKeyBindingPanelHost {
 public:
  virtual ~NewKeyBindingPanelHost() = default;
  // The draft row (the host's binding).
  virtual FlatKeysAndActionRow draft() const = 0;
  virtual void setDraft(const FlatKeysAndActionRow& row) = 0;
  // Stores the row as a new binding (the host closes the panel).
  virtual void saveDraft(const FlatKeysAndActionRow& row) = 0;
  // Throw the draft away, after the host's confirmation when it changed.
  virtual void discardDraft() = 0;
  // Close without asking.
  virtual void dismissDraft() = 0;
  virtual void conflictActionHandler(ShortcutConflictAction action, const FlatKeysAndActionRow& row) = 0;
  // Whether the inspector's shortcut editor is active.
  virtual void shortcutEditingStateChanged(bool active) = 0;
  // The panel's own state changed (a report, a flag): redraw. It may come
  // while inputs are being handed in; the redraw belongs on a later turn.
  virtual void panelDidChange() = 0;
  // The user acted in the panel's inspector: redraw now.
  virtual void inspectorDidChange() = 0;
};

class NewKeyBindingPanelModel {
 public:
  // The values the host hands in at every redraw.
  struct Environment {
    // Every binding of the configuration; the draft is not among them.
    SharedRows existingRows;
    // The global Search Trigger key; none while it is off.
    std::optional<int> reservedTriggerKeyCode;
    bool showsShortcutHints = false;
    bool showsCommandShortcutBadges = false;
  };

  // A fresh panel for one draft; the scope draft starts from its scope. The
  // host outlives the panel.
  NewKeyBindingPanelModel(InspectorDraftMode mode, const FlatKeysAndActionRow& draft, NewKeyBindingPanelHost& host);
  NewKeyBindingPanelModel(const NewKeyBindingPanelModel&) = delete;
  NewKeyBindingPanelModel& operator=(const NewKeyBindingPanelModel&) = delete;

  InspectorDraftMode mode() const { return m_mode; }
  QString title() const;
  QString subtitle() const;
  QString discardAccessibilityLabel() const;

  const Environment& environment() const { return m_environment; }
  void setEnvironment(Environment environment) { m_environment = std::move(environment); }

  // ---- State mirrored from the inspector

  const std::optional<KeyBindingInspectorInvalidActionDraft>& invalidActionDraft() const {
    return m_invalidActionDraft;
  }
  const std::optional<KeyBindingInspectorUnsavedShortcutDraft>& unsavedShortcutDraft() const {
    return m_unsavedShortcutDraft;
  }
  bool shortcutEditorIsActive() const { return m_shortcutEditorIsActive; }
  const ApplicationScopeDraft& applicationScopeDraft() const { return m_applicationScopeDraft; }
  const NewKeyBindingPanelValidationState& validationState() const { return m_validationState; }

  // ---- Derived values

  FlatKeysAndActionRow draft() const;
  // Empty while the draft has no keys.
  std::vector<ShortcutConflict> conflicts() const;
  // Enabled conflicting rows of the non-branch kinds.
  std::vector<ShortcutConflict> blockingConflicts() const;
  std::vector<HoldLeaderTapBehaviorConflict> holdLeaderTapBehaviorConflicts() const;
  std::vector<HoldLeaderTapBehaviorConflict> blockingHoldLeaderTapBehaviorConflicts() const;
  std::vector<ReservedTriggerConflict> reservedTriggerConflicts() const;
  // The draft's own Search Trigger use, when the draft is enabled.
  std::vector<ReservedTriggerConflict> blockingReservedTriggerConflicts() const;
  bool shouldDisplayUnsavedShortcutDraftWarning() const;
  // 0 while the shortcut editor is active, else the three blocking counts.
  int displayedBlockingIssueCount() const;
  // The message under the inspector's shortcut section.
  std::optional<QString> shortcutSaveAttemptValidationMessage() const;
  // The footer's message: none before a save attempt.
  std::optional<QString> validationMessage() const;
  // The footer lists the Search Trigger and hold-tap rows (unfiltered) after
  // a save attempt or a completed recording.
  bool showsFooterConflictRows() const;

  // ---- Badges

  bool saveBadgeActive() const;
  bool showsSectionShortcutHints() const { return saveBadgeActive(); }

  // ---- Commands

  // Save, Return and Ctrl+S: true when the draft went to the host.
  bool attemptSaveDraft();
  void discard();
  // The panel left the screen: the shortcut editor is no longer active.
  void disappeared();

  // The inspector's inputs for the draft. Build them again after every
  // change, as for a redraw.
  KeyBindingInspectorInputs inspectorInputs();
  // The host of the inspector inside the panel: the panel itself. The
  // inspector must not outlive the panel.
  KeyBindingInspectorHost& inspectorHost() { return m_inspectorHost; }

  // What keeps `action` from running as it stands, none when it can run.
  static std::optional<ActionEditorValidationError> actionValidationError(const Action& action);

 private:
  // The panel's side of its inspector: the draft stands for every binding.
  class InspectorHost final : public KeyBindingInspectorHost {
   public:
    explicit InspectorHost(NewKeyBindingPanelModel& panel) : m_panel(panel) {}
    void updateRow(const QUuid& id, const QString& undoName, const RowTransform& transform) override;
    void updateGroupName(const LeaderKey&, const std::vector<int>&, const QString&) override {}
    ApplicationScopeDraft applicationScopeDraft() const override { return m_panel.m_applicationScopeDraft; }
    void setApplicationScopeDraft(const ApplicationScopeDraft& draft) override;
    std::optional<FlatKeysAndActionRow> currentRowForCommands() const override { return m_panel.draft(); }
    void toggleSelectedEnabledState() override {}
    void duplicateSelectedRow() override {}
    // Delete throws the draft away.
    void deleteRow(const FlatKeysAndActionRow&) override { m_panel.discard(); }
    void deleteSelectedRows() override {}
    void exportSelectedRows() override {}
    void newKeyBinding() override {}
    void newKeyBindingAtTreeNode(const KeyBindingTreePresentation::NodeSelection&) override {}
    void conflictActionHandler(ShortcutConflictAction action, const FlatKeysAndActionRow& row) override;
    void prefixActionHandler(const FlatKeysAndActionRow&) override {}
    void shortcutConflictActionHandler(const ShortcutConflict& conflict, ShortcutConflictAction action) override;
    void invalidActionDraftChanged(const std::optional<KeyBindingInspectorInvalidActionDraft>& report) override;
    void unsavedShortcutDraftChanged(const std::optional<KeyBindingInspectorUnsavedShortcutDraft>& report) override;
    void shortcutRecordingCompleted() override;
    void shortcutEditingStateChanged(bool isEditing) override;
    void inspectorDidChange() override { m_panel.m_host.inspectorDidChange(); }

   private:
    NewKeyBindingPanelModel& m_panel;
  };

  int blockingIssueCount() const;
  void changed();

  InspectorDraftMode m_mode;
  NewKeyBindingPanelHost& m_host;
  InspectorHost m_inspectorHost{*this};
  Environment m_environment;
  std::optional<KeyBindingInspectorInvalidActionDraft> m_invalidActionDraft;
  std::optional<KeyBindingInspectorUnsavedShortcutDraft> m_unsavedShortcutDraft;
  bool m_shortcutEditorIsActive = false;
  ApplicationScopeDraft m_applicationScopeDraft;
  NewKeyBindingPanelValidationState m_validationState;
};

}  // namespace editor
