#pragma once
// The stored form of the bindings: one tree per leader key, one node per
// trigger key, each binding at the node its key path reaches.
#include <QJsonObject>
#include <QUuid>
#include <optional>
#include <functional>
#include <span>
#include <vector>

#include "common/JSONDecoder.h"
#include "model/Action.h"
#include "model/ApplicationScope.h"
#include "model/FlatKeysAndActionRow.h"
#include "model/LeaderKey.h"

// One binding stored at a node: every field of a row but its key path and
// leader key, which the node's position gives, plus its place in the flat list.
struct CommandTreeAction {
  QUuid id;  // the binding's identity, equal to the row's id
  bool enabled = true;
  ApplicationScope applicationScope;
  Action action;
  std::optional<int> holdContinuationIndexAfterAction;
  int order = 0;

  // "id", "enabled", "applicationScope", "action", "order" are required;
  // "holdContinuationIndexAfterAction" is written only when present.
  QJsonObject toJSON() const;
  static CommandTreeAction fromJSON(const common::JSONDecoder& decoder);

  bool operator==(const CommandTreeAction&) const = default;
};

// One trigger key under its parent.
struct CommandTreeNode {
  QUuid id;
  int key = 0;
  std::vector<CommandTreeAction> actions;
  std::vector<CommandTreeNode> children;

  // "id", "key", "actions", "children", all required.
  QJsonObject toJSON() const;
  static CommandTreeNode fromJSON(const common::JSONDecoder& decoder);

  bool operator==(const CommandTreeNode& other) const;
};

// The bindings under one leader key.
struct CommandTree {
  QUuid id;
  LeaderKey leaderKey;
  std::vector<CommandTreeAction> actions;  // bindings with an empty key path
  std::vector<CommandTreeNode> children;   // the first trigger keys

  // "id", "leaderKey", "actions", "children", all required.
  QJsonObject toJSON() const;
  static CommandTree fromJSON(const common::JSONDecoder& decoder);

  // Builds one tree per distinct leader key, in order of first appearance;
  // siblings in order of first appearance; each action's order is the row's
  // index. Nothing is merged or dropped. Tree and node ids are fresh.
  static std::vector<CommandTree> trees(const std::vector<FlatKeysAndActionRow>& rows);
  static std::vector<CommandTree> trees(std::vector<FlatKeysAndActionRow>&& rows);  // moves the actions
  // Flattens the trees back into rows sorted by order (ties: by key path, then
  // by tree and depth-first position). Inverse of trees().
  static std::vector<FlatKeysAndActionRow> bindings(const std::vector<CommandTree>& trees);
  static std::vector<FlatKeysAndActionRow> bindings(std::vector<CommandTree>&& trees);  // moves the actions

  // Where each of n rows collected from trees depth-first goes in the flat
  // order that bindings() gives: the collected positions sorted by order,
  // ties by key path, then as collected. `orderAt(i)` and `keysAt(i)` describe
  // collected row i.
  static std::vector<size_t> flatOrder(size_t n, const std::function<int(size_t)>& orderAt,
                                       const std::function<std::span<const int>(size_t)>& keysAt);

  // The rows of this tree in depth-first order, each with its action's order.
  std::vector<std::pair<int, FlatKeysAndActionRow>> orderedRows() const;

  bool operator==(const CommandTree&) const = default;
};
