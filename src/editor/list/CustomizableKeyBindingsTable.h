#pragma once
// The list view of the key bindings: a table of the rows the window passes
// (already filtered and sorted) with the Shortcut, Action, Target, Scope and
// Enabled columns. Columns can be moved and resized, never hidden, and keep
// their order and widths in user defaults. A header click hands the new sort
// order to the window; the table never reorders rows itself.
#include <QPointer>
#include <QSet>
#include <QTableView>
#include <QUuid>
#include <functional>
#include <optional>
#include <vector>

#include "editor/list/KeyBindingsTableDelegate.h"
#include "editor/list/KeyBindingsTableModel.h"

namespace platform {
class UserDefaults;
}

namespace editor {

// What the table hands back to the window.
struct KeyBindingsTableCallbacks {
  std::function<void(const QSet<QUuid>&)> selectedRowIDsChanged;
  std::function<void(const std::vector<KeyBindingSortDescriptor>&)> sortOrderChanged;
  // The write side of a row's enabled flag.
  std::function<void(const FlatKeysAndActionRow&, bool)> setEnabled;
  ConflictActionHandler shortcutConflictActionHandler;
  RowHandler prefixActionHandler;
};

class CustomizableKeyBindingsTable : public QTableView {
 public:
  // `defaults` keeps the column customization (none: defaults each time).
  CustomizableKeyBindingsTable(platform::UserDefaults* defaults, KeyBindingsTableCallbacks callbacks,
                               QWidget* parent = nullptr);

  void setInputs(KeyBindingsTableInputs inputs);
  KeyBindingsTableModel* tableModel() const { return m_model; }
  KeyBindingsTableDelegate* tableDelegate() const { return m_delegate; }
  // The conflict popover of a Shortcut cell, when one is open.
  ui::Popover* conflictPopover() const { return m_conflictPopover.popover(); }
  std::optional<QUuid> conflictPopoverRowID() const;
  KeyBindingsTableColumnCustomization columnCustomization() const;

  // What a click at a point of the viewport does.
  void clickAt(const QPoint& viewportPoint);
  // The cell controls from the keyboard, on the current row: Space flips the
  // Enabled toggle; the Menu key (or Shift+F10) opens the Shortcut cell's
  // badge (the conflicts, else what the prefix's action does). False when
  // the row has nothing to act on.
  bool activateCellFromKeyboard(int key);
  QString toolTipAt(const QPoint& viewportPoint) const;
  // Typing a row's first letters selects it (the item view's type-to-select)
  // until this turns it off: the editor's keys are its commands.
  void setTypeSelectEnabled(bool enabled) { m_typeSelectEnabled = enabled; }
  void keyboardSearch(const QString& search) override;

 protected:
  bool viewportEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void changeEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

 private:
  bool m_typeSelectEnabled = true;
  bool m_hasInputs = false;
  void applySelectionPalette();
  void applyCustomization(const KeyBindingsTableColumnCustomization& customization);
  void saveCustomization();
  void headerClicked(int logicalIndex);
  void showSelection(const QSet<QUuid>& ids);
  bool anchorPopover(const QUuid& rowID, const QRect& zone, const FindingPopoverToggle& popover);
  void openConflictPopover(int row, const QRect& zone);
  void openPrefixPopover(int row, const QRect& zone);

  platform::UserDefaults* m_defaults;
  KeyBindingsTableCallbacks m_callbacks;
  KeyBindingsTableModel* m_model;
  KeyBindingsTableDelegate* m_delegate;
  bool m_applyingSelection = false;
  bool m_settingPalette = false;
  QColor m_focusColor;
  bool m_adjustingColumns = false;
  FindingPopoverToggle m_conflictPopover;
  FindingPopoverToggle m_prefixPopover;
  QPointer<QWidget> m_popoverAnchor;
  std::optional<QUuid> m_popoverRowID;
};

}  // namespace editor
