#pragma once
// The key-bindings window's own copy of the configuration: its rows (with a
// position index by id), group names and disabled applications, the store
// revision they mirror, and what the list, outline and inspector derive from
// them under the current filter, sort order and app scope.
//
// The mirror is the one part of the window that writes to the store. It
// knows the revision each of its writes made, so the store's change notice
// for that revision is recognised as its own and not read back.
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "editor/KeyBindingDerivations.h"
#include "editor/SharedRows.h"
#include "editor/window/KeyBindingsStateContext.h"
#include "model/FlatKeysAndActionRow.h"
#include "model/KeyGroupNames.h"
#include "store/ConfigurationEdit.h"
#include "store/DebugKeyBindingsFile.h"

class ConfigurationStore;

namespace common {
class SerialQueue;
}

namespace editor {

class KeyBindingsAppScopeOptions;
class KeyBindingsViewOptions;

class KeyBindingsRowMirror {
 public:
  static inline const QString alsoActiveNodeIDScope = QStringLiteral("also-active");

  // Reads the configuration and derives from it; the filter, sort order and
  // app scope come from `view` and `appScope`, which must exist already.
  KeyBindingsRowMirror(ConfigurationStore& store, const KeyBindingsViewOptions& view,
                       const KeyBindingsAppScopeOptions& appScope, KeyBindingsStateContext& context);
  // Ends a sort still under way on another thread.
  ~KeyBindingsRowMirror();
  KeyBindingsRowMirror(const KeyBindingsRowMirror&) = delete;
  KeyBindingsRowMirror& operator=(const KeyBindingsRowMirror&) = delete;

  // ---- The rows

  // Shared, not copied: a holder keeps the rows it took while the mirror
  // moves on to new ones.
  const std::optional<SharedRows>& flatKeysAndActionRows() const { return m_rows; }
  // Counts changes of the rows.
  std::uint64_t rowsGeneration() const { return m_rowsGeneration; }
  const std::vector<KeyBindingGroupMetadata>& keyBindingGroupMetadata() const { return m_groupMetadata; }
  const QStringList& disabledApplicationPaths() const { return m_disabledApplicationPaths; }
  const QStringList& suggestedDisabledApplicationPaths() const { return m_suggestedDisabledApplicationPaths; }
  // The row with `id` (the first one, should ids repeat); none when absent.
  const FlatKeysAndActionRow* rowWithID(const QUuid& id) const;
  // The rows from the store again; equal rows are kept as they are, group
  // names and disabled applications are always taken.
  void reload();
  // The store's revision of what is mirrored.
  std::optional<std::uint64_t> revision() const { return m_revision; }
  // The store's notice of a change is about a write of this mirror's own.
  bool isOwnChangeNotice() const;

  // ---- Changing the copy (the editing road saves the change after)

  void setRows(std::vector<FlatKeysAndActionRow> rows);
  // Swaps in `row` for the one with its id and derives only what it
  // touches; false when no row has that id.
  bool replaceRow(const FlatKeysAndActionRow& row);
  void setGroupMetadata(std::vector<KeyBindingGroupMetadata> metadata);

  // ---- Writing to the store

  struct Written {
    // The edit with the group names the store dropped along with their last rows.
    ConfigurationEdit edit;
    // The store held another writer's change the window had not shown: the
    // mirror took it in.
    bool tookInOtherChange = false;
  };
  // Hands `edit` (already made in the copy) to the store, which applies it to
  // the configuration it holds, and brings the copy up to date with anything
  // the store had taken in meanwhile.
  Written write(const ConfigurationEdit& edit);
  // Undoes `edit` in the store when the rows and names it touched are still
  // as it left them there, then reloads; false when it was no longer possible.
  bool undoInStore(const ConfigurationEdit& edit);

