/*
 * Prepares the hint lists of every leader ahead of time, so that showing the hint window seldom
 * has to build them. prepareInBackground hands the work to runInBackground and leaves a future in
 * m_latest; lists waits for it and then picks or builds the lists that fit the application in
 * front. Without a preparation, lists reads the store itself at each call. m_lock guards only the
 * futures: m_current and the lists in it are changed without it, so calls to lists must not
 * overlap.
 */
#include "hint/HintListCache.h"

#include <thread>

#include "engine/RuntimeBindingTree.h"
#include "store/ConfigurationStore.h"

namespace {

bool isInternal(const FlatKeysAndActionRow& row) {
  const auto kindCase = row.action.kind.kindCase();
  return kindCase == Action::Kind::Case::internalMethod || kindCase == Action::Kind::Case::reWaitTriggerKeys;
}

}  // namespace

const HintRowList& HintListCache::Lists::leaderList(const LeaderKey& leaderKey) {
  auto it = m_leaderLists.find(leaderKey);
  // Built at the first request and then kept. An empty list is kept too, so a leader without
  // bindings is not built again.
  if (it == m_leaderLists.end())
    it = m_leaderLists.emplace(leaderKey, HintListModel::hintList(m_listed, leaderKey, m_context)).first;
  return it->second;
}

const std::vector<HintLeaderRoot>& HintListCache::Lists::globalLists() {
  if (!m_global) m_global = HintListModel::hintLists(m_listed, m_context);
  return *m_global;
}

HintListCache::HintListCache(Dependencies dependencies) : m_d(std::move(dependencies)) {
  if (!m_d.runInBackground) {
    // The thread is detached and nobody joins it; the destructor waits on the futures instead.
    m_d.runInBackground = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
  }
}

HintListCache::~HintListCache() {
  std::vector<std::shared_future<std::shared_ptr<Prepared>>> running;
  {
    std::lock_guard lock(m_lock);
    running = m_running;
  }
  // Workers may still be reading the store, so it has to outlive this wait. The wait runs outside
  // the lock on copies, and unlike get it does not rethrow a failed preparation's exception.
  for (auto& future : running) future.wait();
}

