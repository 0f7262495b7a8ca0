#pragma once
// The single-binding layout's Availability block: the scope kind and its list
// of applications with the selected one. In the window's inspector the draft
// is built from the stored scope at every edit, so the paths survive between
// the two list kinds and are gone after "All"; the new-binding panel keeps
// its own draft through the host and the list survives every kind.
#include <QString>
#include <functional>
#include <optional>

#include "editor/ApplicationScopeDraft.h"
#include "editor/inspector/KeyBindingInspectorActionState.h"
#include "editor/inspector/KeyBindingInspectorHost.h"
#include "editor/inspector/KeyBindingInspectorInputs.h"
#include "model/FlatKeysAndActionRow.h"

namespace editor {

class KeyBindingInspectorAvailability {
 public:
  static inline const QString kEditScopeUndoName = QStringLiteral("Edit Key Binding Scope");

  // The host, the screen, the inputs and the action state outlive the part.
  KeyBindingInspectorAvailability(KeyBindingInspectorHost& host, const KeyBindingInspectorScreen& screen,
                                  const KeyBindingInspectorInputs& inputs, const KeyBindingInspectorActionState& action)
      : m_host(host), m_screen(screen), m_inputs(inputs), m_action(action) {}

  // The scope being edited: the stored scope's draft in the inspector, the
  // panel's own draft in the new-binding panel.
  ApplicationScopeDraft scopeDraft(const FlatKeysAndActionRow& row) const;
  QString scopeHelpText(const FlatKeysAndActionRow& row) const;
  const std::optional<QString>& selectedScopeApplicationRowPath() const { return m_selectedScopeApplicationRowPath; }
  void setSelectedScopeApplicationRowPath(const std::optional<QString>& path);
  bool canEditScope() const { return m_inputs.canEditKeyBindings; }
  bool canRemoveScopeApplication() const;
  void changeScopeKind(const FlatKeysAndActionRow& row, ApplicationScopeDraftKind kind);
  // Asks for an application and adds it (an application already listed is
  // only selected); a cancelled chooser changes nothing.
  void addScopeApplication(const FlatKeysAndActionRow& row);
  // Adds a chosen application.
  void addScopeApplication(const FlatKeysAndActionRow& row, const QString& path);
  void removeSelectedScopeApplication(const FlatKeysAndActionRow& row);

  // The inspected binding changed: no application is selected.
  void reset() { m_selectedScopeApplicationRowPath.reset(); }

 private:
  using DraftTransform = std::function<void(ApplicationScopeDraft&)>;
  void updateScopeAppRows(const FlatKeysAndActionRow& row, const DraftTransform& transform);
  void updateScopeAppRowsInspector(const FlatKeysAndActionRow& row, const DraftTransform& transform);
  void updateScopeAppRowsDraftPanel(const FlatKeysAndActionRow& row, const DraftTransform& transform);

  KeyBindingInspectorHost& m_host;
  const KeyBindingInspectorScreen& m_screen;
  const KeyBindingInspectorInputs& m_inputs;
  const KeyBindingInspectorActionState& m_action;
  std::optional<QString> m_selectedScopeApplicationRowPath;
};

}  // namespace editor
