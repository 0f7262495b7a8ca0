/*
 * Turns each update from the window into the smallest change of the outline that still shows it.
 * configure() compares the new presentation with the kept one, rebuilds or re-points the items,
 * stores the remaining inputs in m_inputs, and then reloads everything, reloads one node or
 * refreshes the loaded rows. Items and row models refer into the kept presentation instead of
 * copying it, so a replaced presentation is held until the rows have moved on. Clicks and
 * disclosure changes go the other way: they call the window's callbacks and leave m_inputs as it
 * is, so their effect shows with the next configure().
 */
#include "editor/list/KeyBindingOutlineCoordinator.h"

#include <QJsonDocument>
#include <algorithm>

#include "editor/KeyBindingSelection.h"

namespace editor {

namespace {

// Field by field, without the rows' serialized comparison, which is far too
// slow to run over every binding on each update.
bool sameRow(const FlatKeysAndActionRow& a, const FlatKeysAndActionRow& b) {
  // A field left out here would let configure() take a changed binding for an unchanged one and
  // keep the old presentation.
  return a.id == b.id && a.enabled == b.enabled && a.keys == b.keys && a.leaderKey == b.leaderKey &&
         a.holdContinuationIndexAfterAction == b.holdContinuationIndexAfterAction &&
         a.applicationScope == b.applicationScope && a.action == b.action;
}

// Two lists of nodes, level by level with a stack of its own (trees nest one
// level per key): `same(x, y)` compares two nodes without their children.
template <class Same>
bool sameTrees(const std::vector<TreeNode>& a, const std::vector<TreeNode>& b, const Same& same) {
  // Holds pairs of sibling lists still to compare, by pointer, which works because neither tree
  // changes during the walk.
  std::vector<std::pair<const std::vector<TreeNode>*, const std::vector<TreeNode>*>> stack{{&a, &b}};
  while (!stack.empty()) {
    const auto [xs, ys] = stack.back();
    stack.pop_back();
    // Checked before the loop, which indexes both lists with the same i.
    if (xs->size() != ys->size()) return false;
    for (size_t i = 0; i < xs->size(); ++i) {
      if (!same((*xs)[i], (*ys)[i])) return false;
      stack.push_back({&(*xs)[i].children, &(*ys)[i].children});
    }
  }
  return true;
}

bool sameNodes(const std::vector<TreeNode>& a, const std::vector<TreeNode>& b) {
  return sameTrees(a, b, [](const TreeNode& x, const TreeNode& y) {
    // The action counts are compared here too, so the loop below can index y.actions by the
    // positions of x.actions.
    if (x.sectionID != y.sectionID || x.path != y.path || x.keyCode != y.keyCode || x.groupName != y.groupName ||
        x.subtreeActionCount != y.subtreeActionCount || x.actions.size() != y.actions.size()) {
      return false;
    }
    for (size_t j = 0; j < x.actions.size(); ++j) {
      const auto& p = x.actions[j];
      const auto& q = y.actions[j];
      if (p.continuationText != q.continuationText || p.isBranchAction != q.isBranchAction || !sameRow(p.row, q.row)) {
        return false;
      }
    }
    return true;
  });
}

// The outline's shape: leader keys, node paths, binding ids per node and
// children; what the structure signature holds, compared without building it.
bool sameShape(const std::vector<TreeNode>& a, const std::vector<TreeNode>& b) {
  // Weaker than sameNodes() on purpose: a node whose groupName alone differs passes here and fails
  // there, which makes configure() keep the items and only re-point their content.
  return sameTrees(a, b, [](const TreeNode& x, const TreeNode& y) {
    if (x.sectionID != y.sectionID || x.path != y.path || x.actions.size() != y.actions.size()) return false;
    for (size_t j = 0; j < x.actions.size(); ++j) {
      if (x.actions[j].row.id != y.actions[j].row.id) return false;
    }
    return true;
  });
}

bool sameShape(const std::vector<TreeSection>& a, const std::vector<TreeSection>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Sections are compared by position, so the same sections in another order count as a
    // different shape.
    if (!(a[i].leaderKey == b[i].leaderKey) || !sameShape(a[i].nodes, b[i].nodes)) return false;
  }
  return true;
}

bool sameSections(const std::vector<TreeSection>& a, const std::vector<TreeSection>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!(a[i].leaderKey == b[i].leaderKey) || !sameNodes(a[i].nodes, b[i].nodes)) return false;
  }
  return true;
}

}  // namespace

