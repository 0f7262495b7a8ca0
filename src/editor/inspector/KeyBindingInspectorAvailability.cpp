/*
 * Edits an application scope by running a small transform over a draft, then writing the resulting
 * scope to the row through the host. The purpose in the inputs decides where the draft comes from:
 * the stored scope in the inspector, the host's own draft in the new-binding panel. The selected
 * path lives only here, apart from the draft, so each edit that alters the list or its kind also
 * sets or clears it.
 */
#include "editor/inspector/KeyBindingInspectorAvailability.h"

#include "editor/KeyBindingPresentation.h"
#include "model/Assertion.h"

namespace editor {

ApplicationScopeDraft KeyBindingInspectorAvailability::scopeDraft(const FlatKeysAndActionRow& row) const {
  if (m_inputs.purpose == KeyBindingInspectorPurpose::draftPanel) return m_host.applicationScopeDraft();
  return ApplicationScopeDraft(m_action.currentRow(row.id).value_or(row).applicationScope);
}

QString KeyBindingInspectorAvailability::scopeHelpText(const FlatKeysAndActionRow& row) const {
  if (m_inputs.purpose == KeyBindingInspectorPurpose::draftPanel) return scopeDraft(row).helpText();
  return editor::scopeHelpText(m_action.currentRow(row.id).value_or(row).applicationScope);
}

void KeyBindingInspectorAvailability::setSelectedScopeApplicationRowPath(const std::optional<QString>& path) {
  m_selectedScopeApplicationRowPath = path;
}

// Tests only that a path is selected, not that it is still listed, so the edits below must keep
// the selection in step with the list.
bool KeyBindingInspectorAvailability::canRemoveScopeApplication() const {
  return m_inputs.canEditKeyBindings && m_selectedScopeApplicationRowPath.has_value();
}

// The selection goes first: in the inspector, "All" drops the list, and a path kept past that
// would leave removal enabled with no row behind it.
void KeyBindingInspectorAvailability::changeScopeKind(const FlatKeysAndActionRow& row, ApplicationScopeDraftKind kind) {
  if (!m_inputs.canEditKeyBindings) return;
  m_selectedScopeApplicationRowPath.reset();
  updateScopeAppRows(row, [kind](ApplicationScopeDraft& draft) { draft.kind = kind; });
}

void KeyBindingInspectorAvailability::addScopeApplication(const FlatKeysAndActionRow& row) {
  if (!m_inputs.canEditKeyBindings || !m_screen.choosePath) return;
  const auto path = m_screen.choosePath(ChooseFileKind::application);
  if (!path) return;
  addScopeApplication(row, *path);
}

// The path is selected whether or not the list already had it, so adding a listed application
// again just moves the selection to it.
void KeyBindingInspectorAvailability::addScopeApplication(const FlatKeysAndActionRow& row, const QString& path) {
  if (!m_inputs.canEditKeyBindings) return;
  updateScopeAppRows(row, [path](ApplicationScopeDraft& draft) { draft.add(path); });
  m_selectedScopeApplicationRowPath = path;
}

void KeyBindingInspectorAvailability::removeSelectedScopeApplication(const FlatKeysAndActionRow& row) {
  if (!m_inputs.canEditKeyBindings) return;
  if (!m_selectedScopeApplicationRowPath) {
    reportSoftAssertion(QStringLiteral("remove selected scope application requested without selection"),
                        QStringLiteral(__FILE__), __LINE__);
    return;
  }
  // Copied because the member is overwritten two lines below, while the transform still needs the
  // path being removed.
  const QString selected = *m_selectedScopeApplicationRowPath;
  // The removal is worked out twice: here on the draft as shown, to find the next selection, and
  // again in the transform on the rows it receives, to change the list.
  const auto removal = ApplicationScopeDraft::removingSelected(scopeDraft(row).appRows, selected);
  m_selectedScopeApplicationRowPath = removal.selection;
  updateScopeAppRows(row, [selected](ApplicationScopeDraft& draft) {
    draft.appRows = ApplicationScopeDraft::removingSelected(draft.appRows, selected).rows;
  });
}

void KeyBindingInspectorAvailability::updateScopeAppRows(const FlatKeysAndActionRow& row,
                                                         const DraftTransform& transform) {
  if (m_inputs.purpose == KeyBindingInspectorPurpose::draftPanel) {
    updateScopeAppRowsDraftPanel(row, transform);
  } else {
    updateScopeAppRowsInspector(row, transform);
  }
}

// The draft is built inside the transform from the row the host passes in, so the edit applies to
// the scope stored at that moment. Only what scope() can express survives to the next edit.
void KeyBindingInspectorAvailability::updateScopeAppRowsInspector(const FlatKeysAndActionRow& row,
                                                                  const DraftTransform& transform) {
  m_host.updateRow(row.id, kEditScopeUndoName, [transform](const FlatKeysAndActionRow& stored) {
    ApplicationScopeDraft draft(stored.applicationScope);
    transform(draft);
    FlatKeysAndActionRow updated = stored;
    updated.applicationScope = draft.scope();
    return updated;
  });
}

// The transform runs once, on the panel's own draft, and the row receives the finished scope.
// Rebuilding the draft from the stored scope, as the inspector does, would lose paths that the
// current kind does not store.
void KeyBindingInspectorAvailability::updateScopeAppRowsDraftPanel(const FlatKeysAndActionRow& row,
                                                                   const DraftTransform& transform) {
  ApplicationScopeDraft draft = scopeDraft(row);
  transform(draft);
  m_host.setApplicationScopeDraft(draft);
  const ApplicationScope scope = draft.scope();
  m_host.updateRow(row.id, kEditScopeUndoName, [scope](const FlatKeysAndActionRow& stored) {
    FlatKeysAndActionRow updated = stored;
    updated.applicationScope = scope;
    return updated;
  });
}

}  // namespace editor
