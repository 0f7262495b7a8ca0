#pragma once
// The parameter editor of one kind of action inside the action section. It
// shows the draft's record for its kind and commits every change as a new
// record of that kind; the section refreshes it from the draft afterwards.
#include <QWidget>
#include <functional>
#include <optional>

#include "common/KeyNames.h"
#include "editor/action/ActionEditorEnvironment.h"
#include "editor/action/ActionEditorParams.h"
#include "editor/action/KeyBindingInspectorActionContext.h"
#include "ui/InspectorControls.h"

namespace editor {

struct ParameterEditorContext {
  bool canEdit = true;
  // The Command-digit badges may show.
  bool hintsActive = false;
  // The number of the open-application picker's badge, if any.
  std::optional<int> secondaryParamsNumber;
  const ActionEditorEnvironment* environment = nullptr;
  KeyBindingInspectorActionContext* inspector = nullptr;
  // Commits a new record of the editor's kind.
  std::function<void(const ActionEditorParams&)> commit;
  // Re-reads the draft and the inspector's state into the section.
  std::function<void()> refresh;
  // Copies the reusable-tab preview text and marks it as copied for a while.
  std::function<void(const QString&)> copyPreview;

  // Options of a control that takes the `params` focus (badge "Ctrl+3") or none.
  ui::InspectorControlOptions paramsOptions() const { return {canEdit, common::shortcutText(common::kCtrlModifierFlag, QStringLiteral("3")), hintsActive}; }
  ui::InspectorControlOptions plainOptions() const { return {canEdit, std::nullopt, false}; }
};

class ActionParameterEditor : public QWidget {
 public:
  using QWidget::QWidget;
  virtual void setParams(const ActionEditorParams& params) = 0;
  // The control that a section shortcut focuses, if this editor has one.
  QWidget* focusTarget(InspectorSectionFocus focus) const {
    if (focus == InspectorSectionFocus::params) return m_paramsTarget;
    if (focus == InspectorSectionFocus::secondaryParams) return m_secondaryParamsTarget;
    return nullptr;
  }

 protected:
  QWidget* m_paramsTarget = nullptr;
  QWidget* m_secondaryParamsTarget = nullptr;
};

// The editor of a kind with parameters; null for the kinds without any.
ActionParameterEditor* makeActionParameterEditor(ActionConfigurability::ConfigurationKind kind,
                                                 const ParameterEditorContext& context);

// Per family of kinds.
ActionParameterEditor* makeShellCommandEditor(const ParameterEditorContext& context);
ActionParameterEditor* makeMenuCommandEditor(const ParameterEditorContext& context);
ActionParameterEditor* makeInputMethodEditor(const ParameterEditorContext& context);
ActionParameterEditor* makeInsertTextEditor(const ParameterEditorContext& context);
ActionParameterEditor* makeNotificationEditor(const ParameterEditorContext& context);
ActionParameterEditor* makeOpenURLEditor(const ParameterEditorContext& context);
ActionParameterEditor* makePathKindEditor(ActionConfigurability::ConfigurationKind kind,
                                          const ParameterEditorContext& context);
ActionParameterEditor* makePickerKindEditor(ActionConfigurability::ConfigurationKind kind,
                                            const ParameterEditorContext& context);

// The note under the shell command: the shell commands run with.
QString shellCommandNote();

}  // namespace editor