// ---- OutlineItem

std::unique_ptr<OutlineItem> OutlineItem::section(const TreeSection& section) {
  // The item keeps a reference to `section`, and its children to the nodes inside, so the
  // presentation that owns them must outlive the item or be replaced through updateContent().
  auto item = std::make_unique<OutlineItem>(Content(std::in_place_type<SectionContent>, SectionContent{section}));
  for (const auto& node : section.nodes) item->m_children.push_back(OutlineItem::node(node, section.leaderKey));
  return item;
}

std::unique_ptr<OutlineItem> OutlineItem::node(const TreeNode& node, const LeaderKey& leaderKey) {
  // With a stack of its own: trees nest one level per key.
  auto root = std::make_unique<OutlineItem>(Content(std::in_place_type<NodeContent>, NodeContent{node, leaderKey}));
  std::vector<std::pair<OutlineItem*, const TreeNode*>> stack{{root.get(), &node}};
  while (!stack.empty()) {
    const auto [item, source] = stack.back();
    stack.pop_back();
    for (const auto& child : source->children) {
      item->m_children.push_back(
          std::make_unique<OutlineItem>(Content(std::in_place_type<NodeContent>, NodeContent{child, leaderKey})));
      // The raw pointer stays valid when m_children grows, since the vector moves the unique_ptrs
      // and not the items they own.
      stack.push_back({item->m_children.back().get(), &child});
    }
  }
  return root;
}

std::vector<QUuid> OutlineItem::actionIDs() const {
  std::vector<QUuid> ids;
  if (const auto* content = nodeContent()) {
    for (const auto& action : content->node.actions) ids.push_back(action.row.id);
  }
  return ids;
}

QString OutlineItem::rowKey() const {
  if (const auto* content = nodeContent()) return content->node.id();
  const auto& leader = sectionContent()->section.leaderKey;
  // An item without node content is a section, as the variant has just these two kinds. The
  // compact JSON of the leader key tells sections apart.
  return QStringLiteral("section:") + QString::fromUtf8(QJsonDocument(leader.toJSON()).toJson(QJsonDocument::Compact));
}

void OutlineItem::updateContent(const OutlineItem& other) {
  std::vector<std::pair<OutlineItem*, const OutlineItem*>> stack{{this, &other}};
  while (!stack.empty()) {
    const auto [item, from] = stack.back();
    stack.pop_back();
    // Made again in place: the contents hold references.
    if (const auto* node = from->nodeContent()) {
      // The copied content refers to the presentation's node and not to `from`, so the other item
      // can be destroyed afterwards.
      item->m_content.emplace<NodeContent>(*node);
    } else {
      item->m_content.emplace<SectionContent>(*from->sectionContent());
    }
    // Surplus children on either side are left as they are. configure() comes here only after
    // sameShape() held, so the counts match then.
    const size_t count = std::min(item->m_children.size(), from->m_children.size());
    for (size_t i = 0; i < count; ++i) stack.push_back({item->m_children[i].get(), from->m_children[i].get()});
  }
}

// ---- configure

std::vector<std::unique_ptr<OutlineItem>> KeyBindingOutlineCoordinator::makeRootItems(
    const KeyBindingTreePresentation& presentation) const {
  std::vector<std::unique_ptr<OutlineItem>> items;
  items.reserve(presentation.sections.size());
  for (const auto& section : presentation.sections) items.push_back(OutlineItem::section(section));
  return items;
}

