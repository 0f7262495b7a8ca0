#include "editor/action/KeyBindingInspectorActionContext.h"

namespace editor {

ActionEditorDraft KeyBindingInspectorActionContext::currentActionDraft(const FlatKeysAndActionRow& row) const {
  if (auto draft = actionDraft(); draft && actionDraftRowID() == row.id) return *draft;
  const auto newest = currentRow(row.id);
  return ActionEditorDraft::fromAction(newest ? newest->action : row.action);
}

}  // namespace editor
