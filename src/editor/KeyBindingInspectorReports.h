#pragma once
// What the inspector reports to its host about edits that are not in the
// configuration yet; the host keeps the last report and asks before leaving
// the binding.
#include <QString>
#include <QUuid>

namespace editor {

// A binding whose action draft does not validate, and why.
struct KeyBindingInspectorInvalidActionDraft {
  QUuid rowID;
  QString message;
  bool operator==(const KeyBindingInspectorInvalidActionDraft&) const = default;
};

// A binding whose shortcut was recorded or typed but not saved.
struct KeyBindingInspectorUnsavedShortcutDraft {
  QUuid rowID;
  bool operator==(const KeyBindingInspectorUnsavedShortcutDraft&) const = default;
};

}  // namespace editor
