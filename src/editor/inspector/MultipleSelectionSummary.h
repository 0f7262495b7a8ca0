#pragma once
// What the inspector shows for two or more selected bindings: the title, the
// combined Enabled checkbox, Delete and Export, and either "all selected" or
// one line per selected binding.
#include <QString>
#include <Qt>
#include <optional>
#include <vector>

#include "model/FlatKeysAndActionRow.h"

namespace editor {

struct MultipleSelectionSummary {
  // "%d key bindings selected".
  static QString title(int selectedCount);
  // Every binding is selected (and there is at least one): the summary text
  // replaces the list.
  static bool allSelected(const std::vector<FlatKeysAndActionRow>& selectedRows,
                          const std::vector<FlatKeysAndActionRow>& rows);
  static bool allSelected(size_t selectedCount, size_t rowCount);
  static QString allSelectedText();  // "All key bindings are selected."
  // The line under a selected binding's shortcut: the kind text, then " - "
  // and the target (or detail) when there is one.
  static QString detailText(const FlatKeysAndActionRow& row);
  // The checkbox shows the selection's state, off when there is none, and is
  // enabled only with a state and editing allowed.
  static Qt::CheckState checkboxState(const std::optional<Qt::CheckState>& selectedEnabledState);
  static bool checkboxEnabled(const std::optional<Qt::CheckState>& selectedEnabledState, bool canEditKeyBindings);
  // "Delete selected key bindings (Ctrl+Backspace)".
  static QString deleteHelpText();
};

}  // namespace editor
