#pragma once
// The single-binding layout's After Running block (where a hold leader's
// sequence goes on after the action, and the longer bindings this binding's
// action then runs before) and its Prefix Action block (the shorter bindings
// whose action runs on the way to this one).
#include <QString>
#include <optional>
#include <vector>

#include "editor/KeyBindingConflicts.h"
#include "editor/inspector/KeyBindingInspectorActionState.h"
#include "editor/inspector/KeyBindingInspectorHost.h"
#include "editor/inspector/KeyBindingInspectorInputs.h"
#include "model/FlatKeysAndActionRow.h"

namespace editor {

class KeyBindingInspectorAfterRunning {
 public:
  static inline const QString kEditContinuationUndoName = QStringLiteral("Edit Key Binding Continuation");

  // The host, the inputs and the action state outlive the part.
  KeyBindingInspectorAfterRunning(KeyBindingInspectorHost& host, const KeyBindingInspectorInputs& inputs,
                                  const KeyBindingInspectorActionState& action)
      : m_host(host), m_inputs(inputs), m_action(action) {}

  // A hold leader with keys; the block keeps its Ctrl-digit number while hidden.
  bool showsAfterRunningSection(const FlatKeysAndActionRow& row) const;
  std::vector<HoldContinuationOption> continuationOptions(const FlatKeysAndActionRow& row) const;
  // The picker's shown tag (an option's storage index).
  std::optional<int> selectedContinuationTag(const FlatKeysAndActionRow& row) const;
  bool canChooseContinuation() const { return m_inputs.canEditKeyBindings; }
  // The picker's new tag; normalised against the keys stored at commit time.
  void chooseContinuation(const FlatKeysAndActionRow& row, std::optional<int> tag);
  // The longer bindings that run after this binding's prefix action.
  std::vector<ShortcutPrefixActionImpact> affectedShortcuts(const FlatKeysAndActionRow& row) const;

  bool showsPrefixActionSection() const;
  // "Prefix Action" for one effect, else "%d Prefix Actions".
  QString prefixActionSectionTitle() const;
  // Reveals a binding named in either block.
  void showPrefixRow(const FlatKeysAndActionRow& row);

 private:
  KeyBindingInspectorHost& m_host;
  const KeyBindingInspectorInputs& m_inputs;
  const KeyBindingInspectorActionState& m_action;
};

}  // namespace editor