void KeyBindingOutlineCoordinator::configure(const KeyBindingOutlineInputs& inputs) {
  // Copies the inputs, presentation included, and hands the copy to the overload that moves from
  // it.
  configure(KeyBindingOutlineInputs(inputs));
}

void KeyBindingOutlineCoordinator::configure(KeyBindingOutlineInputs&& inputs) {
  // On the first call there is no kept presentation, so this is true and the comparison is
  // skipped. contentChanged is worked out only when this is false, which also guarantees that
  // m_configuredPresentation can be dereferenced there.
  const bool structureChanged =
      !m_configuredPresentation || !sameShape(m_configuredPresentation->sections, inputs.presentation.sections);
  const bool contentChanged =
      !structureChanged && !sameSections(m_configuredPresentation->sections, inputs.presentation.sections);
  const bool collapsedSetUnchanged =
      m_configuredCollapsedNodeIDs && *m_configuredCollapsedNodeIDs == inputs.collapsedNodeIDs;

  // The presentation itself is kept once, as the configured one.
  if (structureChanged || contentChanged) {
    // The old presentation has to stay alive: the items refer to it until they are rebuilt or
    // synced below, and row views may do so for longer.
    if (m_configuredPresentation) m_heldPresentations.push_back(std::move(m_configuredPresentation));
    // inputs.presentation is moved from here, so the code after this reads
    // m_configuredPresentation. When nothing changed, the new presentation is dropped and the
    // items go on referring to the old one.
    m_configuredPresentation = std::make_shared<const KeyBindingTreePresentation>(std::move(inputs.presentation));
  }
  if (structureChanged) {
    // This destroys the previous items, so the lookups, which hold raw pointers to them, are
    // dropped right after.
    m_rootItems = makeRootItems(*m_configuredPresentation);
    rebuildActionLookup();
  } else if (contentChanged) {
    syncRootItemContent(*m_configuredPresentation);
    rebuildActionLookup();
  }

  const std::optional<QSet<QString>> previousCollapsed = m_configuredCollapsedNodeIDs;
  {
    // Takes every input except the presentation, so m_inputs.presentation stays empty. A field
    // added to KeyBindingOutlineInputs must be copied here as well, or rows and handlers will see
    // its default value.
    KeyBindingOutlineInputs copy;
    copy.collapsedNodeIDs = inputs.collapsedNodeIDs;
    copy.toggleNode = inputs.toggleNode;
    copy.conflictsByRowID = inputs.conflictsByRowID;
    copy.holdLeaderTapBehaviorConflictsByRowID = inputs.holdLeaderTapBehaviorConflictsByRowID;
    copy.prefixActionEffectsByRowID = inputs.prefixActionEffectsByRowID;
    copy.selectedRowIDs = inputs.selectedRowIDs;
    copy.selectedNodeID = inputs.selectedNodeID;
    copy.scrollTargetRowID = inputs.scrollTargetRowID;
    copy.canEditKeyBindings = inputs.canEditKeyBindings;
    copy.selectRows = inputs.selectRows;
    copy.selectNode = inputs.selectNode;
    copy.noteScrollTargetHandled = inputs.noteScrollTargetHandled;
    copy.duplicateRow = inputs.duplicateRow;
    copy.deleteRow = inputs.deleteRow;
    copy.updateGroupName = inputs.updateGroupName;
    copy.conflictActionHandler = inputs.conflictActionHandler;
    copy.prefixActionHandler = inputs.prefixActionHandler;
    m_inputs = std::move(copy);
  }

  // Looked up anew on each update, since m_selectedActionRow is a copy and the binding may have
  // changed under the same id. It stays empty with none or several rows selected, or when the id
  // is not in the tree.
  m_selectedActionRow.reset();
  if (m_inputs.selectedRowIDs.size() == 1) {
    const QUuid only = *m_inputs.selectedRowIDs.cbegin();
    if (const OutlineItem* item = actionItem(only)) {
      for (const auto& action : item->nodeContent()->node.actions) {
        if (action.row.id == only) m_selectedActionRow = action.row;
      }
    }
  }

  if (structureChanged) {
    m_lastRoad = Road::fullReload;
    reloadKeepingScrollPosition(inputs.scrollTargetRowID.has_value());
  } else if (collapsedSetUnchanged) {
    // Taken even when the presentation is equal, because selection, conflicts or the permission to
    // edit may still differ.
    m_lastRoad = Road::refresh;
    refreshVisibleRows();
  } else {
    // One node is reloaded only if exactly one id entered or left the set, that id has an item,
    // and no scroll target is pending. Any other change of the set ends in a full reload.
    const auto toggled = singleToggledNodeID(previousCollapsed, inputs.collapsedNodeIDs);
    OutlineItem* item = toggled ? nodeItem(*toggled) : nullptr;
    if (item && !inputs.scrollTargetRowID) {
      m_lastRoad = Road::singleNodeReload;
      preservingRowAnchor(item, [this, item] {
        if (!m_surface) return;
        // If the surface asks shouldExpand() or shouldCollapse() during these calls, they agree
        // without calling toggleNode; otherwise applying the window's own change would toggle the
        // node back.
        m_suppressCollapseCallbacks = true;
        // The reload comes before the expansion because children() answers from the collapsed set
        // just stored: a node that was collapsed had reported no children until now.
        m_surface->reloadItem(item);
        synchronizeExpansion(item);
        m_surface->sizeLastColumnToFit();
        m_suppressCollapseCallbacks = false;
      });
    } else {
      m_lastRoad = Road::fullReload;
      reloadKeepingScrollPosition(inputs.scrollTargetRowID.has_value());
    }
  }

  // Recorded only now, as the choice above needed the set of the previous update.
  m_configuredCollapsedNodeIDs = inputs.collapsedNodeIDs;
  // A single node reload leaves the other rows' views alone, and these may still point into an
  // older presentation. Such presentations pile up until the next refresh or full reload.
  if (m_lastRoad != Road::singleNodeReload) m_heldPresentations.clear();

  // The scroll target comes last, so it decides the final position when the cursor has moved as
  // well.
  scrollCursorIntoViewIfChanged();
  scrollToTargetIfNeeded(inputs.scrollTargetRowID);
}

