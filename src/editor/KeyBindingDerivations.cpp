/*
 * Turns stored key bindings into what the window shows: conflict maps, a filtered and sorted list,
 * the rows that also fire in a chosen app scope, and an outline of each list. make() computes all
 * of it afresh, while the cache's update() patches its previous result when few rows changed.
 * There, positions and conflicts come first, then outdated sort keys are dropped, then lists and
 * outlines follow. A new sort order can instead pass through canResort(), resortInputs(), resort()
 * and applyResort(), where a version number rejects results overtaken by an update.
 */
#include "editor/KeyBindingDerivations.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <utility>

#include "editor/KeyBindingFilter.h"
#include "editor/KeyBindingPresentation.h"

namespace editor {

QString KeyBindingSortDescriptor::text(const FlatKeysAndActionRow& row) const {
  switch (column) {
    case Column::enabled: return enabledTableText(row);
    case Column::trigger: return triggerTableText(row);
    case Column::action: return actionTableText(row);
    case Column::target: return targetTableText(row);
    case Column::scope: return scopeTableText(row);
  }
  return {};
}

namespace {
// Case-insensitive, with numbers compared by value ("F2" before "F10").
QCollator sortCollator() {
  // Under the C (POSIX) locale Qt's collator compares code points and ignores
  // both settings below: the English order stands in for it there.
  QLocale locale;
  if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
  QCollator collator(locale);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  collator.setNumericMode(true);
  return collator;
}
}  // namespace

// Descriptors apply in turn, a later one deciding only where the earlier ones tie. Rows that tie
// in all of them keep their incoming order, even under a descending column, because a zero
// comparison never gets as far as the direction.
std::vector<FlatKeysAndActionRow> sortedRows(const std::vector<FlatKeysAndActionRow>& rows,
                                             const std::vector<KeyBindingSortDescriptor>& sortOrder) {
  if (sortOrder.empty() || rows.size() < 2) return rows;
  const QCollator collator = sortCollator();
  // Each row's column texts are built once: collation keys, or the texts
  // themselves for a plain comparison.
  std::vector<std::vector<QCollatorSortKey>> keys(sortOrder.size());
  // Both tables are indexed by descriptor and then by row. A plain column fills only `texts` and
  // any other column only `keys`, so the comparison below has to choose between them by the same
  // test.
  std::vector<std::vector<QString>> texts(sortOrder.size());
  for (size_t d = 0; d < sortOrder.size(); ++d) {
    const auto& descriptor = sortOrder[d];
    const bool plain = descriptor.comparison == KeyBindingSortDescriptor::Comparison::plain;
    for (const auto& row : rows) {
      if (plain) {
        texts[d].push_back(descriptor.text(row));
      } else {
        keys[d].push_back(collator.sortKey(descriptor.text(row)));
      }
    }
  }
  // Row numbers are sorted instead of rows, which keeps them valid as indices into the prepared
  // keys and copies each row only once, at the end.
  std::vector<size_t> order(rows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    for (size_t d = 0; d < sortOrder.size(); ++d) {
      const bool plain = sortOrder[d].comparison == KeyBindingSortDescriptor::Comparison::plain;
      const int c = plain ? texts[d][a].compare(texts[d][b]) : keys[d][a].compare(keys[d][b]);
      if (c != 0) return sortOrder[d].ascending ? c < 0 : c > 0;
    }
    return false;
  });
  std::vector<FlatKeysAndActionRow> result;
  result.reserve(rows.size());
  for (size_t i : order) result.push_back(rows[i]);
  return result;
}

// Keeps rows whose scope equals the given one; a scope that merely overlaps does not count here
// and is left to alsoActiveRows().
std::vector<FlatKeysAndActionRow> KeyBindingAppScopeContextPresentation::exactRows(
    const std::vector<FlatKeysAndActionRow>& rows, const std::optional<ApplicationScope>& scope) {
  if (!scope) return rows;
  std::vector<FlatKeysAndActionRow> result;
  for (const auto& row : rows) {
    if (row.applicationScope == *scope) result.push_back(row);
  }
  return result;
}

namespace {

// A row limited to certain apps counts when it shares a path with the context but is not scoped to
// exactly that set, since such rows are in the main list already. For other rows the paths are
// those they leave out, so one context path outside them is enough. With the context {A, B}, "only
// {A}" counts, "only {A, B}" does not, and "all but {A}" counts because of B.
bool firesAlsoIn(const FlatKeysAndActionRow& row, const QSet<QString>& context) {
  const ApplicationScope& own = row.applicationScope;
  if (own.isOnly()) return own.paths != context && own.paths.intersects(context);
  return std::any_of(context.begin(), context.end(), [&](const QString& p) { return !own.paths.contains(p); });
}

// A true result also guarantees that `scope` holds a value, which callers rely on when they read
// its paths next.
bool hasAlsoActiveRows(const std::optional<ApplicationScope>& scope) {
  return scope && scope->isOnly() && !scope->paths.isEmpty();
}

}  // namespace

std::vector<FlatKeysAndActionRow> KeyBindingAppScopeContextPresentation::alsoActiveRows(
    const std::vector<FlatKeysAndActionRow>& rows, const std::optional<ApplicationScope>& scope) {
  if (!hasAlsoActiveRows(scope)) return {};
  std::vector<FlatKeysAndActionRow> result;
  for (const auto& row : rows) {
    if (firesAlsoIn(row, scope->paths)) result.push_back(row);
  }
  return result;
}

