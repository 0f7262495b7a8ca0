/*
 * Shows the outline as a virtual list: the expanded items are flattened into rows with computed
 * heights, and widgets are made only for those in the viewport. New inputs go to the coordinator,
 * which works on the view through the surface methods; expanding, collapsing and reloading only
 * mark the flat list stale, and the next ensureFlat rebuilds it. placeRows then sets the scroll
 * range, binds widgets to items, moves them, drops surplus ones and updates the pinned header and
 * the cursor's frame. Points and rectangles exchanged with the coordinator are in document
 * coordinates, so the scroll value is added to or taken from viewport positions.
 */
#include "editor/list/KeyBindingTreeView.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "editor/list/KeyBindingTreeAccessible.h"
#include "ui/SystemColors.h"

namespace editor {

namespace {

constexpr int kIndentation = 18;
constexpr int kRowLeading = 15;
// Widgets kept beyond the visible rows before hidden ones are dropped.
constexpr int kWidgetCacheLimit = 120;

}  // namespace

KeyBindingTreeView::KeyBindingTreeView(QWidget* parent)
    : QAbstractScrollArea(parent), m_actions(std::make_shared<KeyBindingTreeRowActions>()) {
  setObjectName(QStringLiteral("key-bindings-tree-view"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(20);
  installKeyBindingTreeAccessibility();
  m_pinned = new KeyBindingTreeSectionHeader(viewport());
  m_pinned->hide();
  m_coordinator.setSurface(this);

  // Rows call back through the coordinator, which holds the window's
  // callbacks of the latest update.
  auto& c = m_coordinator;
  m_actions->selectRow = [&c](const FlatKeysAndActionRow& row, Qt::KeyboardModifiers modifiers) {
    c.selectRow(row, modifiers);
  };
  m_actions->selectNode = [&c](const TreeNode& node) {
    if (c.callbacks().selectNode) c.callbacks().selectNode(node);
  };
  m_actions->duplicateRow = [&c](const FlatKeysAndActionRow& row) {
    if (c.callbacks().duplicateRow) c.callbacks().duplicateRow(row);
  };
  m_actions->deleteRow = [&c](const FlatKeysAndActionRow& row) {
    if (c.callbacks().deleteRow) c.callbacks().deleteRow(row);
  };
  m_actions->toggleDisclosure = [&c](const TreeNode& node) { c.toggleDisclosure(node); };
  m_actions->updateGroupName = [&c](const LeaderKey& leader, const std::vector<int>& keys, const QString& name) {
    if (c.callbacks().updateGroupName) c.callbacks().updateGroupName(leader, keys, name);
  };
  m_actions->conflictActionHandler = [&c](ShortcutConflictAction action, const FlatKeysAndActionRow& row) {
    if (c.callbacks().conflictActionHandler) c.callbacks().conflictActionHandler(action, row);
  };
  m_actions->prefixActionHandler = [&c](const FlatKeysAndActionRow& row) {
    if (c.callbacks().prefixActionHandler) c.callbacks().prefixActionHandler(row);
  };
  m_actions->endEditing = [this] { endEditing(); };
}

KeyBindingTreeView::~KeyBindingTreeView() {
  m_coordinator.setSurface(nullptr);
  // Rows go first, while the coordinator their callbacks reach still lives.
  qDeleteAll(m_widgets);
  m_widgets.clear();
}

void KeyBindingTreeView::setInputs(const KeyBindingOutlineInputs& inputs) {
  m_coordinator.configure(inputs);
  // The surface methods for expanding and reloading only mark rows stale, so the result becomes
  // visible through this call.
  placeRows();
}

void KeyBindingTreeView::setInputs(KeyBindingOutlineInputs&& inputs) {
  m_coordinator.configure(std::move(inputs));
  placeRows();
}

// ---- Rows

int KeyBindingTreeView::heightOf(const OutlineItem* item) const {
  // Measuring fonts is kept out of the per-row work: the metrics are rebuilt only when the view's
  // font differs from the one they were made for.
  if (!m_metrics || m_metricsFont != font()) {
    m_metrics = KeyBindingTreeRowMetrics(font());
    m_metricsFont = font();
  }
  if (const auto* node = item->nodeContent()) return m_metrics->nodeRowHeight(node->node);
  return m_metrics->section;
}

std::vector<int> KeyBindingTreeView::loadedRowCandidates() const {
  // Only shown rows are refreshed now; hidden kept ones fall behind this
  // generation and are refreshed when shown again.
  ++m_generation;
  std::vector<int> rows;
  for (QWidget* widget : m_widgets) {
    if (widget->isHidden()) continue;
    // The stored address serves only as a lookup key and is not dereferenced here, so an item that
    // is no longer in the flat list simply gives -1.
    const auto* item = reinterpret_cast<const OutlineItem*>(widget->property("orvaneItem").value<quintptr>());
    const int row = m_rowByItem.value(item, -1);
    if (row >= 0) rows.push_back(row);
  }
  // The hash yields widgets in no particular order, while the caller gets row numbers from top to
  // bottom.
  std::sort(rows.begin(), rows.end());
  return rows;
}

void KeyBindingTreeView::flatten() const {
  m_rows.clear();
  m_rowByItem.clear();
  int y = 0;
  // Depth first, in order, with a stack of its own: trees nest one level per key.
  struct Level {
    std::vector<OutlineItem*> items;
    size_t next = 0;
  };
  std::vector<Level> levels;
  levels.push_back({m_coordinator.children(nullptr), 0});
  while (!levels.empty()) {
    Level& at = levels.back();
    if (at.next == at.items.size()) {
      levels.pop_back();
      continue;
    }
    // The position moves on before any children are pushed, so the walk resumes at the next
    // sibling once the child list is used up.
    OutlineItem* item = at.items[at.next++];
    // Only the top list is on the stack for top items, which gives 1 - 2 = -1; their children get
    // 0 and grandchildren 1.
    const int level = static_cast<int>(levels.size()) - 2;
    const int height = heightOf(item);
    m_rowByItem.insert(item, static_cast<int>(m_rows.size()));
    m_rows.push_back(Row{item, level, y, height});
    y += height;
    // Pushing can move the stack's storage, so `at` must not be used after this line; the loop
    // fetches it again.
    if (m_expanded.count(item)) levels.push_back({m_coordinator.children(item), 0});
  }
  m_totalHeight = y;
  m_dirty = false;
}

void KeyBindingTreeView::ensureFlat() const {
  if (m_dirty) flatten();
}

void KeyBindingTreeView::reloadData() {
  // Nothing counts as open after a reload until expandItem is called for it again.
  m_expanded.clear();
  m_dirty = true;
  // Kept row widgets show what their items were before the reload (a node's
  // disclosure state among it): each gets its values again when next shown.
  ++m_generation;
}

void KeyBindingTreeView::reloadItem(OutlineItem* item) {
  // The item's row and its children's rows get their values again.
  m_dirty = true;
  std::vector<OutlineItem*> stack{item};
  while (!stack.empty()) {
    OutlineItem* current = stack.back();
    stack.pop_back();
    // Only rows that already have a widget are updated, hidden ones included; the others get their
    // values when placeRows makes them.
    if (QWidget* widget = m_widgets.value(current->rowKey())) updateWidget(widget, *current);
    for (const auto& child : current->children()) stack.push_back(child.get());
  }
}

void KeyBindingTreeView::expandItem(OutlineItem* item) {
  // The coordinator can refuse, and an item already open is left alone, so the flat list goes
  // stale only on a real change. Several calls in a row cost one rebuild.
  if (m_expanded.count(item) || !m_coordinator.shouldExpand(item)) return;
  m_expanded.insert(item);
  m_dirty = true;
}

void KeyBindingTreeView::collapseItem(OutlineItem* item) {
  if (!m_expanded.count(item) || !m_coordinator.shouldCollapse(item)) return;
  m_expanded.erase(item);
  m_dirty = true;
}

bool KeyBindingTreeView::isItemExpanded(const OutlineItem* item) const { return m_expanded.count(item) > 0; }

int KeyBindingTreeView::rowForItem(const OutlineItem* item) const {
  ensureFlat();
  return m_rowByItem.value(item, -1);
}

OutlineItem* KeyBindingTreeView::itemAtRow(int row) const {
  ensureFlat();
  return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_rows[static_cast<size_t>(row)].item : nullptr;
}

int KeyBindingTreeView::numberOfRows() const {
  ensureFlat();
  return static_cast<int>(m_rows.size());
}

int KeyBindingTreeView::rowAtPoint(QPointF point) const {
  ensureFlat();
  if (point.y() < 0) return -1;
  // Finds the first row starting below the point and steps back one. With rows at 0, 24 and 60,
  // the last 30 high, a point at 30 finds the row at 60 and returns row 1; a point at 95 lies past
  // 60 + 30 and returns -1.
  auto it = std::upper_bound(m_rows.begin(), m_rows.end(), point.y(),
                             [](double y, const Row& row) { return y < row.y; });
  if (it == m_rows.begin()) return -1;
  const int row = static_cast<int>(it - m_rows.begin()) - 1;
  return point.y() < m_rows[static_cast<size_t>(row)].y + m_rows[static_cast<size_t>(row)].height ? row : -1;
}

QRectF KeyBindingTreeView::rectOfRow(int row) const {
  ensureFlat();
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return {};
  const Row& r = m_rows[static_cast<size_t>(row)];
  return QRectF(0, r.y, viewport()->width(), r.height);
}

QRectF KeyBindingTreeView::cellFrameOfRow(int row) const { return rectOfRow(row); }

int KeyBindingTreeView::levelForRow(int row) const {
  ensureFlat();
  return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_rows[static_cast<size_t>(row)].level : -1;
}

// The row must be valid and the flat list current, as neither is checked here. A section starts at
// the left edge, a node of level 0 at 15 and one of level 1 at 15 + 18 = 33.
int KeyBindingTreeView::rowLeft(int row) const {
  const Row& r = m_rows[static_cast<size_t>(row)];
  if (r.item->sectionContent()) return 0;
  return kRowLeading + kIndentation * std::max(0, r.level);
}

void KeyBindingTreeView::scrollRowToVisible(int row) {
  ensureFlat();
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return;
  const Row& r = m_rows[static_cast<size_t>(row)];
  const int top = verticalScrollBar()->value();
  const int pinned = KeyBindingTreeRowMetrics::sectionHeight(font());  // room for the pinned header
  const int visible = viewport()->height();
  // A row hidden under the pinned header counts as out of view. With top 100 and a header of 24, a
  // row at 110 scrolls to 86 and lands just below the header.
  if (r.y - pinned < top) {
    verticalScrollBar()->setValue(std::max(0, r.y - pinned));
  } else if (r.y + r.height > top + visible) {
    // Scrolls just far enough to show the row's end: a row at 500 of height 40 in a viewport of
    // 300 gives 240. For a row taller than the viewport the minimum is its own y, so its start is
    // shown rather than its end.
    verticalScrollBar()->setValue(std::min(r.y, r.y + r.height - visible));
  }
}

QPointF KeyBindingTreeView::clipOrigin() const { return QPointF(0, verticalScrollBar()->value()); }

void KeyBindingTreeView::scrollClipTo(QPointF origin) {
  // The scroll bar clamps values to its range, so the range must match the current rows first;
  // otherwise a target in newly added rows would be cut short.
  layoutNow();
  verticalScrollBar()->setValue(static_cast<int>(origin.y()));
}

void KeyBindingTreeView::reflectScrolledClipView() { placeRows(); }

double KeyBindingTreeView::documentHeight() const {
  ensureFlat();
  return m_totalHeight;
}

double KeyBindingTreeView::clipHeight() const { return viewport()->height(); }

bool KeyBindingTreeView::refreshRowIfLoaded(int row) {
  OutlineItem* item = itemAtRow(row);
  if (!item) return false;
  QWidget* widget = m_widgets.value(item->rowKey());
  // The widget is found by row key but may still be bound to another item with that key. Such a
  // widget counts as not loaded, and placeRows rebinds it when the row is shown.
  if (!widget || widget->property("orvaneItem").value<quintptr>() != reinterpret_cast<quintptr>(item)) return false;
  updateWidget(widget, *item);
  return true;
}

void KeyBindingTreeView::noteHeightOfRowsChanged(const std::vector<int>& rows) {
  ensureFlat();
  bool changed = false;
  for (int row : rows) {
    // The row numbers must be valid for the flat list, as they are not checked.
    Row& r = m_rows[static_cast<size_t>(row)];
    const int height = heightOf(r.item);
    changed = changed || height != r.height;
  }
  // One changed height shifts every row after it, so the whole list is rebuilt instead of patching
  // this row.
  if (changed) m_dirty = true;
  placeRows();
}

void KeyBindingTreeView::endEditing() {
  // Taking the focus ends an edit of a group name, which commits it.
  QWidget* focus = QApplication::focusWidget();
  if (focus && isAncestorOf(focus)) setFocus(Qt::OtherFocusReason);
}

void KeyBindingTreeView::layoutNow() {
  ensureFlat();
  // The range ends where the last row meets the viewport's bottom: 1000 of rows in a viewport of
  // 300 scroll from 0 to 700. Rows that fit entirely give a range of 0.
  verticalScrollBar()->setRange(0, std::max(0, m_totalHeight - viewport()->height()));
  verticalScrollBar()->setPageStep(viewport()->height());
}

// ---- Widgets

QWidget* KeyBindingTreeView::makeWidget(OutlineItem* item) {
  QWidget* widget = nullptr;
  if (item->sectionContent()) {
    widget = new KeyBindingTreeSectionHeader(viewport());
  } else {
    widget = new KeyBindingTreeNodeRow(m_actions, viewport());
  }
  widget->installEventFilter(this);
  m_widgets.insert(item->rowKey(), widget);
  return widget;
}

void KeyBindingTreeView::updateWidget(QWidget* widget, const OutlineItem& item) {
  // placeRows compares this stamp with the current generation, so a widget updated here is not
  // given its values again until the generation moves on.
  widget->setProperty("orvaneGeneration", m_generation);
  // The casts are unchecked: they rely on makeWidget having chosen the class for the same kind of
  // item, so a section and a node must not share a row key.
  if (item.sectionContent()) {
    static_cast<KeyBindingTreeSectionHeader*>(widget)->setModel(m_coordinator.sectionRowModel(item));
  } else {
    static_cast<KeyBindingTreeNodeRow*>(widget)->setModel(m_coordinator.nodeRowModel(item));
  }
}

void KeyBindingTreeView::placeRows() {
  // Setting the scroll range can change the scroll value, which comes back here through
  // scrollContentsBy; the flag stops that nested run.
  if (m_placing) return;
  m_placing = true;
  layoutNow();
  const int top = verticalScrollBar()->value();
  const int bottom = top + viewport()->height();
  const int width = viewport()->width();
  QSet<QWidget*> shown;
  // Finds the first row starting below the top and steps back to the one that may straddle it.
  // With rows at 0, 24 and 60 and top 30, placing starts at the row at 24.
  auto first = std::upper_bound(m_rows.begin(), m_rows.end(), top, [](int y, const Row& row) { return y < row.y; });
  if (first != m_rows.begin()) --first;
  for (auto it = first; it != m_rows.end() && it->y < bottom; ++it) {
    const int row = static_cast<int>(it - m_rows.begin());
    QWidget* widget = m_widgets.value(it->item->rowKey());
    const bool fresh = !widget;
    if (fresh) widget = makeWidget(it->item);
    // Values are set only for a new widget, another item or an older generation. Plain scrolling
    // therefore just moves widgets, and the row contents stay untouched.
    if (fresh || widget->property("orvaneItem").value<quintptr>() != reinterpret_cast<quintptr>(it->item) ||
        widget->property("orvaneGeneration").toULongLong() != m_generation) {
      widget->setProperty("orvaneItem", reinterpret_cast<quintptr>(it->item));
      updateWidget(widget, *it->item);
    }
    const int left = rowLeft(row);
    const int right = it->item->sectionContent() ? 8 : 0;
    widget->setGeometry(left, it->y - top, width - left - right, it->height);
    widget->show();
    shown.insert(widget);
  }
  // Hidden rows keep their widgets up to a limit; one being edited is kept.
  for (auto it = m_widgets.begin(); it != m_widgets.end();) {
    QWidget* widget = it.value();
    if (shown.contains(widget)) {
      ++it;
      continue;
    }
    widget->hide();
    const auto* item = reinterpret_cast<const OutlineItem*>(widget->property("orvaneItem").value<quintptr>());
    const bool stillShown = m_rowByItem.contains(item);
    const bool editing = widget->isAncestorOf(QApplication::focusWidget());
    // A hidden widget goes when its item has left the flat list, or while the cache is over its
    // limit. The size is read anew after each erase, so trimming for size stops at the limit.
    if (!editing && (m_widgets.size() > kWidgetCacheLimit || !stillShown)) {
      // Deletion waits for the event loop because this can be reached from a row's own event
      // handler, which must not lose its object while running.
      widget->deleteLater();
      it = m_widgets.erase(it);
    } else {
      ++it;
    }
  }
  updatePinnedHeader();
  // The flag is cleared before the frame and the announcement are handled, so a layout they set
  // off is not swallowed.
  m_placing = false;
  followCursor(false);
}

QWidget* KeyBindingTreeView::cursorRow() const {
  const auto cursor = m_coordinator.cursor();
  if (!cursor) return nullptr;
  if (cursor->kind == KeyBindingOutlineCoordinator::CursorKind::node) {
    KeyBindingTreeNodeRow* row = nodeRow(cursor->nodeID);
    // A kept but hidden widget does not count as shown.
    return row && row->isVisible() ? row : nullptr;
  }
  // Among the rows shown (a lookup by id would index every binding).
  for (QWidget* widget : m_widgets) {
    auto* node = dynamic_cast<KeyBindingTreeNodeRow*>(widget);
    if (!node || !node->isVisible()) continue;
    if (KeyBindingTreeActionRow* row = node->actionRow(cursor->actionID)) return row;
  }
  return nullptr;
}

void KeyBindingTreeView::followCursor(bool again) {
  QWidget* row = hasFocus() ? cursorRow() : nullptr;
  if (row != m_framedRow) {
    // Takes the frame off the old row and puts it on the new one. Either may be null: the cast
    // then gives null and is skipped. m_framedRow becomes null by itself when its row is deleted.
    for (QWidget* widget : {m_framedRow.data(), row}) {
      if (auto* action = dynamic_cast<KeyBindingTreeActionRow*>(widget)) action->setShowsFocus(widget == row);
      if (auto* node = dynamic_cast<KeyBindingTreeNodeRow*>(widget)) node->setShowsFocus(widget == row);
    }
    m_framedRow = row;
  }
  if (!hasFocus()) {
    // Forgetting the announced place means it is told again once the focus returns.
    m_announcedCursor.reset();
    return;
  }
  // A row not shown yet is told once it shows.
  if (!row) return;
  const auto cursor = m_coordinator.cursor();
  if (!again && cursor == m_announcedCursor) return;
  m_announcedCursor = cursor;
  if (!QAccessible::isActive()) return;
  QAccessibleEvent event(row, QAccessible::Focus);
  QAccessible::updateAccessibility(&event);
}

void KeyBindingTreeView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  followCursor(true);
}

void KeyBindingTreeView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  followCursor(false);
}

void KeyBindingTreeView::updatePinnedHeader() {
  const int top = verticalScrollBar()->value();
  // This also brings the flat list up to date, so m_rows can be indexed directly below.
  const int row = rowAtPoint(QPointF(0, top));
  if (row < 0 || top <= 0) {
    m_pinned->hide();
    return;
  }
  // The section of the row at the top.
  int sectionRow = row;
  while (sectionRow >= 0 && !m_rows[static_cast<size_t>(sectionRow)].item->sectionContent()) --sectionRow;
  if (sectionRow < 0) {
    m_pinned->hide();
    return;
  }
  const Row& section = m_rows[static_cast<size_t>(sectionRow)];
  // A section header sitting exactly at the top is visible itself and needs no pinned copy.
  if (section.y >= top) {
    m_pinned->hide();
    return;
  }
  m_pinned->setModel(m_coordinator.sectionRowModel(*section.item));
  // The next section pushes the pinned header up.
  int y = 0;
  for (size_t next = static_cast<size_t>(sectionRow) + 1; next < m_rows.size(); ++next) {
    if (m_rows[next].item->sectionContent()) {
      // With top 100, a header height of 24 and the next section at 110, y is 110 - 100 - 24 =
      // -14, which leaves the lower 10 pixels showing. While the next section is further away, the
      // result is capped at 0.
      y = std::min(0, m_rows[next].y - top - section.height);
      break;
    }
  }
  // Uses the same width as the section rows in placeRows, which also leave 8 on the right, so the
  // pinned header covers its own row exactly.
  m_pinned->setGeometry(0, y, viewport()->width() - 8, section.height);
  m_pinned->show();
  // Row widgets made later are stacked above their older siblings, so the header has to be brought
  // to the front on each update.
  m_pinned->raise();
}

QWidget* KeyBindingTreeView::rowWidget(const QString& rowKey) const { return m_widgets.value(rowKey); }

KeyBindingTreeNodeRow* KeyBindingTreeView::nodeRow(const QString& nodeID) const {
  // An unknown id and the key of a section header both give null.
  return dynamic_cast<KeyBindingTreeNodeRow*>(m_widgets.value(nodeID));
}

// ---- Events

void KeyBindingTreeView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  placeRows();
}

