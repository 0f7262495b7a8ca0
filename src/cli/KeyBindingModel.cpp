#include "cli/KeyBindingModel.h"

#include <QUuid>
#include <algorithm>
#include <limits>

#include "cli/CLIError.h"
#include "cli/PathUtilities.h"
#include "cli/Summaries.h"

namespace cli {

namespace {

const QString kId = QStringLiteral("id");
const QString kEnabled = QStringLiteral("enabled");
const QString kScope = QStringLiteral("applicationScope");
const QString kKeys = QStringLiteral("keys");
const QString kAction = QStringLiteral("action");
const QString kLeaderKey = QStringLiteral("leaderKey");
const QString kHoldIndex = QStringLiteral("holdContinuationIndexAfterAction");
const QString kOrder = QStringLiteral("order");
const QString kActions = QStringLiteral("actions");
const QString kChildren = QStringLiteral("children");
const QString kKey = QStringLiteral("key");

QJsonObject asObject(const QJsonValue& value) { return value.isObject() ? value.toObject() : QJsonObject(); }

QList<qint64> keyPath(const QJsonValue& keys) {
  QList<qint64> path;
  if (!keys.isArray()) return path;
  for (const QJsonValue& key : keys.toArray()) {
    if (auto code = wholeNumber(key)) path.append(*code);
  }
  return path;
}

bool hasExactlyOneOf(const QJsonObject& object, std::initializer_list<const char*> names, QString* which) {
  int found = 0;
  for (const char* name : names) {
    if (object.contains(QString::fromLatin1(name))) {
      ++found;
      *which = QString::fromLatin1(name);
    }
  }
  return found == 1;
}

bool isUnsigned32(const QJsonValue& value) {
  if (!value.isDouble()) return false;
  const double d = value.toDouble();
  return d >= 0 && d <= 4294967295.0 && d == static_cast<double>(static_cast<qint64>(d));
}

bool isReadableHotKey(const QJsonValue& value) {
  if (!value.isObject()) return false;
  const QJsonObject hotKey = value.toObject();
  QString kind;
  if (!hasExactlyOneOf(hotKey, {"combo", "singleModifier"}, &kind)) return false;
  const QJsonValue infoValue = hotKey.value(kind).toObject().value(QStringLiteral("info"));
  if (!infoValue.isObject()) return false;
  const QJsonObject info = infoValue.toObject();
  if (kind == QLatin1String("combo")) {
    return isUnsigned32(info.value(QStringLiteral("keyCode"))) && isUnsigned32(info.value(QStringLiteral("modifiersCode")));
  }
  const QJsonValue modifier = info.value(QStringLiteral("singleTapModifier"));
  if (!modifier.isObject()) return false;
  QString name;
  return hasExactlyOneOf(modifier.toObject(), {"command", "shift", "option", "control"}, &name);
}

qint64 orderOf(const QJsonObject& entry) {
  const QJsonValue order = entry.value(kOrder);
  if (auto n = wholeNumber(order)) return *n;
  return std::numeric_limits<qint64>::max();
}

struct OrderedRow {
  qint64 order;
  QJsonObject row;
  QString summary;  // computed lazily for ties
};

void rowsFromActions(const QJsonValue& actions, const QJsonValue& leader, const QList<qint64>& path,
                     std::vector<OrderedRow>& out) {
  if (!actions.isArray()) return;
  QJsonArray keys;
  for (qint64 k : path) keys.append(double(k));
  for (const QJsonValue& entryValue : actions.toArray()) {
    const QJsonObject entry = asObject(entryValue);
    QJsonObject row;
    row.insert(kId, entry.contains(kId) ? entry.value(kId) : QJsonValue(newUUIDString()));
    row.insert(kEnabled, entry.contains(kEnabled) ? entry.value(kEnabled) : QJsonValue(true));
    row.insert(kScope, entry.contains(kScope) ? entry.value(kScope) : QJsonValue(defaultApplicationScope()));
    row.insert(kKeys, keys);
    row.insert(kAction, entry.contains(kAction) ? entry.value(kAction) : QJsonValue(QJsonObject()));
    row.insert(kLeaderKey, leader);
    if (entry.contains(kHoldIndex)) row.insert(kHoldIndex, entry.value(kHoldIndex));
    out.push_back(OrderedRow{orderOf(entry), row, {}});
  }
}

void rowsFromNode(const QJsonValue& nodeValue, const QJsonValue& leader, const QList<qint64>& prefix,
                  std::vector<OrderedRow>& out) {
  if (!nodeValue.isObject()) return;
  const QJsonObject node = nodeValue.toObject();
  auto key = wholeNumber(node.value(kKey));
  if (!key) return;
  QList<qint64> path = prefix;
  path.append(*key);
  rowsFromActions(node.value(kActions), leader, path, out);
  const QJsonValue children = node.value(kChildren);
  if (children.isArray()) {
    for (const QJsonValue& child : children.toArray()) rowsFromNode(child, leader, path, out);
  }
}

void insertEntry(const QJsonObject& entry, const QList<qint64>& keys, qsizetype index, QJsonObject& node) {
  if (index >= keys.size()) {
    // Taken out of the node first so that the append does not copy the array.
    const QJsonValue taken = node.take(kActions);
    QJsonArray actions = taken.isArray() ? taken.toArray() : QJsonArray();
    actions.append(entry);
    node.insert(kActions, actions);
    return;
  }
  const QJsonValue takenChildren = node.take(kChildren);
  QJsonArray children = takenChildren.isArray() ? takenChildren.toArray() : QJsonArray();
  const qint64 first = keys.at(index);
  qsizetype found = -1;
  for (qsizetype i = 0; i < children.size(); ++i) {
    const QJsonValue child = children.at(i);
    if (child.isObject()) {
      auto key = wholeNumber(child.toObject().value(kKey));
      if (key && *key == first) {
        found = i;
        break;
      }
    }
  }
  QJsonObject child;
  if (found < 0) {
    child = QJsonObject{{kId, newUUIDString()}, {kKey, double(first)}, {kActions, QJsonArray()}, {kChildren, QJsonArray()}};
  } else {
    child = children.at(found).toObject();
    children[found] = QJsonValue();  // drop the shared copy so the edit below does not copy it
  }
  insertEntry(entry, keys, index + 1, child);
  if (found < 0) children.append(child);
  else children[found] = child;
  node.insert(kChildren, children);
}

}  // namespace

QJsonValue treeLeaderKey(const QJsonValue& row) {
  const QJsonValue leader = row.toObject().value(kLeaderKey);
  if (!leader.isUndefined() && !leader.isNull()) return leader;
  // Rows without a leader are grouped the way the app reads them: older rows
  // carry "spaceOrCommand", and its absence means Space held.
  return effectiveLeaderKey(row).value_or(QJsonValue(holdLeaderKey(49)));
}

QString newUUIDString() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

QJsonObject defaultApplicationScope() {
  return QJsonObject{{QStringLiteral("allBut"), QJsonObject{{QStringLiteral("paths"), QJsonArray()}}}};
}

std::optional<QString> idOf(const QJsonValue& row) {
  const QJsonValue id = row.toObject().value(kId);
  if (row.isObject() && id.isString()) return id.toString();
  return std::nullopt;
}

QJsonValue keyBindingWithID(const QJsonValue& row, const QString& id) {
  QJsonObject object = asObject(row);
  object.insert(kId, id);
  return object;
}

QJsonValue keyBindingWithEnabled(const QJsonValue& row, bool enabled) {
  QJsonObject object = asObject(row);
  object.insert(kEnabled, enabled);
  return object;
}

std::optional<qint64> holdLeaderKeyCode(const QJsonValue& row) {
  const QJsonValue hold = row.toObject().value(kLeaderKey).toObject().value(QStringLiteral("hold"));
  if (!hold.isObject()) return std::nullopt;
  const QJsonValue info = hold.toObject().value(QStringLiteral("info"));
  if (!info.isObject()) return std::nullopt;
  return wholeNumber(info.toObject().value(QStringLiteral("keyCode")));
}

QJsonValue identityValue(const QJsonValue& row) {
  if (!row.isObject()) return QJsonValue(QJsonValue::Null);
  const QJsonObject object = row.toObject();
  auto member = [&object](const QString& key) {
    const QJsonValue v = object.value(key);
    return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v;
  };
  return QJsonObject{{kLeaderKey, member(kLeaderKey)}, {kKeys, member(kKeys)}, {kScope, member(kScope)}};
}

QString identity(const QJsonValue& row) { return QString::fromUtf8(encodeJSON(identityValue(row))); }

bool isReadableLeaderKey(const QJsonValue& leaderKey) {
  if (!leaderKey.isObject()) return false;
  const QJsonObject leader = leaderKey.toObject();
  if (leader.contains(QStringLiteral("hold"))) {
    const QJsonValue info = leader.value(QStringLiteral("hold")).toObject().value(QStringLiteral("info"));
    if (!info.isObject()) return false;
    const QJsonObject i = info.toObject();
    const QJsonValue keeps = i.contains(QStringLiteral("keepsTapFunction")) ? i.value(QStringLiteral("keepsTapFunction"))
                                                                            : i.value(QStringLiteral("keepPressFunction"));
    return keeps.isBool() && isUnsigned32(i.value(QStringLiteral("keyCode")));
  }
  const QString tapKey = leader.contains(QStringLiteral("tap")) ? QStringLiteral("tap") : QStringLiteral("press");
  if (!leader.contains(tapKey)) return false;
  const QJsonValue info = leader.value(tapKey).toObject().value(QStringLiteral("info"));
  return info.isObject() && isReadableHotKey(info.toObject().value(QStringLiteral("hotKey")));
}

std::optional<QJsonValue> effectiveLeaderKey(const QJsonValue& row) {
  const QJsonObject object = asObject(row);
  const QJsonValue leader = object.value(kLeaderKey);
  if (!leader.isUndefined() && !leader.isNull()) {
    if (!isReadableLeaderKey(leader)) return std::nullopt;
    return leader;
  }
  // Rows from before leader keys existed name Space (held) or Command (tapped).
  const QJsonValue legacy = object.value(QStringLiteral("spaceOrCommand"));
  if (legacy.isUndefined() || legacy.isNull()) return QJsonValue(holdLeaderKey(49));
  if (!legacy.isObject()) return std::nullopt;
  QString which;
  if (!hasExactlyOneOf(legacy.toObject(), {"space", "command"}, &which)) return std::nullopt;
  if (which == QLatin1String("space")) return QJsonValue(holdLeaderKey(49));
  return QJsonValue(singleModifierLeaderKey(ModifierToken::command));
}

bool isReadableAction(const QJsonValue& action) {
  if (!action.isObject()) return false;
  const QJsonObject object = action.toObject();
  int kinds = 0;
  for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
    if (it.key() == kActionDescriptionKey) {
      if (!it.value().isString() && !it.value().isNull()) return false;
      continue;
    }
    if (it.key() == QLatin1String("id") || it.key() == QLatin1String("kind") ||
        it.key() == QLatin1String("description")) {
      continue;
    }
    if (!it.value().isObject()) return false;
    ++kinds;
  }
  return kinds == 1;
}

