/*
 * Builds one tree of trigger keys per leader key from flat rows and answers lookups in it. tree()
 * filters rows by enabled state, keys and application scope, picks one leader for each held key
 * code, then inserts each kept row's action with its search text and sorts the result. Insertion
 * scans unsorted children while child() needs them sorted, so sortChildren() has to run between
 * the two. Scope checks compare application paths as written first, then in canonical form through
 * a process-wide cache guarded by a mutex.
 */
#include "engine/RuntimeBindingTree.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStringList>
#include <algorithm>
#include <array>

#include "model/ActionTexts.h"
#include "model/KeyCodes.h"

// ---- Nodes

const RuntimeBindingNode* RuntimeBindingNode::child(int keyCode) const {
  // lower_bound gives the first key not below keyCode, so equality still has to be checked: with
  // keys {3, 7, 9}, 7 lands on index 1 and matches, while 8 lands on 9 and gives null.
  const auto it = std::lower_bound(childKeyCodes_.begin(), childKeyCodes_.end(), keyCode);
  if (it == childKeyCodes_.end() || *it != keyCode) return nullptr;
  return &childNodes_[static_cast<size_t>(it - childKeyCodes_.begin())];
}

RuntimeBindingNode& RuntimeBindingNode::childForInsertion(int keyCode) {
  // While building, children are appended and found by a linear scan over the
  // small contiguous key array; sortChildren() orders them once at the end.
  const auto it = std::find(childKeyCodes_.begin(), childKeyCodes_.end(), keyCode);
  if (it != childKeyCodes_.end()) return childNodes_[static_cast<size_t>(it - childKeyCodes_.begin())];
  // Key and node are appended together because the two arrays are matched by index. The append may
  // move this node's other children, so references from earlier calls no longer hold.
  childKeyCodes_.push_back(keyCode);
  childNodes_.emplace_back();
  return childNodes_.back();
}

void RuntimeBindingNode::sortChildren() {
  // Every node of the tree, with a stack of its own: trees nest one level per key.
  std::vector<RuntimeBindingNode*> stack{this};
  while (!stack.empty()) {
    RuntimeBindingNode& node = *stack.back();
    stack.pop_back();
    std::vector<int>& childKeyCodes = node.childKeyCodes_;
    if (!std::is_sorted(childKeyCodes.begin(), childKeyCodes.end())) {
      std::vector<size_t> order(childKeyCodes.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      // Sorts indices instead of keys, so both arrays can be rearranged the same way: keys {9, 3,
      // 7} give the order {1, 2, 0}. Keys are unique within a node, so ties cannot arise.
      std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return childKeyCodes[a] < childKeyCodes[b]; });
      std::vector<int> keys;
      std::vector<RuntimeBindingNode> nodes;
      keys.reserve(order.size());
      nodes.reserve(order.size());
      for (size_t i : order) {
        keys.push_back(childKeyCodes[i]);
        nodes.push_back(std::move(node.childNodes_[i]));
      }
      childKeyCodes = std::move(keys);
      node.childNodes_ = std::move(nodes);
    }
    // Pointers are taken only after the sorted vector is in place; taken earlier, they would point
    // at moved-from nodes.
    for (RuntimeBindingNode& child : node.childNodes_) stack.push_back(&child);
  }
}

const RuntimeBindingNode* RuntimeBindings::find(const LeaderKey& leaderKey) const {
  for (const Entry& entry : entries_) {
    if (entry.first == leaderKey) return &entry.second;
  }
  return nullptr;
}

RuntimeBindingNode& RuntimeBindings::rootForInsertion(const LeaderKey& leaderKey) {
  // Inserting at the lower bound keeps the entries in leader order without a sort. The returned
  // reference holds only until another leader is inserted, which may shift or reallocate the
  // entries.
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), leaderKey,
                                   [](const Entry& entry, const LeaderKey& key) { return entry.first < key; });
  if (it != entries_.end() && it->first == leaderKey) return it->second;
  return entries_.insert(it, Entry{leaderKey, RuntimeBindingNode{}})->second;
}

// ---- Canonical application paths

QString CanonicalApplicationPathCache::canonicalPath(const QString& path) {
  {
    QMutexLocker locker(&lock_);
    const auto it = canonicalPathsByPath_.constFind(path);
    if (it != canonicalPathsByPath_.constEnd()) return it.value();
  }
  // Resolved outside the lock: it touches the file system.
  QString standardized = QDir::cleanPath(path);
  const QFileInfo info(standardized);
  // canonicalFilePath is empty for a path that does not exist; such a path is
  // compared in its standardized form.
  const QString resolved = info.exists() ? info.canonicalFilePath() : standardized;
  QString canonical = normalizedPrivateAliasPath(resolved.isEmpty() ? standardized : resolved);
  // Two threads that miss on the same path both resolve it and store their result; the later
  // insert replaces the earlier one.
  QMutexLocker locker(&lock_);
  canonicalPathsByPath_.insert(path, canonical);
  return canonical;
}

