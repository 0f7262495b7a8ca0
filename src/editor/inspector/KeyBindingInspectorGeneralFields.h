#pragma once
// The single-binding layout's general block: the Enabled switch, Duplicate,
// Delete and Export, and the Description field. Edits go to the host's
// updateRow with an undo name.
#include <QString>

#include "editor/inspector/KeyBindingInspectorActionState.h"
#include "editor/inspector/KeyBindingInspectorHost.h"
#include "editor/inspector/KeyBindingInspectorInputs.h"
#include "model/FlatKeysAndActionRow.h"

namespace editor {

class KeyBindingInspectorGeneralFields {
 public:
  static inline const QString kEnableUndoName = QStringLiteral("Enable Key Binding");
  static inline const QString kDisableUndoName = QStringLiteral("Disable Key Binding");
  static inline const QString kEditDescriptionUndoName = QStringLiteral("Edit Key Binding Description");

  // The host, the inputs and the action state outlive the part.
  KeyBindingInspectorGeneralFields(KeyBindingInspectorHost& host, const KeyBindingInspectorInputs& inputs,
                                   const KeyBindingInspectorActionState& action)
      : m_host(host), m_inputs(inputs), m_action(action) {}

  bool enabledValue(const FlatKeysAndActionRow& row) const;
  void setEnabled(const FlatKeysAndActionRow& row, bool enabled);
  bool canToggleEnabled() const { return m_inputs.canEditKeyBindings; }
  bool showsRowManagementActions() const { return m_inputs.showsRowManagementActions; }
  // Duplicate and Delete need editing; Export is always enabled.
  bool canDuplicateOrDelete() const { return m_inputs.canEditKeyBindings; }
  // Ctrl+D exists only while the section shortcuts are on.
  bool duplicateShortcutEnabled() const { return m_inputs.sectionShortcutsEnabled; }
  void duplicate();
  void deleteRow(const FlatKeysAndActionRow& row);
  void exportSelection();
  QString descriptionText(const FlatKeysAndActionRow& row) const;
  bool canEditDescription(const FlatKeysAndActionRow& row) const;
  // Every change of the text commits at once; blank text removes the description.
  void setDescription(const FlatKeysAndActionRow& row, const QString& text);
  // The description that setDescription() stores for `text` (empty: none).
  static QString storedDescription(const QString& text);

 private:
  KeyBindingInspectorHost& m_host;
  const KeyBindingInspectorInputs& m_inputs;
  const KeyBindingInspectorActionState& m_action;
};

}  // namespace editor
