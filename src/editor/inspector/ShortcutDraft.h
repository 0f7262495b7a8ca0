#pragma once
// The one draft of a leader key and trigger keys that the live editor and the
// manual editor sheet both edit, with its message, its conflict rows and the
// checks a save runs. The editors decide when it starts, is written and ends.
#include <QString>
#include <optional>
#include <variant>
#include <vector>

#include "editor/KeyBindingConflicts.h"
#include "editor/action/KeyBindingInspectorActionContext.h"
#include "editor/recording/LeaderKeyEditorState.h"
#include "model/FlatKeysAndActionRow.h"
#include "model/LeaderKey.h"

namespace editor {

// The inputs of an availability keyboard as it was built; a key click
// takes its leader and prefix keys from here, not from the newer state.
struct ShortcutKeyboardInputs {
  LeaderKey currentLeaderKey;
  bool isEnabled = false;
  std::vector<int> prefixKeys;
  std::optional<int> candidateHoldContinuationIndexAfterAction;
  std::optional<int> reservedKeyCode;
  bool operator==(const ShortcutKeyboardInputs&) const = default;
};

class ShortcutDraft {
 public:
  static inline const QString kChangeShortcutUndoName = QStringLiteral("Change Key Binding Shortcut");

  explicit ShortcutDraft(KeyBindingInspectorActionContext& context) : m_context(context) {}
  ShortcutDraft(const ShortcutDraft&) = delete;
  ShortcutDraft& operator=(const ShortcutDraft&) = delete;

  // ---- State (reset values: hold Space keeping its tap, no keys)

  const LeaderKey& shortcutLeaderKey() const { return m_shortcutLeaderKey; }
  const std::optional<SettingError>& shortcutLeaderKeySettingError() const { return m_shortcutLeaderKeySettingError; }
  const std::vector<int>& shortcutTriggerKeys() const { return m_shortcutTriggerKeys; }
  const std::optional<QString>& shortcutValidationMessage() const { return m_shortcutValidationMessage; }
  bool shouldShowShortcutConflicts() const { return m_shouldShowShortcutConflicts; }

  // The binding the draft is for: the context's newest copy, else `row`.
  FlatKeysAndActionRow effectiveRow(const FlatKeysAndActionRow& row) const;

  // ---- The manual editor's controls

  // Appends a key (keyboard click or picker), clears the message, shows conflicts.
  void appendShortcutTriggerKey(int keyCode);
  // A chip's delete: the key at that position.
  void removeShortcutTriggerKey(int position);
  // "Delete all keys".
  void deleteAllShortcutTriggerKeys();
  // What the leader-key editor reports: a leader key or why it has none.
  void leaderKeyEditorReported(const std::variant<LeaderKey, SettingError>& result);
  // The trigger-key picker's first entry.
  QString triggerKeyPickerPlaceholder() const;

  // ---- Queries

  // The continuation index the draft would store on the binding.
  std::optional<int> shortcutHoldContinuationIndexAfterAction(const FlatKeysAndActionRow& row) const;
  std::vector<ShortcutConflict> currentShortcutConflicts(const FlatKeysAndActionRow& row) const;
  std::vector<HoldLeaderTapBehaviorConflict> currentHoldLeaderTapBehaviorConflicts(
      const FlatKeysAndActionRow& row) const;
  std::vector<ReservedTriggerConflict> currentReservedTriggerConflicts(const FlatKeysAndActionRow& row) const;

  // ---- What the editors do with it

  // Back to the reset values, no message, no conflict rows.
  void reset();
  void setShortcut(const LeaderKey& leaderKey, const std::vector<int>& triggerKeys);
  void setShortcutValidationMessage(std::optional<QString> message) { m_shortcutValidationMessage = std::move(message); }
  void setShouldShowShortcutConflicts(bool shows) { m_shouldShowShortcutConflicts = shows; }
  void clearLeaderKeySettingError() { m_shortcutLeaderKeySettingError.reset(); }
  // Sets the message and the conflict rows for the first failing check of a
  // validated save; true when the draft may be written.
  bool passesConflictChecks(const FlatKeysAndActionRow& row, bool showsConflictRows);
  // Writes the draft onto the binding as one undo step.
  void commit(const FlatKeysAndActionRow& row);
  // The show action of a conflict row of either editor.
  void showConflict(const ShortcutConflict& conflict);

 private:
  KeyBindingInspectorActionContext& m_context;

  LeaderKey m_shortcutLeaderKey;
  std::optional<SettingError> m_shortcutLeaderKeySettingError;
  std::vector<int> m_shortcutTriggerKeys;
  std::optional<QString> m_shortcutValidationMessage;
  bool m_shouldShowShortcutConflicts = false;
};

}  // namespace editor
