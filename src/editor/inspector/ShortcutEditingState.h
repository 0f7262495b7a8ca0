#pragma once
// The inspector's shortcut editing without a screen: the shortcut box, the
// live editor (recorder, availability keyboard, conflict rows, Cancel/Save)
// and the manual editor sheet all work on one draft of a leader key and
// trigger keys, kept here. Every change of a binding leaves through the
// context's updateRow; the context also hears which editor is open and
// whether a recorded shortcut is still unsaved.
//
// States of the section for one binding R:
//   showing    no live editor for R: the shortcut box;
//   recording  the live editor for R, its recorder capturing keys;
//   draft      the live editor for R, the recorder stopped;
// and, on top of any of them, the manual editor sheet for R.
//
// In the inspector a recorded shortcut stays a draft until Save; in the
// new-binding panel it is applied to the draft row at once.
#include <QString>
#include <QUuid>
#include <optional>
#include <variant>
#include <vector>

#include "editor/KeyBindingConflicts.h"
#include "editor/action/KeyBindingInspectorActionContext.h"
#include "editor/recording/LeaderKeyEditorState.h"
#include "editor/recording/ShortcutRecordingState.h"
#include "model/FlatKeysAndActionRow.h"
#include "model/LeaderKey.h"

namespace editor {

class ShortcutEditingState {
 public:
  static inline const QString kChangeShortcutUndoName = QStringLiteral("Change Key Binding Shortcut");

  enum class Phase { showing, recording, draft };

  // The inputs of an availability keyboard as it was built; a key click
  // takes its leader and prefix keys from here, not from the newer state.
  struct AvailabilityKeyboardInputs {
    LeaderKey currentLeaderKey;
    bool isEnabled = false;
    std::vector<int> prefixKeys;
    std::optional<int> candidateHoldContinuationIndexAfterAction;
    std::optional<int> reservedKeyCode;
    bool operator==(const AvailabilityKeyboardInputs&) const = default;
  };

  // The ANSI key positions both availability keyboards show, row by row, and
  // how many keys of each row belong to the left hand.
  static const std::vector<std::vector<int>>& keyboardKeyRows();
  static const std::vector<int>& keyboardSplitLeftKeyCounts();

  explicit ShortcutEditingState(KeyBindingInspectorActionContext& context) : m_context(context) {}
  ShortcutEditingState(const ShortcutEditingState&) = delete;
  ShortcutEditingState& operator=(const ShortcutEditingState&) = delete;

  // ---- State (reset values: no editor, hold Space keeping its tap, no keys)

  const std::optional<QUuid>& shortcutEditorRowID() const { return m_shortcutEditorRowID; }
  const LeaderKey& shortcutLeaderKey() const { return m_shortcutLeaderKey; }
  const std::optional<SettingError>& shortcutLeaderKeySettingError() const { return m_shortcutLeaderKeySettingError; }
  const std::vector<int>& shortcutTriggerKeys() const { return m_shortcutTriggerKeys; }
  const std::optional<ShortcutRecordingState>& shortcutRecordingState() const { return m_shortcutRecordingState; }
  // Handed to the recorder; each new positive value restarts recording.
  int shortcutRecorderRestartToken() const { return m_shortcutRecorderRestartToken; }
  const std::optional<QString>& shortcutValidationMessage() const { return m_shortcutValidationMessage; }
  bool shouldShowShortcutConflicts() const { return m_shouldShowShortcutConflicts; }
  const std::optional<QUuid>& manualShortcutEditorRowID() const { return m_manualShortcutEditorRowID; }
  const std::optional<LeaderKey>& manualShortcutEditorInitialLeaderKey() const {
    return m_manualShortcutEditorInitialLeaderKey;
  }
  const std::optional<std::vector<int>>& manualShortcutEditorInitialTriggerKeys() const {
    return m_manualShortcutEditorInitialTriggerKeys;
  }

  // The binding the section works on: the context's newest copy, else `row`.
  FlatKeysAndActionRow effectiveRow(const FlatKeysAndActionRow& row) const;
  Phase phase(const FlatKeysAndActionRow& row) const;
  bool isLiveEditorOpen(const FlatKeysAndActionRow& row) const { return m_shortcutEditorRowID == row.id; }
  bool isManualEditorOpen(const FlatKeysAndActionRow& row) const { return m_manualShortcutEditorRowID == row.id; }
  // A live editor or the manual sheet is open (for any binding).
  bool isEditingActive() const { return m_shortcutEditorRowID || m_manualShortcutEditorRowID; }
  // The manual sheet's binding: the element of the context's rows with its id.
  std::optional<FlatKeysAndActionRow> manualShortcutEditorRow() const;
  // The editors' messages and conflict rows show (the new-binding panel
  // gates them until a save attempt or a completed recording).
  bool showsEditorValidation() const;

  // ---- The shortcut box

  // "Change Shortcut" with trigger keys, else "Record Shortcut".
  static QString displayButtonTitle(const FlatKeysAndActionRow& row);
  // The title followed by " (Ctrl+1)".
  static QString displayButtonHelpText(const FlatKeysAndActionRow& row);
  // The box's outline turns red: the owner's save-attempt message is shown.
  bool showsSaveAttemptMessage(const std::optional<QString>& saveAttemptShortcutValidationMessage) const;
  // The new-binding panel lists the owner's conflicts under the box.
  bool showsSectionConflictRows(const FlatKeysAndActionRow& row, bool hasConflicts) const;

  // ---- Commands

