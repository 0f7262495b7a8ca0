#include "engine/HintSearch.h"

#include <QMap>
#include <algorithm>
#include <string>
#include <unordered_set>

#include "model/KeyCodes.h"

namespace HintSearch {

namespace {

// The key-name table is fixed for the run; keep one copy for the searches.
const QMap<int, QString>& keyNameTable() {
  static const QMap<int, QString> table = stringsByKeyCode();
  return table;
}

QString resultKeyName(int keyCode) {
  const auto& table = keyNameTable();
  const auto it = table.constFind(keyCode);
  return it != table.constEnd() ? it.value() : QStringLiteral("Unknown");
}

// A UTF-16 unit mapped so that comparing mapped units orders strings by
// Unicode scalar values (surrogates above the rest of the basic plane).
inline char16_t scalarOrderUnit(char16_t unit) {
  if (unit >= 0xD800 && unit < 0xE000) return static_cast<char16_t>(unit + 0x2000);
  if (unit >= 0xE000) return static_cast<char16_t>(unit - 0x800);
  return unit;
}

bool scalarLess(const QString& a, const QString& b) {
  const qsizetype n = std::min(a.size(), b.size());
  const QChar* pa = a.constData();
  const QChar* pb = b.constData();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t ua = pa[i].unicode();
    const char16_t ub = pb[i].unicode();
    if (ua != ub) return scalarOrderUnit(ua) < scalarOrderUnit(ub);
  }
  return a.size() < b.size();
}

struct SortableResult {
  QString sortKey;  // NFC form of the key name
  HintSearchResult result;
};

void collect(const RuntimeBindingNode& node, const LeaderKey& leaderKey, std::vector<int>& prefix,
             const QString& namePrefix, bool includesRootAction, std::vector<SortableResult>& out) {
  if (includesRootAction && node.action) {
    const auto kindCase = node.action->action.kind.kindCase();
    if (kindCase != Action::Kind::Case::internalMethod && kindCase != Action::Kind::Case::reWaitTriggerKeys) {
      HintSearchResult result;
      result.leaderKey = leaderKey;
      result.triggerKeys = prefix;
      result.keyName = namePrefix;
      result.searchText = namePrefix + QLatin1Char('\n') + node.action->searchText;
      result.action = *node.action;
      QString sortKey = result.keyName.normalized(QString::NormalizationForm_C);
      out.push_back({std::move(sortKey), std::move(result)});
    }
  }
  const auto& keys = node.childKeyCodes();
  const auto& children = node.childNodes();
  for (size_t i = 0; i < keys.size(); ++i) {
    prefix.push_back(keys[i]);
    const QString name = resultKeyName(keys[i]);
    collect(children[i], leaderKey, prefix, namePrefix.isEmpty() ? name : namePrefix + QLatin1Char(' ') + name, true,
            out);
    prefix.pop_back();
  }
}

bool matches(const HintSearchResult& result, const QString& normalizedQuery) {
  // Full Unicode case folding; the user's locale does not change how case
  // folding treats the letters used in key names and descriptions.
  return normalizedQuery.isEmpty() || result.searchText.contains(normalizedQuery, Qt::CaseInsensitive);
}

void filterAndSort(std::vector<SortableResult>& results, const QString& normalizedQuery) {
  if (!normalizedQuery.isEmpty()) {
    results.erase(std::remove_if(results.begin(), results.end(),
                                 [&](const SortableResult& r) { return !matches(r.result, normalizedQuery); }),
                  results.end());
  }
  std::stable_sort(results.begin(), results.end(),
                   [](const SortableResult& a, const SortableResult& b) { return scalarLess(a.sortKey, b.sortKey); });
}

// The results under `node`, filtered and sorted.
std::vector<SortableResult> filteredResults(const RuntimeBindingNode& node, const LeaderKey& leaderKey,
                                            const std::vector<int>& prefix, const QString& normalizedQuery,
                                            bool includesLeaderInKeyName, bool includesRootAction) {
  std::vector<SortableResult> out;
  std::vector<int> path = prefix;
  QString namePrefix;
  if (includesLeaderInKeyName) namePrefix = leaderKey.keyShortName();
  for (int key : prefix) {
    if (!namePrefix.isEmpty()) namePrefix += QLatin1Char(' ');
    namePrefix += resultKeyName(key);
  }
  collect(node, leaderKey, path, namePrefix, includesRootAction, out);
  filterAndSort(out, normalizedQuery);
  return out;
}

}  // namespace

bool keyNameLess(const QString& a, const QString& b) {
  return scalarLess(a.normalized(QString::NormalizationForm_C), b.normalized(QString::NormalizationForm_C));
}

std::vector<HintSearchResult> searchResults(const RuntimeBindings& bindings, const LeaderKey& leaderKey,
                                            const std::vector<int>& keyedSoFar, const QString& query) {
  const QString q = query.trimmed();

  std::vector<SortableResult> local;
  if (const RuntimeBindingNode* root = bindings.find(leaderKey)) {
    const RuntimeBindingNode* node = root;
    for (int key : keyedSoFar) {
      node = node->child(key);
      if (!node) break;
    }
    if (node) local = filteredResults(*node, leaderKey, keyedSoFar, q, false, keyedSoFar.empty());
  }

  std::vector<SortableResult> global;
  for (const auto& [leader, root] : bindings) {
    std::vector<SortableResult> part = filteredResults(root, leader, {}, q, true, true);
    for (auto& r : part) global.push_back(std::move(r));
  }
  if (!local.empty()) {
    // Every local result belongs to the active leader: compare key paths only.
    auto pathKey = [](const std::vector<int>& keys) {
      return std::string(reinterpret_cast<const char*>(keys.data()), keys.size() * sizeof(int));
    };
    std::unordered_set<std::string> localPaths;
    localPaths.reserve(local.size());
    for (const auto& l : local) localPaths.insert(pathKey(l.result.triggerKeys));
    global.erase(std::remove_if(global.begin(), global.end(),
                                [&](const SortableResult& g) {
                                  return g.result.leaderKey == leaderKey &&
                                         localPaths.count(pathKey(g.result.triggerKeys)) > 0;
                                }),
                 global.end());
  }
  std::stable_sort(global.begin(), global.end(),
                   [](const SortableResult& a, const SortableResult& b) { return scalarLess(a.sortKey, b.sortKey); });

  std::vector<HintSearchResult> out;
  out.reserve(local.size() + global.size());
  for (auto& r : local) out.push_back(std::move(r.result));
  for (auto& r : global) out.push_back(std::move(r.result));
  return out;
}

std::optional<QString> searchCharacter(int keyCode) {
  if (keyCode == 49) return QStringLiteral(" ");
  const auto& table = keyNameTable();
  const auto it = table.constFind(keyCode);
  if (it == table.constEnd()) return std::nullopt;
  const QString& name = it.value();
  const bool oneCharacter = name.size() == 1 || (name.size() == 2 && name.at(0).isHighSurrogate() &&
                                                 name.at(1).isLowSurrogate());
  if (!oneCharacter) return std::nullopt;
  return name.toLower();
}

}  // namespace HintSearch
