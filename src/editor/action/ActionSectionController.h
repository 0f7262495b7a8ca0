#pragma once
// The action section of the inspector without its widgets: which editor a
// binding gets, the kind picker's options and badge, and the commit road every
// change takes (change the kept draft, validate, then write the binding at
// once or report why not).
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "editor/action/ActionEditorDraft.h"
#include "editor/action/KeyBindingInspectorActionContext.h"

namespace platform {
class UserDefaults;
}

namespace editor {

class ActionSectionController {
 public:
  static inline const QString kEditActionUndoName = QStringLiteral("Edit Key Binding Action");

  ActionSectionController(KeyBindingInspectorActionContext& context, const platform::UserDefaults* defaults = nullptr)
      : m_context(context), m_defaults(defaults) {}

  // Read-only kinds show their kind text and no editor.
  static bool isReadOnly(const FlatKeysAndActionRow& row);
  static QString readOnlyKindText(const FlatKeysAndActionRow& row);

  std::vector<ActionConfigurability::ConfigurationKind> kindOptions(const FlatKeysAndActionRow& row) const;
  // "Ctrl+" and the action section's number (2 when the layout has none).
  QString kindPickerBadgeText(const FlatKeysAndActionRow& row) const;
  bool badgesActive() const;
  // The validation message to show under the editor, if any.
  std::optional<QString> visibleValidationMessage(const FlatKeysAndActionRow& row) const;

  // The commit road.
  void applyActionDraftChange(const FlatKeysAndActionRow& row, const QString& actionName,
                              const std::function<void(ActionEditorDraft&)>& transform);
  void selectKind(const FlatKeysAndActionRow& row, ActionConfigurability::ConfigurationKind kind);
  void updateActionParams(const FlatKeysAndActionRow& row, ActionConfigurability::ConfigurationKind kind,
                          const ActionEditorParams& params);

 private:
  KeyBindingInspectorActionContext& m_context;
  const platform::UserDefaults* m_defaults;
};

}  // namespace editor
