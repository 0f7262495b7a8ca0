#pragma once
// The outline's header row of one leader key.
#include <QWidget>

#include "editor/list/KeyBindingOutlineCoordinator.h"

namespace editor {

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

}  // namespace editor