QString CanonicalApplicationPathCache::normalizedPrivateAliasPath(const QString& path) {
  static const std::array<QString, 3> aliases = {QStringLiteral("/private/tmp"), QStringLiteral("/private/var"),
                                                 QStringLiteral("/private/etc")};
  // The slash in the prefix test leaves names such as /private/tmpfiles alone. Dropping eight
  // characters removes "/private" and keeps the slash after it.
  for (const QString& alias : aliases) {
    if (path == alias || path.startsWith(alias + QLatin1Char('/'))) return path.mid(8);
  }
  return path;
}

// ---- Builder

namespace {

// Names of trigger keys for the search text, looked up once per build.
class KeyNames {
 public:
  KeyNames() : table_(stringsByKeyCode()) {
    for (auto it = table_.constBegin(); it != table_.constEnd(); ++it) {
      if (it.key() >= 0 && it.key() < static_cast<int>(fast_.size())) fast_[static_cast<size_t>(it.key())] = it.value();
    }
  }
  // Codes 0 to 127 are answered from the array; a null entry there, or a code outside that range,
  // falls back to the table and then to displayString().
  QString name(int keyCode) const {
    if (keyCode >= 0 && keyCode < static_cast<int>(fast_.size()) && !fast_[static_cast<size_t>(keyCode)].isNull())
      return fast_[static_cast<size_t>(keyCode)];
    const auto it = table_.constFind(keyCode);
    if (it != table_.constEnd()) return it.value();
    return displayString(keyCode);
  }

 private:
  QMap<int, QString> table_;
  std::array<QString, 128> fast_;
};

// The first row seen for a held key code supplies the shared leader, unless it lacks
// keepsTapFunction and a later row has it. With flags false, true, true the second row's leader is
// used.
QHash<int, LeaderKey> canonicalHoldLeadersByKeyCode(const std::vector<const FlatKeysAndActionRow*>& rows) {
  QHash<int, LeaderKey> result;
  for (const FlatKeysAndActionRow* row : rows) {
    const LeaderKey::HoldInfo* hold = row->leaderKey.holdInfo();
    if (!hold) continue;
    auto it = result.find(hold->keyCode);
    if (it == result.end()) {
      result.insert(hold->keyCode, row->leaderKey);
    } else if (!it.value().holdInfo()->keepsTapFunction && hold->keepsTapFunction) {
      it.value() = row->leaderKey;
    }
  }
  return result;
}

QString searchText(const FlatKeysAndActionRow& row, const LeaderKey& leaderKey,
                   const QHash<QString, KeyBindingGroupMetadata>& groupLookup, const KeyNames& names,
                   const platform::Workspace* workspace) {
  // The pieces are gathered first so the text is allocated once: this runs for
  // every binding at every application switch.
  QString description = row.action.actionDescription && !row.action.actionDescription->isEmpty()
                            ? *row.action.actionDescription
                            : hintDescription(row.action.kind);
  std::optional<QString> groupName;
  if (!groupLookup.isEmpty()) groupName = KeyBindingGroupMetadata::nameFor(leaderKey, row.keys, groupLookup);
  const std::optional<QString> path = hintTargetApplicationPath(row.action.kind, workspace);
  const std::optional<QString> help = hintAccessoryHelpText(row.action.kind);

  std::array<QString, 8> keyNames;
  const size_t inlineKeys = std::min(row.keys.size(), keyNames.size());
  // Leaves room for the spaces between keys and up to four line breaks. Names past the eighth key
  // are not counted; they are looked up while appending.
  qsizetype length = description.size() + static_cast<qsizetype>(row.keys.size()) + 4;
  for (size_t i = 0; i < inlineKeys; ++i) {
    keyNames[i] = names.name(row.keys[i]);
    length += keyNames[i].size();
  }
  if (groupName) length += groupName->size();
  if (path) length += path->size();
  if (help) length += help->size();

  QString text;
  text.reserve(length);
  for (size_t i = 0; i < row.keys.size(); ++i) {
    if (i > 0) text += QLatin1Char(' ');
    text += i < inlineKeys ? keyNames[i] : names.name(row.keys[i]);
  }
  text += QLatin1Char('\n');
  text += description;
  // An absent piece leaves out its line, so the third line can be a path when there is no group
  // name.
  for (const std::optional<QString>* line : {static_cast<const std::optional<QString>*>(&groupName), &path, &help}) {
    if (*line) {
      text += QLatin1Char('\n');
      text += **line;
    }
  }
  return text;
}

// Adds the action at the end of the key path, replacing one already there.
void insert(const std::vector<int>& keys, RuntimeBindingAction action, RuntimeBindingNode& root) {
  RuntimeBindingNode* node = &root;
  // Missing nodes on the way are created without an action, and existing ones keep theirs: [1, 2]
  // followed by [1] leaves node 1 with both an action and a child.
  for (int key : keys) node = &node->childForInsertion(key);
  node->action = std::move(action);
}

}  // namespace

