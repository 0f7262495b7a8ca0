#pragma once
// The JSON text of model values, written straight into a byte buffer without
// building Qt JSON objects first. Large configurations are saved through these:
// building and disposing of a QJsonObject per value costs several times more
// than writing the text.
//
// Each function appends exactly what common::writeJSON(value.toJSON()) gives
// (pretty form: keys sorted, two-space indent, no trailing line feed), shifted
// to `depth`: after every line feed come 2 * depth more blanks, so the text can
// stand as a member value or array element `depth` levels deep. The first
// line gets no indent; the caller has written it.
//
// They throw EncodingError where toJSON() does (a delay that is not finite)
// and then leave `out` as it was.
#include <QByteArray>
#include <cstddef>
#include <vector>

#include "model/Action.h"
#include "model/ApplicationScope.h"
#include "model/CommandTree.h"
#include "model/FlatKeysAndActionRow.h"
#include "model/HotKey.h"
#include "model/Keystroke.h"
#include "model/LeaderKey.h"

void appendJSONText(QByteArray& out, const FlatKeysAndActionRow& row, int depth = 0);
void appendJSONText(QByteArray& out, const CommandTree& tree, int depth = 0);
void appendJSONText(QByteArray& out, const CommandTreeNode& node, int depth = 0);
void appendJSONText(QByteArray& out, const CommandTreeAction& action, int depth = 0);
void appendJSONText(QByteArray& out, const Action& action, int depth = 0);
void appendJSONText(QByteArray& out, const Action::Kind& kind, int depth = 0);
void appendJSONText(QByteArray& out, const ApplicationScope& scope, int depth = 0);
void appendJSONText(QByteArray& out, const LeaderKey& leaderKey, int depth = 0);
void appendJSONText(QByteArray& out, const HotKey& hotKey, int depth = 0);
void appendJSONText(QByteArray& out, const Keystroke& keystroke, int depth = 0);
// An array of tree actions ("[]" when empty), as a tree or node writes it.
void appendJSONText(QByteArray& out, const std::vector<CommandTreeAction>& actions, int depth = 0);
// The quoted UUID text as stored (uuidText).
void appendUuidJSONText(QByteArray& out, const QUuid& id);

// The flat rows of command trees (what CommandTree::bindings gives, in the same
// order) as references into the trees, so that writing them copies nothing.
// Valid while the trees are.
class FlatRowRefs {
 public:
  explicit FlatRowRefs(const std::vector<CommandTree>& trees);

  std::size_t size() const { return m_rows.size(); }
  // Appends the JSON text of row `index`, as appendJSONText of that row would.
  void appendJSONText(QByteArray& out, std::size_t index, int depth = 0) const;

 private:
  struct Row {
    const CommandTreeAction* action;
    const LeaderKey* leaderKey;
    std::size_t keysBegin;  // into m_keys
    std::size_t keysCount;
  };
  std::vector<Row> m_rows;
  std::vector<int> m_keys;
};
