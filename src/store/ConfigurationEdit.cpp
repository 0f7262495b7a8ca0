/*
 * Computes, combines, reverses and applies changes to the key binding rows and group names. Each
 * touched item holds its value before and after, and a row also holds the id of the row it
 * followed on either side, so inverse() only has to swap the two sides. Edits come from comparing
 * two lists or from a single change, can be merged by followedBy(), and take effect through
 * applied(), which places rows by id and not by index. The lookup helpers build the tables that
 * isCurrentIn() reads to tell whether an edit's result still stands.
 */
#include "store/ConfigurationEdit.h"

#include <QSet>
#include <algorithm>
#include <utility>

namespace {

using Rows = ConfigurationEdit::Rows;

QHash<QUuid, size_t> firstPositions(const Rows& rows) {
  QHash<QUuid, size_t> positions;
  positions.reserve(static_cast<qsizetype>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    // QHash::insert() would overwrite, leaving the last position of a repeated id; the check keeps
    // the first.
    if (!positions.contains(rows[i].id)) positions.insert(rows[i].id, i);
  }
  return positions;
}

std::optional<QUuid> previousID(const Rows& rows, size_t index) {
  if (index == 0) return std::nullopt;
  return rows[index - 1].id;
}

}  // namespace

// From [A, B, C] to [A, C, D] this records D as added after C, and B as deleted with A as its
// former anchor. Only row values are compared, so a row that merely changed place yields no entry.
ConfigurationEdit ConfigurationEdit::betweenRows(const Rows& before, const Rows& after) {
  const QHash<QUuid, size_t> beforeAt = firstPositions(before);
  const QHash<QUuid, size_t> afterAt = firstPositions(after);
  ConfigurationEdit edit;
  for (size_t i = 0; i < after.size(); ++i) {
    const FlatKeysAndActionRow& row = after[i];
    // Skips later rows with a repeated id, so an edit made here holds one entry per id.
    if (afterAt.value(row.id) != i) continue;
    const auto was = beforeAt.constFind(row.id);
    if (was == beforeAt.cend()) {
      edit.m_rows.push_back(Row{row.id, std::nullopt, row, std::nullopt, previousID(after, i)});
    } else if (!(before[*was] == row)) {
      edit.m_rows.push_back(Row{row.id, before[*was], row, previousID(before, *was), previousID(after, i)});
    }
  }
  for (size_t i = 0; i < before.size(); ++i) {
    const FlatKeysAndActionRow& row = before[i];
    if (beforeAt.value(row.id) != i || afterAt.contains(row.id)) continue;
    edit.m_rows.push_back(Row{row.id, row, std::nullopt, previousID(before, i), std::nullopt});
  }
  return edit;
}

ConfigurationEdit ConfigurationEdit::changingRow(const FlatKeysAndActionRow& before, const FlatKeysAndActionRow& after) {
  ConfigurationEdit edit;
  // No anchors are needed, as a replaced row stays where it stands in the list.
  if (!(before == after)) edit.m_rows.push_back(Row{before.id, before, after, std::nullopt, std::nullopt});
  return edit;
}

ConfigurationEdit ConfigurationEdit::namingGroup(const LeaderKey& leaderKey, const std::vector<int>& keys,
                                                 std::optional<QString> before, std::optional<QString> after) {
  ConfigurationEdit edit;
  if (before != after) edit.m_groupNames.push_back(GroupName{leaderKey, keys, std::move(before), std::move(after)});
  return edit;
}

// A deletion of B that stood after A turns into an addition of B with A as its anchor, which is
// how undo finds the old place again.
ConfigurationEdit ConfigurationEdit::inverse() const {
  ConfigurationEdit edit;
  edit.m_rows.reserve(m_rows.size());
  for (const Row& row : m_rows) edit.m_rows.push_back(Row{row.id, row.after, row.before, row.anchorAfter, row.anchorBefore});
  for (const GroupName& name : m_groupNames) {
    edit.m_groupNames.push_back(GroupName{name.leaderKey, name.keys, name.after, name.before});
  }
  return edit;
}

