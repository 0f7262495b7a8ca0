#pragma once
// The inspector's summary of two or more selected bindings: their count, a
// check box for their combined enabled state, Delete and Export, and either a
// note that every binding is selected or the list of their shortcuts. Every
// action goes to the host; the view changes nothing itself.
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "editor/SharedRows.h"
#include "model/FlatKeysAndActionRow.h"

namespace ui {
class KeyboardHintBadge;
class MixedStateCheckbox;
}  // namespace ui

namespace editor {

class KeyBindingMultiSelectionView : public QWidget {
 public:
  struct Inputs {
    SharedRows selectedRows;
    size_t rowCount = 0;  // all bindings
    bool canEditKeyBindings = true;
    std::optional<Qt::CheckState> selectedEnabledState;
    bool hintsActive = false;
    std::function<void()> toggleSelectedEnabledState;
    std::function<void()> deleteSelectedRows;
    std::function<void()> exportSelectedRows;
  };

  explicit KeyBindingMultiSelectionView(Inputs inputs, QWidget* parent = nullptr);
  void setInputs(Inputs inputs);

  ui::MixedStateCheckbox* enabledCheckbox() const { return m_checkbox; }
  QPushButton* deleteButton() const { return m_delete; }
  QPushButton* exportButton() const { return m_export; }
  QLabel* titleLabel() const { return m_title; }
  QLabel* allSelectedLabel() const { return m_allSelected; }
  QWidget* shortcutList() const { return m_list; }

 private:
  void refresh();
  void rebuildList();
  void appendListedRows(size_t from, quint64 generation);

  Inputs m_inputs;
  // What the list shows now: the rows listed and how many were selected.
  std::vector<FlatKeysAndActionRow> m_listed;
  size_t m_listedTotal = 0;
  quint64 m_listGeneration = 0;
  QLabel* m_title;
  ui::MixedStateCheckbox* m_checkbox;
  QPushButton* m_delete;
  QPushButton* m_export;
  ui::KeyboardHintBadge* m_deleteBadge;
  QLabel* m_allSelected;
  QWidget* m_list;
};

}  // namespace editor
