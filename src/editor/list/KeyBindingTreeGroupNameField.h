#pragma once
// A trigger key's group name, renamed in place.
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <memory>

#include "editor/list/GroupNameEditState.h"
#include "editor/list/KeyBindingOutlineCoordinator.h"
#include "editor/list/KeyBindingTreeRowActions.h"

namespace editor {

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

}  // namespace editor
