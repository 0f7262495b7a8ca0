/*
 * Presents the bindings as a table and reports what the user does with them. Data comes in through
 * setInputs, which fills the model and then brings the sort indicator and the selection into line
 * with it. Sorting, selecting, toggling and popover actions go out through the callbacks, and a
 * new sort order shows only once the window passes inputs again. Clicks, keys and tooltips find a
 * cell's controls through the delegate's zones, in viewport coordinates. Three flags
 * (m_adjustingColumns, m_applyingSelection and m_settingPalette) mark changes the table makes
 * itself, so that the signals and events these raise are not taken for the user's.
 */
#include "editor/list/CustomizableKeyBindingsTable.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

#include "editor/EditorText.h"
#include "editor/KeyBindingPresentation.h"
#include "editor/list/BindingRowTexts.h"
#include "editor/list/KeyBindingsTableCells.h"
#include "editor/list/ListViewKit.h"
#include "model/ActionTexts.h"
#include "platform/UserDefaults.h"
#include "ui/KeyBindingShortcutCapsuleText.h"
#include "ui/Popover.h"
#include "ui/SystemColors.h"

namespace editor {

using namespace table_cells;

// The delegate is built from m_model, so m_model has to stay declared before m_delegate in the
// class: members are initialised in declaration order, whatever the order of this list.
CustomizableKeyBindingsTable::CustomizableKeyBindingsTable(platform::UserDefaults* defaults,
                                                           KeyBindingsTableCallbacks callbacks, QWidget* parent)
    : QTableView(parent),
      m_defaults(defaults),
      m_callbacks(std::move(callbacks)),
      m_model(new KeyBindingsTableModel(this)),
      m_delegate(new KeyBindingsTableDelegate(m_model, this)) {
  setObjectName(QStringLiteral("key-bindings-table"));
  setAccessibleName(localized("Key Bindings"));
  // A toggle made through the model takes the same callback as a click or Space. The test is
  // needed because calling an empty std::function throws.
  m_model->setEnabledHandler([this](const FlatKeysAndActionRow& row, bool enabled) {
    if (m_callbacks.setEnabled) m_callbacks.setEnabled(row, enabled);
  });
  setModel(m_model);
  setItemDelegate(m_delegate);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Tab leaves the table for the next control; the arrow keys move inside it.
  setTabKeyNavigation(false);
  setShowGrid(false);
  setWordWrap(false);
  setAlternatingRowColors(false);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setContextMenuPolicy(Qt::NoContextMenu);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(kRowHeight);
  viewport()->setMouseTracking(true);
  applySelectionPalette();

  QHeaderView* header = horizontalHeader();
  header->setSectionsMovable(true);
  header->setSectionsClickable(true);
  header->setHighlightSections(false);
  header->setStretchLastSection(false);
  header->setSortIndicatorShown(true);
  header->setContextMenuPolicy(Qt::NoContextMenu);  // no way to hide a column
  // Lowers the header's own minimum so that the limits of each column, applied by clampedWidth in
  // the resize handler below, are the ones that count.
  header->setMinimumSectionSize(1);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The header has sections to move and resize only after setModel. The stored layout is also
  // applied before the handlers below are connected, so restoring it does not write it back.
  applyCustomization(KeyBindingsTableColumnCustomization::decode(
      m_defaults ? m_defaults->dataValue(KeyBindingsTableColumnCustomization::kUserDefaultsKey) : std::nullopt));
  connect(header, &QHeaderView::sectionMoved, this, [this] {
    if (!m_adjustingColumns) saveCustomization();
  });
  // resizeSection emits sectionResized again from inside this handler, and the flag makes that
  // nested call return at once. If a column's minimum were 60, a drag to 40 would be set back to
  // 60 and then saved once, with the corrected width.
  connect(header, &QHeaderView::sectionResized, this, [this](int logical, int, int newSize) {
    if (m_adjustingColumns) return;
    const auto& column = KeyBindingsTableColumn::all()[static_cast<size_t>(logical)];
    const int clamped = column.clampedWidth(newSize);
    if (clamped != newSize) {
      m_adjustingColumns = true;
      horizontalHeader()->resizeSection(logical, clamped);
      m_adjustingColumns = false;
    }
    saveCustomization();
  });
  connect(header, &QHeaderView::sectionClicked, this, [this](int logical) { headerClicked(logical); });
}

void CustomizableKeyBindingsTable::applySelectionPalette() {
  // Selected rows take the accent at a low opacity over the text background,
  // keeping their text colours, as the outline does.
  const QPalette source = parentWidget() ? parentWidget()->palette() : QApplication::palette();
  // Starts from the parent's palette, or the application's, and not from the table's own, which
  // already carries the tint from an earlier call. Blending from the source each time keeps the
  // tint from building up.
  QPalette palette = source;
  const QColor base = ui::SystemColors::textBackground(source);
  const QColor accent = ui::SystemColors::accent(source);
  const double a = 0.12;
  // A plain mix of 88% background and 12% accent in each channel: a background of 1.0 and an
  // accent of 0.0 give 0.88. The result is opaque, so it does not depend on what is painted
  // beneath it.
  const QColor tint = QColor::fromRgbF(base.redF() * (1 - a) + accent.redF() * a, base.greenF() * (1 - a) + accent.greenF() * a,
                                       base.blueF() * (1 - a) + accent.blueF() * a);
  // Both groups get the same colours, so the selection looks the same when the window is not
  // active.
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Highlight, tint);
    palette.setColor(group, QPalette::HighlightedText, source.color(group, QPalette::Text));
  }
  palette.setColor(QPalette::Base, base);
  // setPalette sends a PaletteChange event to this widget, and changeEvent would call this method
  // again without end if the flag were not set.
  m_settingPalette = true;
  setPalette(palette);
  m_settingPalette = false;
  m_delegate->setAccent(accent);
  m_focusColor = accent;
}