void HintListCache::prepareInBackground() {
  // Shared because a std::function must be copyable and a promise can only be moved.
  auto promise = std::make_shared<std::promise<std::shared_ptr<Prepared>>>();
  std::shared_future<std::shared_ptr<Prepared>> future = promise->get_future().share();
  {
    std::lock_guard lock(m_lock);
    // Finished preparations are forgotten; a newer one wins over an older.
    std::erase_if(m_running, [](const auto& f) {
      // A wait of zero seconds only polls, so a preparation still running does not block the
      // caller.
      return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    m_running.push_back(future);
    m_latest = future;
  }
  // Captures copies and not the cache itself, so the worker never touches its members or its lock.
  // The frontmost application is asked for on the worker.
  m_d.runInBackground([promise, store = m_d.store, inputs = m_d.inputs, frontmost = m_d.frontmostAppPath] {
    try {
      promise->set_value(prepare(store, inputs, frontmost ? frontmost() : std::nullopt, true));
    } catch (...) {
      // The exception reaches lists through the future, which then prepares on its own thread.
      promise->set_exception(std::current_exception());
    }
  });
}

bool HintListCache::isPrepared() const {
  std::lock_guard lock(m_lock);
  // True as soon as a preparation has been started, whether it is still running, done or failed.
  return m_latest.valid();
}

std::shared_ptr<HintListCache::Prepared> HintListCache::prepare(ConfigurationStore* store, const HintListInputs& inputs,
                                                                const std::optional<QString>& frontmostAppPath,
                                                                bool buildAhead) {
  auto prepared = std::make_shared<Prepared>();
  // The pointers collected below lead into this vector, and each Lists shares its ownership, so it
  // must not change once filled.
  auto rows = std::make_shared<const std::vector<FlatKeysAndActionRow>>(
      store ? store->bindings() : std::vector<FlatKeysAndActionRow>{});
  prepared->rows = rows;
  if (store) prepared->groupMetadata = store->groupMetadata();
  for (const FlatKeysAndActionRow& row : *rows) {
    if (!row.enabled || row.keys.empty() || isInternal(row)) continue;
    (row.applicationScope.isAllApplications() ? prepared->everywhere : prepared->scoped).push_back(&row);
  }
  HintListInputs withGroups = inputs;
  withGroups.groupMetadata = prepared->groupMetadata;
  prepared->context = HintListModel::context(rows, withGroups);
  if (!buildAhead) return prepared;
  // The lists the next show is most likely to want: every leader's, for the
  // application in front now.
  auto lists = makeLists(*prepared, frontmostAppPath);
  for (const HintLeaderRoot& root : lists->globalLists()) lists->leaderList(root.leaderKey);
  prepared->lists.emplace(signature(*prepared, frontmostAppPath), std::move(lists));
  return prepared;
}

// One byte for each scoped row, 1 where the application is admitted: with three such rows and only
// the second admitted, the key is 0 1 0. Applications that admit the same rows share their lists.
QByteArray HintListCache::signature(const Prepared& prepared, const std::optional<QString>& frontmostAppPath) {
  QByteArray admitted(static_cast<qsizetype>(prepared.scoped.size()), '\0');
  for (size_t i = 0; i < prepared.scoped.size(); ++i) {
    if (RuntimeBindingTreeBuilder::scopeAdmits(prepared.scoped[i]->applicationScope, frontmostAppPath))
      admitted[static_cast<qsizetype>(i)] = '\1';
  }
  return admitted;
}

std::shared_ptr<HintListCache::Lists> HintListCache::makeLists(const Prepared& prepared,
                                                               const std::optional<QString>& frontmostAppPath) {
  auto lists = std::make_shared<Lists>();
  lists->m_rows = prepared.rows;
  lists->m_context = prepared.context;
  // Both parts point into one vector: their addresses give the configuration's order back.
  auto& listed = lists->m_listed;
  listed.reserve(prepared.everywhere.size() + prepared.scoped.size());
  auto scoped = prepared.scoped.begin();
  for (const FlatKeysAndActionRow* row : prepared.everywhere) {
    // Merges two parts that are each in order. With unscoped rows at 0 and 3 and admitted scoped
    // rows at 1, 2 and 5, the result is 0, 1, 2, 3, 5; the loop after this one adds the 5.
    for (; scoped != prepared.scoped.end() && *scoped < row; ++scoped) {
      if (RuntimeBindingTreeBuilder::scopeAdmits((*scoped)->applicationScope, frontmostAppPath)) listed.push_back(*scoped);
    }
    listed.push_back(row);
  }
  for (; scoped != prepared.scoped.end(); ++scoped) {
    if (RuntimeBindingTreeBuilder::scopeAdmits((*scoped)->applicationScope, frontmostAppPath)) listed.push_back(*scoped);
  }
  return lists;
}

std::shared_ptr<HintListCache::Lists> HintListCache::lists(const std::optional<QString>& frontmostAppPath) {
  std::shared_future<std::shared_ptr<Prepared>> latest;
  {
    std::lock_guard lock(m_lock);
    latest = m_latest;
  }
  if (latest.valid()) {
    std::shared_ptr<Prepared> prepared;
    try {
      // Blocks until the latest preparation is finished, with the lock already released.
      prepared = latest.get();
    } catch (...) {
      prepared = prepare(m_d.store, m_d.inputs, frontmostAppPath, false);
    }
    if (prepared != m_current) m_current = std::move(prepared);
  } else {
    // Nobody says when the configuration changes: read it every time.
    m_current = prepare(m_d.store, m_d.inputs, frontmostAppPath, false);
  }
  const QByteArray key = signature(*m_current, frontmostAppPath);
  // A new key gets an empty slot at once, so it counts in the size below: the ninth key drops the
  // eight others. Callers that still hold dropped lists keep them alive through their shared
  // pointers.
  auto& slot = m_current->lists[key];
  if (!slot) {
    // A few applications' worth at most: the scoped rows rarely split them further.
    if (m_current->lists.size() > 8) {
      std::erase_if(m_current->lists, [&](const auto& entry) { return entry.first != key; });
    }
    slot = makeLists(*m_current, frontmostAppPath);
  }
  return m_current->lists[key];
}
