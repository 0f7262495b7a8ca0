/*
 * Takes over the host's inputs and decides, by comparing the old row with the new one, how much of
 * the inspector's editing state survives.
 */
#include "editor/inspector/KeyBindingInspectorModel.h"

#include <utility>

namespace editor {

namespace {

std::optional<QUuid> rowID(const std::optional<FlatKeysAndActionRow>& row) {
  return row ? std::optional(row->id) : std::nullopt;
}

}  // namespace

KeyBindingInspectorModel::KeyBindingInspectorModel(KeyBindingInspectorHost& host, KeyBindingInspectorScreen screen)
    : m_host(host), m_screen(std::move(screen)) {}

void KeyBindingInspectorModel::setInputs(KeyBindingInspectorInputs inputs) {
  const bool first = !m_hasInputs;
  m_hasInputs = true;
  // The old id, action kind and focus request are copied first, because the move below overwrites
  // them.
  const std::optional<QUuid> oldRowID = rowID(m_inputs.row);
  const std::optional<Action::Kind> oldAction =
      m_inputs.row ? std::optional<Action::Kind>(m_inputs.row->action.kind) : std::nullopt;
  const int oldFocusRequestID = m_inputs.editFocusRequestID;
  m_inputs = std::move(inputs);

  // A row that appears or vanishes counts as a change too, since an empty optional differs from an
  // id; two missing rows are equal.
  if (!first && oldRowID != rowID(m_inputs.row)) {
    m_sections.reset();
    m_availability.reset();
    m_shortcut.live().resetShortcutEditor();
    m_shortcut.manual().resetManualShortcutEditor();
    if (m_inputs.row) {
      const FlatKeysAndActionRow row = *m_inputs.row;
      m_actionState.resetActionDraft(row);
    } else {
      m_actionState.clearActionDraft();
    }
  } else if (!first && m_inputs.row && oldAction && *oldAction != m_inputs.row->action.kind &&
             !m_actionState.draftExplains(m_inputs.row->action.kind)) {
    // The stored action changed under the draft (an undo, another program):
    // the editor follows the row instead of showing what is no longer there.
    const FlatKeysAndActionRow row = *m_inputs.row;
    m_actionState.resetActionDraft(row);
  }
  // Going from 3 to 4 focuses the action; 3 to 3 or 4 to 0 does not. This comes after the reset
  // above, which could otherwise undo the focus.
  if (!first && m_inputs.editFocusRequestID != oldFocusRequestID && m_inputs.editFocusRequestID > 0) {
    m_sections.focusSection(InspectorSectionFocus::action);
  }
}

void KeyBindingInspectorModel::shown() {
  if (m_inputs.row) {
    const FlatKeysAndActionRow row = *m_inputs.row;
    m_actionState.resetActionDraft(row);
  }
}

void KeyBindingInspectorModel::removed() { m_sections.cancelInvocationReleaseWatch(); }

KeyBindingInspectorContent KeyBindingInspectorModel::content() const {
  // Tested first, so two selected rows win even when a single row is set as well.
  if (m_inputs.selectedRows.size() >= 2) return KeyBindingInspectorContent::multipleSelection;
  if (m_inputs.row) return KeyBindingInspectorContent::singleBinding;
  if (m_inputs.selectedTreeNode) return KeyBindingInspectorContent::groupNode;
  return KeyBindingInspectorContent::empty;
}

}  // namespace editor