void CustomizableKeyBindingsTable::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  // A new parent counts as well as a new palette, since the colours are taken from the parent.
  if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) && !m_settingPalette) {
    applySelectionPalette();
  }
}

// Entries are in visual order, left to right. Each step moves a column to its position and leaves
// the ones already placed to its left where they are. An entry whose identifier matches no column
// is skipped, and columns without an entry keep their width. The flag keeps the header's signals
// from saving a half-applied layout.
void CustomizableKeyBindingsTable::applyCustomization(const KeyBindingsTableColumnCustomization& customization) {
  m_adjustingColumns = true;
  QHeaderView* header = horizontalHeader();
  for (size_t position = 0; position < customization.entries.size(); ++position) {
    const auto& entry = customization.entries[position];
    int logical = -1;
    for (size_t i = 0; i < KeyBindingsTableColumn::all().size(); ++i) {
      if (KeyBindingsTableColumn::all()[i].identifier == entry.identifier) logical = static_cast<int>(i);
    }
    if (logical < 0) continue;
    header->moveSection(header->visualIndex(logical), static_cast<int>(position));
    header->resizeSection(logical, entry.width);
  }
  m_adjustingColumns = false;
}

KeyBindingsTableColumnCustomization CustomizableKeyBindingsTable::columnCustomization() const {
  KeyBindingsTableColumnCustomization customization;
  const QHeaderView* header = horizontalHeader();
  // Walks the visual order, not the logical one, because an entry's place in the list is what
  // applyCustomization later uses as the column's position.
  for (int visual = 0; visual < header->count(); ++visual) {
    const int logical = header->logicalIndex(visual);
    customization.entries.push_back(
        {KeyBindingsTableColumn::all()[static_cast<size_t>(logical)].identifier, header->sectionSize(logical)});
  }
  return customization;
}

void CustomizableKeyBindingsTable::saveCustomization() {
  if (m_defaults) m_defaults->setValue(KeyBindingsTableColumnCustomization::kUserDefaultsKey, columnCustomization().encode());
}

// Works on a copy of the current order. With Action then Scope, both ascending, a click on Scope
// gives Scope then Action; a second click turns Scope to descending and keeps Action as the second
// key. The model is untouched here, so without a sortOrderChanged callback a click changes
// nothing.
void CustomizableKeyBindingsTable::headerClicked(int logical) {
  const auto column = KeyBindingsTableColumn::all()[static_cast<size_t>(logical)].sortColumn;
  std::vector<KeyBindingSortDescriptor> order = m_model->inputs().sortOrder;
  if (!order.empty() && order.front().column == column) {
    order.front().ascending = !order.front().ascending;
  } else {
    std::erase_if(order, [column](const KeyBindingSortDescriptor& d) { return d.column == column; });
    order.insert(order.begin(), KeyBindingSortDescriptor{column, true});
  }
  if (m_callbacks.sortOrderChanged) m_callbacks.sortOrderChanged(order);
}

