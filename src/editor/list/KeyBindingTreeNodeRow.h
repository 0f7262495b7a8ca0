#pragma once
// The node row of a trigger key: disclosure control, chip, group name and the
// action rows under it.
#include <QPointer>
#include <QToolButton>
#include <QUuid>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

#include "editor/list/KeyBindingOutlineCoordinator.h"
#include "editor/list/KeyBindingTreeActionRow.h"
#include "editor/list/KeyBindingTreeGroupNameField.h"
#include "editor/list/KeyBindingTreeRowActions.h"

namespace editor {

class KeyBindingTreeNodeRow : public QWidget {
 public:
  KeyBindingTreeNodeRow(std::shared_ptr<const KeyBindingTreeRowActions> actions, QWidget* parent = nullptr);
  void setModel(const OutlineNodeRowModel& model);
  const OutlineNodeRowModel& model() const { return m_model; }
  bool isInSelectedPath() const { return m_inSelectedPath; }
  // The keyboard's frame, while the outline has the focus and is on this
  // (group's) row.
  void setShowsFocus(bool shows);
  bool showsFocus() const { return m_showsFocus; }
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
  bool m_showsFocus = false;
  QToolButton* m_disclosure;
  QWidget* m_chip;
  QPointer<KeyBindingTreeGroupNameField> m_groupName;
  std::vector<std::pair<QUuid, KeyBindingTreeActionRow*>> m_actionRows;
};

}  // namespace editor
