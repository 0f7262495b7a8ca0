#pragma once
// What the new-binding panel says about its shortcut once the user tried to
// save or finished recording.
#include <QString>
#include <optional>

#include "model/ApplicationScope.h"
#include "model/FlatKeysAndActionRow.h"
#include "model/LeaderKey.h"

namespace editor {

struct NewKeyBindingPanelValidationState {
  bool didAttemptSave = false;
  bool didCompleteShortcutRecording = false;

  std::optional<QString> shortcutValidationMessage(bool hasShortcut, bool hasUnsavedShortcutDraft,
                                                   int blockingConflictCount) const;

  bool operator==(const NewKeyBindingPanelValidationState&) const = default;
};

}  // namespace editor