void CustomizableKeyBindingsTable::setInputs(KeyBindingsTableInputs inputs) {
  m_model->setInputs(std::move(inputs));
  // The argument has been moved from, so everything after this reads the inputs back from the
  // model.
  const KeyBindingsTableInputs& kept = m_model->inputs();
  if (!kept.sortOrder.empty()) {
    int logical = 0;
    for (size_t i = 0; i < KeyBindingsTableColumn::all().size(); ++i) {
      if (KeyBindingsTableColumn::all()[i].sortColumn == kept.sortOrder.front().column) logical = static_cast<int>(i);
    }
    // Setting the indicator does not emit sectionClicked, so this does not come back through
    // headerClicked as a new sort request.
    horizontalHeader()->setSortIndicator(logical, kept.sortOrder.front().ascending ? Qt::AscendingOrder
                                                                                    : Qt::DescendingOrder);
  }
  // Comes after the model has its new rows, because the IDs are looked up there. m_hasInputs is
  // set only afterwards, which keeps selectionChanged silent up to this point.
  showSelection(kept.selectedRowIDs);
  m_hasInputs = true;
  viewport()->update();
}

void CustomizableKeyBindingsTable::showSelection(const QSet<QUuid>& ids) {
  // One range per run of neighbouring rows: the selection model and every
  // paint go through its ranges one by one, and a paste selects thousands.
  std::vector<int> rows;
  rows.reserve(static_cast<size_t>(ids.size()));
  for (const QUuid& id : ids) {
    const int row = m_model->indexOf(id);
    // IDs that are not among the current rows, such as filtered ones, have no index and are
    // dropped.
    if (row >= 0) rows.push_back(row);
  }
  // A QSet has no order; both the search for runs and the binary_search further down need the rows
  // ascending.
  std::sort(rows.begin(), rows.end());
  QItemSelection selection;
  const int lastColumn = m_model->columnCount() - 1;
  // Rows 2, 3, 4 and 7 become two ranges, 2 to 4 and 7 alone. Each range spans the first to the
  // last column, so whole rows are selected.
  for (size_t i = 0; i < rows.size();) {
    size_t end = i + 1;
    while (end < rows.size() && rows[end] == rows[end - 1] + 1) ++end;
    selection.append(QItemSelectionRange(m_model->index(rows[i], 0), m_model->index(rows[end - 1], lastColumn)));
    i = end;
  }
  // Without the flag, selectionChanged would report the window's own selection back to it.
  m_applyingSelection = true;
  selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  // The current row (what Space acts on and a screen reader follows) moves
  // with a selection the window makes, to its first row. The window decides
  // what scrolls into view.
  const QModelIndex current = currentIndex();
  if (!rows.empty() && (!current.isValid() || !std::binary_search(rows.begin(), rows.end(), current.row()))) {
    // Keeps the column the keyboard was in, or takes the leftmost visible one when there was no
    // current cell.
    const int column = current.isValid() ? current.column() : horizontalHeader()->logicalIndex(0);
    // Changing the current index makes the view scroll to it while auto-scroll is on. It is turned
    // off for this one call and then put back as it was. NoUpdate moves the current cell without
    // touching the selection just made.
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    selectionModel()->setCurrentIndex(m_model->index(rows.front(), column), QItemSelectionModel::NoUpdate);
    setAutoScroll(scrolls);
  }
  m_applyingSelection = false;
}

void CustomizableKeyBindingsTable::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  QTableView::selectionChanged(selected, deselected);
  // Before its first rows the table reports nothing: the toolkit announces
  // the empty selection of a new table, which is no choice of the user's.
  if (m_applyingSelection || !m_hasInputs || !m_callbacks.selectedRowIDsChanged) return;
  // Reports the whole selection and not the change. selectedRows gives one index per selected row,
  // so a row is looked up once and not once per column.
  QSet<QUuid> ids;
  for (const QModelIndex& index : selectionModel()->selectedRows()) ids.insert(m_model->row(index.row()).id);
  m_callbacks.selectedRowIDsChanged(ids);
}

std::optional<QUuid> CustomizableKeyBindingsTable::conflictPopoverRowID() const {
  // m_popoverRowID is shared with the prefix popover and keeps its value after a popover closes,
  // so it means something here only while the conflict popover is open.
  return m_conflictPopover.isPresented() ? m_popoverRowID : std::nullopt;
}

// Closes both popovers and, unless the click was on the row whose `popover`
// is open (which only closes it), anchors a fresh one over the zone.
bool CustomizableKeyBindingsTable::anchorPopover(const QUuid& rowID, const QRect& zone,
                                                 const FindingPopoverToggle& popover) {
  // Has to be read before the two close calls, which change what isPresented returns.
  const bool sameRow = m_popoverRowID == rowID && popover.isPresented();
  m_conflictPopover.close();
  m_prefixPopover.close();
  if (sameRow) return false;
  delete m_popoverAnchor;
  // The anchor is a child of the viewport, so the zone's coordinates can be used as they are. It
  // lets the mouse through, so a second click on the badge still reaches the table and closes the
  // popover.
  m_popoverAnchor = new QWidget(viewport());
  m_popoverAnchor->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_popoverAnchor->setGeometry(zone);
  m_popoverAnchor->show();
  m_popoverRowID = rowID;
  return true;
}

