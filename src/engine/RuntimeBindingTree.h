#pragma once
// The runtime binding tree: the enabled rows that apply to the frontmost
// application, turned into one tree of trigger keys per leader key. The key
// engine walks it one trigger key at a time; it is rebuilt whenever the rows or
// the frontmost application change.
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>
#include <utility>
#include <vector>

#include "model/Action.h"
#include "model/FlatKeysAndActionRow.h"
#include "model/KeyGroupNames.h"
#include "model/LeaderKey.h"

// The binding whose key path ends at a node.
struct RuntimeBindingAction {
  QUuid bindingID;  // the row's id
  Action action;
  // How a hold leader continues after the action (0 when the row has none).
  int holdContinuationIndexAfterAction = 0;
  // What hint search matches against: key names, description, group name,
  // target application path and accessory help text, one per line.
  QString searchText;

  bool operator==(const RuntimeBindingAction&) const = default;
};

// One node of a leader's tree. A node may carry both an action and children
// (a shorter binding that is a prefix of longer ones).
class RuntimeBindingNode {
 public:
  std::optional<RuntimeBindingAction> action;

  // The child reached by this key, or null (children in key-code order).
  const RuntimeBindingNode* child(int keyCode) const;
  // The child for this key, created empty when missing. Children added this
  // way are out of order until sortChildren() is called.
  RuntimeBindingNode& childForInsertion(int keyCode);
  // Puts the children of this node and of all nodes below in key-code order.
  void sortChildren();
  bool hasChildren() const { return !childKeyCodes_.empty(); }
  size_t childCount() const { return childKeyCodes_.size(); }
  // Children in ascending key-code order.
  const std::vector<int>& childKeyCodes() const { return childKeyCodes_; }
  const std::vector<RuntimeBindingNode>& childNodes() const { return childNodes_; }

  bool operator==(const RuntimeBindingNode&) const = default;

 private:
  // Kept sorted by key code, in parallel: the walk is one binary search over a
  // small contiguous array per key.
  std::vector<int> childKeyCodes_;
  std::vector<RuntimeBindingNode> childNodes_;
};

// The trees of all leader keys: a small dictionary from leader key to root
// node, kept in leader-key order so that every walk over it is deterministic.
class RuntimeBindings {
 public:
  using Entry = std::pair<LeaderKey, RuntimeBindingNode>;

  const RuntimeBindingNode* find(const LeaderKey& leaderKey) const;
  // The root for this leader, created empty when missing.
  RuntimeBindingNode& rootForInsertion(const LeaderKey& leaderKey);
  // Orders the children of every tree (see RuntimeBindingNode::sortChildren);
  // lookups need it after insertions.
  void sortChildren() {
    for (Entry& entry : entries_) entry.second.sortChildren();
  }
  bool contains(const LeaderKey& leaderKey) const { return find(leaderKey) != nullptr; }
  bool isEmpty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }

  bool operator==(const RuntimeBindings&) const = default;

 private:
  std::vector<Entry> entries_;
};

// Canonical forms of application paths (standardized, symbolic links followed,
// /private aliases removed), computed once per path and kept for the run.
// Safe to use from any thread.
class CanonicalApplicationPathCache {
 public:
  QString canonicalPath(const QString& path);
  // "/private/var/x" -> "/var/x", "/private/tmp" -> "/tmp"; others unchanged.
  static QString normalizedPrivateAliasPath(const QString& path);

 private:
  QMutex lock_;
  QHash<QString, QString> canonicalPathsByPath_;
};

namespace platform {
class Workspace;
}

namespace RuntimeBindingTreeBuilder {

// The trees for the rows that are enabled, have trigger keys and whose scope
// admits the frontmost application. Hold leaders that share a key code share one
// tree; a later row with the same leader and keys replaces an earlier one.
// `workspace` finds the browser of focus-tab actions for the search text.
RuntimeBindings tree(const std::vector<FlatKeysAndActionRow>& rows, const std::optional<QString>& frontmostAppPath,
                     const std::vector<KeyBindingGroupMetadata>& groupMetadata,
                     const platform::Workspace* workspace = nullptr);

// Whether the application at `path` is one of `paths`: exact match first, then
// by canonical path. Safe to call from any thread.
bool contains(const QSet<QString>& paths, const QString& applicationAtPath);

// Whether a scope admits the frontmost application.
bool scopeAdmits(const ApplicationScope& scope, const std::optional<QString>& frontmostAppPath);

// The process-wide cache behind `contains`.
CanonicalApplicationPathCache& canonicalPathCache();

}  // namespace RuntimeBindingTreeBuilder
