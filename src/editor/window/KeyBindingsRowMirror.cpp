#include "editor/window/KeyBindingsRowMirror.h"

#include <QMetaObject>
#include <algorithm>

#include "common/SerialQueue.h"
#include "editor/window/KeyBindingsAppScopeOptions.h"
#include "editor/window/KeyBindingsViewOptions.h"
#include "store/ConfigurationStore.h"

namespace editor {

KeyBindingsRowMirror::KeyBindingsRowMirror(ConfigurationStore& store, const KeyBindingsViewOptions& view,
                                           const KeyBindingsAppScopeOptions& appScope,
                                           KeyBindingsStateContext& context)
    : m_store(store), m_view(view), m_appScope(appScope), m_context(context) {
  m_revision = m_store.configurationRevision();
  const AppConfiguration configuration = m_store.configuration();
  setRows(configuration.bindings());
  m_groupMetadata = configuration.groupMetadata;
  m_disabledApplicationPaths = configuration.disabledApplications;
  m_suggestedDisabledApplicationPaths = configuration.suggestedDisabledApplicationPaths;
  // The first derivations never carry an app scope: the context starts at all scopes.
  recomputeDerivations();
}

KeyBindingsRowMirror::~KeyBindingsRowMirror() {
  m_alive.reset();
  cancelSortAway();
  m_sorter.reset();  // the worker stops at its next check
}

// ---- The rows

const FlatKeysAndActionRow* KeyBindingsRowMirror::rowWithID(const QUuid& id) const {
  if (!m_rows) return nullptr;
  const auto it = m_rowIndex.constFind(id);
  return it == m_rowIndex.constEnd() ? nullptr : &(*m_rows)[*it];
}

void KeyBindingsRowMirror::setRows(std::vector<FlatKeysAndActionRow> rows) {
  m_rows = SharedRows(std::move(rows));
  ++m_rowsGeneration;
  m_rowIndex.clear();
  m_rowIndex.reserve(static_cast<qsizetype>(m_rows->size()));
  // The first row with an id wins, as everywhere rows are looked up by id.
  for (size_t i = 0; i < m_rows->size(); ++i) {
    if (!m_rowIndex.contains((*m_rows)[i].id)) m_rowIndex.insert((*m_rows)[i].id, i);
  }
}

bool KeyBindingsRowMirror::replaceRow(const FlatKeysAndActionRow& row) {
  const auto index = m_rowIndex.constFind(row.id);
  if (!m_rows || index == m_rowIndex.constEnd()) return false;
  // The id keeps its place: the row is swapped in and only what it touches
  // is derived again (every keystroke in a text field comes this way).
  const std::vector<FlatKeysAndActionRow> replaced{(*m_rows)[*index]};
  m_rows->edit()[*index] = row;
  ++m_rowsGeneration;
  if (m_rowIndex.size() == static_cast<qsizetype>(m_rows->size())) {
    updateDerivations({&replaced, QSet<QUuid>{row.id}});
  } else {
    recomputeDerivations();  // repeated ids: positions by id are ambiguous
  }
  return true;
}

void KeyBindingsRowMirror::setGroupMetadata(std::vector<KeyBindingGroupMetadata> metadata) {
  m_groupMetadata = std::move(metadata);
}

void KeyBindingsRowMirror::reload() {
  // The store has handed out nothing new since the last read: the mirror is current.
  const std::optional<std::uint64_t> revision = m_store.configurationRevision();
  if (revision && revision == m_revision) {
    m_context.changed();
    return;
  }
  // One read: the four parts come from the same configuration.
  AppConfiguration configuration = m_store.configuration();
  m_revision = revision;
  std::vector<FlatKeysAndActionRow> rows = CommandTree::bindings(std::move(configuration.commandTrees));
  std::optional<QSet<QUuid>> changedIDs;
  if (m_rows) changedIDs = changedRowIDs(*m_rows, rows, m_rowIndex.size() == static_cast<qsizetype>(m_rows->size()));
  bool needsDerivations = false;
  std::vector<FlatKeysAndActionRow> replaced;  // the earlier versions of the changed rows
  if (!changedIDs) {
    setRows(std::move(rows));
    needsDerivations = true;
  } else if (!changedIDs->isEmpty()) {
    // Equal rows stay as they are; only the changed ones are taken.
    const bool samePlaces = rows.size() == m_rows->size() &&
                            std::none_of(changedIDs->begin(), changedIDs->end(), [&](const QUuid& id) {
                              const auto at = m_rowIndex.constFind(id);
                              return at == m_rowIndex.cend() || rows[*at].id != id;
                            });
    if (samePlaces) {
      ++m_rowsGeneration;
      // Every id kept its place: the changed rows are swapped in where they are.
      std::vector<FlatKeysAndActionRow>& current = m_rows->edit();
      for (const QUuid& id : *changedIDs) {
        auto& row = current[m_rowIndex.value(id)];
        replaced.push_back(std::move(row));
        row = std::move(rows[m_rowIndex.value(id)]);
      }
    } else {
      std::vector<FlatKeysAndActionRow>& current = m_rows->edit();
      for (auto& row : rows) {
        if (!changedIDs->contains(row.id)) row = std::move(current[m_rowIndex.value(row.id)]);
      }
      for (auto& row : current) {
        if (changedIDs->contains(row.id)) replaced.push_back(std::move(row));
      }
      setRows(std::move(rows));
    }
    needsDerivations = true;
  }
  if (!(m_groupMetadata == configuration.groupMetadata)) {
    setGroupMetadata(std::move(configuration.groupMetadata));
    needsDerivations = true;
  }
  m_disabledApplicationPaths = std::move(configuration.disabledApplications);
  m_suggestedDisabledApplicationPaths = std::move(configuration.suggestedDisabledApplicationPaths);
  if (needsDerivations) {
    if (changedIDs) {
      updateDerivations({&replaced, std::move(changedIDs)});
    } else {
      recomputeDerivations();
    }
  }
  m_context.changed();
}

// ---- Writing to the store

template <class Change>
auto KeyBindingsRowMirror::writing(Change&& change) {
  // `change` notes the revision its write is made on. Should a write ever
  // run inside another (from a change notice), the outer one's comes back.
  const std::optional<std::uint64_t> outer = m_writingOnRevision;
  auto result = change();
  m_writingOnRevision = outer;
  return result;
}

bool KeyBindingsRowMirror::isOwnChangeNotice() const {
  // The store makes the revision after the one a write was made on, and
  // announces it before the write returns.
  const std::optional<std::uint64_t> revision = m_store.configurationRevision();
  return m_writingOnRevision && revision && *revision == *m_writingOnRevision + 1;
}

KeyBindingsRowMirror::Written KeyBindingsRowMirror::write(const ConfigurationEdit& edit) {
  Written written{edit, false};
  const auto update = writing([&] {
    return m_store.updateAsynchronously([&](const AppConfiguration& current) {
      // Under the store's lock: the revision this change is made on.
      m_writingOnRevision = m_store.configurationRevision();
      AppConfiguration next = edit.applied(current);
      written.edit = edit.droppingGroupNames(current.groupMetadata, next.groupMetadata);
      return std::optional<AppConfiguration>(std::move(next));
    });
  });
  if (update && m_revision && update->baseRevision == *m_revision) {
    // The store held what the window shows and now holds the window's rows:
    // only the group names it dropped with their last rows are taken, not
    // 10,000 rows read back and compared on every keystroke.
    m_revision = update->revision;
    std::vector<KeyBindingGroupMetadata> metadata = m_store.groupMetadata();
    if (!(metadata == m_groupMetadata)) {
      setGroupMetadata(std::move(metadata));
      recomputeDerivations();
    }
    m_context.changed();
  } else {
    // The store had taken in another writer's change the window had not
    // heard of yet: the window shows it now.
    reload();
    written.tookInOtherChange = true;
  }
  return written;
}

bool KeyBindingsRowMirror::undoInStore(const ConfigurationEdit& edit) {
  const ConfigurationEdit inverse = edit.inverse();
  bool possible = true;
  writing([&] {
    // Checked against the store's configuration, which may hold another
    // writer's change the window has not shown yet.
    return m_store.updateAsynchronously([&](const AppConfiguration& current) -> std::optional<AppConfiguration> {
      m_writingOnRevision = m_store.configurationRevision();
      const std::vector<FlatKeysAndActionRow> rows = current.bindings();
      possible =
          edit.isCurrentIn(ConfigurationEdit::rowLookup(rows), ConfigurationEdit::nameLookup(current.groupMetadata));
      if (!possible) return std::nullopt;
      return inverse.applied(current);
    });
  });
  // The restored rows come from the store.
  reload();
  return possible;
}

KeyBindingsRowMirror::PreparedRows KeyBindingsRowMirror::preparationInputs(SharedRows oldRows) const {
  PreparedRows prepared;
  prepared.oldRows = std::move(oldRows);
  prepared.rowsGeneration = m_rowsGeneration;
  prepared.baseRevision = m_revision;
  prepared.searchText = m_view.searchText();
  prepared.sortOrder = m_view.sortOrder();
  prepared.scope = derivationScope();
  return prepared;
}

void KeyBindingsRowMirror::prepareRows(PreparedRows& prepared, ConfigurationStore& store,
                                       const ConfigurationEdit& edit) {
  // What the store will hold: worked out here only when the store still holds
  // what the window showed when the work began.
  const std::optional<ConfigurationStore::Snapshot> snapshot = store.snapshot();
  if (!snapshot || !prepared.baseRevision || snapshot->revision != *prepared.baseRevision) return;
  prepared.configuration = ConfigurationStore::normalized(edit.applied(snapshot->configuration));
  prepared.saved = edit.droppingGroupNames(snapshot->configuration.groupMetadata, prepared.configuration.groupMetadata);
  for (const auto& row : edit.rows()) {
    if (!row.before && row.after) prepared.appended.push_back(*row.after);
  }
  prepared.rowIndex.reserve(static_cast<qsizetype>(prepared.rows.size()));
  for (size_t i = 0; i < prepared.rows.size(); ++i) {
    if (!prepared.rowIndex.contains(prepared.rows[i].id)) prepared.rowIndex.insert(prepared.rows[i].id, i);
  }
  prepared.derivations.update({&prepared.rows, prepared.searchText, prepared.sortOrder, prepared.scope,
                               prepared.configuration.groupMetadata, alsoActiveNodeIDScope},
                              {});
  prepared.ready = true;
}

bool KeyBindingsRowMirror::commitPreparedRows(PreparedRows& prepared) {
  if (!prepared.ready || prepared.rowsGeneration != m_rowsGeneration || !m_revision ||
      m_revision != prepared.baseRevision) {
    return false;
  }
  std::vector<KeyBindingGroupMetadata> metadata = prepared.configuration.groupMetadata;
  const auto update = writing([&] {
    // The store makes the next revision on this one, or nothing.
    m_writingOnRevision = prepared.baseRevision;
    return m_store.replaceIfUnchanged(*prepared.baseRevision, std::move(prepared.configuration));
  });
  if (!update) return false;
  m_revision = update->revision;
  m_rows = SharedRows(std::move(prepared.rows));
  m_rowIndex = std::move(prepared.rowIndex);
  ++m_rowsGeneration;
  setGroupMetadata(std::move(metadata));
  cancelSortAway();
  // The derivations of the rows before are let go of on the sorting thread:
  // freeing those of thousands of rows held the window.
  auto old = std::make_shared<KeyBindingDerivationCache>(std::move(m_derivationCache));
  m_derivationCache = std::move(prepared.derivations);
  if (!m_sorter) m_sorter = std::make_unique<common::SerialQueue>("sort");
  m_sorter->async([old]() mutable { old.reset(); });
  m_derivedScope = prepared.scope;
  // The filter, sort order or app scope changed while the work was away.
  if (m_view.searchText() != prepared.searchText || !(m_view.sortOrder() == prepared.sortOrder) ||
      derivationScope() != prepared.scope) {
    deriveFromUnchangedRows();
  }
  return true;
}

// ---- Read-only debug files

std::optional<DebugKeyBindingsFileStatus> KeyBindingsRowMirror::debugKeyBindingsFileStatus() const {
  return m_store.debugKeyBindingsFileStatus();
}

bool KeyBindingsRowMirror::keyBindingsAreReadOnly() const {
  const auto status = debugKeyBindingsFileStatus();
  return status && !status->isWritable;
}

bool KeyBindingsRowMirror::confirmKeyBindingsAreWritable() const {
  if (!keyBindingsAreReadOnly()) return true;
  m_context.alerts().runModal(KeyBindingsAlert::readOnlyKeyBindings());
  return false;
}

// ---- Derived data

std::optional<ApplicationScope> KeyBindingsRowMirror::derivationScope() const {
  return m_appScope.effectiveAppScopeContext().scope;
}

void KeyBindingsRowMirror::recomputeDerivations() { updateDerivations({}); }

KeyBindingDerivationCache::Inputs KeyBindingsRowMirror::derivationInputs() const {
  return {m_rows ? &m_rows->vector() : nullptr, m_view.searchText(), m_view.sortOrder(), derivationScope(),
          m_groupMetadata, alsoActiveNodeIDScope};
}

void KeyBindingsRowMirror::updateDerivations(const KeyBindingDerivationCache::RowChange& rowChange) {
  // Whatever a sort under way would bring is worked out here, from now.
  cancelSortAway();
  m_derivedScope = derivationScope();
  m_derivationCache.update(derivationInputs(), rowChange);
}

void KeyBindingsRowMirror::deriveFromUnchangedRows() {
  static const std::vector<FlatKeysAndActionRow> none;
  updateDerivations({&none, QSet<QUuid>()});
}

void KeyBindingsRowMirror::deriveAgainIfScopeChanged() {
  if (derivationScope() != m_derivedScope) deriveFromUnchangedRows();
}

void KeyBindingsRowMirror::deriveForNewSortOrder() {
  const KeyBindingDerivationCache::Inputs inputs = derivationInputs();
  if (!m_rows || m_rows->size() < m_sortAwayRowCount || !m_derivationCache.canResort(inputs)) {
    deriveFromUnchangedRows();
    return;
  }
  cancelSortAway();
  auto resort = std::make_shared<KeyBindingDerivationCache::Resort>(m_derivationCache.resortInputs(inputs));
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  m_sortAwayCancelled = cancelled;
  m_sortingAway = true;
  const std::uint64_t generation = ++m_sortAwayGeneration;
  if (!m_sorter) m_sorter = std::make_unique<common::SerialQueue>("sort");
  std::weak_ptr<bool> alive = m_alive;
  m_sorter->async([this, context = m_context.mainThread(), alive, resort, cancelled, generation] {
    KeyBindingDerivationCache::resort(*resort, *cancelled);
    if (cancelled->load()) return;
    QMetaObject::invokeMethod(
        context,
        [this, alive, resort, generation] {
          if (alive.lock()) finishSortAway(*resort, generation);
        },
        Qt::QueuedConnection);
  });
}

void KeyBindingsRowMirror::cancelSortAway() {
  if (m_sortAwayCancelled) m_sortAwayCancelled->store(true);
  m_sortAwayCancelled.reset();
  m_sortingAway = false;
}

void KeyBindingsRowMirror::finishSortAway(KeyBindingDerivationCache::Resort& resort, std::uint64_t generation) {
  if (generation != m_sortAwayGeneration || !m_sortingAway) return;
  m_sortAwayCancelled.reset();
  m_sortingAway = false;
  if (!m_derivationCache.applyResort(resort)) {
    deriveFromUnchangedRows();
    return;
  }
  // The old order's lists and keys are let go of on the sorting thread: a
  // hundred thousand rows take a while to free.
  auto old = std::make_shared<KeyBindingDerivationCache::Resort>(std::move(resort));
  m_sorter->async([old]() mutable { old.reset(); });
  m_context.changed();
}

}  // namespace editor
