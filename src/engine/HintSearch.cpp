#include "engine/HintSearch.h"

#include <QMap>
#include <algorithm>
#include <string>
#include <unordered_set>

#include "model/KeyCodes.h"

namespace HintSearch {

namespace {

// A UTF-16 unit mapped so that comparing mapped units orders strings by
// Unicode scalar values (surrogates above the rest of the basic plane).
char16_t scalarOrderUnit(char16_t unit) {
  if (unit >= 0xD800 && unit < 0xE000) return static_cast<char16_t>(unit + 0x2000);
  if (unit >= 0xE000) return static_cast<char16_t>(unit - 0x800);
  return unit;
}

// The key-name table is fixed for the run; keep one copy for the searches.
const QMap<int, QString>& keyNameTable() {
  static const QMap<int, QString> table = stringsByKeyCode();
  return table;
}

QString resultKeyName(int keyCode) {
  const auto& table = keyNameTable();
  const auto it = table.constFind(keyCode);
  if (it != table.constEnd()) return it.value();
  return keyNameOrUnknown(keyCode);  // Space has no table entry but a name
}

// Key paths of the active leader's local results, which the global part leaves out.
using PathSet = std::unordered_set<std::string>;
std::string pathKey(const std::vector<int>& keys) {
  return std::string(reinterpret_cast<const char*>(keys.data()), keys.size() * sizeof(int));
}

struct SortableResult {
  QString sortKey;  // NFC form of the key name
  HintSearchResult result;
};

// Case-insensitive containment with Unicode simple case folding, as Qt's
// case-insensitive search does. Queries are short and mostly ASCII, so this
// compares folded characters in place instead of folding whole texts.
class QueryMatcher {
 public:
  explicit QueryMatcher(const QString& query) : query_(query) {
    folded_.reserve(query.size());
    for (QChar c : query) {
      if (c.unicode() >= 0x80 || c.isSurrogate()) ascii_ = false;
      folded_.push_back(fold(c.unicode()));
    }
  }
  bool isEmpty() const { return query_.isEmpty(); }
  // Whether the key name, a line feed and the binding's search text contain
  // the query. Without a line break in the query the two parts can be matched
  // apart, which saves joining them for every binding.
  bool matches(const QString& keyName, const QString& searchText) const {
    if (query_.contains(QLatin1Char('\n'))) return matches(QString(keyName + QLatin1Char('\n') + searchText));
    return matches(keyName) || matches(searchText);
  }
  bool matches(QStringView text) const {
    if (query_.isEmpty()) return true;
    if (!ascii_) return text.contains(query_, Qt::CaseInsensitive);
    const qsizetype n = text.size();
    const qsizetype m = static_cast<qsizetype>(folded_.size());
    const QChar* data = text.data();
    for (qsizetype i = 0; i + m <= n; ++i) {
      qsizetype j = 0;
      while (j < m && fold(data[i + j].unicode()) == folded_[static_cast<size_t>(j)]) ++j;
      if (j == m) return true;
    }
    return false;
  }

