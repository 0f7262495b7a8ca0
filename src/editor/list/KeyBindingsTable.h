#pragma once
// The list view of the key bindings: a table of the rows the window passes
// (already filtered and sorted) with the Shortcut, Action, Target, Scope and
// Enabled columns. Columns can be moved and resized, never hidden, and keep
// their order and widths in user defaults. A header click hands the new sort
// order to the window; the table never reorders rows itself. Also the two
// empty states the window lays over the list.
#include <QAbstractTableModel>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QUuid>
#include <functional>
#include <vector>

#include "editor/KeyBindingDerivations.h"
#include "editor/list/FindingViews.h"
#include "editor/list/KeyBindingsTableColumns.h"

namespace platform {
class UserDefaults;
}

namespace ui {
class KeyBindingShortcutCapsule;
}

namespace editor {

// What the window passes on each update.
struct KeyBindingsTableInputs {
  std::vector<FlatKeysAndActionRow> rows;
  QSet<QUuid> selectedRowIDs;
  std::vector<KeyBindingSortDescriptor> sortOrder{KeyBindingSortDescriptor{}};
  QHash<QUuid, std::vector<ShortcutConflict>> conflictsByRowID;
  QHash<QUuid, std::vector<HoldLeaderTapBehaviorConflict>> holdLeaderTapBehaviorConflictsByRowID;
  QHash<QUuid, std::vector<ShortcutPrefixActionEffect>> prefixActionEffectsByRowID;
  bool canEditKeyBindings = true;
};

// What the table hands back to the window.
struct KeyBindingsTableCallbacks {
  std::function<void(const QSet<QUuid>&)> selectedRowIDsChanged;
  std::function<void(const std::vector<KeyBindingSortDescriptor>&)> sortOrderChanged;
  // The write side of a row's enabled flag.
  std::function<void(const FlatKeysAndActionRow&, bool)> setEnabled;
  ConflictActionHandler shortcutConflictActionHandler;
  RowHandler prefixActionHandler;
};

class KeyBindingsTableModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  void setInputs(KeyBindingsTableInputs inputs);
  const KeyBindingsTableInputs& inputs() const { return m_inputs; }
  const FlatKeysAndActionRow& row(int index) const { return m_inputs.rows[static_cast<size_t>(index)]; }
  int indexOf(const QUuid& id) const { return m_indexByID.value(id, -1); }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // The Enabled column is checkable while the bindings can be edited; a
  // checked state set from outside (a screen reader) goes to `handler`.
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  void setEnabledHandler(std::function<void(const FlatKeysAndActionRow&, bool)> handler) {
    m_setEnabled = std::move(handler);
  }

 private:
  std::function<void(const FlatKeysAndActionRow&, bool)> m_setEnabled;
  KeyBindingsTableInputs m_inputs;
  QHash<QUuid, int> m_indexByID;
};

// Where the parts of a cell are, for painting, clicks and tooltips.
struct KeyBindingCellZones {
  QRect prefixBadge, conflictButton, capsule;       // Shortcut
  QRect targetIcon, targetLabel, targetAccessory;   // Target
  QRect toggle;                                     // Enabled
};

class KeyBindingsTableDelegate : public QStyledItemDelegate {
 public:
  explicit KeyBindingsTableDelegate(KeyBindingsTableModel* model, QObject* parent = nullptr);
  ~KeyBindingsTableDelegate() override;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  KeyBindingCellZones zones(const QRect& cell, const QModelIndex& index, const QWidget* widget) const;
  // The palette's accent before the table tints its selection colour.
  void setAccent(const QColor& accent) { m_accent = accent; }

 private:
  // Puts the row's shortcut in the capsule unless it shows it already.
  void showShortcut(const FlatKeysAndActionRow& row) const;

  QColor m_accent;
  KeyBindingsTableModel* m_model;
  ui::KeyBindingShortcutCapsule* m_capsule;
  mutable std::optional<std::pair<LeaderKey, std::vector<int>>> m_capsuleShortcut;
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

 protected:
  bool viewportEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

 private:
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
  bool m_adjustingColumns = false;
  FindingPopoverToggle m_conflictPopover;
  FindingPopoverToggle m_prefixPopover;
  QPointer<QWidget> m_popoverAnchor;
  std::optional<QUuid> m_popoverRowID;
};

// Shown when the configuration has no binding at all.
class EmptyKeyBindingsView : public QWidget {
 public:
  EmptyKeyBindingsView(std::function<void()> newBinding, std::function<void()> importKeyBindings,
                       bool canEditKeyBindings, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Shown when bindings exist but the filter leaves none.
class NoKeyBindingFilterResultsView : public QWidget {
 public:
  NoKeyBindingFilterResultsView(const QString& title, const QString& message,
                                const std::optional<QString>& clearFilterTitle, std::function<void()> clearFilter,
                                QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace editor