// For an item touched by both edits, the value before comes from this edit and the value after
// from `next`; the state between them disappears.
ConfigurationEdit ConfigurationEdit::followedBy(const ConfigurationEdit& next) const {
  ConfigurationEdit edit = *this;
  QHash<QUuid, size_t> rowAt;
  for (size_t i = 0; i < edit.m_rows.size(); ++i) rowAt.insert(edit.m_rows[i].id, i);
  for (const Row& row : next.m_rows) {
    const auto at = rowAt.constFind(row.id);
    if (at == rowAt.cend()) {
      // The size before the push is the index the new entry is about to get, so these two lines
      // must stay in this order.
      rowAt.insert(row.id, edit.m_rows.size());
      edit.m_rows.push_back(row);
      continue;
    }
    Row& merged = edit.m_rows[*at];
    merged.after = row.after;
    merged.anchorAfter = row.anchorAfter;
  }
  // Removes what cancels out: a row added and then deleted has nullopt on both sides. It waits
  // until the loop is done, because erasing earlier would shift the positions held in `rowAt`.
  std::erase_if(edit.m_rows, [](const Row& row) { return row.before == row.after; });
  for (const GroupName& name : next.m_groupNames) {
    const auto same = std::find_if(edit.m_groupNames.begin(), edit.m_groupNames.end(),
                                   [&](const GroupName& known) { return known.id() == name.id(); });
    if (same == edit.m_groupNames.end()) {
      edit.m_groupNames.push_back(name);
    } else {
      same->after = name.after;
    }
  }
  std::erase_if(edit.m_groupNames, [](const GroupName& name) { return name.before == name.after; });
  return edit;
}

ConfigurationEdit ConfigurationEdit::droppingGroupNames(const std::vector<KeyBindingGroupMetadata>& before,
                                                        const std::vector<KeyBindingGroupMetadata>& after) const {
  if (before == after) return *this;
  ConfigurationEdit edit = *this;
  QSet<QString> touched;
  for (const GroupName& name : m_groupNames) touched.insert(name.id());
  const QHash<QString, QString> remaining = nameLookup(after);
  for (const auto& entry : before) {
    const QString id = entry.id();
    if (touched.contains(id) || remaining.contains(id)) continue;
    touched.insert(id);
    // Recorded as a deletion with the old name on the before side, so that the inverse brings the
    // name back together with the rows.
    edit.m_groupNames.push_back(GroupName{entry.leaderKey, entry.keys, entry.name, std::nullopt});
  }
  return edit;
}

// With rows [A, B] and an edit adding X after A and Y after X, the result is [A, X, Y, B]:
// emitting A pulls in X, and X pulls in Y. The pointers collected here refer to entries of m_rows,
// which does not change meanwhile.
Rows ConfigurationEdit::applied(const Rows& rows) const {
  QHash<QUuid, const Row*> touched;
  touched.reserve(static_cast<qsizetype>(m_rows.size()));
  for (const Row& row : m_rows) touched.insert(row.id, &row);
  QSet<QUuid> present;
  present.reserve(static_cast<qsizetype>(rows.size()));
  for (const auto& row : rows) present.insert(row.id);

  // Rows that come into the list, by the row they follow.
  QHash<QUuid, std::vector<const Row*>> following;
  std::vector<const Row*> first;
  std::vector<QUuid> anchorOrder;
  for (const Row& row : m_rows) {
    // Deleted rows have nothing to insert, and rows already in the list are replaced in place
    // further down, whatever their anchor says.
    if (!row.after || present.contains(row.id)) continue;
    if (!row.anchorAfter) {
      first.push_back(&row);
      continue;
    }
    auto& group = following[*row.anchorAfter];
    if (group.empty()) anchorOrder.push_back(*row.anchorAfter);
    group.push_back(&row);
  }

  Rows result;
  result.reserve(rows.size() + m_rows.size());
  QSet<QUuid> placed;  // anchors whose followers are in
  // Emits `group` and, after each of its rows, the rows that follow it.
  const auto emitGroup = [&](const std::vector<const Row*>& group) {
    // An explicit stack instead of recursion, so a long chain of added rows, each following the
    // one before, does not use up the call stack.
    std::vector<std::pair<const std::vector<const Row*>*, size_t>> stack{{&group, 0}};
    while (!stack.empty()) {
      auto& [list, index] = stack.back();
      if (index == list->size()) {
        stack.pop_back();
        continue;
      }
      // The index moves on before anything is pushed: emplace_back() may relocate the stack and
      // leave `list` and `index` dangling.
      const Row* row = (*list)[index++];
      result.push_back(*row->after);
      // The followers of an id go in once. This also ends the walk when two added rows name each
      // other as anchor.
      if (placed.contains(row->id)) continue;
      placed.insert(row->id);
      const auto more = following.constFind(row->id);
      if (more != following.cend()) stack.emplace_back(&*more, 0);
    }
  };
  emitGroup(first);
  QSet<QUuid> replaced;
  for (const auto& row : rows) {
    const auto edit = touched.constFind(row.id);
    // A deleted row matches none of the three branches and is thereby left out.
    if (edit == touched.cend()) {
      result.push_back(row);
    } else if ((*edit)->after && !replaced.contains(row.id)) {
      replaced.insert(row.id);
      result.push_back(*(*edit)->after);
    } else if ((*edit)->after) {
      result.push_back(row);  // a later row with a repeated id stays as it is
    }
    // Reached for deleted rows too, so rows anchored to one go in where it stood.
    if (placed.contains(row.id)) continue;
    placed.insert(row.id);
    const auto more = following.constFind(row.id);
    if (more != following.cend()) emitGroup(*more);
  }
  // Rows whose anchor is gone go last, in the edit's order.
  for (const QUuid& anchor : anchorOrder) {
    if (placed.contains(anchor)) continue;
    placed.insert(anchor);
    emitGroup(following.value(anchor));
  }
  return result;
}