namespace {

// Stands in for an absent list wherever a reference or pointer is needed, and outlives the calls
// that use it.
const std::vector<FlatKeysAndActionRow> noRows;

// The shortcut and hold-leader conflicts as the window shows them: without
// the branch kinds, and without empty lists.
void keepShownConflicts(QHash<QUuid, std::vector<ShortcutConflict>>& conflicts) {
  // The loop header has no increment because erase() already returns the next entry; advancing
  // again would skip one.
  for (auto it = conflicts.begin(); it != conflicts.end();) {
    auto& list = it.value();
    list.erase(std::remove_if(list.begin(), list.end(), [](const ShortcutConflict& c) { return c.isBranchKind(); }),
               list.end());
    it = list.empty() ? conflicts.erase(it) : std::next(it);
  }
}

void keepShownConflicts(QHash<QUuid, std::vector<HoldLeaderTapBehaviorConflict>>& conflicts) {
  for (auto it = conflicts.begin(); it != conflicts.end();) {
    it = it.value().empty() ? conflicts.erase(it) : std::next(it);
  }
}

template <class Value>
void insertAll(QHash<QUuid, Value>& into, QHash<QUuid, Value>&& from) {
  for (auto it = from.begin(); it != from.end(); ++it) into.insert(it.key(), std::move(it.value()));
}

// The rows the quick filter lets through, in stored order.
std::vector<FlatKeysAndActionRow> rowsThroughQuickFilter(const std::vector<FlatKeysAndActionRow>& rows,
                                                         const QString& searchText) {
  const auto expression = KeyBindingFilterExpression::from(searchText);
  if (!expression) return rows;
  std::vector<FlatKeysAndActionRow> searched;
  for (const auto& row : rows) {
    if (expression->matches(row)) searched.push_back(row);
  }
  return searched;
}

bool isAlsoActive(const FlatKeysAndActionRow& row, const std::optional<ApplicationScope>& scope) {
  return hasAlsoActiveRows(scope) && firesAlsoIn(row, scope->paths);
}

// The leader a row shares its shortcuts with: hold leaders on one key, or one tap hot key.
LeaderKey sameLeaderClass(const LeaderKey& leaderKey) {
  // The fixed `true` makes both quick-tap settings of a key compare equal, so their rows fall into
  // one class.
  if (const auto* hold = leaderKey.holdInfo()) return LeaderKey::hold(hold->keyCode, true);
  return leaderKey;
}

// Removes the rows with `ids` from `list`; returns the removed rows.
std::vector<FlatKeysAndActionRow> removeRows(std::vector<FlatKeysAndActionRow>& list, const QSet<QUuid>& ids) {
  std::vector<FlatKeysAndActionRow> removed;
  // Kept rows slide down over the gaps in their old order. The test before the move keeps a row
  // from being moved onto itself while no gap exists yet.
  auto out = list.begin();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (ids.contains(it->id)) {
      removed.push_back(std::move(*it));
    } else {
      if (out != it) *out = std::move(*it);
      ++out;
    }
  }
  list.erase(out, list.end());
  return removed;
}

// Merges `inserts` into `list`, which is ordered by `less`.
template <class Less>
void mergeRows(std::vector<FlatKeysAndActionRow>& list, std::vector<FlatKeysAndActionRow> inserts, Less less) {
  if (inserts.empty()) return;
  std::sort(inserts.begin(), inserts.end(), less);
  std::vector<FlatKeysAndActionRow> result;
  result.reserve(list.size() + inserts.size());
  auto from = list.begin();
  // The inserts are in ascending order, so each search can start where the last one ended. It also
  // must not look further back, because the rows there have already been moved out. Merging 20 and
  // 40 into 10, 30 moves 10, adds 20, moves 30 and adds 40.
  for (auto& row : inserts) {
    const auto at = std::lower_bound(from, list.end(), row, less);
    std::move(from, at, std::back_inserter(result));
    result.push_back(std::move(row));
    from = at;
  }
  std::move(from, list.end(), std::back_inserter(result));
  list = std::move(result);
}

}  // namespace

// Gives the ids that were added, removed or altered. There is no value when such a set cannot
// describe the change, because an id repeats or unchanged rows have switched places; the cache
// then recomputes everything.
std::optional<QSet<QUuid>> changedRowIDs(const std::vector<FlatKeysAndActionRow>& before,
                                         const std::vector<FlatKeysAndActionRow>& after, bool beforeIDsAreUnique) {
  // The usual case after a save: the same ids in the same places.
  if (beforeIDsAreUnique && before.size() == after.size() &&
      std::equal(before.begin(), before.end(), after.begin(),
                 [](const FlatKeysAndActionRow& a, const FlatKeysAndActionRow& b) { return a.id == b.id; })) {
    QSet<QUuid> changed;
    for (size_t i = 0; i < after.size(); ++i) {
      if (!sameStoredRow(before[i], after[i])) changed.insert(after[i].id);
    }
    return changed;
  }
  QHash<QUuid, int> beforeIndex;
  beforeIndex.reserve(static_cast<qsizetype>(before.size()));
  for (size_t i = 0; i < before.size(); ++i) {
    if (beforeIndex.contains(before[i].id)) return std::nullopt;
    beforeIndex.insert(before[i].id, static_cast<int>(i));
  }
  QSet<QUuid> changed;
  QSet<QUuid> seen;
  seen.reserve(static_cast<qsizetype>(after.size()));
  int lastUnchanged = -1;
  for (const auto& row : after) {
    if (seen.contains(row.id)) return std::nullopt;
    seen.insert(row.id);
    const auto it = beforeIndex.constFind(row.id);
    // New and altered rows skip the order test below, so they may move freely. Patching takes them
    // out and inserts them again at their new place anyway.
    if (it == beforeIndex.constEnd() || !sameStoredRow(before[static_cast<size_t>(*it)], row)) {
      changed.insert(row.id);
      continue;
    }
    // Unchanged rows must keep their relative order, since patching leaves them where they are.
    // Going from A, B, C to A, C, B, the index of C raises the mark to 2 and B then arrives with
    // 1, so there is no value.
    if (*it < lastUnchanged) return std::nullopt;
    lastUnchanged = *it;
  }
  // Ids that occur only in the old list are removals; they belong to the set so that their cached
  // entries get dropped.
  for (const auto& row : before) {
    if (!seen.contains(row.id)) changed.insert(row.id);
  }
  return changed;
}