 private:
  static char16_t fold(char16_t c) {
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    return QChar::toCaseFolded(c);
  }
  QString query_;
  std::vector<char16_t> folded_;
  bool ascii_ = true;
};

// Depth first, in order, with a stack of its own: trees nest one level per key.
void collect(const RuntimeBindingNode& top, const LeaderKey& leaderKey, std::vector<int>& prefix,
             const QString& namePrefix, bool includesRootAction, const QueryMatcher& matcher,
             const PathSet* skippedPaths, std::vector<SortableResult>& out) {
  const auto visit = [&](const RuntimeBindingNode& node, const QString& name) {
    if (!node.action) return;
    const auto kindCase = node.action->action.kind.kindCase();
    if (kindCase != Action::Kind::Case::internalMethod && kindCase != Action::Kind::Case::reWaitTriggerKeys &&
        (!skippedPaths || skippedPaths->count(pathKey(prefix)) == 0) && matcher.matches(name, node.action->searchText)) {
      // Built in one go: a default action would draw a fresh random id.
      HintSearchResult result{leaderKey, prefix, name, name + QLatin1Char('\n') + node.action->searchText,
                              *node.action};
      QString sortKey = canonicalForm(result.keyName);
      out.push_back({std::move(sortKey), std::move(result)});
    }
  };
  if (includesRootAction) visit(top, namePrefix);
  struct Level {
    const RuntimeBindingNode* node;
    QString name;
    size_t next;
  };
  std::vector<Level> levels{{&top, namePrefix, 0}};
  while (!levels.empty()) {
    Level& level = levels.back();
    const auto& keys = level.node->childKeyCodes();
    if (level.next == keys.size()) {
      levels.pop_back();
      if (!levels.empty()) prefix.pop_back();  // the finished level's key
      continue;
    }
    const size_t i = level.next++;
    const QString key = resultKeyName(keys[i]);
    QString name = level.name.isEmpty() ? key : level.name + QLatin1Char(' ') + key;
    const RuntimeBindingNode& child = level.node->childNodes()[i];
    prefix.push_back(keys[i]);
    visit(child, name);
    levels.push_back({&child, std::move(name), 0});
  }
}

void sortByKeyName(std::vector<SortableResult>& results) {
  std::stable_sort(results.begin(), results.end(),
                   [](const SortableResult& a, const SortableResult& b) { return scalarLess(a.sortKey, b.sortKey); });
}

// The results under `node` that match the query, sorted by key name.
std::vector<SortableResult> filteredResults(const RuntimeBindingNode& node, const LeaderKey& leaderKey,
                                            const std::vector<int>& prefix, const QueryMatcher& matcher,
                                            bool includesLeaderInKeyName, bool includesRootAction,
                                            const PathSet* skippedPaths = nullptr, bool sorted = true) {
  std::vector<SortableResult> out;
  std::vector<int> path = prefix;
  QString namePrefix;
  if (includesLeaderInKeyName) namePrefix = leaderKey.keyShortName();
  for (int key : prefix) {
    if (!namePrefix.isEmpty()) namePrefix += QLatin1Char(' ');
    namePrefix += resultKeyName(key);
  }
  collect(node, leaderKey, path, namePrefix, includesRootAction, matcher, skippedPaths, out);
  if (sorted) sortByKeyName(out);
  return out;
}

}  // namespace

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

QString canonicalForm(const QString& text) {
  for (QChar c : text) {
    if (c.unicode() >= 0x300) return text.normalized(QString::NormalizationForm_C);
  }
  return text;
}

bool keyNameLess(const QString& a, const QString& b) {
  return scalarLess(a.normalized(QString::NormalizationForm_C), b.normalized(QString::NormalizationForm_C));
}

std::vector<HintSearchResult> searchResults(const RuntimeBindings& bindings, const LeaderKey& leaderKey,
                                            const std::vector<int>& keyedSoFar, const QString& query) {
  const QueryMatcher q(query.trimmed());

  std::vector<SortableResult> local;
  if (const RuntimeBindingNode* root = bindings.find(leaderKey)) {
    const RuntimeBindingNode* node = root;
    for (int key : keyedSoFar) {
      node = node->child(key);
      if (!node) break;
    }
    if (node) local = filteredResults(*node, leaderKey, keyedSoFar, q, false, keyedSoFar.empty());
  }

  // Every local result belongs to the active leader: its walk in the global
  // part skips their key paths.
  PathSet localPaths;
  localPaths.reserve(local.size());
  for (const auto& l : local) localPaths.insert(pathKey(l.result.triggerKeys));
  std::vector<SortableResult> global;
  for (const auto& [leader, root] : bindings) {
    std::vector<SortableResult> part =
        filteredResults(root, leader, {}, q, true, true, leader == leaderKey && !localPaths.empty() ? &localPaths : nullptr,
                        /*sorted=*/false);  // sorted together below
    for (auto& r : part) global.push_back(std::move(r));
  }
  sortByKeyName(global);

  std::vector<HintSearchResult> out;
  out.reserve(local.size() + global.size());
  for (auto& r : local) out.push_back(std::move(r.result));
  for (auto& r : global) out.push_back(std::move(r.result));
  return out;
}

std::optional<QString> searchCharacter(int keyCode) {
  if (keyCode == KeyCodes::space) return QStringLiteral(" ");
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