AppConfiguration ConfigurationEdit::applied(const AppConfiguration& configuration) const {
  AppConfiguration result = configuration;
  // The new rows are worked out even when only names change, because the names are normalized
  // against them below.
  const Rows rows = m_rows.empty() ? configuration.bindings() : applied(configuration.bindings());
  if (!m_groupNames.empty()) {
    std::vector<KeyBindingGroupMetadata> entries;
    QSet<QString> named;
    for (const GroupName& name : m_groupNames) named.insert(name.id());
    for (const auto& entry : configuration.groupMetadata) {
      if (!named.contains(entry.id())) entries.push_back(entry);
    }
    for (const GroupName& name : m_groupNames) {
      // A blank name counts as no name. Touched names that remain go behind the untouched ones,
      // since their old entries were filtered out above.
      if (name.after && !name.after->trimmed().isEmpty()) {
        entries.push_back(KeyBindingGroupMetadata{name.leaderKey, name.keys, *name.after});
      }
    }
    result.groupMetadata = std::move(entries);
  }
  result.groupMetadata = KeyBindingGroupMetadata::normalized(result.groupMetadata, rows);
  if (!m_rows.empty()) result.setBindings(rows);
  return result;
}

bool ConfigurationEdit::isCurrentIn(const QHash<QUuid, const FlatKeysAndActionRow*>& rows,
                                    const QHash<QString, QString>& groupNames) const {
  for (const Row& row : m_rows) {
    const FlatKeysAndActionRow* current = rows.value(row.id, nullptr);
    // A row with an after value must be present and equal to it; a deleted row must be absent.
    if (row.after ? !current || !(*current == *row.after) : current != nullptr) return false;
  }
  for (const GroupName& name : m_groupNames) {
    // A missing name reads as an empty string, which is also what nullopt becomes here, so a
    // removed name matches a lookup without an entry.
    if (groupNames.value(name.id()) != name.after.value_or(QString())) return false;
  }
  return true;
}

// The pointers refer to elements of `rows`, so that vector must outlive the lookup and must not be
// changed while it is in use.
QHash<QUuid, const FlatKeysAndActionRow*> ConfigurationEdit::rowLookup(const Rows& rows) {
  QHash<QUuid, const FlatKeysAndActionRow*> lookup;
  lookup.reserve(static_cast<qsizetype>(rows.size()));
  for (const auto& row : rows) {
    if (!lookup.contains(row.id)) lookup.insert(row.id, &row);
  }
  return lookup;
}

QHash<QString, QString> ConfigurationEdit::nameLookup(const std::vector<KeyBindingGroupMetadata>& metadata) {
  QHash<QString, QString> lookup;
  for (const auto& entry : metadata) {
    // As with rows, the first entry of a repeated id counts.
    if (!lookup.contains(entry.id())) lookup.insert(entry.id(), entry.name);
  }
  return lookup;
}