bool sameStoredRow(const FlatKeysAndActionRow& a, const FlatKeysAndActionRow& b) {
  // Comparing the fields first spares encoding the rows that plainly did not
  // change, which is nearly all of them on a reload.
  if (a.id == b.id && a.enabled == b.enabled && a.keys == b.keys && a.leaderKey == b.leaderKey &&
      a.applicationScope == b.applicationScope &&
      a.holdContinuationIndexAfterAction == b.holdContinuationIndexAfterAction && a.action.kind == b.action.kind &&
      a.action.actionDescription == b.action.actionDescription) {
    return true;
  }
  // A difference in one of the fields above does not settle the matter; the full comparison has
  // the last word.
  return a == b;
}

KeyBindingDerivations KeyBindingDerivations::make(const std::optional<std::vector<FlatKeysAndActionRow>>& rows,
                                                  const QString& searchText,
                                                  const std::vector<KeyBindingSortDescriptor>& sortOrder,
                                                  const std::optional<ApplicationScope>& appScope,
                                                  const std::vector<KeyBindingGroupMetadata>& groupMetadata,
                                                  const QString& alsoActiveNodeIDScope) {
  const std::vector<FlatKeysAndActionRow>& allRows = rows ? *rows : noRows;
  KeyBindingDerivations result;

  // The conflict maps always cover every row, visible or not.
  result.conflictsByRowID = ShortcutConflict::conflictsByRowID(allRows);
  keepShownConflicts(result.conflictsByRowID);
  result.holdLeaderTapBehaviorConflictsByRowID = HoldLeaderTapBehaviorConflict::conflictsByRowID(allRows);
  keepShownConflicts(result.holdLeaderTapBehaviorConflictsByRowID);
  result.prefixActionEffectsByRowID = ShortcutPrefixActionEffect::effectsByRowID(allRows);

  const std::vector<FlatKeysAndActionRow>* alsoActiveSource = &noRows;
  // Without rows, searchedRows and filteredRows stay unset, which differs from being set and
  // empty. Both visible lists start from the rows the quick filter lets through, so a search
  // narrows the main list and the also-active list alike.
  if (rows) {
    result.searchedRows = rowsThroughQuickFilter(*rows, searchText);
    result.filteredRows =
        sortedRows(KeyBindingAppScopeContextPresentation::exactRows(*result.searchedRows, appScope), sortOrder);
    alsoActiveSource = &*result.searchedRows;
  }
  result.alsoActiveRows =
      sortedRows(KeyBindingAppScopeContextPresentation::alsoActiveRows(*alsoActiveSource, appScope), sortOrder);
  result.treePresentation = KeyBindingTreePresentation(result.filteredRows ? result.filteredRows->vector() : noRows,
                                                       groupMetadata, QString());
  result.alsoActiveTreePresentation =
      KeyBindingTreePresentation(result.alsoActiveRows, groupMetadata, alsoActiveNodeIDScope);
  return result;
}

// ---- Kept up to date