void KeyBindingOutlineCoordinator::reloadKeepingScrollPosition(bool scrollTargetPending) {
  if (!m_surface) return;
  // With a scroll target pending the old position is not restored, since scrollToTargetIfNeeded()
  // will scroll anyway.
  if (!scrollTargetPending && m_surface->hasScrollView()) {
    const QPointF origin = m_surface->clipOrigin();
    m_surface->reloadData();
    synchronizeExpansion();
    // Laid out before scrolling, so that the old origin is applied to the rows' new heights.
    m_surface->layoutNow();
    m_surface->scrollClipTo(origin);
    m_surface->reflectScrolledClipView();
    return;
  }
  m_surface->reloadData();
  synchronizeExpansion();
}

std::optional<QString> KeyBindingOutlineCoordinator::singleToggledNodeID(const std::optional<QSet<QString>>& from,
                                                                         const QSet<QString>& to) {
  if (!from) return std::nullopt;
  // Both directions are joined: from {a, b} to {a} leaves {b}, so b was toggled. From {a} to {b}
  // leaves {a, b}, two ids, and the answer is none.
  QSet<QString> difference = *from - to;
  difference.unite(to - *from);
  if (difference.size() != 1) return std::nullopt;
  return *difference.cbegin();
}

void KeyBindingOutlineCoordinator::preservingRowAnchor(OutlineItem* item, const std::function<void()>& updates) {
  if (!m_surface || !m_surface->hasScrollView()) {
    updates();
    return;
  }
  const int row = m_surface->rowForItem(item);
  double anchor = 0;
  // The row's distance from the top of the visible area, which the code below restores. With the
  // row at 300 and the clip at 250 it is 50.
  if (row >= 0) anchor = m_surface->rectOfRow(row).top() - m_surface->clipOrigin().y();
  updates();
  m_surface->layoutNow();
  const int rowAfter = m_surface->rowForItem(item);
  if (row >= 0 && rowAfter >= 0) {
    // If that row then lies at 420, 370 is wanted, but a document 1000 high in a clip of 700
    // scrolls no further than 300. The lower bound of 0 covers a document shorter than the clip.
    const double maximum = std::max(0.0, m_surface->documentHeight() - m_surface->clipHeight());
    const double wanted = std::max(0.0, m_surface->rectOfRow(rowAfter).top() - anchor);
    m_surface->scrollClipTo(QPointF(m_surface->clipOrigin().x(), std::min(maximum, wanted)));
  }
  m_surface->reflectScrolledClipView();
}

