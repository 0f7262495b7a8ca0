#pragma once
// The new-binding panel without a screen: it composes one new (or
// duplicated) binding in the inspector's draft-panel form, decides which
// validation messages show, and lets Save through only when the draft has
// keys, a valid action, no unsaved recorded shortcut, applications for a
// listed scope and no blocking conflict. The host owns the draft row; the
// panel reads and writes it through the host and hands the row over on Save.
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "editor/ApplicationScopeDraft.h"
#include "editor/KeyBindingConflicts.h"
#include "editor/KeyBindingInspectorReports.h"
#include "editor/action/ActionEditorDraft.h"
#include "editor/inspector/KeyBindingInspectorModel.h"
#include "editor/window/InspectorDraftMode.h"
#include "model/FlatKeysAndActionRow.h"

namespace editor {

class NewKeyBindingPanelModel {
 public:
  struct Host {
    // The draft row (the host's binding).
    std::function<FlatKeysAndActionRow()> draft;
    std::function<void(const FlatKeysAndActionRow&)> setDraft;
    // Stores the row as a new binding (the host closes the panel).
    std::function<void(const FlatKeysAndActionRow&)> saveDraft;
    // Throw the draft away, after the host's confirmation when it changed.
    std::function<void()> discardDraft;
    // Close without asking.
    std::function<void()> dismissDraft;
    std::function<void(ShortcutConflictAction, const FlatKeysAndActionRow&)> conflictActionHandler;
    // Whether the inspector's shortcut editor is active.
    std::function<void(bool)> shortcutEditingStateChanged;
    // The panel's own state changed (a report, a flag): redraw.
    std::function<void()> changed;
  };

  // The values the host hands in at every redraw.
  struct Environment {
    // Every binding of the configuration; the draft is not among them.
    std::vector<FlatKeysAndActionRow> existingRows;
    // The global Search Trigger key; none while it is off.
    std::optional<int> reservedTriggerKeyCode;
    bool showsShortcutHints = false;
    bool showsCommandShortcutBadges = false;
  };

  // A fresh panel for one draft; the scope draft starts from its scope.
  NewKeyBindingPanelModel(InspectorDraftMode mode, const FlatKeysAndActionRow& draft, Host host);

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

  // The inspector's inputs for the draft, with the panel's callbacks (which
  // refer to this panel: it must outlive the inspector they are given to).
  // Build them again after every change, as for a redraw.
  KeyBindingInspectorInputs inspectorInputs();

  // What keeps `action` from running as it stands, none when it can run.
  static std::optional<ActionEditorValidationError> actionValidationError(const Action& action);

 private:
  int blockingIssueCount() const;
  void changed();

  InspectorDraftMode m_mode;
  Host m_host;
  Environment m_environment;
  std::optional<KeyBindingInspectorInvalidActionDraft> m_invalidActionDraft;
  std::optional<KeyBindingInspectorUnsavedShortcutDraft> m_unsavedShortcutDraft;
  bool m_shortcutEditorIsActive = false;
  ApplicationScopeDraft m_applicationScopeDraft;
  NewKeyBindingPanelValidationState m_validationState;
};

}  // namespace editor