QJsonObject commandTreeAction(const QJsonValue& row, qint64 order) {
  const QJsonObject object = asObject(row);
  QJsonObject entry;
  entry.insert(kId, object.contains(kId) ? object.value(kId) : QJsonValue(newUUIDString()));
  entry.insert(kEnabled, object.contains(kEnabled) ? object.value(kEnabled) : QJsonValue(true));
  entry.insert(kScope, object.contains(kScope) ? object.value(kScope) : QJsonValue(defaultApplicationScope()));
  entry.insert(kAction, object.contains(kAction) ? object.value(kAction) : QJsonValue(QJsonObject()));
  entry.insert(kOrder, double(order));
  if (object.contains(kHoldIndex)) entry.insert(kHoldIndex, object.value(kHoldIndex));
  return entry;
}

QJsonArray makeCommandTrees(const Rows& rows) {
  std::vector<QJsonValue> leaders;
  std::vector<QJsonObject> trees;
  // Leaders compared through their sorted compact text first: equal texts are
  // equal values, and most rows share a handful of leaders.
  QHash<QString, size_t> byText;
  qint64 order = 0;
  for (const QJsonValue& row : rows) {
    const QJsonValue leader = treeLeaderKey(row);
    const QString text = compactJSONString(leader);
    size_t index = trees.size();
    auto known = byText.constFind(text);
    if (known != byText.constEnd()) {
      index = known.value();
    } else {
      for (size_t i = 0; i < leaders.size(); ++i) {
        if (jsonEquals(leaders[i], leader)) {
          index = i;
          break;
        }
      }
      if (index == trees.size()) {
        leaders.push_back(leader);
        trees.push_back(QJsonObject{{kId, newUUIDString()}, {kLeaderKey, leader}, {kActions, QJsonArray()},
                                    {kChildren, QJsonArray()}});
      }
      byText.insert(text, index);
    }
    const QList<qint64> path = keyPath(row.toObject().value(kKeys));
    insertEntry(commandTreeAction(row, order), path, 0, trees[index]);
    ++order;
  }
  QJsonArray result;
  for (const QJsonObject& tree : trees) result.append(tree);
  return result;
}