  // Opens the live editor on the binding's shortcut (the recorder starts).
  void beginShortcutEdit(const FlatKeysAndActionRow& row);
  // Reopens the live editor with empty keys and restarts recording; closes
  // the manual sheet of the binding.
  void recordShortcutAgain(const FlatKeysAndActionRow& row);
  // Closes the live editor; reports no unsaved draft.
  void resetShortcutEditor();
  // Closes the manual sheet and clears the draft; sends no unsaved report.
  void resetManualShortcutEditor();
  void beginManualShortcutEdit(const FlatKeysAndActionRow& row);
  // Restores the draft as it was when the sheet opened, closes the sheet.
  void cancelManualShortcutEdit(const FlatKeysAndActionRow& row);
  // Closes the sheet and forgets what it remembered; a live editor under it stays.
  void dismissManualShortcutEditor();

  // ---- The live editor's recorder

  void recordingStateChanged(const std::optional<ShortcutRecordingState>& state);
  void didRecord(const FlatKeysAndActionRow& row, const LeaderKey& leaderKey, const std::vector<int>& triggerKeys);
  // Escape in the recorder.
  void didCancelRecording(const FlatKeysAndActionRow& row);
  void didClickOutsideWhileRecording(const FlatKeysAndActionRow& row);

  // ---- Availability keyboards

  // Live editor: enabled only while the recorder records trigger keys.
  AvailabilityKeyboardInputs liveKeyboardInputs(const FlatKeysAndActionRow& row) const;
  // A key clicked on the live editor's keyboard built with `asBuilt`.
  void liveKeyboardKeyClicked(const FlatKeysAndActionRow& row, const AvailabilityKeyboardInputs& asBuilt,
                              int keyCode);
  // Manual sheet: always enabled.
  AvailabilityKeyboardInputs manualKeyboardInputs(const FlatKeysAndActionRow& row) const;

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

  // ---- Draft queries

  // The live editor is open for the binding and its draft differs from it.
  bool hasUnsavedShortcutChange(const FlatKeysAndActionRow& row) const;
  // The continuation index the draft would store on the binding.
  std::optional<int> shortcutHoldContinuationIndexAfterAction(const FlatKeysAndActionRow& row) const;
  std::vector<ShortcutConflict> currentShortcutConflicts(const FlatKeysAndActionRow& row) const;
  std::vector<HoldLeaderTapBehaviorConflict> currentHoldLeaderTapBehaviorConflicts(
      const FlatKeysAndActionRow& row) const;
  std::vector<ReservedTriggerConflict> currentReservedTriggerConflicts(const FlatKeysAndActionRow& row) const;

  // ---- Saving

  // The live editor's Save (and Return) is enabled.
  bool canSaveShortcutEdit(const FlatKeysAndActionRow& row) const;
  // Validates the draft; writes it and closes the editor when it passes.
  // True when it was written.
  bool saveShortcutEdit(const FlatKeysAndActionRow& row);
  bool canSaveManualShortcutEdit(const FlatKeysAndActionRow& row) const;
  bool saveManualShortcutEdit(const FlatKeysAndActionRow& row);

  // ---- Conflict rows

  // The live editor's "Show" on a shortcut conflict, a hold-tap conflict.
  void showLiveShortcutConflict(const ShortcutConflict& conflict);
  void showLiveHoldLeaderTapBehaviorConflict(const HoldLeaderTapBehaviorConflict& conflict);
  // The manual sheet's "Show" on a shortcut conflict, a hold-tap conflict.
  void showManualShortcutConflict(const ShortcutConflict& conflict);
  void showManualHoldLeaderTapBehaviorConflict(const HoldLeaderTapBehaviorConflict& conflict);

  // The new-binding panel's conflict rows under the shortcut box.
  void showSectionConflict(const ShortcutConflict& conflict);

  // ---- Row transforms

  // The continuation a binding keeps under a new leader and keys: none for a
  // tap leader; for a hold leader the stored index counted against the new
  // keys (from the end when negative), none when it no longer fits.
  static std::optional<int> carriedContinuationIndex(const LeaderKey& leaderKey, std::optional<int> storedIndex,
                                                     const std::vector<int>& keys);
  // The binding's own index in that normal form.
  static std::optional<int> normalizedContinuationIndex(const FlatKeysAndActionRow& row);
  // A recorded or edited shortcut onto a binding: keys and leader replaced,
  // the continuation carried over; id, enabled flag, scope and action kept.
  static FlatKeysAndActionRow replacingShortcut(const FlatKeysAndActionRow& row, const LeaderKey& leaderKey,
                                                const std::vector<int>& triggerKeys);

 private:
  void reportUnsavedDraft(const FlatKeysAndActionRow& row);
  void resetDraftValues();
  void commitDraft(const FlatKeysAndActionRow& row);
  // Sets the message and the conflict rows for the first failing check of a
  // validated save; true when the draft may be written.
  bool passesConflictChecks(const FlatKeysAndActionRow& row, bool showsConflictRows);
  // The show action of a conflict row of either editor.
  void showConflict(const ShortcutConflict& conflict);

  KeyBindingInspectorActionContext& m_context;

  std::optional<QUuid> m_shortcutEditorRowID;
  LeaderKey m_shortcutLeaderKey;
  std::optional<SettingError> m_shortcutLeaderKeySettingError;
  std::vector<int> m_shortcutTriggerKeys;
  std::optional<ShortcutRecordingState> m_shortcutRecordingState;
  int m_shortcutRecorderRestartToken = 0;
  std::optional<QString> m_shortcutValidationMessage;
  bool m_shouldShowShortcutConflicts = false;
  std::optional<QUuid> m_manualShortcutEditorRowID;
  std::optional<LeaderKey> m_manualShortcutEditorInitialLeaderKey;
  std::optional<std::vector<int>> m_manualShortcutEditorInitialTriggerKeys;
};

}  // namespace editor
