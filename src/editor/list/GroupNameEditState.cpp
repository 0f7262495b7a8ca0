/*
 * A commit only hands out the trimmed draft; m_stored changes solely through setStoredName(), so a
 * returned name counts as stored once the caller passes it back in.
 */
#include "editor/list/GroupNameEditState.h"

#include "editor/EditorText.h"

namespace editor {

GroupNameEditState::GroupNameEditState(std::optional<QString> storedName)
    : m_stored(std::move(storedName)), m_draft(m_stored.value_or(QString())) {}

void GroupNameEditState::beginEditing(bool canEditKeyBindings) {
  if (!canEditKeyBindings) return;
  m_draft = storedName();
  m_editing = true;
}

std::optional<QString> GroupNameEditState::commit() {
  const QString trimmed = trimmedText(m_draft);
  if (trimmed == storedName()) return std::nullopt;
  m_draft = trimmed;
  return trimmed;
}

std::optional<QString> GroupNameEditState::commitAndStopEditing() {
  if (!m_editing) return std::nullopt;
  m_editing = false;
  return commit();
}

void GroupNameEditState::setStoredName(const std::optional<QString>& storedName) {
  // An update that repeats the stored name returns here, so it leaves a draft being typed alone.
  if (storedName == m_stored) return;
  m_stored = storedName;
  if (m_draft != this->storedName()) m_draft = this->storedName();
}

}  // namespace editor