const KeyBindingDerivations& KeyBindingDerivationCache::update(const Inputs& inputs, const RowChange& rowChange) {
  // Raised on each update, even one that changes nothing, so that a resort begun earlier is no
  // longer accepted.
  ++m_version;
  const std::vector<FlatKeysAndActionRow>* rows = inputs.rows;
  const bool hasRows = rows != nullptr;
  const std::vector<FlatKeysAndActionRow>& allRows = hasRows ? *rows : noRows;
  // Rows compared row by row against the previous ones, or all new.
  const bool incremental = m_valid && rowChange.before && rowChange.changedIDs && hasRows == m_hadRows &&
                           rowChange.changedIDs->size() <= static_cast<qsizetype>(allRows.size() / 4 + 16);
  // Without a usable change set the rows count as changed. The limit tested above is a quarter of
  // the rows plus 16: with 100 rows, up to 41 changed ids are patched, and from 42 on everything
  // is recomputed.
  const bool rowsChanged = !incremental || !rowChange.changedIDs->isEmpty();

  if (rowsChanged || !incremental) {
    // One added or removed row shifts all later positions, so the map is filled again as a whole.
    m_position.clear();
    m_position.reserve(static_cast<qsizetype>(allRows.size()));
    for (size_t i = 0; i < allRows.size(); ++i) m_position.insert(allRows[i].id, static_cast<int>(i));
    // Rows sharing an id are sorted without the per-id sort keys.
    m_uniqueIDs = m_position.size() == static_cast<qsizetype>(allRows.size());
    m_sortedPositionsValid = false;
  }
  if (!incremental) {
    recomputeConflicts(allRows);
  } else if (rowsChanged) {
    updateConflicts(*rowChange.before, allRows, *rowChange.changedIDs);
  }

  const bool sortChanged = !(m_sortOrder == inputs.sortOrder);
  if (sortChanged) m_sortedPositionsValid = false;
  // Sort keys are made for the columns of one sort order, so a new order voids them all. The
  // search texts do not depend on it and stay.
  if (sortChanged || !incremental) m_sortKeys.clear();
  if (!incremental) {
    m_sortKeys.clear();
    m_searchTexts.clear();
  } else {
    // Both tables are looked up by id alone, so an altered row would otherwise still be sorted and
    // searched by its old texts.
    for (const QUuid& id : *rowChange.changedIDs) {
      m_sortKeys.remove(id);
      m_searchTexts.remove(id);
    }
  }
  const bool metadataChanged = !m_valid || !(m_groupMetadata == inputs.groupMetadata);
  if (metadataChanged) m_groupLookup = KeyBindingGroupMetadata::lookup(inputs.groupMetadata);
  // These comparisons need the previous inputs, so they have to run before the members are
  // overwritten just below.
  const bool listsChanged = !incremental || sortChanged || m_searchText != inputs.searchText ||
                            m_appScope != inputs.appScope || m_alsoActiveNodeIDScope != inputs.alsoActiveNodeIDScope;
  m_hadRows = hasRows;
  m_searchText = inputs.searchText;
  m_sortOrder = inputs.sortOrder;
  m_appScope = inputs.appScope;
  m_alsoActiveNodeIDScope = inputs.alsoActiveNodeIDScope;
  if (listsChanged) {
    // recomputePresentation() reads this member, so it is set first. The other branch keeps the
    // old metadata until the names have been compared and stores the new one at its end.
    m_groupMetadata = inputs.groupMetadata;
    recomputePresentation(inputs);
  } else {
    if (rowsChanged) updatePresentation(inputs, *rowChange.changedIDs);
    if (metadataChanged) {
      // Names moved: the outline nodes of every group named before or now.
      std::set<std::pair<LeaderKey, int>> groups;
      QHash<QString, KeyBindingGroupMetadata> before = KeyBindingGroupMetadata::lookup(m_groupMetadata);
      auto note = [&](const KeyBindingGroupMetadata& entry) {
        if (entry.keys.empty()) return;
        if (const auto* hold = entry.leaderKey.holdInfo()) {
          // Outline groups also differ by quick-tap setting, and a hold leader's name can concern
          // either of them, so both are listed for rebuilding.
          groups.insert({LeaderKey::hold(hold->keyCode, true), entry.keys.front()});
          groups.insert({LeaderKey::hold(hold->keyCode, false), entry.keys.front()});
        } else {
          groups.insert({entry.leaderKey, entry.keys.front()});
        }
      };
      // This pass finds names that were changed or dropped; the one after it finds entries that
      // are new.
      for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const auto now = m_groupLookup.constFind(it.key());
        if (now == m_groupLookup.cend() || now->name != it->name) note(*it);
      }
      for (auto it = m_groupLookup.cbegin(); it != m_groupLookup.cend(); ++it) {
        if (!before.contains(it.key())) note(*it);
      }
      const std::vector<std::pair<LeaderKey, int>> list(groups.begin(), groups.end());
      if (!list.empty()) {
        m_derivations.treePresentation.rebuildTopLevelNodes(
            m_derivations.filteredRows ? m_derivations.filteredRows->vector() : noRows, list, m_groupLookup);
        m_derivations.alsoActiveTreePresentation.rebuildTopLevelNodes(m_derivations.alsoActiveRows, list,
                                                                      m_groupLookup, m_alsoActiveNodeIDScope);
      }
    }
    m_groupMetadata = inputs.groupMetadata;
  }
  m_valid = true;
  return m_derivations;
}

void KeyBindingDerivationCache::recomputeConflicts(const std::vector<FlatKeysAndActionRow>& rows) {
  m_derivations.conflictsByRowID = ShortcutConflict::conflictsByRowID(rows);
  keepShownConflicts(m_derivations.conflictsByRowID);
  m_derivations.holdLeaderTapBehaviorConflictsByRowID = HoldLeaderTapBehaviorConflict::conflictsByRowID(rows);
  keepShownConflicts(m_derivations.holdLeaderTapBehaviorConflictsByRowID);
  m_derivations.prefixActionEffectsByRowID = ShortcutPrefixActionEffect::effectsByRowID(rows);
}

