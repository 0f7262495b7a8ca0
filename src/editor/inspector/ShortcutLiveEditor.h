#pragma once
// The live shortcut editor that replaces the shortcut box while a binding's
// shortcut is edited: the recorder, its availability keyboard, the unsaved
// check, Cancel/Save and the Show of its conflict rows. It works on the
// shared draft; in the inspector a recorded shortcut stays a draft until
// Save, in the new-binding panel it is applied to the draft row at once.
#include <QUuid>
#include <optional>
#include <vector>

#include "editor/inspector/ShortcutDraft.h"
#include "editor/recording/ShortcutRecordingState.h"

namespace editor {

class ShortcutLiveEditor {
 public:
  ShortcutLiveEditor(KeyBindingInspectorActionContext& context, ShortcutDraft& draft)
      : m_context(context), m_draft(draft) {}
  ShortcutLiveEditor(const ShortcutLiveEditor&) = delete;
  ShortcutLiveEditor& operator=(const ShortcutLiveEditor&) = delete;

  // ---- State (reset values: no editor, no recording)

  const std::optional<QUuid>& shortcutEditorRowID() const { return m_shortcutEditorRowID; }
  const std::optional<ShortcutRecordingState>& shortcutRecordingState() const { return m_shortcutRecordingState; }
  // Handed to the recorder; each new positive value restarts recording.
  int shortcutRecorderRestartToken() const { return m_shortcutRecorderRestartToken; }
  bool isLiveEditorOpen(const FlatKeysAndActionRow& row) const { return m_shortcutEditorRowID == row.id; }

  // ---- Opening and closing

  // Opens the live editor on the binding's shortcut (the recorder starts).
  void beginShortcutEdit(const FlatKeysAndActionRow& row);
  // Reopens the live editor with empty keys and restarts recording.
  void recordAgain(const FlatKeysAndActionRow& row);
  // Closes the live editor, resets the draft; reports no unsaved draft.
  void resetShortcutEditor();
  // Forgets the recording and the restart token.
  void resetRecorder();

  // ---- The recorder

  void recordingStateChanged(const std::optional<ShortcutRecordingState>& state);
  void didRecord(const FlatKeysAndActionRow& row, const LeaderKey& leaderKey, const std::vector<int>& triggerKeys);
  // Escape in the recorder.
  void didCancelRecording(const FlatKeysAndActionRow& row);
  void didClickOutsideWhileRecording(const FlatKeysAndActionRow& row);

  // ---- The availability keyboard

  // Enabled only while the recorder records trigger keys.
  ShortcutKeyboardInputs liveKeyboardInputs(const FlatKeysAndActionRow& row) const;
  // A key clicked on the keyboard built with `asBuilt`.
  void liveKeyboardKeyClicked(const FlatKeysAndActionRow& row, const ShortcutKeyboardInputs& asBuilt, int keyCode);

  // ---- The draft against the binding

  // The live editor is open for the binding and the draft differs from it.
  bool hasUnsavedShortcutChange(const FlatKeysAndActionRow& row) const;
  // Tells the context whether the binding has an unsaved draft.
  void reportUnsavedDraft(const FlatKeysAndActionRow& row);

  // ---- Saving

  // Save (and Return) is enabled.
  bool canSaveShortcutEdit(const FlatKeysAndActionRow& row) const;
  // Validates the draft; writes it and closes the editor when it passes.
  // True when it was written.
  bool saveShortcutEdit(const FlatKeysAndActionRow& row);

  // ---- Conflict rows: "Show" on a shortcut conflict, a hold-tap conflict

  void showLiveShortcutConflict(const ShortcutConflict& conflict);
  void showLiveHoldLeaderTapBehaviorConflict(const HoldLeaderTapBehaviorConflict& conflict);

 private:
  KeyBindingInspectorActionContext& m_context;
  ShortcutDraft& m_draft;

  std::optional<QUuid> m_shortcutEditorRowID;
  std::optional<ShortcutRecordingState> m_shortcutRecordingState;
  int m_shortcutRecorderRestartToken = 0;
};

}  // namespace editor