// Rows are repositioned from the scroll value itself, so the deltas are not needed.
void KeyBindingTreeView::scrollContentsBy(int, int) { placeRows(); }

void KeyBindingTreeView::paintEvent(QPaintEvent*) {
  // A scroll area's paint events are for its viewport, so the painter must be opened there and not
  // on the view.
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), ui::SystemColors::textBackground(palette()));
}

bool KeyBindingTreeView::eventFilter(QObject* watched, QEvent* event) {
  // A press on a row's disclosure box toggles before the row sees it.
  if (event->type() == QEvent::MouseButtonPress) {
    auto* widget = qobject_cast<QWidget*>(watched);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (widget && mouse->button() == Qt::LeftButton) {
      // Maps the press from the row to the viewport, then adds the scroll value for document
      // coordinates: 5 into a row placed at 40, scrolled by 200, gives 245.
      const QPoint inViewport = widget->mapTo(viewport(), mouse->position().toPoint());
      if (m_coordinator.handleDisclosureClick(QPointF(inViewport.x(), inViewport.y() + verticalScrollBar()->value()))) {
        // Consuming the press keeps the row from also treating it as a selecting click.
        return true;
      }
    }
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

void KeyBindingTreeView::mousePressEvent(QMouseEvent* event) {
  // Presses that no row widget covers arrive here, such as those in the indentation left of a node
  // row, and are tested in the same document coordinates.
  const QPointF point(event->position().x(), event->position().y() + verticalScrollBar()->value());
  if (m_coordinator.handleDisclosureClick(point)) return;
  QAbstractScrollArea::mousePressEvent(event);
}

}  // namespace editor
