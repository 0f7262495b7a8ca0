/*
 * Picks the one message the new-binding panel shows about its shortcut, testing the reasons in a
 * fixed order: a missing shortcut hides a pending draft, and a draft hides the conflicts.
 */
#include "editor/NewKeyBindingPanelValidationState.h"

#include "editor/EditorText.h"

namespace editor {

std::optional<QString> NewKeyBindingPanelValidationState::shortcutValidationMessage(bool hasShortcut,
                                                                                    bool hasUnsavedShortcutDraft,
                                                                                    int blockingConflictCount) const {
  // Until one of the two flags is set nothing is reported, so an untouched panel starts without an
  // error.
  if (!didAttemptSave && !didCompleteShortcutRecording) return std::nullopt;
  if (!hasShortcut) return localized("Record a shortcut before saving.");
  if (hasUnsavedShortcutDraft) return localized("Save or cancel the shortcut change before adding this binding.");
  if (blockingConflictCount < 1) return std::nullopt;
  if (blockingConflictCount == 1) return localized("This shortcut conflicts with an enabled key binding.");
  return localized("This shortcut conflicts with %1 enabled key bindings.").arg(blockingConflictCount);
}

}  // namespace editor
