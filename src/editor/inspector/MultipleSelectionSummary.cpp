/*
 * Computes the texts and checkbox state for a multiple selection from the arguments alone, keeping
 * nothing between calls.
 */
#include "editor/inspector/MultipleSelectionSummary.h"

#include "common/KeyNames.h"
#include "editor/EditorText.h"
#include "editor/KeyBindingPresentation.h"

namespace editor {

QString MultipleSelectionSummary::title(int selectedCount) {
  return localized("%1 key bindings selected").arg(selectedCount);
}

bool MultipleSelectionSummary::allSelected(const std::vector<FlatKeysAndActionRow>& selectedRows,
                                           const std::vector<FlatKeysAndActionRow>& rows) {
  return allSelected(selectedRows.size(), rows.size());
}

// Only the counts are compared, so the selected rows must come from the same list without
// duplicates: 3 of 3 gives true, 2 of 3 gives false, and 0 of 0 gives false because of the first
// test.
bool MultipleSelectionSummary::allSelected(size_t selectedCount, size_t rowCount) {
  return selectedCount > 0 && selectedCount == rowCount;
}

QString MultipleSelectionSummary::allSelectedText() { return localized("All key bindings are selected."); }

QString MultipleSelectionSummary::detailText(const FlatKeysAndActionRow& row) {
  const ActionListPresentation presentation(row.action);
  // The detail text stands in only when the target is absent; a target that is present but empty
  // does not fall back, and the line is then the kind text alone.
  const QString target = presentation.targetText().value_or(presentation.detailText.value_or(QString()));
  if (target.isEmpty()) return presentation.kindText;
  return presentation.kindText + QStringLiteral(" - ") + target;
}

Qt::CheckState MultipleSelectionSummary::checkboxState(const std::optional<Qt::CheckState>& selectedEnabledState) {
  return selectedEnabledState.value_or(Qt::Unchecked);
}

bool MultipleSelectionSummary::checkboxEnabled(const std::optional<Qt::CheckState>& selectedEnabledState,
                                               bool canEditKeyBindings) {
  return selectedEnabledState.has_value() && canEditKeyBindings;
}

QString MultipleSelectionSummary::deleteHelpText() {
  return localized("Delete selected key bindings") + QStringLiteral(" (") +
         common::shortcutText(common::kCtrlModifierFlag, QStringLiteral("Backspace")) + QLatin1Char(')');
}

}  // namespace editor