void CustomizableKeyBindingsTable::openConflictPopover(int row, const QRect& zone) {
  const auto r = m_model->row(row);
  if (!anchorPopover(r.id, zone, m_conflictPopover)) return;
  const auto& inputs = m_model->inputs();
  const auto conflicts = findings(inputs.conflictsByRowID, r.id);
  const auto holds = findings(inputs.holdLeaderTapBehaviorConflictsByRowID, r.id);
  // The findings are captured by value, so the popover's content does not hang on the model's
  // inputs, which setInputs may replace in the meantime.
  m_conflictPopover.toggle(m_popoverAnchor, [this, conflicts, holds](std::function<void()> close) {
    return makeConflictPopoverContent(conflicts, holds, std::move(close),
                                      [this](ShortcutConflictAction action, const FlatKeysAndActionRow& other) {
                                        if (m_callbacks.shortcutConflictActionHandler) {
                                          m_callbacks.shortcutConflictActionHandler(action, other);
                                        }
                                      });
  });
}

void CustomizableKeyBindingsTable::openPrefixPopover(int row, const QRect& zone) {
  const auto r = m_model->row(row);
  // False means the click only closed this row's open popover, so there is nothing to show.
  if (!anchorPopover(r.id, zone, m_prefixPopover)) return;
  const auto effects = findings(m_model->inputs().prefixActionEffectsByRowID, r.id);
  m_prefixPopover.toggle(m_popoverAnchor, [this, effects](std::function<void()> close) {
    return makePrefixActionPopoverContent(effects, std::move(close), [this](const FlatKeysAndActionRow& other) {
      if (m_callbacks.prefixActionHandler) m_callbacks.prefixActionHandler(other);
    });
  });
}

// Zones are tested in order: the prefix badge, the conflict button, then the toggle. Zones that do
// not apply to the cell are expected to be empty rectangles, which contain no point. The badges
// work even when bindings cannot be edited; the toggle does not.
void CustomizableKeyBindingsTable::clickAt(const QPoint& point) {
  const QModelIndex index = indexAt(point);
  if (!index.isValid()) return;
  const KeyBindingCellZones z = m_delegate->zones(visualRect(index), index, this);
  if (z.prefixBadge.contains(point)) {
    openPrefixPopover(index.row(), z.prefixBadge);
  } else if (z.conflictButton.contains(point)) {
    openConflictPopover(index.row(), z.conflictButton);
  } else if (z.toggle.contains(point) && m_model->inputs().canEditKeyBindings && m_callbacks.setEnabled) {
    // Takes a copy, so the row stays valid while the callback runs, even if that leads to new
    // inputs.
    const auto row = m_model->row(index.row());
    m_callbacks.setEnabled(row, !row.enabled);
  }
}

// Acts on the current row, which need not be selected. Any key other than Space goes to the
// badges. False tells keyPressEvent to let the base view handle the key.
bool CustomizableKeyBindingsTable::activateCellFromKeyboard(int key) {
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return false;
  const int row = current.row();
  const auto& inputs = m_model->inputs();
  const auto& r = m_model->row(row);
  if (key == Qt::Key_Space) {
    // The Enabled column's toggle, as a click on it.
    if (!inputs.canEditKeyBindings || !m_callbacks.setEnabled) return false;
    m_callbacks.setEnabled(r, !r.enabled);
    return true;
  }
  // The Shortcut column's badges: the conflicts first, then what the prefix's action does.
  scrollTo(m_model->index(row, kKeys));
  // The rectangle is taken after scrolling, so that the popover is anchored where the cell lies
  // now.
  const QModelIndex keys = m_model->index(row, kKeys);
  const KeyBindingCellZones z = m_delegate->zones(visualRect(keys), keys, this);
  if (!z.conflictButton.isNull()) {
    openConflictPopover(row, z.conflictButton);
    return true;
  }
  if (!z.prefixBadge.isNull()) {
    openPrefixPopover(row, z.prefixBadge);
    return true;
  }
  return false;
}