Rows flattenCommandTrees(const QJsonArray& trees) {
  std::vector<OrderedRow> ordered;
  for (const QJsonValue& treeValue : trees) {
    if (!treeValue.isObject()) continue;
    const QJsonObject tree = treeValue.toObject();
    const QJsonValue leader = tree.contains(kLeaderKey) ? tree.value(kLeaderKey) : QJsonValue(QJsonValue::Null);
    rowsFromActions(tree.value(kActions), leader, {}, ordered);
    const QJsonValue children = tree.value(kChildren);
    if (children.isArray()) {
      for (const QJsonValue& child : children.toArray()) rowsFromNode(child, leader, {}, ordered);
    }
  }
  // Summaries are needed only to break ties between equal orders.
  std::vector<size_t> indices(ordered.size());
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = i;
  bool sorted = true;
  for (size_t i = 1; i < ordered.size() && sorted; ++i) sorted = ordered[i - 1].order < ordered[i].order;
  if (!sorted) {
    std::vector<bool> tie(ordered.size(), false);
    std::stable_sort(indices.begin(), indices.end(),
                     [&ordered](size_t a, size_t b) { return ordered[a].order < ordered[b].order; });
    for (size_t i = 1; i < indices.size(); ++i) {
      if (ordered[indices[i - 1]].order == ordered[indices[i]].order) tie[indices[i - 1]] = tie[indices[i]] = true;
    }
    for (size_t i = 0; i < ordered.size(); ++i) {
      if (tie[i]) ordered[i].summary = shortcutSummary(ordered[i].row).normalized(QString::NormalizationForm_C);
    }
    auto scalarLess = [](const QString& a, const QString& b) {
      const QList<uint> x = a.toUcs4();
      const QList<uint> y = b.toUcs4();
      return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
    };
    std::stable_sort(indices.begin(), indices.end(), [&](size_t a, size_t b) {
      if (ordered[a].order != ordered[b].order) return ordered[a].order < ordered[b].order;
      return scalarLess(ordered[a].summary, ordered[b].summary);
    });
  }
  Rows rows;
  for (size_t i : indices) rows.append(ordered[i].row);
  return rows;
}