  // Large changes: the new rows, the store's next configuration, the row
  // index and the derivations are worked out on another thread (prepare) and
  // swapped in on the main thread (commit).
  struct PreparedRows {
    // Taken on the main thread.
    SharedRows oldRows;
    std::uint64_t rowsGeneration = 0;
    std::optional<std::uint64_t> baseRevision;
    QString searchText;
    std::vector<KeyBindingSortDescriptor> sortOrder;
    std::optional<ApplicationScope> scope;
    // Made on the other thread; `ready` once all of it is.
    bool ready = false;
    std::vector<FlatKeysAndActionRow> rows;
    QHash<QUuid, size_t> rowIndex;
    AppConfiguration configuration;
    ConfigurationEdit saved;
    KeyBindingDerivationCache derivations;
    SharedRows appended;
  };
  PreparedRows preparationInputs(SharedRows oldRows) const;
  // On another thread: everything `edit` (from `oldRows` to `rows`) needs
  // before it is shown and saved.
  static void prepareRows(PreparedRows& prepared, ConfigurationStore& store, const ConfigurationEdit& edit);
  // Swaps `prepared` in and hands its configuration to the store; false when
  // the rows or the store moved on since it was prepared.
  bool commitPreparedRows(PreparedRows& prepared);
  ConfigurationStore& store() const { return m_store; }

  // ---- Read-only debug files

  std::optional<DebugKeyBindingsFileStatus> debugKeyBindingsFileStatus() const;
  // A debug key-bindings file is in use and cannot be written.
  bool keyBindingsAreReadOnly() const;
  // Shows the read-only alert and returns false when the bindings cannot be written.
  bool confirmKeyBindingsAreWritable() const;

  // ---- Derived data

  const KeyBindingDerivations& derivations() const { return m_derivationCache.derivations(); }
  // Derives everything again from all rows.
  void recomputeDerivations();
  // The quick filter, sort order or app scope changed, not the rows.
  void deriveFromUnchangedRows();
  // The app scope the derivations were made with is no longer the effective one.
  void deriveAgainIfScopeChanged();
  // The sort order changed, not the rows. Over many rows the lists are sorted
  // again on another thread, and the window shows the old order until the new
  // one is swapped in; a newer sort order or any other change supersedes it.
  void deriveForNewSortOrder();
  // A sort of the lists is under way on another thread.
  bool isSortingAway() const { return m_sortingAway; }
  // From how many rows a new sort order is worked out on another thread.
  void setSortAwayRowCount(size_t count) { m_sortAwayRowCount = count; }

 private:
  // Brings the derivations up to date after `rowChange`.
  void updateDerivations(const KeyBindingDerivationCache::RowChange& rowChange);
  KeyBindingDerivationCache::Inputs derivationInputs() const;
  // Drops the sort under way on another thread, if any.
  void cancelSortAway();
  void finishSortAway(KeyBindingDerivationCache::Resort& resort, std::uint64_t generation);
  std::optional<ApplicationScope> derivationScope() const;
  // Runs `change` as a write of this mirror's own.
  template <class Change>
  auto writing(Change&& change);

  ConfigurationStore& m_store;
  const KeyBindingsViewOptions& m_view;
  const KeyBindingsAppScopeOptions& m_appScope;
  KeyBindingsStateContext& m_context;

  std::optional<SharedRows> m_rows;
  std::vector<KeyBindingGroupMetadata> m_groupMetadata;
  QStringList m_disabledApplicationPaths;
  QStringList m_suggestedDisabledApplicationPaths;
  // Row position by id, rebuilt with the rows.
  QHash<QUuid, size_t> m_rowIndex;
  // Counts changes of m_rows: work prepared on other threads checks it.
  std::uint64_t m_rowsGeneration = 0;
  // The store's revision of the configuration mirrored.
  std::optional<std::uint64_t> m_revision;
  // While a write of this mirror's runs: the store revision it is made on.
  // The store publishes (and announces) the revision after it before the
  // write returns.
  std::optional<std::uint64_t> m_writingOnRevision;

  // Derived data, and the app scope it was computed with.
  KeyBindingDerivationCache m_derivationCache;
  std::optional<ApplicationScope> m_derivedScope;

  // Sorting on another thread: the queue, the pending sort's stop flag and
  // number (a result with another number is stale), and this mirror's life.
  std::unique_ptr<common::SerialQueue> m_sorter;
  std::shared_ptr<std::atomic<bool>> m_sortAwayCancelled;
  std::uint64_t m_sortAwayGeneration = 0;
  bool m_sortingAway = false;
  size_t m_sortAwayRowCount = 20000;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace editor