void CustomizableKeyBindingsTable::keyPressEvent(QKeyEvent* event) {
  // Only these four modifiers count, so other flags, such as the one for the keypad, do not stop a
  // plain Space from matching.
  const auto modifiers = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                                               Qt::MetaModifier);
  const bool plainSpace = event->key() == Qt::Key_Space && modifiers == Qt::NoModifier;
  const bool menuKey = (event->key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
                       (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
  // Auto-repeat is left out, otherwise holding Space down would keep flipping the toggle.
  if ((plainSpace || menuKey) && !event->isAutoRepeat()) {
    if (activateCellFromKeyboard(plainSpace ? Qt::Key_Space : Qt::Key_Menu)) {
      event->accept();
      return;
    }
  }
  QTableView::keyPressEvent(event);
}

void CustomizableKeyBindingsTable::keyboardSearch(const QString& search) {
  if (m_typeSelectEnabled) QTableView::keyboardSearch(search);
}

void CustomizableKeyBindingsTable::mouseReleaseEvent(QMouseEvent* event) {
  // The base view finishes its own handling of the release first, so a callback or popover from
  // clickAt comes after it.
  QTableView::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton) clickAt(event->position().toPoint());
}

QString CustomizableKeyBindingsTable::toolTipAt(const QPoint& point) const {
  const QModelIndex index = indexAt(point);
  if (!index.isValid()) return {};
  const auto& inputs = m_model->inputs();
  const auto& row = m_model->row(index.row());
  const KeyBindingCellZones z = m_delegate->zones(visualRect(index), index, this);
  switch (index.column()) {
    case kKeys:
      if (z.prefixBadge.contains(point)) return FindingTexts::prefixActionTooltipText(findings(inputs.prefixActionEffectsByRowID, row.id));
      if (z.conflictButton.contains(point)) {
        return FindingTexts::conflictTooltipText(findings(inputs.conflictsByRowID, row.id),
                                                 findings(inputs.holdLeaderTapBehaviorConflictsByRowID, row.id));
      }
      if (z.capsule.contains(point)) return ui::KeyBindingShortcutCapsuleText::leaderKeyAndTriggerKeysHelpText(row.leaderKey, row.keys);
      return {};
    case kTarget:
      if (z.targetIcon.contains(point)) return hintTargetApplicationPath(row.action.kind).value_or(QString());
      // The dereference needs a symbol to be there, so the delegate must give an accessory zone
      // only to rows for which accessorySymbol returns one.
      if (z.targetAccessory.contains(point)) return BindingRowTexts::accessorySymbol(row.action)->helpText;
      if (z.targetLabel.contains(point)) return BindingRowTexts::targetHelpText(row.action);
      return {};
    case kScope:
      return scopeHelpText(row.applicationScope);
    default:
      return {};
  }
}

void CustomizableKeyBindingsTable::paintEvent(QPaintEvent* event) {
  QTableView::paintEvent(event);
  // The focused row wears a ring in the accent colour: the keyboard's place
  // (what Space and the Menu key act on) shows whatever the selection is.
  const QModelIndex current = currentIndex();
  if (!hasFocus() || !current.isValid()) return;
  const int top = rowViewportPosition(current.row());
  // The row in viewport coordinates: it starts left of the edge by the scrolled distance and is as
  // wide as all columns together. With columns of 900, an offset of 100 and a viewport 600 wide,
  // it runs from -100 to 800 and is cut to 0 to 600 below, so the ring's sides stay in view.
  const QRect row(-horizontalOffset(), top, horizontalHeader()->length(), rowHeight(current.row()));
  // One pixel of slack above and below lets the edge of a partly scrolled row fall outside the
  // viewport; left and right get none.
  const QRect visible = row.intersected(viewport()->rect().adjusted(0, -1, 0, 1));
  if (visible.isEmpty()) return;
  QPainter painter(viewport());
  paintKeyboardFocusFrame(painter, QRectF(visible), m_focusColor);
}

void CustomizableKeyBindingsTable::focusInEvent(QFocusEvent* event) {
  QTableView::focusInEvent(event);
  // The ring is drawn only while the table has focus, so gaining or losing focus needs a repaint.
  viewport()->update();
}

void CustomizableKeyBindingsTable::focusOutEvent(QFocusEvent* event) {
  QTableView::focusOutEvent(event);
  viewport()->update();
}

void CustomizableKeyBindingsTable::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  // The ring spans the row, beyond the cells the view repaints itself.
  viewport()->update();
}

bool CustomizableKeyBindingsTable::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = toolTipAt(help->pos());
    if (text.isEmpty()) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(help->globalPos(), text, viewport());
    }
    // Handled even when there is no text, so the base view does not go on to show a tooltip of its
    // own.
    return true;
  }
  return QTableView::viewportEvent(event);
}

}  // namespace editor