void KeyBindingOutlineCoordinator::syncRootItemContent(const KeyBindingTreePresentation& presentation) {
  // The fresh items serve only as a source and go away at the end. Their content refers to
  // `presentation`, which must therefore be the kept one and not a temporary.
  const auto fresh = makeRootItems(presentation);
  if (fresh.size() != m_rootItems.size()) return;
  for (size_t i = 0; i < fresh.size(); ++i) m_rootItems[i]->updateContent(*fresh[i]);
}

void KeyBindingOutlineCoordinator::rebuildActionLookup() {
  m_actionItemByID.reset();
  m_nodeItemByID.reset();
}

OutlineItem* KeyBindingOutlineCoordinator::actionItem(const QUuid& rowID) const {
  if (!m_actionItemByID) {
    m_actionItemByID.emplace();
    qsizetype actions = 0;
    if (m_configuredPresentation) {
      for (const auto& section : m_configuredPresentation->sections) {
        for (const auto& node : section.nodes) actions += node.subtreeActionCount;
      }
    }
    // Sized from the counts the presentation already carries, to spare the hash from growing step
    // by step.
    m_actionItemByID->reserve(actions);
    // Depth first, in order, with a stack of its own.
    std::vector<OutlineItem*> stack;
    // Pushed in reverse so that the first section is popped first. Should an id occur twice, the
    // later row in outline order replaces the earlier one.
    for (auto it = m_rootItems.rbegin(); it != m_rootItems.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
      OutlineItem* item = stack.back();
      stack.pop_back();
      if (const auto* content = item->nodeContent()) {
        for (const auto& action : content->node.actions) m_actionItemByID->insert(action.row.id, item);
      }
      for (auto it = item->children().rbegin(); it != item->children().rend(); ++it) stack.push_back(it->get());
    }
  }
  // An unknown id gives a null pointer, which the callers check for.
  return m_actionItemByID->value(rowID);
}

OutlineItem* KeyBindingOutlineCoordinator::nodeItem(const QString& nodeID) const {
  if (!m_nodeItemByID) {
    m_nodeItemByID.emplace();
    std::vector<OutlineItem*> stack;
    // The last section is visited first here. That matters only for an id found twice, where the
    // insert made last stays.
    for (const auto& item : m_rootItems) stack.push_back(item.get());
    while (!stack.empty()) {
      OutlineItem* item = stack.back();
      stack.pop_back();
      if (const auto* content = item->nodeContent()) m_nodeItemByID->insert(content->node.id(), item);
      for (auto it = item->children().rbegin(); it != item->children().rend(); ++it) stack.push_back(it->get());
    }
  }
  return m_nodeItemByID->value(nodeID);
}

void KeyBindingOutlineCoordinator::synchronizeExpansion() {
  if (!m_surface) return;
  // The flag is set for the whole walk, since the overload for one item does not set it; whoever
  // calls that one directly has to, as configure() does.
  m_suppressCollapseCallbacks = true;
  for (const auto& item : m_rootItems) synchronizeExpansion(item.get());
  m_suppressCollapseCallbacks = false;
}

