#pragma once
// Everything the key-bindings editor window shows, derived in one pass from
// the rows, the quick filter, the sort order, the app-scope context and the
// group names.
#include <QCollator>
#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "editor/KeyBindingConflicts.h"
#include "editor/KeyBindingFilter.h"
#include "editor/KeyBindingTreePresentation.h"
#include "editor/SharedRows.h"
#include "model/ApplicationScope.h"
#include "model/FlatKeysAndActionRow.h"
#include "model/KeyGroupNames.h"

namespace editor {

// One sort descriptor of the list table: a column's text, ascending or
// descending, compared as the platform compares names for display
// (case-insensitive, digits by numeric value) or, for `plain`, by the texts'
// code units (the editor window's initial order).
struct KeyBindingSortDescriptor {
  enum class Column { enabled, trigger, action, target, scope };
  enum class Comparison { localizedStandard, plain };
  Column column = Column::trigger;
  bool ascending = true;
  Comparison comparison = Comparison::localizedStandard;

  // The column text of a row (the table's cell text).
  QString text(const FlatKeysAndActionRow& row) const;

  bool operator==(const KeyBindingSortDescriptor&) const = default;
};

// Stable sort by the descriptors in order; the first that orders two rows
// decides. An empty list keeps the input order.
std::vector<FlatKeysAndActionRow> sortedRows(const std::vector<FlatKeysAndActionRow>& rows,
                                             const std::vector<KeyBindingSortDescriptor>& sortOrder);

struct KeyBindingAppScopeContextPresentation {
  // The rows whose scope is exactly `scope` (all rows without a scope).
  static std::vector<FlatKeysAndActionRow> exactRows(const std::vector<FlatKeysAndActionRow>& rows,
                                                     const std::optional<ApplicationScope>& scope);
  // The other rows that also fire in the applications of an `only` scope.
  static std::vector<FlatKeysAndActionRow> alsoActiveRows(const std::vector<FlatKeysAndActionRow>& rows,
                                                          const std::optional<ApplicationScope>& scope);
};

struct KeyBindingDerivations {
  QHash<QUuid, std::vector<ShortcutConflict>> conflictsByRowID;  // without the branch kinds
  QHash<QUuid, std::vector<HoldLeaderTapBehaviorConflict>> holdLeaderTapBehaviorConflictsByRowID;
  QHash<QUuid, std::vector<ShortcutPrefixActionEffect>> prefixActionEffectsByRowID;
  std::optional<std::vector<FlatKeysAndActionRow>> searchedRows;
  std::optional<SharedRows> filteredRows;  // shared with the table that shows them
  std::vector<FlatKeysAndActionRow> alsoActiveRows;
  KeyBindingTreePresentation treePresentation;
  KeyBindingTreePresentation alsoActiveTreePresentation;

  static KeyBindingDerivations make(const std::optional<std::vector<FlatKeysAndActionRow>>& rows,
                                    const QString& searchText,
                                    const std::vector<KeyBindingSortDescriptor>& sortOrder,
                                    const std::optional<ApplicationScope>& appScope,
                                    const std::vector<KeyBindingGroupMetadata>& groupMetadata,
                                    const QString& alsoActiveNodeIDScope);
};

// Rows are equal when their stored JSON texts are (the action's run-time id
// takes no part).
bool sameStoredRow(const FlatKeysAndActionRow& a, const FlatKeysAndActionRow& b);

// Which rows differ between two lists of rows: the ids of rows added,
// removed or changed (compared by their stored form). Nothing when the lists
// cannot be compared row by row: an id used twice, or rows that did not
// change in another order.
// `beforeIDsAreUnique` tells that `before` uses no id twice.
std::optional<QSet<QUuid>> changedRowIDs(const std::vector<FlatKeysAndActionRow>& before,
                                         const std::vector<FlatKeysAndActionRow>& after,
                                         bool beforeIDsAreUnique = false);

// KeyBindingDerivations kept up to date as its inputs change, always equal
// to KeyBindingDerivations::make over the current inputs. A change of a few
// rows redoes only what those rows touch: the conflicts among the rows under
// the same leader and first trigger key, the hold-leader conflicts of the
// same held key, the rows' places in the filtered and sorted lists (by sort
// keys kept per row), and the outline's top-level nodes that hold them. The
// quick filter, sort order and app scope redo the lists and outlines but keep
// the conflicts; new group names redo the outlines.
class KeyBindingDerivationCache {
 public:
  struct Inputs {
    const std::vector<FlatKeysAndActionRow>* rows = nullptr;  // none: no rows
    QString searchText;
    std::vector<KeyBindingSortDescriptor> sortOrder;
    std::optional<ApplicationScope> appScope;
    std::vector<KeyBindingGroupMetadata> groupMetadata;
    QString alsoActiveNodeIDScope;
  };
  // How the rows changed since the last update: `changedIDs` is what
  // changedRowIDs() says of the rows of that update and the new rows, and
  // `before` holds (at least) the earlier versions of the changed rows.
  // Without them the rows count as all new.
  struct RowChange {
    const std::vector<FlatKeysAndActionRow>* before = nullptr;
    std::optional<QSet<QUuid>> changedIDs;
  };

