#pragma once
// The quick-filter language of the key-bindings editor: alternatives separated
// by "or" or "|", each made of conditions separated by "and" or ",", each
// condition an optional column word, ":" or "=", and a value.
#include <QString>
#include <QStringList>
#include <array>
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

// The search texts of one row, each built when a condition first needs it and
// kept for later matches of the same row. Whoever keeps one drops it when the
// row changes.
class KeyBindingRowSearchTexts {
 public:
  const QString& text(const FlatKeysAndActionRow& row, KeyBindingSearchColumn column);
  // Whether the column's text holds `value` (`foldedValue` is its lower-cased
  // form when it is plain ASCII, else empty), ignoring case, and for values
  // with spaces or "+" after normalizing both. The shortcut column matches
  // whole key names instead: "t" finds the key T, not every "then" and "tap".
  bool contains(const FlatKeysAndActionRow& row, KeyBindingSearchColumn column, const QString& value,
                const QString& foldedValue);

 private:
  QString allText(const FlatKeysAndActionRow& row);

  std::array<std::optional<QString>, 6> m_texts;
  std::array<std::optional<QString>, 6> m_normalized;
  // Lower-cased copies of the ASCII texts (empty optional: not built; null
  // string: the text is not ASCII).
  std::array<std::optional<QString>, 6> m_folded;
  std::array<std::optional<QString>, 6> m_normalizedFolded;
  // The shortcut column's text split into case-folded words, per line.
  std::optional<std::vector<QStringList>> m_keyWords;
};

struct KeyBindingFilterExpression {
  // OR of ANDs.
  std::vector<std::vector<KeyBindingFilterCondition>> alternatives;

  // The parsed filter; nothing when the text holds no usable condition.
  static std::optional<KeyBindingFilterExpression> from(const QString& text);

  bool matches(const FlatKeysAndActionRow& row) const;
  // The same, reusing (and filling) the row's search texts.
  bool matches(const FlatKeysAndActionRow& row, KeyBindingRowSearchTexts& texts) const;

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