void KeyBindingOutlineCoordinator::synchronizeExpansion(OutlineItem* top) {
  // Parents before their children, with a stack of its own.
  std::vector<OutlineItem*> stack{top};
  while (!stack.empty()) {
    OutlineItem* item = stack.back();
    stack.pop_back();
    if (!m_surface || item->children().empty()) continue;
    // Nothing collapsed (the usual case): no node's id is written.
    if (const auto* content = item->nodeContent();
        content && !m_inputs.collapsedNodeIDs.isEmpty() && m_inputs.collapsedNodeIDs.contains(content->node.id())) {
      m_surface->collapseItem(item);
      // Nothing below a collapsed node is visited, as children() reports none for it. Its
      // descendants get their turn when the node is opened and reloaded.
      continue;
    }
    m_surface->expandItem(item);
    for (auto it = item->children().rbegin(); it != item->children().rend(); ++it) stack.push_back(it->get());
  }
}

void KeyBindingOutlineCoordinator::refreshVisibleRows() {
  if (!m_surface) return;
  std::vector<int> refreshed;
  for (int row : m_surface->loadedRowCandidates()) {
    // Only rows that had a view to refresh are collected, so heights are worked out again for
    // these and not for the whole outline.
    if (m_surface->itemAtRow(row) && m_surface->refreshRowIfLoaded(row)) refreshed.push_back(row);
  }
  if (!refreshed.empty()) m_surface->noteHeightOfRowsChanged(refreshed);
}

std::optional<KeyBindingOutlineCoordinator::CursorKey> KeyBindingOutlineCoordinator::cursor() const {
  // A selected node wins over a selected binding when both are set.
  if (m_inputs.selectedNodeID) return CursorKey{CursorKind::node, {}, *m_inputs.selectedNodeID};
  if (m_inputs.selectedRowIDs.size() == 1) return CursorKey{CursorKind::action, *m_inputs.selectedRowIDs.cbegin(), {}};
  return std::nullopt;
}

void KeyBindingOutlineCoordinator::scrollCursorIntoViewIfChanged() {
  const std::optional<CursorKey> cursor = this->cursor();
  // Without this, each update would pull the view back to the selection after the user had
  // scrolled away from it.
  if (cursor == m_lastScrolledCursor) return;
  // An empty cursor is recorded too, so selecting the same row again after clearing the selection
  // scrolls once more. A cursor whose row is not shown is also recorded and not tried again.
  m_lastScrolledCursor = cursor;
  if (!cursor) return;
  scrollItemToVisible(cursor->kind == CursorKind::node ? nodeItem(cursor->nodeID)
                                                       : actionItem(cursor->actionID));
}

void KeyBindingOutlineCoordinator::scrollItemToVisible(OutlineItem* item) {
  if (!item || !m_surface) return;
  const int row = m_surface->rowForItem(item);
  if (row < 0) return;
  m_surface->scrollRowToVisible(row);
  m_surface->layoutNow();
  // The layout may have moved the row since the first scroll, so its number is asked for again and
  // the scroll repeated.
  m_surface->scrollRowToVisible(m_surface->rowForItem(item));
}

void KeyBindingOutlineCoordinator::scrollToTargetIfNeeded(const std::optional<QUuid>& target) {
  if (!target || !m_surface) return;
  OutlineItem* item = actionItem(*target);
  // An unknown target returns before noteScrollTargetHandled, so the window is not told that it
  // was handled. A known one hidden under a collapsed node is reported although nothing scrolls.
  if (!item) return;
  m_surface->layoutNow();
  const int row = m_surface->rowForItem(item);
  if (row >= 0) {
    m_surface->scrollRowToVisible(row);
    m_surface->layoutNow();
    m_surface->scrollRowToVisible(m_surface->rowForItem(item));
  }
  if (m_inputs.noteScrollTargetHandled) m_inputs.noteScrollTargetHandled(*target);
}

// ---- Data source and delegate

