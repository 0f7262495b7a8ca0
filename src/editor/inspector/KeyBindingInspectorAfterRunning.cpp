/*
 * Answers what the two blocks show and writes the chosen continuation. Each question about a row
 * first swaps the caller's copy for the current one from the action state, so a view holding an
 * older row still gets answers for the stored keys.
 */
#include "editor/inspector/KeyBindingInspectorAfterRunning.h"

#include "editor/EditorText.h"

namespace editor {

bool KeyBindingInspectorAfterRunning::showsAfterRunningSection(const FlatKeysAndActionRow& row) const {
  const FlatKeysAndActionRow current = m_action.currentRow(row.id).value_or(row);
  return current.leaderKey.isHold() && !current.keys.empty();
}

std::vector<HoldContinuationOption> KeyBindingInspectorAfterRunning::continuationOptions(
    const FlatKeysAndActionRow& row) const {
  return HoldContinuationOption::options(m_action.currentRow(row.id).value_or(row).keys);
}

// An option can itself carry no index, so an empty tag means either that option or that no option
// matched.
std::optional<int> KeyBindingInspectorAfterRunning::selectedContinuationTag(const FlatKeysAndActionRow& row) const {
  const FlatKeysAndActionRow current = m_action.currentRow(row.id).value_or(row);
  const auto option = HoldContinuationOption::selectedOption(current.holdContinuationIndexAfterAction, current.keys);
  return option ? option->storageIndex : std::nullopt;
}

void KeyBindingInspectorAfterRunning::chooseContinuation(const FlatKeysAndActionRow& row, std::optional<int> tag) {
  if (!m_inputs.canEditKeyBindings) return;
  // The tag is resolved inside the transform, against the row the host passes in. If no option
  // matches those keys, the stored index is cleared.
  m_host.updateRow(row.id, kEditContinuationUndoName, [tag](const FlatKeysAndActionRow& stored) {
    const auto option = HoldContinuationOption::selectedOption(tag, stored.keys);
    FlatKeysAndActionRow updated = stored;
    updated.holdContinuationIndexAfterAction = option ? option->storageIndex : std::nullopt;
    return updated;
  });
}

std::vector<ShortcutPrefixActionImpact> KeyBindingInspectorAfterRunning::affectedShortcuts(
    const FlatKeysAndActionRow& row) const {
  return ShortcutPrefixActionImpact::impacts(m_action.currentRow(row.id).value_or(row), m_inputs.rows);
}

bool KeyBindingInspectorAfterRunning::showsPrefixActionSection() const {
  return m_inputs.purpose == KeyBindingInspectorPurpose::inspector && !m_inputs.prefixActionEffects.empty();
}

// One effect gives the singular title and 3 give "3 Prefix Actions". Zero would take the plural
// form, but showsPrefixActionSection hides the block then.
QString KeyBindingInspectorAfterRunning::prefixActionSectionTitle() const {
  const auto count = m_inputs.prefixActionEffects.size();
  if (count == 1) return localized("Prefix Action");
  return localized("%1 Prefix Actions").arg(count);
}

void KeyBindingInspectorAfterRunning::showPrefixRow(const FlatKeysAndActionRow& row) {
  m_host.prefixActionHandler(row);
}

}  // namespace editor
