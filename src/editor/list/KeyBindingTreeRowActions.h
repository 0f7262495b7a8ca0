#pragma once
#include <QString>
#include <functional>
#include <vector>

#include "editor/list/FindingViews.h"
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

}  // namespace editor