std::vector<OutlineItem*> KeyBindingOutlineCoordinator::children(const OutlineItem* item) const {
  std::vector<OutlineItem*> result;
  const auto& list = item ? item->children() : m_rootItems;
  // A collapsed node answers with no children, yet isExpandable() still says yes because it looks
  // at the item's own list.
  if (item && !m_inputs.collapsedNodeIDs.isEmpty()) {
    if (const auto* content = item->nodeContent(); content && m_inputs.collapsedNodeIDs.contains(content->node.id())) {
      return result;
    }
  }
  result.reserve(list.size());
  for (const auto& child : list) result.push_back(child.get());
  return result;
}

bool KeyBindingOutlineCoordinator::shouldExpand(const OutlineItem* item) {
  if (m_suppressCollapseCallbacks || !item) return true;
  const auto* content = item->nodeContent();
  if (!content) return true;
  // toggleNode is called only when the window's set disagrees with the request, so opening a node
  // that the set already holds as open does not flip it.
  if (m_inputs.collapsedNodeIDs.contains(content->node.id()) && m_inputs.toggleNode) m_inputs.toggleNode(content->node);
  return true;
}

bool KeyBindingOutlineCoordinator::shouldCollapse(const OutlineItem* item) {
  if (m_suppressCollapseCallbacks || !item) return true;
  const auto* content = item->nodeContent();
  if (!content) return false;  // sections stay open
  // The mirror of shouldExpand(): the window is told only if its set does not list the node yet.
  if (!m_inputs.collapsedNodeIDs.contains(content->node.id()) && m_inputs.toggleNode) {
    m_inputs.toggleNode(content->node);
  }
  return true;
}

// ---- Row views

OutlineSectionRowModel KeyBindingOutlineCoordinator::sectionRowModel(const OutlineItem& item) const {
  // The item must be a section, as its content is dereferenced unchecked. The title is marked only
  // while exactly one known binding is selected and uses this leader key.
  const auto& section = item.sectionContent()->section;
  return {section.title(), m_selectedActionRow && m_selectedActionRow->leaderKey == section.leaderKey};
}

OutlineNodeRowModel KeyBindingOutlineCoordinator::nodeRowModel(const OutlineItem& item) const {
  // The item must be a node.
  const auto* content = item.nodeContent();
  OutlineNodeRowModel model;
  model.node = &content->node;
  model.leaderKey = content->leaderKey;
  model.selectedRow = m_selectedActionRow;
  const QString id = content->node.id();
  model.isSelected = m_inputs.selectedNodeID == id;
  model.isExpanded = !m_inputs.collapsedNodeIDs.contains(id);
  // These point into m_inputs, which keeps its address while configure() replaces its value, so an
  // older model sees the new conflicts. The selection fields are copies and stay old until the row
  // gets a new model.
  model.conflictsByRowID = &m_inputs.conflictsByRowID;
  model.holdLeaderTapBehaviorConflictsByRowID = &m_inputs.holdLeaderTapBehaviorConflictsByRowID;
  model.prefixActionEffectsByRowID = &m_inputs.prefixActionEffectsByRowID;
  model.selectedRowIDs = m_inputs.selectedRowIDs;
  model.canEditKeyBindings = m_inputs.canEditKeyBindings;
  return model;
}

// ---- Input

void KeyBindingOutlineCoordinator::selectRow(const FlatKeysAndActionRow& row, Qt::KeyboardModifiers modifiers) {
  const bool shift = modifiers.testFlag(Qt::ShiftModifier);
  // Qt reports the Command key as ControlModifier on macOS, so one test serves all platforms.
  const bool command = modifiers.testFlag(Qt::ControlModifier);
  // A copy, so the anchor can still be set after selectRows, whatever that callback does to `row`.
  const QUuid clicked = row.id;
  KeyBindingTreeSelectionResolver resolver;
  if (m_configuredPresentation) resolver.visibleRowIDs = m_configuredPresentation->visibleActionIDs(m_inputs.collapsedNodeIDs);

  std::optional<QSet<QUuid>> selection;
  // With no range to offer, the click is handled below like one without Shift.
  if (shift) selection = resolver.rangeSelection(m_inputs.selectedRowIDs, m_selectionAnchorID, clicked, command);
  if (!selection) {
    if (command) {
      QSet<QUuid> toggled = m_inputs.selectedRowIDs;
      if (toggled.contains(clicked)) {
        toggled.remove(clicked);
      } else {
        toggled.insert(clicked);
      }
      selection = toggled;
    } else {
      selection = QSet<QUuid>{clicked};
    }
  }
  if (m_inputs.selectRows) m_inputs.selectRows(*selection);
  // The anchor stays put during Shift clicks: after a click on A, Shift clicks on D and then B
  // both range from A. A Shift click without an anchor sets one.
  if (!(shift && m_selectionAnchorID)) m_selectionAnchorID = clicked;
}