void KeyBindingDerivationCache::updateConflicts(const std::vector<FlatKeysAndActionRow>& before,
                                                const std::vector<FlatKeysAndActionRow>& rows,
                                                const QSet<QUuid>& changed) {
  // Shortcuts conflict and prefix actions run only under one leader, on one
  // key path. A changed row touches the rows on its path: those whose keys
  // start with the shortest of its key prefixes that is some row's whole
  // shortcut (its own keys when none is). Rows whose keys start there have
  // all their partners there too. A row without keys lies on every path of
  // its leader; then everything is done again.
  using Group = std::pair<LeaderKey, int>;  // same-leader class, first key
  // Holds the keys of each changed row as they were and as they are now, because rows on the old
  // path may lose a conflict and rows on the new one may gain one. The pointers lead into `before`
  // and `rows`, which stay untouched during the call.
  std::vector<std::pair<LeaderKey, const std::vector<int>*>> versions;
  std::set<Group> groups;
  std::set<int> heldKeys;
  bool withoutKeys = false;
  auto note = [&](const FlatKeysAndActionRow& row) {
    if (row.keys.empty()) {
      withoutKeys = true;
      return;
    }
    const LeaderKey leaderClass = sameLeaderClass(row.leaderKey);
    versions.push_back({leaderClass, &row.keys});
    groups.insert({leaderClass, row.keys.front()});
    if (const auto* hold = row.leaderKey.holdInfo()) heldKeys.insert(hold->keyCode);
  };
  for (const auto& row : before) {
    if (changed.contains(row.id)) note(row);
  }
  std::map<Group, std::vector<int>> groupRows;  // positions, ascending
  std::map<int, std::array<int, 2>> heldHalves;
  std::vector<int> held;
  for (size_t i = 0; i < rows.size(); ++i) {
    const FlatKeysAndActionRow& row = rows[i];
    if (row.keys.empty()) withoutKeys = true;
    if (changed.contains(row.id)) note(row);
  }
  // A row without keys forces the full computation even if it did not change itself. Past this
  // point each row has at least one key, which the front() calls below depend on.
  if (withoutKeys) {
    recomputeConflicts(rows);
    return;
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    const FlatKeysAndActionRow& row = rows[i];
    // Narrows the work to rows that share leader class and first key with a changed row; others
    // cannot lie on a touched path.
    const auto group = groups.find({sameLeaderClass(row.leaderKey), row.keys.front()});
    if (group != groups.end()) groupRows[*group].push_back(static_cast<int>(i));
    const auto* hold = row.leaderKey.holdInfo();
    if (hold && heldKeys.contains(hold->keyCode)) {
      held.push_back(static_cast<int>(i));
      heldHalves[hold->keyCode][hold->keepsTapFunction ? 1 : 0]++;
    }
  }
  // The start of each touched path.
  std::map<Group, std::vector<std::vector<int>>> roots;
  for (const auto& [leaderClass, keys] : versions) {
    const Group group{leaderClass, keys->front()};
    // Shrinks to the shortest shortcut that begins this one. For a changed 1 2 3 beside 1 2 and 1
    // 2 5, the length drops from 3 to 2, so the path starts at 1 2. All three rows are then
    // touched, while 1 4 is not.
    size_t length = keys->size();
    for (int i : groupRows[group]) {
      const auto& other = rows[static_cast<size_t>(i)];
      if (other.keys.size() < length && keysStartWith(*keys, other.keys) &&
          sameLeaderClass(other.leaderKey) == leaderClass) {
        length = other.keys.size();
      }
    }
    roots[group].emplace_back(keys->begin(), keys->begin() + static_cast<long>(length));
  }
  std::vector<int> touched;
  for (const auto& [group, positions] : groupRows) {
    const auto& starts = roots[group];
    for (int i : positions) {
      const auto& keys = rows[static_cast<size_t>(i)].keys;
      if (std::any_of(starts.begin(), starts.end(), [&](const auto& start) { return keysStartWith(keys, start); })) {
        touched.push_back(i);
      }
    }
  }
  // The groups were visited in map order; sorting brings the rows back to stored order, the order
  // in which the full computation sees them.
  std::sort(touched.begin(), touched.end());
  std::vector<FlatKeysAndActionRow> onPaths;
  onPaths.reserve(touched.size());
  for (int i : touched) onPaths.push_back(rows[static_cast<size_t>(i)]);

  // Covers removed rows too, which no longer appear in `rows` and would otherwise keep their
  // entries.
  for (const QUuid& id : changed) {
    m_derivations.conflictsByRowID.remove(id);
    m_derivations.holdLeaderTapBehaviorConflictsByRowID.remove(id);
    m_derivations.prefixActionEffectsByRowID.remove(id);
  }
  // Touched rows lose their old entries first. The new maps hold nothing for a row whose conflicts
  // are gone, so merging alone would leave the outdated entry in place.
  for (const auto& row : onPaths) {
    m_derivations.conflictsByRowID.remove(row.id);
    m_derivations.prefixActionEffectsByRowID.remove(row.id);
  }
  auto conflicts = ShortcutConflict::conflictsByRowID(onPaths);
  keepShownConflicts(conflicts);
  insertAll(m_derivations.conflictsByRowID, std::move(conflicts));
  insertAll(m_derivations.prefixActionEffectsByRowID, ShortcutPrefixActionEffect::effectsByRowID(onPaths));

  // Hold leaders disagree only between both quick-tap settings of one key.
  std::vector<FlatKeysAndActionRow> disagreeing;
  for (int i : held) {
    const FlatKeysAndActionRow& row = rows[static_cast<size_t>(i)];
    // Removed before the halves are tested, because an edit may have brought all rows on this key
    // into agreement.
    m_derivations.holdLeaderTapBehaviorConflictsByRowID.remove(row.id);
    const auto& halves = heldHalves[row.leaderKey.holdInfo()->keyCode];
    // Rows on a key with a single setting cannot conflict and are left out. With both settings
    // present, all rows of the key go in, so each one gets its complete list again.
    if (halves[0] > 0 && halves[1] > 0) disagreeing.push_back(row);
  }
  auto tapConflicts = HoldLeaderTapBehaviorConflict::conflictsByRowID(disagreeing);
  keepShownConflicts(tapConflicts);
  insertAll(m_derivations.holdLeaderTapBehaviorConflictsByRowID, std::move(tapConflicts));
}

// Returns the row's keys, building them on first use. The reference holds only until another row's
// keys are inserted. Lookup goes by id, so this relies on update() having dropped the keys of
// changed rows.
const KeyBindingDerivationCache::RowSortKeys& KeyBindingDerivationCache::sortKeys(const FlatKeysAndActionRow& row) {
  auto it = m_sortKeys.find(row.id);
  if (it != m_sortKeys.end()) return *it;
  if (!m_collatorReady) {
    m_collator = sortCollator();
    m_collatorReady = true;
  }
  return *m_sortKeys.insert(row.id, makeSortKeys(m_sortOrder, m_collator, row));
}

// Takes the sort order and collator as arguments, not from members, so that resort() can build
// keys for an order the cache has not adopted yet.
KeyBindingDerivationCache::RowSortKeys KeyBindingDerivationCache::makeSortKeys(
    const std::vector<KeyBindingSortDescriptor>& order, const QCollator& collator, const FlatKeysAndActionRow& row) {
  RowSortKeys keys;
  keys.reserve(order.size());
  for (const auto& descriptor : order) {
    if (descriptor.comparison == KeyBindingSortDescriptor::Comparison::plain) {
      keys.push_back({descriptor.text(row), std::nullopt});
    } else {
      keys.push_back({QString(), collator.sortKey(descriptor.text(row))});
    }
  }
  return keys;
}

