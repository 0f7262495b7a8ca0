#pragma once
// The rows of the key-bindings outline: the section header of a leader key,
// the node row of a trigger key with its disclosure control and chip, the
// group name renamed in place, and the action rows with their badges,
// metadata line and scope badge. Every row is updated in place from new
// values, so an edit in progress, an open popover or a hover survive the
// window's updates.
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "editor/list/FindingViews.h"
#include "editor/list/GroupNameEditState.h"
#include "editor/list/KeyBindingOutlineCoordinator.h"

namespace editor {

// What the rows hand back; the outline routes them to the window.
struct KeyBindingTreeRowActions {
  std::function<void(const FlatKeysAndActionRow&, Qt::KeyboardModifiers)> selectRow;
  std::function<void(const TreeNode&)> selectNode;
  std::function<void(const FlatKeysAndActionRow&)> duplicateRow;
  std::function<void(const FlatKeysAndActionRow&)> deleteRow;
  std::function<void(const TreeNode&)> toggleDisclosure;
  std::function<void(const LeaderKey&, const std::vector<int>&, const QString&)> updateGroupName;
  ConflictActionHandler conflictActionHandler;
  RowHandler prefixActionHandler;
  // Ends text editing in the window before a click selects.
  std::function<void()> endEditing;
};

// Heights the outline lays rows out with before (or without) making them.
struct KeyBindingTreeRowMetrics {
  explicit KeyBindingTreeRowMetrics(const QFont& font);
  static int sectionHeight(const QFont& font);
  int actionRowHeight(const KeyBindingTreePresentation::ActionItem& item) const;
  int nodeRowHeight(const TreeNode& node) const;

  int title, caption, scope, groupName, section;
};

class KeyBindingTreeSectionHeader : public QWidget {
 public:
  explicit KeyBindingTreeSectionHeader(QWidget* parent = nullptr);
  void setModel(const OutlineSectionRowModel& model);
  const OutlineSectionRowModel& model() const { return m_model; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  OutlineSectionRowModel m_model;
};

// The scope cell's icons and the scope's display text.
class KeyBindingTreeScopeBadge : public QWidget {
 public:
  explicit KeyBindingTreeScopeBadge(QWidget* parent = nullptr);
  void setScope(const ApplicationScope& scope);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ApplicationScope m_scope;
  QString m_text;
};

class KeyBindingTreeActionRow : public QWidget {
 public:
  KeyBindingTreeActionRow(std::shared_ptr<const KeyBindingTreeRowActions> actions, QWidget* parent = nullptr);
  void setValues(const KeyBindingTreePresentation::ActionItem& item, const std::vector<ShortcutConflict>& conflicts,
                 const std::vector<HoldLeaderTapBehaviorConflict>& holdConflicts,
                 const std::vector<ShortcutPrefixActionEffect>& prefixActionEffects, bool isSelected,
                 bool canEditKeyBindings);
  const KeyBindingTreePresentation::ActionItem& item() const { return m_item; }
  KeyBindingConflictBadge* conflictBadge() const { return m_conflictBadge; }
  KeyBindingPrefixActionBadge* prefixBadge() const { return m_prefixBadge; }
  QLabel* primaryLabel() const { return m_primary; }
  QLabel* kindLabel() const { return m_kind; }
  QLabel* metadataLabel() const { return m_metadata; }
  bool isSelected() const { return m_selected; }
  // The context menu's items, as shown.
  QList<QAction*> contextMenuActions() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  std::shared_ptr<const KeyBindingTreeRowActions> m_actions;
  KeyBindingTreePresentation::ActionItem m_item;
  bool m_selected = false;
  bool m_canEdit = false;
  QWidget* m_titleLine;
  QPointer<KeyBindingPrefixActionBadge> m_prefixBadge;
  QLabel* m_primary;
  QLabel* m_accessory;
  QLabel* m_branch;
  QLabel* m_paused;
  QPointer<KeyBindingConflictBadge> m_conflictBadge;
  QLabel* m_kind;
  QLabel* m_metadata;
  KeyBindingTreeScopeBadge* m_scope;
  QAction* m_duplicate;
  QAction* m_delete;
};

class KeyBindingTreeGroupNameField : public QWidget {
 public:
  KeyBindingTreeGroupNameField(std::shared_ptr<const KeyBindingTreeRowActions> actions, QWidget* parent = nullptr);
  void setValues(const TreeNode& node, const LeaderKey& leaderKey, bool canEditKeyBindings);
  const GroupNameEditState& state() const { return m_state; }
  QLineEdit* editor() const { return m_editor; }
  QLabel* display() const { return m_display; }
  // The click of the field: select the node, then start editing.
  void click();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void commitAndStopEditing();
  void refresh();

  std::shared_ptr<const KeyBindingTreeRowActions> m_actions;
  TreeNode m_node;  // without its subtree
  const TreeNode* m_source = nullptr;
  LeaderKey m_leaderKey;
  bool m_canEdit = false;
  GroupNameEditState m_state;
  QLabel* m_display;
  QLineEdit* m_editor;
};

class KeyBindingTreeNodeRow : public QWidget {
 public:
  KeyBindingTreeNodeRow(std::shared_ptr<const KeyBindingTreeRowActions> actions, QWidget* parent = nullptr);
  void setModel(const OutlineNodeRowModel& model);
  const OutlineNodeRowModel& model() const { return m_model; }
  bool isInSelectedPath() const { return m_inSelectedPath; }
  KeyBindingTreeGroupNameField* groupNameField() const { return m_groupName; }
  KeyBindingTreeActionRow* actionRow(const QUuid& id) const;
  std::vector<KeyBindingTreeActionRow*> actionRows() const;
  QToolButton* disclosureButton() const { return m_disclosure; }
  QWidget* chip() const { return m_chip; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutContent();

  std::shared_ptr<const KeyBindingTreeRowActions> m_actions;
  OutlineNodeRowModel m_model;
  bool m_inSelectedPath = false;
  QToolButton* m_disclosure;
  QWidget* m_chip;
  QPointer<KeyBindingTreeGroupNameField> m_groupName;
  std::vector<std::pair<QUuid, KeyBindingTreeActionRow*>> m_actionRows;
};

}  // namespace editor
