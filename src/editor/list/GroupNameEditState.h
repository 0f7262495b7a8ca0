#pragma once
// The rename state of an outline group's name: display or editing, the
// draft text, and a commit that runs at most once per edit (Return is
// followed by the loss of focus, and both end the edit). Screen-free.
#include <QString>
#include <optional>

namespace editor {

class GroupNameEditState {
 public:
  explicit GroupNameEditState(std::optional<QString> storedName = std::nullopt);

  bool isEditing() const { return m_editing; }
  const QString& draftName() const { return m_draft; }
  void setDraftName(const QString& text) { m_draft = text; }

  // Starts editing with the stored name; nothing while read-only.
  void beginEditing(bool canEditKeyBindings);
  // Ends the edit: the trimmed name to store when it differs from the stored
  // one (empty asks for removal); nothing when not editing or unchanged.
  std::optional<QString> commitAndStopEditing();
  // The stored name changed elsewhere: the draft follows it, even mid-edit.
  void setStoredName(const std::optional<QString>& storedName);
  const QString storedName() const { return m_stored.value_or(QString()); }

 private:
  std::optional<QString> commit();

  std::optional<QString> m_stored;
  QString m_draft;
  bool m_editing = false;
};

}  // namespace editor
