/*
 * Reads and writes the binding's enabled state and description, and passes duplicate, delete and
 * export on to the host. Changes to the binding are gated here by canEditKeyBindings, so a call
 * made while editing is off does nothing; export is not gated. Field edits copy the stored row and
 * replace one member, leaving the others as the host has them.
 */
#include "editor/inspector/KeyBindingInspectorGeneralFields.h"

#include "editor/EditorText.h"
#include "model/ActionConfigurability.h"

namespace editor {

bool KeyBindingInspectorGeneralFields::enabledValue(const FlatKeysAndActionRow& row) const {
  return m_action.currentRow(row.id).value_or(row).enabled;
}

void KeyBindingInspectorGeneralFields::setEnabled(const FlatKeysAndActionRow& row, bool enabled) {
  if (!m_inputs.canEditKeyBindings) return;
  m_host.updateRow(row.id, enabled ? kEnableUndoName : kDisableUndoName, [enabled](const FlatKeysAndActionRow& stored) {
    FlatKeysAndActionRow updated = stored;
    updated.enabled = enabled;
    return updated;
  });
}

void KeyBindingInspectorGeneralFields::duplicate() {
  if (m_inputs.canEditKeyBindings) m_host.duplicateSelectedRow();
}

void KeyBindingInspectorGeneralFields::deleteRow(const FlatKeysAndActionRow& row) {
  if (m_inputs.canEditKeyBindings) m_host.deleteRow(row);
}

void KeyBindingInspectorGeneralFields::exportSelection() { m_host.exportSelectedRows(); }

// Has no fallback to the passed row, unlike enabledValue: a row that is not the inspected one
// gives an empty text.
QString KeyBindingInspectorGeneralFields::descriptionText(const FlatKeysAndActionRow& row) const {
  const auto current = m_action.currentRow(row.id);
  return current ? current->action.actionDescription.value_or(QString()) : QString();
}

bool KeyBindingInspectorGeneralFields::canEditDescription(const FlatKeysAndActionRow& row) const {
  return m_inputs.canEditKeyBindings &&
         !configurability(m_action.currentRow(row.id).value_or(row).action.kind).isReadOnly();
}

// Blank means nothing but whitespace: "  " becomes empty, while " Open " keeps its spaces.
QString KeyBindingInspectorGeneralFields::storedDescription(const QString& text) {
  return trimmedText(text).isEmpty() ? QString() : text;
}

// Blank text stores no description at all rather than an empty one, and descriptionText shows both
// as empty. The read-only check looks at the current action, so the kind carried over is one that
// may be edited.
void KeyBindingInspectorGeneralFields::setDescription(const FlatKeysAndActionRow& row, const QString& text) {
  if (!canEditDescription(row)) return;
  const bool blank = trimmedText(text).isEmpty();
  m_host.updateRow(row.id, kEditDescriptionUndoName, [text, blank](const FlatKeysAndActionRow& stored) {
    FlatKeysAndActionRow updated = stored;
    // A new action identity; the kind and its parameters stay; typed text is kept as typed.
    updated.action = Action(stored.action.kind, blank ? std::nullopt : std::optional(text));
    return updated;
  });
}

}  // namespace editor
