#pragma once
// The quick-filter language of the key-bindings editor: alternatives separated
// by "or" or "|", each made of conditions separated by "and" or ",", each
// condition an optional column word, ":" or "=", and a value.
#include <QString>
#include <QStringList>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "model/Action.h"
#include "model/ApplicationScope.h"
#include "model/FlatKeysAndActionRow.h"
#include "model/LeaderKey.h"

namespace editor {

enum class KeyBindingSearchColumn { all, keys, action, target, scope, status };

const std::vector<KeyBindingSearchColumn>& allSearchColumns();
// "All", "Keys", "Action", "Target", "Scope", "Status".
QString rawValue(KeyBindingSearchColumn column);
// The title shown in a filter summary (localized); empty for `all`.
QString displayTitle(KeyBindingSearchColumn column);
// The column a column word names (lower-cased before comparing), or nothing.
std::optional<KeyBindingSearchColumn> columnForPrefix(const QString& prefix);

struct KeyBindingFilterCondition {
  KeyBindingSearchColumn column = KeyBindingSearchColumn::all;
  QString value;  // trimmed, never empty in a parsed filter
  bool operator==(const KeyBindingFilterCondition&) const = default;
};

size_t qHash(const KeyBindingFilterCondition& condition, size_t seed = 0);

struct KeyBindingFilterExpression {
  // OR of ANDs.
  std::vector<std::vector<KeyBindingFilterCondition>> alternatives;

  // The parsed filter; nothing when the text holds no usable condition.
  static std::optional<KeyBindingFilterExpression> from(const QString& text);

  bool matches(const FlatKeysAndActionRow& row) const;

  // "Shortcut: a AND b OR Scope: x".
  QString displayText() const;

  bool operator==(const KeyBindingFilterExpression& other) const { return alternatives == other.alternatives; }
};

// The pieces of `text` around the non-overlapping matches of `pattern`, each
// trimmed; empty pieces stay. A pattern that does not compile, or a match
// that runs into the engine's work limit, leaves the rest in one piece.
QStringList splitFilterText(const QString& text, const QString& pattern);
// (column, value) of one condition text.
std::pair<KeyBindingSearchColumn, QString> parseFilterInput(const QString& text);

// Search texts of a row (fixed English; built for searching only).
QString searchableText(const FlatKeysAndActionRow& row, KeyBindingSearchColumn column);
// The "+" of combinations ("Ctrl+K") as a space, white space collapsed.
QString normalizedSearchText(const QString& text);

QString keyBindingLeaderKeySearchText(const LeaderKey& leaderKey);
QString keyBindingTriggerSearchText(const FlatKeysAndActionRow& row);
QString keyBindingConflictTriggerText(const FlatKeysAndActionRow& row);
QString keyBindingActionKindText(const Action::Kind& kind);
QString keyBindingFilterSearchText(const ApplicationScope& scope);

struct ActionTargetSearchTerms {
  std::optional<QString> primary;
  std::optional<QString> secondary;
  std::optional<QString> detail;
};
ActionTargetSearchTerms actionTargetSearchTerms(const Action& action);

}  // namespace editor
