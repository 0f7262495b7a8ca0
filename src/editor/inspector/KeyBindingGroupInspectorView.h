#pragma once
// The inspector's content for a group node of the outline: the node's
// shortcut, its name as an editable field (every keystroke stored), how many
// shortcuts lie beneath it, and the offer to add a prefix action when the
// node has no binding of its own.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "editor/KeyBindingTreePresentation.h"

namespace editor {

class KeyBindingGroupInspectorView : public QWidget {
 public:
  struct Inputs {
    KeyBindingTreePresentation::NodeSelection selection;
    bool canEditKeyBindings = true;
    // Leader, key path and the whole text of the field, at every change.
    std::function<void(const LeaderKey&, const std::vector<int>&, const QString&)> updateGroupName;
    std::function<void(const KeyBindingTreePresentation::NodeSelection&)> newKeyBindingAtTreeNode;
  };

  explicit KeyBindingGroupInspectorView(Inputs inputs, QWidget* parent = nullptr);

  // New inputs from the host. The name field keeps what the user is typing:
  // it takes the stored name only for another node or while it is not focused.
  void setInputs(Inputs inputs);

  QLineEdit* nameField() const { return m_name; }
  QLabel* shortcutLabel() const { return m_shortcut; }
  QLabel* countLabel() const { return m_count; }
  QWidget* prefixActionSection() const { return m_prefixSection; }
  QPushButton* addPrefixActionButton() const { return m_addPrefix; }
  QLabel* unavailableReasonLabel() const { return m_unavailable; }

 private:
  void refresh(bool nodeChanged);

  Inputs m_inputs;
  QLabel* m_shortcut;
  QLineEdit* m_name;
  QLabel* m_count;
  QWidget* m_prefixSection;
  QWidget* m_holdContent;
  QPushButton* m_addPrefix;
  QLabel* m_unavailable;
};

}  // namespace editor
