/*
 * Works out a selection from sets of row ids, which have no order, and lists of rows or ids, which
 * do. The range and deletion resolvers translate ids into positions in the visible list, choose a
 * span or a neighbour there, and translate the positions back into ids. No call changes a resolver
 * or its arguments, so each result depends only on the visible ids and the parameters passed in.
 */
#include "editor/KeyBindingSelection.h"

#include <QHash>
#include <algorithm>

namespace editor {

namespace {

// First position of every id.
QHash<QUuid, qsizetype> firstPositions(const std::vector<QUuid>& ids) {
  QHash<QUuid, qsizetype> positions;
  positions.reserve(static_cast<qsizetype>(ids.size()));
  for (size_t i = 0; i < ids.size(); ++i) {
    if (!positions.contains(ids[i])) positions.insert(ids[i], static_cast<qsizetype>(i));
  }
  return positions;
}

}  // namespace

std::optional<FlatKeysAndActionRow> KeyBindingSingleSelectionResolver::sourceRow(
    const std::vector<FlatKeysAndActionRow>& rows, const QSet<QUuid>& selectedIDs) {
  if (selectedIDs.size() != 1) return std::nullopt;
  // The size check above guarantees one element, so dereferencing the begin iterator is valid
  // here.
  const QUuid id = *selectedIDs.cbegin();
  const auto it = std::find_if(rows.begin(), rows.end(), [&](const FlatKeysAndActionRow& row) { return row.id == id; });
  if (it == rows.end()) return std::nullopt;
  return *it;
}

// With visible rows A B C D E, anchor B and a click on D, the positions 1 and 3 give B, C and D.
std::optional<QSet<QUuid>> KeyBindingTreeSelectionResolver::rangeSelection(const QSet<QUuid>& currentSelection,
                                                                           std::optional<QUuid> anchorID,
                                                                           const QUuid& clickedID,
                                                                           bool preservesExistingSelection) const {
  const auto positions = firstPositions(visibleRowIDs);
  const auto clicked = positions.constFind(clickedID);
  if (clicked == positions.constEnd()) return std::nullopt;

  std::optional<qsizetype> anchor;
  if (anchorID) {
    if (const auto it = positions.constFind(*anchorID); it != positions.constEnd()) anchor = it.value();
  }
  if (!anchor) {
    // The selected row lowest in the outline stands in for a lost anchor.
    for (const QUuid& id : currentSelection) {
      if (const auto it = positions.constFind(id); it != positions.constEnd()) {
        // A set iterates in no fixed order, so the maximum makes the choice repeatable; -1 lies
        // below every real position.
        anchor = std::max(anchor.value_or(-1), it.value());
      }
    }
  }
  if (!anchor) return QSet<QUuid>{clickedID};

  // The click may lie above or below the anchor, so the ends are ordered before the loop, which
  // includes both.
  const qsizetype low = std::min(*anchor, clicked.value());
  const qsizetype high = std::max(*anchor, clicked.value());
  QSet<QUuid> result = preservesExistingSelection ? currentSelection : QSet<QUuid>{};
  for (qsizetype i = low; i <= high; ++i) result.insert(visibleRowIDs[static_cast<size_t>(i)]);
  return result;
}

QSet<QUuid> KeyBindingDeletionSelectionResolver::selection(const QSet<QUuid>& currentSelection,
                                                           const QSet<QUuid>& deleting) const {
  if (!currentSelection.intersects(deleting)) return currentSelection;
  const QSet<QUuid> surviving = currentSelection - deleting;
  if (!surviving.isEmpty()) return surviving;

  const auto positions = firstPositions(visibleRowIDs);
  std::optional<qsizetype> first;
  std::optional<qsizetype> last;
  for (const QUuid& id : deleting) {
    const auto it = positions.constFind(id);
    if (it == positions.constEnd()) continue;
    // Deleting C and D from A B C D gives first 2 and last 3; nothing follows D, so B gets
    // selected.
    first = std::min(first.value_or(it.value()), it.value());
    last = std::max(last.value_or(it.value()), it.value());
  }
  if (!first) return {};
  const auto count = static_cast<qsizetype>(visibleRowIDs.size());
  for (qsizetype i = *last + 1; i < count; ++i) {
    const QUuid& id = visibleRowIDs[static_cast<size_t>(i)];
    // Positions record only the first occurrence of an id, so a repeated id further down must
    // still be checked.
    if (!deleting.contains(id)) return {id};
  }
  for (qsizetype i = *first - 1; i >= 0; --i) {
    const QUuid& id = visibleRowIDs[static_cast<size_t>(i)];
    if (!deleting.contains(id)) return {id};
  }
  return {};
}

}  // namespace editor
