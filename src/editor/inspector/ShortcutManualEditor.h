#pragma once
// The manual shortcut editor sheet's state: which binding it is open for,
// the draft as it was when it opened (Cancel restores it), its availability
// keyboard, Save and the Show of its conflict rows. It edits the same draft
// as the live editor and may open over it; closing it leaves the live editor
// under it open.
#include <QUuid>
#include <optional>
#include <vector>

#include "editor/inspector/ShortcutDraft.h"
#include "editor/inspector/ShortcutLiveEditor.h"

namespace editor {

class ShortcutManualEditor {
 public:
  ShortcutManualEditor(KeyBindingInspectorActionContext& context, ShortcutDraft& draft, ShortcutLiveEditor& live)
      : m_context(context), m_draft(draft), m_live(live) {}
  ShortcutManualEditor(const ShortcutManualEditor&) = delete;
  ShortcutManualEditor& operator=(const ShortcutManualEditor&) = delete;

  // ---- State (reset values: no sheet, nothing remembered)

  const std::optional<QUuid>& manualShortcutEditorRowID() const { return m_manualShortcutEditorRowID; }
  const std::optional<LeaderKey>& manualShortcutEditorInitialLeaderKey() const {
    return m_manualShortcutEditorInitialLeaderKey;
  }
  const std::optional<std::vector<int>>& manualShortcutEditorInitialTriggerKeys() const {
    return m_manualShortcutEditorInitialTriggerKeys;
  }
  bool isManualEditorOpen(const FlatKeysAndActionRow& row) const { return m_manualShortcutEditorRowID == row.id; }
  // The sheet's binding: the element of the context's rows with its id.
  std::optional<FlatKeysAndActionRow> manualShortcutEditorRow() const;

  // ---- Opening and closing

  void beginManualShortcutEdit(const FlatKeysAndActionRow& row);
  // Restores the draft as it was when the sheet opened, closes the sheet.
  void cancelManualShortcutEdit(const FlatKeysAndActionRow& row);
  // Closes the sheet and forgets what it remembered; a live editor under it stays.
  void dismissManualShortcutEditor();
  // Closes the sheet and clears the draft; sends no unsaved report.
  void resetManualShortcutEditor();
  // Closes the sheet without a report, leaving the draft to the live editor
  // that takes over (Record Again).
  void closeForLiveEditor();

  // ---- The availability keyboard (always enabled)

  ShortcutKeyboardInputs manualKeyboardInputs(const FlatKeysAndActionRow& row) const;

  // ---- Saving

  bool canSaveManualShortcutEdit(const FlatKeysAndActionRow& row) const;
  // Validates the draft; writes it and closes the sheet and a live editor
  // under it when it passes. True when it was written.
  bool saveManualShortcutEdit(const FlatKeysAndActionRow& row);

  // ---- Conflict rows: "Show" on a shortcut conflict, a hold-tap conflict

  void showManualShortcutConflict(const ShortcutConflict& conflict);
  void showManualHoldLeaderTapBehaviorConflict(const HoldLeaderTapBehaviorConflict& conflict);

 private:
  KeyBindingInspectorActionContext& m_context;
  ShortcutDraft& m_draft;
  ShortcutLiveEditor& m_live;

  std::optional<QUuid> m_manualShortcutEditorRowID;
  std::optional<LeaderKey> m_manualShortcutEditorInitialLeaderKey;
  std::optional<std::vector<int>> m_manualShortcutEditorInitialTriggerKeys;
};

}  // namespace editor
