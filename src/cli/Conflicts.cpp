/*
 * Finds key bindings that would compete for the same key presses. Two rows go through testPair(),
 * which compares their leaders, then their scopes by way of keyBindingScope() and scopesOverlap(),
 * then their trigger keys with prefixRelationship(). Both conflicts() overloads take their answers
 * from it, so the rule for a pair lives in one place. A row without the expected shape yields no
 * conflict, not an error.
 */
#include "cli/Conflicts.h"

#include <QHash>
#include <algorithm>

#include "cli/KeyBindingModel.h"

namespace cli {

namespace {

bool containsPath(const QStringList& paths, const QString& path) {
  for (const QString& p : paths) {
    if (jsonEquals(p, path)) return true;
  }
  return false;
}

bool anyNotIn(const QStringList& paths, const QStringList& excluded) {
  for (const QString& p : paths) {
    if (!containsPath(excluded, p)) return true;
  }
  return false;
}

// Entries that are no whole number are dropped and the rest close up: [4, "x", 5] is compared as
// 4, 5.
QList<qint64> triggerKeys(const QJsonArray& keys) {
  QList<qint64> result;
  for (const QJsonValue& key : keys) {
    if (auto code = wholeNumber(key)) result.append(*code);
  }
  return result;
}

std::optional<KeyBindingConflict> testPair(const QJsonValue& first, const QJsonValue& second) {
  if (!first.isObject() || !second.isObject()) return std::nullopt;
  const QJsonObject a = first.toObject();
  const QJsonObject b = second.toObject();
  if (a.isEmpty() || b.isEmpty()) return std::nullopt;
  // Checked first so that two rows that both lack a leader don't count as sharing one.
  if (!a.contains(QStringLiteral("leaderKey")) || !b.contains(QStringLiteral("leaderKey"))) return std::nullopt;
  const auto holdA = holdLeaderKeyCode(first);
  const auto holdB = holdLeaderKeyCode(second);
  // Two hold leaders are compared by key code alone, so other differences in their JSON don't
  // matter. In any other combination the whole leader values must be equal.
  if (holdA && holdB) {
    if (*holdA != *holdB) return std::nullopt;
  } else if (!jsonEquals(a.value(QStringLiteral("leaderKey")), b.value(QStringLiteral("leaderKey")))) {
    return std::nullopt;
  }
  const QJsonValue keysA = a.value(QStringLiteral("keys"));
  const QJsonValue keysB = b.value(QStringLiteral("keys"));
  if (!keysA.isArray() || !keysB.isArray()) return std::nullopt;
  if (!scopesOverlap(keyBindingScope(first), keyBindingScope(second))) return std::nullopt;
  auto relation = prefixRelationship(triggerKeys(keysA.toArray()), triggerKeys(keysB.toArray()));
  if (!relation) return std::nullopt;
  // Only an explicit false disables a row; a missing or non-boolean value counts as enabled. A
  // pair with a disabled row is still reported, but as not blocking.
  auto enabled = [](const QJsonObject& row) {
    const QJsonValue v = row.value(QStringLiteral("enabled"));
    return !(v.isBool() && !v.toBool());
  };
  return KeyBindingConflict{*relation, enabled(a) && enabled(b), first, second};
}

}  // namespace

KeyBindingScope keyBindingScope(const QJsonValue& row) {
  // A row without a scope applies everywhere: all applications but none.
  if (!row.isObject() || !row.toObject().contains(QStringLiteral("applicationScope"))) {
    return KeyBindingScope{KeyBindingScope::Kind::allBut, {}, {}};
  }
  const QJsonValue scope = row.toObject().value(QStringLiteral("applicationScope"));
  if (scope.isObject() && !scope.toObject().isEmpty()) {
    auto paths = [](const QJsonValue& member, QStringList* out) {
      if (!member.isObject()) return false;
      const QJsonValue list = member.toObject().value(QStringLiteral("paths"));
      if (!list.isArray()) return false;
      for (const QJsonValue& p : list.toArray()) {
        if (p.isString()) out->append(p.toString());
      }
      return true;
    };
    QStringList list;
    // "allBut" is tried first, so it wins when a scope holds both members.
    if (paths(scope.toObject().value(QStringLiteral("allBut")), &list)) {
      return KeyBindingScope{KeyBindingScope::Kind::allBut, list, {}};
    }
    list.clear();
    if (paths(scope.toObject().value(QStringLiteral("only")), &list)) {
      return KeyBindingScope{KeyBindingScope::Kind::only, list, {}};
    }
  }
  // The raw value is kept because scopesOverlap() has nothing else to compare such scopes by.
  return KeyBindingScope{KeyBindingScope::Kind::unrecognized, {}, scope};
}

bool scopesOverlap(const KeyBindingScope& first, const KeyBindingScope& second) {
  using K = KeyBindingScope::Kind;
  if (first.kind == K::unrecognized && second.kind == K::unrecognized) return first.raw == second.raw;
  // A scope that can't be read is assumed to overlap a readable one, so a possible conflict is
  // shown, not hidden.
  if (first.kind == K::unrecognized || second.kind == K::unrecognized) return true;
  if (first.kind == K::allBut && second.kind == K::allBut) return true;
  // One listed application outside the exclusions is enough: all but {A, B} overlaps only {B, C}
  // through C. An empty "only" list overlaps nothing here.
  if (first.kind == K::allBut) return anyNotIn(second.paths, first.paths);
  if (second.kind == K::allBut) return anyNotIn(first.paths, second.paths);
  for (const QString& p : first.paths) {
    if (containsPath(second.paths, p)) return true;
  }
  return false;
}

// 4, 5 against 4, 5, 6 is "prefix", whichever comes first; against 4, 6 it is nothing. An empty
// list matches nothing, though it would formally be a prefix of every list.
std::optional<QString> prefixRelationship(const QList<qint64>& first, const QList<qint64>& second) {
  if (first.isEmpty() || second.isEmpty()) return std::nullopt;
  const qsizetype m = std::min(first.size(), second.size());
  for (qsizetype i = 0; i < m; ++i) {
    if (first.at(i) != second.at(i)) return std::nullopt;
  }
  return first.size() == second.size() ? QStringLiteral("exact") : QStringLiteral("prefix");
}

// The candidate's own row is not skipped: if `rows` contains it, it is tested against itself.
QList<KeyBindingConflict> conflicts(const QJsonValue& candidate, const QJsonArray& rows) {
  QList<KeyBindingConflict> result;
  for (const QJsonValue& row : rows) {
    if (auto conflict = testPair(candidate, row)) result.append(*conflict);
  }
  return result;
}

QList<KeyBindingConflict> conflicts(const QJsonArray& rows) {
  // Only rows with the same leader and the same first trigger key can
  // conflict, so pairs are tested within such buckets instead of all n² pairs.
  QHash<QString, QList<qsizetype>> buckets;
  QList<QString> order;
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const QJsonValue row = rows.at(i);
    if (!row.isObject()) continue;
    const QJsonObject object = row.toObject();
    if (!object.contains(QStringLiteral("leaderKey")) || !object.value(QStringLiteral("keys")).isArray()) continue;
    const QList<qint64> keys = triggerKeys(object.value(QStringLiteral("keys")).toArray());
    if (keys.isEmpty()) continue;
    QString leader;
    if (auto hold = holdLeaderKeyCode(row)) {
      leader = QStringLiteral("hold:") + QString::number(*hold);
    } else {
      leader = compactJSONString(object.value(QStringLiteral("leaderKey"))).normalized(QString::NormalizationForm_C);
    }
    // Hold code 49 with trigger keys 4, 5 gives "hold:49|4". Rows that testPair() would match must
    // get the same text here, or their conflict is missed.
    buckets[leader + QLatin1Char('|') + QString::number(keys.first())].append(i);
  }
  QList<std::pair<std::pair<qsizetype, qsizetype>, KeyBindingConflict>> found;
  for (auto it = buckets.constBegin(); it != buckets.constEnd(); ++it) {
    const QList<qsizetype>& members = it.value();
    for (qsizetype a = 0; a + 1 < members.size(); ++a) {
      for (qsizetype b = a + 1; b < members.size(); ++b) {
        if (auto conflict = testPair(rows.at(members[a]), rows.at(members[b]))) {
          found.append({{members[a], members[b]}, *conflict});
        }
      }
    }
  }
  // QHash iterates in no fixed order; sorting by index pair makes the result follow the rows, with
  // (0, 3) before (1, 2).
  std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  QList<KeyBindingConflict> result;
  for (const auto& entry : found) result.append(entry.second);
  return result;
}

}  // namespace cli