// Both sides must come from makeSortKeys() with this same `order`. Then a column has a collation
// key in both or in neither, and testing `a` is enough before reading `b`.
int KeyBindingDerivationCache::compareSortKeys(const RowSortKeys& a, const RowSortKeys& b,
                                               const std::vector<KeyBindingSortDescriptor>& order) {
  for (size_t d = 0; d < order.size(); ++d) {
    const int c = a[d].key ? a[d].key->compare(*b[d].key) : a[d].text.compare(b[d].text);
    if (c != 0) return order[d].ascending ? c : -c;
  }
  return 0;
}

// Ties are broken by stored position, so two rows with different ids never compare equal and a
// merge has just one possible result. m_position must therefore describe the current rows before
// this is called.
bool KeyBindingDerivationCache::sortLess(const FlatKeysAndActionRow& a, const FlatKeysAndActionRow& b) {
  if (a.id != b.id) {
    sortKeys(a);  // both in the table before either is read: inserting may move them
    const RowSortKeys& keysB = sortKeys(b);
    const RowSortKeys& keysA = sortKeys(a);
    if (const int c = compareSortKeys(keysA, keysB, m_sortOrder)) return c < 0;
  }
  return m_position.value(a.id) < m_position.value(b.id);
}

const std::vector<int>& KeyBindingDerivationCache::sortedPositions(const std::vector<FlatKeysAndActionRow>& rows) {
  // The order covers all rows, whatever the filter and scope, so changing either of those can
  // reuse it.
  if (m_sortedPositionsValid && m_sortedPositions.size() == rows.size()) return m_sortedPositions;
  // Every row's keys first: the table may move its entries while it grows.
  for (const auto& row : rows) sortKeys(row);
  // Pointers collected once spare a table lookup for each comparison. They stay valid because
  // nothing is inserted into the table until the sort is done.
  std::vector<const RowSortKeys*> keys;
  keys.reserve(rows.size());
  for (const auto& row : rows) keys.push_back(&*m_sortKeys.constFind(row.id));
  m_sortedPositions.resize(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) m_sortedPositions[i] = static_cast<int>(i);
  // sortLess by position: the sort keys, then the stored order.
  std::sort(m_sortedPositions.begin(), m_sortedPositions.end(), [&](int a, int b) {
    if (const int c = compareSortKeys(*keys[static_cast<size_t>(a)], *keys[static_cast<size_t>(b)], m_sortOrder)) {
      return c < 0;
    }
    // Breaking ties by position gives the result of a stable sort with a plain one.
    return a < b;
  });
  m_sortedPositionsValid = true;
  return m_sortedPositions;
}

void KeyBindingDerivationCache::recomputePresentation(const Inputs& inputs) {
  const std::vector<FlatKeysAndActionRow>* rows = inputs.rows;
  auto& d = m_derivations;
  d.searchedRows.reset();
  d.filteredRows.reset();
  d.alsoActiveRows.clear();
  // Sort keys are stored by id, so this route needs each id to belong to a single row.
  if (rows && m_uniqueIDs) {
    // The lists keep the rows the filter lets through, in the order of all
    // rows sorted once for the sort order: the same as sorting them.
    const auto expression = KeyBindingFilterExpression::from(inputs.searchText);
    // One flag per stored position lets the sorted walk below apply the filter without matching a
    // row a second time. Without an expression all flags stay 1.
    std::vector<char> through(rows->size(), 1);
    if (expression) {
      for (size_t i = 0; i < rows->size(); ++i) {
        const auto& row = (*rows)[i];
        through[i] = expression->matches(row, m_searchTexts[row.id]) ? 1 : 0;
      }
      d.searchedRows.emplace();
      for (size_t i = 0; i < rows->size(); ++i) {
        if (through[i]) d.searchedRows->push_back((*rows)[i]);
      }
    } else {
      d.searchedRows = *rows;
    }
    d.filteredRows.emplace();
    // With a scope set, the number of exact matches is not known yet, so nothing is reserved.
    d.filteredRows->reserve(inputs.appScope ? 0 : d.searchedRows->size());
    const bool alsoActive = hasAlsoActiveRows(inputs.appScope);
    // Picks both lists out of one sorted walk over all rows, so a new search text or scope needs
    // no new sort.
    for (int i : sortedPositions(*rows)) {
      if (!through[static_cast<size_t>(i)]) continue;
      const auto& row = (*rows)[static_cast<size_t>(i)];
      if (!inputs.appScope || row.applicationScope == *inputs.appScope) d.filteredRows->push_back(row);
      if (alsoActive && firesAlsoIn(row, inputs.appScope->paths)) d.alsoActiveRows.push_back(row);
    }
  } else if (rows) {
    // Rows that share an id cannot share one set of sort keys, so here the lists are filtered
    // first and then sorted from the rows themselves.
    d.searchedRows = rowsThroughQuickFilter(*rows, inputs.searchText);
    d.filteredRows = sortedRows(KeyBindingAppScopeContextPresentation::exactRows(*d.searchedRows, inputs.appScope),
                                inputs.sortOrder);
    d.alsoActiveRows = sortedRows(
        KeyBindingAppScopeContextPresentation::alsoActiveRows(*d.searchedRows, inputs.appScope), inputs.sortOrder);
  }
  d.treePresentation =
      KeyBindingTreePresentation(d.filteredRows ? d.filteredRows->vector() : noRows, m_groupMetadata, QString());
  d.alsoActiveTreePresentation =
      KeyBindingTreePresentation(d.alsoActiveRows, m_groupMetadata, inputs.alsoActiveNodeIDScope);
}