  const KeyBindingDerivations& derivations() const { return m_derivations; }
  // Brings the derivations to `inputs`; `rowChange` describes the rows
  // (unchanged rows when it has an empty set of ids).
  const KeyBindingDerivations& update(const Inputs& inputs, const RowChange& rowChange);

 private:
  struct SortKey {
    QString text;
    std::optional<QCollatorSortKey> key;
  };
  using RowSortKeys = std::vector<SortKey>;
  static RowSortKeys makeSortKeys(const std::vector<KeyBindingSortDescriptor>& order, const QCollator& collator,
                                  const FlatKeysAndActionRow& row);
  // Below, at or above zero as `a` sorts before, with or after `b` in `order`.
  static int compareSortKeys(const RowSortKeys& a, const RowSortKeys& b,
                             const std::vector<KeyBindingSortDescriptor>& order);

 public:
  // A new sort order over unchanged rows, worked out on another thread: the
  // lists shown sorted again, with their sort keys. Taken on the main thread
  // (sharing the lists, not copying them), made by resort() elsewhere, and
  // applied on the main thread unless the cache changed meanwhile. The old
  // sort keys come back in it, to be let go of elsewhere.
  class Resort {
   public:
    bool isReady() const { return m_ready; }

   private:
    friend class KeyBindingDerivationCache;
    std::uint64_t m_version = 0;
    std::vector<KeyBindingSortDescriptor> m_sortOrder;
    QHash<QUuid, int> m_position;
    SharedRows m_filteredRows;
    std::vector<FlatKeysAndActionRow> m_alsoActiveRows;
    bool m_ready = false;
    QHash<QUuid, RowSortKeys> m_sortKeys;
  };
  // Whether `inputs` differ from those of the last update only in the sort
  // order, and the lists can be sorted again apart from the rows.
  bool canResort(const Inputs& inputs) const;
  Resort resortInputs(const Inputs& inputs) const;
  // On another thread; stops early once `cancelled` holds.
  static void resort(Resort& resort, const std::atomic<bool>& cancelled);
  // False when the cache changed since the inputs were taken.
  bool applyResort(Resort& resort);

 private:

  void recomputeConflicts(const std::vector<FlatKeysAndActionRow>& rows);
  void updateConflicts(const std::vector<FlatKeysAndActionRow>& before, const std::vector<FlatKeysAndActionRow>& rows,
                       const QSet<QUuid>& changed);
  void recomputePresentation(const Inputs& inputs);
  void updatePresentation(const Inputs& inputs, const QSet<QUuid>& changed);
  const RowSortKeys& sortKeys(const FlatKeysAndActionRow& row);
  // Display order of the sorted lists: sort keys, then stored order.
  bool sortLess(const FlatKeysAndActionRow& a, const FlatKeysAndActionRow& b);
  // The positions of all rows in display order (rows with unique ids).
  const std::vector<int>& sortedPositions(const std::vector<FlatKeysAndActionRow>& rows);

  KeyBindingDerivations m_derivations;
  bool m_valid = false;
  bool m_hadRows = false;
  QString m_searchText;
  std::vector<KeyBindingSortDescriptor> m_sortOrder;
  std::optional<ApplicationScope> m_appScope;
  std::vector<KeyBindingGroupMetadata> m_groupMetadata;
  QString m_alsoActiveNodeIDScope;
  QHash<QString, KeyBindingGroupMetadata> m_groupLookup;
  QCollator m_collator;
  bool m_collatorReady = false;
  QHash<QUuid, RowSortKeys> m_sortKeys;  // for the current sort order
  QHash<QUuid, int> m_position;          // of each row in the current rows
  std::vector<int> m_sortedPositions;    // of all current rows, in display order
  bool m_sortedPositionsValid = false;
  QHash<QUuid, KeyBindingRowSearchTexts> m_searchTexts;  // of the current rows
  bool m_uniqueIDs = true;
  // Counts updates: a resort taken before the last one is stale.
  std::uint64_t m_version = 0;
};

}  // namespace editor
