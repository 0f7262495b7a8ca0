#pragma once
// The key-binding inspector on screen: the empty state, one binding's
// sections, a group node or a multiple selection, chosen by its model
// (KeyBindingInspectorModel). The view owns the model, gives it its screen
// (scrolling, the Ctrl-1 release watch, the path chooser, focusing and
// clicking a section's control) and carries the hidden Ctrl-digit shortcuts.
// The host hands in inputs; after every user action the view tells the host
// (KeyBindingInspectorHost::inspectorDidChange), which hands in fresh inputs.
// Handing in inputs never calls the host's inspectorDidChange.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QToolButton>
#include <functional>
#include <memory>

#include "editor/action/ActionEditorEnvironment.h"
#include "editor/inspector/InspectorSectionView.h"
#include "editor/inspector/KeyBindingInspectorModel.h"
#include "editor/inspector/KeyBindingShortcutSectionView.h"

namespace ui {
class KeyboardHintBadge;
}

namespace editor {

class ActionSectionView;
class ApplicationScopeDraftEditor;
class KeyBindingGroupInspectorView;
class KeyBindingMultiSelectionView;

// What the inspector's views need besides their inputs.
struct KeyBindingInspectorViewDependencies {
  ActionEditorEnvironment actionEditor;
  ShortcutSectionEnvironment shortcut;
  // The global Search Trigger key; none while it is off. Read at every redraw.
  std::function<std::optional<int>()> reservedTriggerKeyCode;
};

class KeyBindingInspectorPanelView : public QWidget {
 public:
  // The host outlives the view.
  KeyBindingInspectorPanelView(KeyBindingInspectorHost& host, KeyBindingInspectorViewDependencies dependencies,
                               QWidget* parent = nullptr);
  ~KeyBindingInspectorPanelView() override;

  KeyBindingInspectorModel& model() { return *m_model; }
  void setInputs(KeyBindingInspectorInputs inputs);
  // Shows the model again.
  void refresh();

  // Pieces, for the host's layout and for tests.
  QWidget* emptyState() const { return m_empty; }
  QPushButton* emptyStateAddButton() const { return m_emptyAdd; }
  QScrollArea* singleBindingArea() const { return m_singleArea; }
  QScrollArea* groupArea() const { return m_groupArea; }
  QScrollArea* multiSelectionArea() const { return m_multiArea; }
  KeyBindingShortcutSectionView* shortcutSection() const { return m_shortcut; }
  ActionSectionView* actionSection() const { return m_action; }
  QCheckBox* enabledCheckbox() const { return m_enabled; }
  QToolButton* duplicateButton() const { return m_duplicate; }
  QToolButton* deleteButton() const { return m_delete; }
  QToolButton* exportButton() const { return m_export; }
  QLineEdit* descriptionField() const { return m_description; }
  ApplicationScopeDraftEditor* availabilityEditor() const { return m_scope; }
  QComboBox* continuationPicker() const { return m_continuation; }
  QWidget* afterRunningSection() const { return m_afterRunningBlock; }
  QWidget* prefixActionSection() const { return m_prefixBlock; }
  QWidget* issuesSection() const { return m_issuesBlock; }
  KeyBindingGroupInspectorView* groupView() const { return m_group; }
  KeyBindingMultiSelectionView* multiSelectionView() const { return m_multi; }
  // The numbers of the Ctrl-digit shortcuts that exist now.
  std::vector<int> sectionShortcutNumbers() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  KeyBindingInspectorScreen makeScreen();
  void notifyChanged();
  void buildSingleBinding();
  void refreshSingleBinding(const FlatKeysAndActionRow& row);
  void refreshPrefixActions();
  void refreshAfterRunning(const FlatKeysAndActionRow& row);
  void refreshIssues();
  void refreshSectionShortcuts();
  void scrollTo(InspectorScrollTarget target, bool animated);
  QWidget* scrollTargetWidget(InspectorScrollTarget target) const;
  void focusSection(std::optional<InspectorSectionFocus> focus);
  void activateFocusedControl(const QUuid& requestID);

  KeyBindingInspectorViewDependencies m_deps;
  std::unique_ptr<KeyBindingInspectorModel> m_model;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  bool m_refreshing = false;
  bool m_shown = false;

  QStackedWidget* m_stack;
  QWidget* m_empty;
  QPushButton* m_emptyAdd;
  QScrollArea* m_singleArea;
  QWidget* m_singleContent;
  QScrollArea* m_groupArea;
  KeyBindingGroupInspectorView* m_group = nullptr;
  QScrollArea* m_multiArea;
  KeyBindingMultiSelectionView* m_multi = nullptr;

  // Single binding.
  std::optional<QUuid> m_shownRowID;
  QWidget* m_generalBlock = nullptr;
  QCheckBox* m_enabled = nullptr;
  QToolButton* m_duplicate = nullptr;
  QToolButton* m_delete = nullptr;
  QToolButton* m_export = nullptr;
  QWidget* m_rowManagement = nullptr;
  QSpacerItem* m_duplicateGap = nullptr;
  QSpacerItem* m_deleteGap = nullptr;
  ui::KeyboardHintBadge* m_duplicateBadge = nullptr;
  ui::KeyboardHintBadge* m_deleteBadge = nullptr;
  QShortcut* m_duplicateShortcut = nullptr;
  QWidget* m_shortcutBlock = nullptr;
  KeyBindingShortcutSectionView* m_shortcut = nullptr;
  InspectorSectionView* m_prefixBlock = nullptr;
  QWidget* m_prefixRows = nullptr;
  QString m_prefixSignature;
  QWidget* m_actionBlock = nullptr;
  ActionSectionView* m_action = nullptr;
  QWidget* m_descriptionBlock = nullptr;
  QLineEdit* m_description = nullptr;
  ui::KeyboardHintBadge* m_descriptionBadge = nullptr;
  QWidget* m_scopeBlock = nullptr;
  ApplicationScopeDraftEditor* m_scope = nullptr;
  ui::KeyboardHintBadge* m_scopeBadge = nullptr;
  InspectorSectionView* m_afterRunningBlock = nullptr;
  QComboBox* m_continuation = nullptr;
  ui::KeyboardHintBadge* m_continuationBadge = nullptr;
  QWidget* m_affected = nullptr;
  QString m_affectedSignature;
  InspectorSectionView* m_issuesBlock = nullptr;
  QWidget* m_issueRows = nullptr;
  QString m_issuesSignature;

  // Hidden Ctrl-digit shortcuts.
  QString m_sectionShortcutsIdentity;
  std::vector<std::pair<int, QPointer<QShortcut>>> m_sectionShortcuts;
};

}  // namespace editor