// Patches lists and outlines for a few changed rows. It applies only while filter, sort order and
// scope are those of the previous update; update() sends other cases to recomputePresentation().
void KeyBindingDerivationCache::updatePresentation(const Inputs& inputs, const QSet<QUuid>& changed) {
  auto& d = m_derivations;
  if (!d.searchedRows) return;  // no rows before or now
  // update() patches only if rows were present both before and now or in neither case, so with
  // searchedRows set this pointer is not null.
  const std::vector<FlatKeysAndActionRow>& rows = *inputs.rows;
  const auto expression = KeyBindingFilterExpression::from(inputs.searchText);
  std::vector<FlatKeysAndActionRow> searched, filtered, alsoActive;
  for (const QUuid& id : changed) {
    const auto at = m_position.constFind(id);
    if (at == m_position.cend()) continue;  // removed
    const FlatKeysAndActionRow& row = rows[static_cast<size_t>(*at)];
    if (expression && !expression->matches(row)) continue;
    searched.push_back(row);
    if (!inputs.appScope || row.applicationScope == *inputs.appScope) filtered.push_back(row);
    if (isAlsoActive(row, inputs.appScope)) alsoActive.push_back(row);
  }
  // searchedRows is kept in stored order and the two visible lists in sort order, hence two ways
  // to compare. Each list has to be merged with the order it already has.
  const auto byPosition = [this](const FlatKeysAndActionRow& a, const FlatKeysAndActionRow& b) {
    return m_position.value(a.id) < m_position.value(b.id);
  };
  const auto less = [this](const FlatKeysAndActionRow& a, const FlatKeysAndActionRow& b) { return sortLess(a, b); };
  // Taking out all changed rows and putting back those that still match handles edits, moves,
  // additions and removals in the same way. The rows left behind are still in order, because
  // unchanged rows kept their relative positions.
  removeRows(*d.searchedRows, changed);
  mergeRows(*d.searchedRows, std::move(searched), byPosition);

  // The outline groups of the rows that leave or enter a list.
  auto groupsOf = [](const std::vector<FlatKeysAndActionRow>& left, const std::vector<FlatKeysAndActionRow>& entered) {
    std::set<std::pair<LeaderKey, int>> groups;
    for (const auto* list : {&left, &entered}) {
      // Rows without keys are grouped under -1 in place of a first key. The leader is used as it
      // is, so the two quick-tap settings of a hold key form separate groups.
      for (const auto& row : *list) groups.insert({row.leaderKey, row.keys.empty() ? -1 : row.keys.front()});
    }
    return std::vector<std::pair<LeaderKey, int>>(groups.begin(), groups.end());
  };
  const auto leftFiltered = removeRows(d.filteredRows->edit(), changed);
  // Worked out before the merge, which moves the entering rows out of `filtered`. Rows that left
  // count as well, since their old group must lose them.
  const auto filteredGroups = groupsOf(leftFiltered, filtered);
  mergeRows(d.filteredRows->edit(), std::move(filtered), less);
  const auto leftAlsoActive = removeRows(d.alsoActiveRows, changed);
  const auto alsoActiveGroups = groupsOf(leftAlsoActive, alsoActive);
  mergeRows(d.alsoActiveRows, std::move(alsoActive), less);
  // The rebuild reads the merged list, so it has to follow the merge. Without a row leaving or
  // entering, the outline stays as it is.
  if (!filteredGroups.empty()) d.treePresentation.rebuildTopLevelNodes(*d.filteredRows, filteredGroups, m_groupLookup);
  if (!alsoActiveGroups.empty()) {
    d.alsoActiveTreePresentation.rebuildTopLevelNodes(d.alsoActiveRows, alsoActiveGroups, m_groupLookup,
                                                      inputs.alsoActiveNodeIDScope);
  }
}


// ---- A new sort order, worked out on another thread

namespace {

// Bindings that share leader and keys in the order a rebuilt outline gives
// them: by scope, then by `less` (the order of the list it is built from).
template <class Less>
void reorderActions(KeyBindingTreePresentation& presentation, const Less& less) {
  using Node = KeyBindingTreePresentation::Node;
  using Item = KeyBindingTreePresentation::ActionItem;
  // An explicit stack replaces recursion. The pointers on it stay valid because only the actions
  // inside nodes are reordered; no list of nodes grows or moves.
  std::vector<std::vector<Node>*> stack;
  for (auto& section : presentation.sections) stack.push_back(&section.nodes);
  while (!stack.empty()) {
    std::vector<Node>* nodes = stack.back();
    stack.pop_back();
    for (Node& node : *nodes) {
      if (node.actions.size() > 1) {
        std::stable_sort(node.actions.begin(), node.actions.end(), [&](const Item& a, const Item& b) {
          const auto& scopeA = a.row.applicationScope;
          const auto& scopeB = b.row.applicationScope;
          // Asking in both directions tells "after" apart from "equal", and only equal scopes are
          // passed on to `less`.
          if (scopeDisplayLess(scopeA, scopeB)) return true;
          if (scopeDisplayLess(scopeB, scopeA)) return false;
          return less(a.row, b.row);
        });
      }
      if (!node.children.empty()) stack.push_back(&node.children);
    }
  }
}

}  // namespace

