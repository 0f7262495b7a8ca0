/*
 * Performs a three-way merge on whole binding rows, never on the fields within a row. Each side's
 * rows are indexed by id and occurrence; one pass over their rows settles changes and deletions,
 * and a second over ours appends what they lack. Where both sides changed the same row or list,
 * ours wins.
 */
#include "store/ConfigurationMerge.h"

#include <QHash>
#include <utility>

namespace ConfigurationMerge {
namespace {

using Rows = std::vector<FlatKeysAndActionRow>;

// A binding's identity: its id, and which occurrence of that id it is (a
// hand-edited file may repeat an id).
using RowKey = std::pair<QUuid, int>;

// Rows and keys run in parallel: ids A, B, A give keys (A,0), (B,0), (A,1), and positions holds 0
// and 2 for A.
struct IndexedRows {
  Rows rows;
  std::vector<RowKey> keys;
  QHash<QUuid, QList<size_t>> positions;  // per id, its occurrences in order

  explicit IndexedRows(Rows list) : rows(std::move(list)) {
    keys.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      QList<size_t>& at = positions[rows[i].id];
      keys.emplace_back(rows[i].id, int(at.size()));
      at.append(i);
    }
  }
  // The pointer refers into rows and is valid only while this object lives.
  const FlatKeysAndActionRow* find(const RowKey& key) const {
    const auto it = positions.constFind(key.first);
    if (it == positions.constEnd() || key.second >= it->size()) return nullptr;
    return &rows[it->at(key.second)];
  }
};

// Order counts: the same rows in another sequence are not the same.
bool sameRows(const Rows& a, const Rows& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

// Compares whole lists: from base [x], ours [x] and theirs [x,y] give [x,y], but ours [x,z] gives
// [x,z] and drops y.
template <class T>
const T& changedOrTheirs(const T& base, const T& ours, const T& theirs) {
  return ours == base ? theirs : ours;
}

}  // namespace

bool sameContent(const AppConfiguration& a, const AppConfiguration& b) {
  return a.groupMetadata == b.groupMetadata && a.disabledApplications == b.disabledApplications &&
         a.suggestedDisabledApplicationPaths == b.suggestedDisabledApplicationPaths &&
         sameRows(a.bindings(), b.bindings());
}

AppConfiguration merged(const AppConfiguration& base, const AppConfiguration& ours, const AppConfiguration& theirs) {
  const IndexedRows baseRows(base.bindings());
  const IndexedRows ourRows(ours.bindings());
  const IndexedRows theirRows(theirs.bindings());

  AppConfiguration result;
  result.schemaVersion = AppConfiguration::kCurrentSchemaVersion;
  result.groupMetadata = changedOrTheirs(base.groupMetadata, ours.groupMetadata, theirs.groupMetadata);
  result.disabledApplications =
      changedOrTheirs(base.disabledApplications, ours.disabledApplications, theirs.disabledApplications);
  result.suggestedDisabledApplicationPaths =
      changedOrTheirs(base.suggestedDisabledApplicationPaths, ours.suggestedDisabledApplicationPaths,
                      theirs.suggestedDisabledApplicationPaths);

  // Taking our trees directly also keeps our row order; the passes below would put shared rows
  // back in their order.
  if (sameRows(baseRows.rows, theirRows.rows)) {
    result.commandTrees = ours.commandTrees;
    return result;
  }

  const auto changedByUs = [&](const RowKey& key, const FlatKeysAndActionRow& row) {
    const FlatKeysAndActionRow* before = baseRows.find(key);
    return !before || !(*before == row);
  };
  Rows rows;
  rows.reserve(theirRows.rows.size() + ourRows.rows.size());
  // Example: base A, B; theirs A2, C; ours A, B2. This pass keeps A2 and C, and the next appends
  // B2. Had we left B unchanged, their deletion would stand.
  for (size_t i = 0; i < theirRows.rows.size(); ++i) {
    const RowKey& key = theirRows.keys[i];
    const FlatKeysAndActionRow* mine = ourRows.find(key);
    if (!mine) {
      // Deleted by us, or added by them.
      if (!baseRows.find(key)) rows.push_back(theirRows.rows[i]);
      continue;
    }
    rows.push_back(changedByUs(key, *mine) ? *mine : theirRows.rows[i]);
  }
  for (size_t i = 0; i < ourRows.rows.size(); ++i) {
    const RowKey& key = ourRows.keys[i];
    if (theirRows.find(key)) continue;
    // Added by us, or changed by us after they deleted it.
    if (changedByUs(key, ourRows.rows[i])) rows.push_back(ourRows.rows[i]);
  }
  result.setBindings(rows);
  return result;
}

}  // namespace ConfigurationMerge
