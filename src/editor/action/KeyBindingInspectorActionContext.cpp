/*
 * Non-virtual parts of the inspector seam: shortcut numbering, the default empty row list and the
 * choice between the kept draft and the stored action.
 */
#include "editor/action/KeyBindingInspectorActionContext.h"

namespace editor {

InspectorNumberedShortcutLayout InspectorNumberedShortcutLayout::forAction(const Action& action,
                                                                           const ActionEditorDraft& draft) {
  InspectorNumberedShortcutLayout layout;
  if (configurability(action.kind).isReadOnly()) return layout;  // Description is 2
  layout.action = 2;
  const auto params = draft.paramsByKind.constFind(draft.kind);
  if (params == draft.paramsByKind.constEnd()) {
    layout.description = 3;
  } else if (std::holds_alternative<ActionEditorParams::OpenApp>(params->value)) {
    // With 5 for the description, scope() gives 6 and afterRunning() gives 7.
    layout.params = 3;
    layout.secondaryParams = 4;
    layout.description = 5;
  } else {
    layout.params = 3;
    layout.description = 4;
  }
  return layout;
}

const std::vector<FlatKeysAndActionRow>& KeyBindingInspectorActionContext::rows() const {
  // Static because the caller gets a reference, which must outlive the call.
  static const std::vector<FlatKeysAndActionRow> none;
  return none;
}

ActionEditorDraft KeyBindingInspectorActionContext::currentActionDraft(const FlatKeysAndActionRow& row) const {
  // A draft kept for another row must not show up here, hence the identifier check.
  if (auto draft = actionDraft(); draft && actionDraftRowID() == row.id) return *draft;
  const auto newest = currentRow(row.id);
  return ActionEditorDraft::fromAction(newest ? newest->action : row.action);
}

}  // namespace editor