namespace RuntimeBindingTreeBuilder {

CanonicalApplicationPathCache& canonicalPathCache() {
  static CanonicalApplicationPathCache* cache = new CanonicalApplicationPathCache();  // kept for the whole run
  return *cache;
}

bool contains(const QSet<QString>& paths, const QString& applicationAtPath) {
  if (paths.contains(applicationAtPath)) return true;
  if (paths.isEmpty()) return false;
  CanonicalApplicationPathCache& cache = canonicalPathCache();
  const QString canonical = cache.canonicalPath(applicationAtPath);
  for (const QString& path : paths) {
    if (cache.canonicalPath(path) == canonical) return true;
  }
  return false;
}

// With no known frontmost application, an all-but scope admits and a listing scope refuses. An
// empty list means everywhere for the former and nowhere for the latter.
bool scopeAdmits(const ApplicationScope& scope, const std::optional<QString>& frontmostAppPath) {
  if (scope.isAllBut()) {
    return !frontmostAppPath || scope.paths.isEmpty() || !contains(scope.paths, *frontmostAppPath);
  }
  return frontmostAppPath && !scope.paths.isEmpty() && contains(scope.paths, *frontmostAppPath);
}

RuntimeBindings tree(const std::vector<FlatKeysAndActionRow>& rows, const std::optional<QString>& frontmostAppPath,
                     const std::vector<KeyBindingGroupMetadata>& groupMetadata,
                     const platform::Workspace* workspace) {
  // Whether a scope path names the frontmost application, worked out once per
  // distinct path for this build (rows repeat the same few paths).
  QHash<QString, bool> pathIsFrontmost;
  auto scopeContainsFrontmost = [&](const QSet<QString>& paths) {
    if (paths.contains(*frontmostAppPath)) return true;
    for (const QString& path : paths) {
      auto it = pathIsFrontmost.constFind(path);
      // The one-path set makes the answer belong to this path alone, so other rows' sets can reuse
      // it.
      if (it == pathIsFrontmost.constEnd())
        it = pathIsFrontmost.insert(path, RuntimeBindingTreeBuilder::contains({path}, *frontmostAppPath));
      if (it.value()) return true;
    }
    return false;
  };
  std::vector<const FlatKeysAndActionRow*> kept;
  kept.reserve(rows.size());
  for (const FlatKeysAndActionRow& row : rows) {
    if (!row.enabled || row.keys.empty()) continue;
    const ApplicationScope& scope = row.applicationScope;
    bool admitted;
    if (scope.isAllBut())
      admitted = !frontmostAppPath || scope.paths.isEmpty() || !scopeContainsFrontmost(scope.paths);
    else
      admitted = frontmostAppPath && !scope.paths.isEmpty() && scopeContainsFrontmost(scope.paths);
    if (admitted) kept.push_back(&row);
  }

  // Built from the admitted rows only, so a disabled or out-of-scope row cannot decide the shared
  // leader. Each kept hold row gets an entry here, which the unchecked lookup below relies on.
  const QHash<int, LeaderKey> holdLeaders = canonicalHoldLeadersByKeyCode(kept);
  const QHash<QString, KeyBindingGroupMetadata> groupLookup = KeyBindingGroupMetadata::lookup(groupMetadata);
  const KeyNames names;

  RuntimeBindings result;
  for (const FlatKeysAndActionRow* row : kept) {
    const LeaderKey& leader =
        row->leaderKey.isHold() ? *holdLeaders.constFind(row->leaderKey.holdInfo()->keyCode) : row->leaderKey;
    RuntimeBindingAction action{row->id, row->action, row->holdContinuationIndexAfterAction.value_or(0),
                                searchText(*row, leader, groupLookup, names, workspace)};
    // Row order decides which duplicate wins. The root reference is used up before the next row
    // can shift the entries.
    insert(row->keys, std::move(action), result.rootForInsertion(leader));
  }
  result.sortChildren();
  return result;
}

}  // namespace RuntimeBindingTreeBuilder
