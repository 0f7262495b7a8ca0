#pragma once
// The inspector's shortcut editing without a screen. It owns the parts the
// Shortcut section is made of and wires them together:
//
//   draft()    the one draft of a leader key and trigger keys both editors
//              edit, its message, conflict rows and save checks
//   live()     the live editor that replaces the shortcut box: recorder,
//              availability keyboard, Cancel/Save, conflict rows
//   manual()   the manual editor sheet, over the box or the live editor
//
// and answers for the shortcut box itself. Every change of a binding leaves
// through the context's updateRow; the context also hears which editor is
// open and whether a recorded shortcut is still unsaved. What a new shortcut
// does to a binding's fields is in ShortcutRowTransforms.h.
//
// States of the section for one binding R:
//   showing    no live editor for R: the shortcut box;
//   recording  the live editor for R, its recorder capturing keys;
//   draft      the live editor for R, the recorder stopped;
// and, on top of any of them, the manual editor sheet for R.
#include <QString>
#include <optional>

#include "editor/inspector/ShortcutDraft.h"
#include "editor/inspector/ShortcutLiveEditor.h"
#include "editor/inspector/ShortcutManualEditor.h"

namespace editor {

class ShortcutEditingState {
 public:
  enum class Phase { showing, recording, draft };

  explicit ShortcutEditingState(KeyBindingInspectorActionContext& context)
      : m_context(context), m_draft(context), m_live(context, m_draft), m_manual(context, m_draft, m_live) {}
  ShortcutEditingState(const ShortcutEditingState&) = delete;
  ShortcutEditingState& operator=(const ShortcutEditingState&) = delete;

  ShortcutDraft& draft() { return m_draft; }
  const ShortcutDraft& draft() const { return m_draft; }
  ShortcutLiveEditor& live() { return m_live; }
  const ShortcutLiveEditor& live() const { return m_live; }
  ShortcutManualEditor& manual() { return m_manual; }
  const ShortcutManualEditor& manual() const { return m_manual; }

  // ---- The section

  Phase phase(const FlatKeysAndActionRow& row) const;
  // A live editor or the manual sheet is open (for any binding).
  bool isEditingActive() const;
  // The editors' messages and conflict rows show (the new-binding panel
  // gates them until a save attempt or a completed recording).
  bool showsEditorValidation() const;
  // Record Again, in either editor: the binding's sheet closes and the live
  // editor reopens with empty keys, recording.
  void recordShortcutAgain(const FlatKeysAndActionRow& row);

  // ---- The shortcut box

  // "Change Shortcut" with trigger keys, else "Record Shortcut".
  static QString displayButtonTitle(const FlatKeysAndActionRow& row);
  // The title followed by " (Ctrl+1)".
  static QString displayButtonHelpText(const FlatKeysAndActionRow& row);
  // The box's outline turns red: the owner's save-attempt message is shown.
  bool showsSaveAttemptMessage(const std::optional<QString>& saveAttemptShortcutValidationMessage) const;
  // The new-binding panel lists the owner's conflicts under the box.
  bool showsSectionConflictRows(const FlatKeysAndActionRow& row, bool hasConflicts) const;
  // The Show of those conflict rows.
  void showSectionConflict(const ShortcutConflict& conflict);

 private:
  KeyBindingInspectorActionContext& m_context;

  // The parts, each holding references to the ones before it.
  ShortcutDraft m_draft;
  ShortcutLiveEditor m_live;
  ShortcutManualEditor m_manual;
};

}  // namespace editor