// True when the sort order is the only input that differs from the last update. The rows are
// checked for presence and not for content, so the caller has to know that they have not changed
// since.
bool KeyBindingDerivationCache::canResort(const Inputs& inputs) const {
  // Rows sharing an id are sorted in stored order, which the shown lists no
  // longer hold.
  return m_valid && m_uniqueIDs && m_derivations.filteredRows && inputs.rows &&
         !(m_sortOrder == inputs.sortOrder) && m_searchText == inputs.searchText && m_appScope == inputs.appScope &&
         m_alsoActiveNodeIDScope == inputs.alsoActiveNodeIDScope && m_groupMetadata == inputs.groupMetadata;
}

// Copies all that resort() reads, so the sorting can go on while the cache is in use. The lists
// are already filtered and need only a new order; the version records which state they came from.
KeyBindingDerivationCache::Resort KeyBindingDerivationCache::resortInputs(const Inputs& inputs) const {
  Resort resort;
  resort.m_version = m_version;
  resort.m_sortOrder = inputs.sortOrder;
  resort.m_position = m_position;  // shared until either side changes it
  resort.m_filteredRows = m_derivations.filteredRows.value_or(SharedRows());
  resort.m_alsoActiveRows = m_derivations.alsoActiveRows;
  return resort;
}

// Works on `resort` and the cancel flag alone and leaves the cache untouched. If cancelled it
// returns before m_ready is set, and applyResort() then refuses the result.
void KeyBindingDerivationCache::resort(Resort& resort, const std::atomic<bool>& cancelled) {
  const QCollator collator = sortCollator();
  const auto& sortOrder = resort.m_sortOrder;
  const auto keysOf = [&](const FlatKeysAndActionRow& row) { return makeSortKeys(sortOrder, collator, row); };
  // As sortLess: the sort keys, then the stored order.
  const auto sorted = [&](const std::vector<FlatKeysAndActionRow>& rows) -> std::optional<std::vector<FlatKeysAndActionRow>> {
    std::vector<const RowSortKeys*> keys;
    keys.reserve(rows.size());
    std::vector<int> stored;
    stored.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      // Looking at the flag once per 1024 rows keeps the test cheap. The sort itself cannot be
      // interrupted, so the flag is read again straight after it.
      if (i % 1024 == 0 && cancelled.load()) return std::nullopt;
      // By the time this runs, the loop further down has entered the keys of both lists. The
      // lookup therefore succeeds, and the pointers being collected are not disturbed by an
      // insertion.
      auto it = resort.m_sortKeys.find(rows[i].id);
      if (it == resort.m_sortKeys.end()) it = resort.m_sortKeys.insert(rows[i].id, keysOf(rows[i]));
      keys.push_back(&*it);
      stored.push_back(resort.m_position.value(rows[i].id));
    }
    std::vector<int> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
      if (const int c = compareSortKeys(*keys[static_cast<size_t>(a)], *keys[static_cast<size_t>(b)], sortOrder)) {
        return c < 0;
      }
      return stored[static_cast<size_t>(a)] < stored[static_cast<size_t>(b)];
    });
    if (cancelled.load()) return std::nullopt;
    std::vector<FlatKeysAndActionRow> result;
    result.reserve(rows.size());
    for (int i : order) result.push_back(rows[static_cast<size_t>(i)]);
    return result;
  };
  // Keys for both lists before any pointer into the table is taken: it may
  // move its entries while it grows.
  resort.m_sortKeys.reserve(static_cast<qsizetype>(resort.m_filteredRows.size() + resort.m_alsoActiveRows.size()));
  for (const std::vector<FlatKeysAndActionRow>* rows : {&resort.m_filteredRows.vector(), &std::as_const(resort.m_alsoActiveRows)}) {
    for (size_t i = 0; i < rows->size(); ++i) {
      if (i % 1024 == 0 && cancelled.load()) return;
      const auto& row = (*rows)[i];
      if (!resort.m_sortKeys.contains(row.id)) resort.m_sortKeys.insert(row.id, keysOf(row));
    }
  }
  // Both lists are sorted before either is replaced, so a cancelled run never leaves one in the
  // new order and the other in the old.
  auto filtered = sorted(resort.m_filteredRows);
  if (!filtered) return;
  auto alsoActive = sorted(resort.m_alsoActiveRows);
  if (!alsoActive) return;
  resort.m_filteredRows = SharedRows(std::move(*filtered));
  resort.m_alsoActiveRows = std::move(*alsoActive);
  resort.m_ready = true;
}

// Adopts a finished resort if neither an update nor another resort came in between; otherwise it
// returns false and changes nothing. With rows at version 7, a snapshot taken at 7 fits, and the
// increment to 8 makes any other snapshot from 7 outdated.
bool KeyBindingDerivationCache::applyResort(Resort& resort) {
  if (!resort.m_ready || resort.m_version != m_version || !m_derivations.filteredRows) return false;
  ++m_version;
  m_sortOrder = resort.m_sortOrder;
  // The lists and keys of the old order go back with `resort`.
  std::swap(m_sortKeys, resort.m_sortKeys);
  std::swap(*m_derivations.filteredRows, resort.m_filteredRows);
  std::swap(m_derivations.alsoActiveRows, resort.m_alsoActiveRows);
  // The cached positions follow the old sort order. The key table just swapped in covers only the
  // shown rows; sortKeys() adds the others when they are needed.
  m_sortedPositionsValid = false;
  // The outlines hold the same nodes; only bindings that share a node move.
  const auto less = [this](const FlatKeysAndActionRow& a, const FlatKeysAndActionRow& b) { return sortLess(a, b); };
  // Runs after the swaps because `less` compares with m_sortOrder and m_sortKeys, which must both
  // belong to the new order by now.
  reorderActions(m_derivations.treePresentation, less);
  reorderActions(m_derivations.alsoActiveTreePresentation, less);
  return true;
}

}  // namespace editor