void applyHoldContinuation(const std::optional<QString>& optionText, QJsonObject& row) {
  const QJsonValue leader = row.value(kLeaderKey);
  const bool isHold = leader.isObject() && leader.toObject().contains(QStringLiteral("hold"));
  if (!optionText) {
    if (!isHold) row.remove(kHoldIndex);
    return;
  }
  const QString option = QStringLiteral("--hold-continuation");
  if (!isHold) throw CLIError::invalidValue(option, *optionText);
  auto parsed = HoldContinuationOption::parse(*optionText);
  if (!parsed) throw CLIError::invalidValue(option, *optionText);
  const QJsonValue keys = row.value(kKeys);
  const qint64 k = keys.isArray() ? keys.toArray().size() : 0;
  qint64 n = 0;
  switch (parsed->kind) {
    case HoldContinuationOption::Kind::root: n = 0; break;
    case HoldContinuationOption::Kind::stay: n = k; break;
    case HoldContinuationOption::Kind::parent: n = k > 0 ? k - 1 : 0; break;
    case HoldContinuationOption::Kind::level: n = parsed->level; break;
  }
  if (n > k) throw CLIError::invalidValue(option, *optionText);
  if (n == 0) row.remove(kHoldIndex);
  else row.insert(kHoldIndex, double(n - k - 1));
}

QJsonObject makeKeyBinding(const Shortcut& shortcut, const QJsonValue& action,
                           const std::optional<QString>& description,
                           const std::optional<QString>& holdContinuation) {
  QJsonObject actionObject = asObject(action);
  if (description && !description->isEmpty()) actionObject.insert(kActionDescriptionKey, *description);
  QJsonArray keys;
  for (int k : shortcut.keys) keys.append(k);
  QJsonObject row{{kId, newUUIDString()}, {kEnabled, true},          {kScope, defaultApplicationScope()},
                  {kKeys, keys},          {kAction, actionObject}, {kLeaderKey, shortcut.leaderKey}};
  applyHoldContinuation(holdContinuation, row);
  return row;
}

QJsonObject keyBindingUpdating(const QJsonValue& row, const Options& options) {
  QJsonObject updated = asObject(row);
  if (auto shortcut = Shortcut::parse(options, false)) {
    QJsonArray keys;
    for (int k : shortcut->keys) keys.append(k);
    updated.insert(kKeys, keys);
    updated.insert(kLeaderKey, shortcut->leaderKey);
  }
  applyHoldContinuation(options.value(QStringLiteral("--hold-continuation")), updated);
  const auto description = options.value(QStringLiteral("--description"));
  if (auto action = actionFromOptions(options)) {
    if (description && !description->isEmpty()) action->insert(kActionDescriptionKey, *description);
    updated.insert(kAction, *action);
  } else if (description && updated.value(kAction).isObject()) {
    QJsonObject existing = updated.value(kAction).toObject();
    existing.insert(kActionDescriptionKey, *description);
    updated.insert(kAction, existing);
  }
  return updated;
}

QJsonObject makeConflictCandidate(const Shortcut& shortcut) {
  const QJsonObject action{
      {QStringLiteral("notification"), QJsonObject{{QStringLiteral("title"), QStringLiteral("Candidate")}}}};
  QJsonObject row = makeKeyBinding(shortcut, action, std::nullopt, std::nullopt);
  row.insert(kId, QStringLiteral("candidate"));
  return row;
}

}  // namespace cli
