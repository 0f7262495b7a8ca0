#pragma once
// The "Action" section of the key-binding inspector: a headline for kinds the
// editor cannot edit, otherwise the "Action type" picker, the parameter editor
// of the chosen kind and the last validation message. Every change takes the
// commit road of ActionSectionController; the view then shows the kept draft.
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "common/Clock.h"
#include "editor/action/ActionEditorEnvironment.h"
#include "editor/action/ActionSectionController.h"
#include "editor/action/KeyBindingInspectorActionContext.h"
#include "ui/InspectorControls.h"


namespace editor {

class ActionParameterEditor;

class ActionSectionView : public QWidget {
 public:
  static constexpr double kCopiedMarkSeconds = 1.5;

  ActionSectionView(KeyBindingInspectorActionContext& context, ActionEditorEnvironment environment,
                    QWidget* parent = nullptr);
  ~ActionSectionView() override;

  // The inspected binding (the inspector resets its draft when this changes).
  void setRow(const std::optional<FlatKeysAndActionRow>& row);
  const std::optional<FlatKeysAndActionRow>& row() const { return m_row; }
  // Shows the kept draft and the inspector's flags again.
  void refresh();

  // Moves the keyboard focus to a section shortcut's target; false when there is none.
  bool focusSection(InspectorSectionFocus focus);
  // The parameter editor, the scroll anchor of the parameters (null for kinds without parameters).
  QWidget* parameterEditor() const;
  QComboBox* kindPicker() const { return m_kindPicker; }

  // Copies the reusable-tab preview and shows "Copied" for a while.
  void copyOpenURLBrimblePreview(const QString& previewText);

 private:
  struct BuildKey {
    ActionConfigurability::ConfigurationKind kind;
    bool canEdit;
    std::optional<int> secondaryParams;
    bool operator==(const BuildKey&) const = default;
  };

  void rebuildEditor(const BuildKey& key, bool hintsActive);
  // The focused control of the parameter editor (by object name) and its
  // text selection, to put back after a rebuild.
  struct KeptFocus {
    QString objectName;
    int anchor = -1;
    int position = -1;
  };
  std::optional<KeptFocus> keepFocus() const;
  void restoreFocus(const KeptFocus& kept);
  bool eventFilter(QObject* watched, QEvent* event) override;
  void watchFocus(QWidget* target, InspectorSectionFocus focus);

  KeyBindingInspectorActionContext& m_context;
  ActionEditorEnvironment m_environment;
  ActionSectionController m_controller;
  std::unique_ptr<common::QtScheduler> m_ownScheduler;
  common::Scheduler* m_scheduler;
  std::vector<common::Scheduler::TimerId> m_copyTimers;
  std::optional<FlatKeysAndActionRow> m_row;

  QLabel* m_headline;
  QWidget* m_editorArea;
  QWidget* m_kindRow;
  QComboBox* m_kindPicker;
  ui::KeyboardHintBadge* m_kindBadge = nullptr;
  QWidget* m_parameterHolder;
  QPointer<ActionParameterEditor> m_parameterEditor;
  std::optional<BuildKey> m_built;
  ui::InspectorValidationMessage* m_validation;
  bool m_refreshing = false;
  std::vector<std::pair<QPointer<QWidget>, InspectorSectionFocus>> m_focusTargets;
};

}  // namespace editor