void KeyBindingOutlineCoordinator::toggleDisclosure(const TreeNode& node) {
  OutlineItem* item = nodeItem(node.id());
  // A rename in progress commits first, because the update that follows the toggle may reload the
  // row with its text field.
  if (item && !item->children().empty() && m_surface) m_surface->endEditing();
  if (m_inputs.toggleNode) m_inputs.toggleNode(node);
}

bool KeyBindingOutlineCoordinator::toggleDisclosure(int row) {
  if (row < 0 || !m_surface) return false;
  OutlineItem* item = m_surface->itemAtRow(row);
  // Sections and nodes without children have nothing to disclose; false tells the caller that the
  // click is still open.
  if (!item || !item->nodeContent() || item->children().empty()) return false;
  m_surface->endEditing();
  if (m_inputs.toggleNode) m_inputs.toggleNode(item->nodeContent()->node);
  return true;
}

QRectF KeyBindingOutlineCoordinator::disclosureHitBox(const QRectF& cellFrame, const QRectF& rowRect, int level,
                                                      bool flipped, double indentationPerLevel) {
  // With the cell at 10, level 2 and 18 per level the box starts at 10 + 15 + 36 = 61 and ends at
  // 85. A negative level counts as 0.
  const double left = cellFrame.left() + 15 + indentationPerLevel * std::max(0, level);
  // When not flipped, y grows upwards and the row's upper edge is bottom(): a row from 100 to 160
  // gets its box from 138 to 160.
  const double top = flipped ? rowRect.top() : rowRect.bottom() - 22;
  return QRectF(left, top, 24, 22);
}

std::vector<int> KeyBindingOutlineCoordinator::disclosureCandidateRows(int rowAtPoint, int rowCount) {
  std::vector<int> rows;
  if (rowAtPoint < 0) return rows;
  // The row under the point comes first, then the one above, then the one below, each only if it
  // exists. With 4 rows, point row 3 gives 3 and 2.
  if (rowAtPoint < rowCount) rows.push_back(rowAtPoint);
  if (rowAtPoint > 0 && rowAtPoint - 1 < rowCount) rows.push_back(rowAtPoint - 1);
  if (rowAtPoint + 1 < rowCount) rows.push_back(rowAtPoint + 1);
  return rows;
}

bool KeyBindingOutlineCoordinator::handleDisclosureClick(QPointF point) {
  if (!m_surface) return false;
  // Neighbours are tried because the box is 22 high whatever the row's height, so it can reach
  // past a shorter row into the next.
  for (int row : disclosureCandidateRows(m_surface->rowAtPoint(point), m_surface->numberOfRows())) {
    const QRectF cell = m_surface->cellFrameOfRow(row);
    const QRectF rect = m_surface->rectOfRow(row);
    if (cell.isEmpty() || rect.isEmpty()) continue;
    const QRectF box = disclosureHitBox(cell, rect, m_surface->levelForRow(row), m_surface->isFlipped(),
                                        m_surface->indentationPerLevel());
    // A hit on a row that cannot be toggled does not end the search, as a neighbour's box may hold
    // the point too.
    if (box.contains(point) && toggleDisclosure(row)) return true;
  }
  return false;
}

}  // namespace editor
