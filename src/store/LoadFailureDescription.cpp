/*
 * Writes the message for a configuration that failed to load, naming the key binding concerned
 * when it can be found. describeLoadFailure follows the error's coding path through the same bytes
 * with bindingAt; if that finds no binding, it takes a path from checkDocument, and after that
 * settles for the path text or the bare reason. The walk reads raw JSON, where missing or mistyped
 * values turn into empty defaults, because the document is already known not to decode.
 */
#include "store/LoadFailureDescription.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include "common/ConfigurationRules.h"
#include "common/InputExcerpt.h"
#include "common/JSONDecoder.h"
#include "model/KeyCodes.h"
#include "model/LeaderKey.h"
#include "store/StoreTranslation.h"

namespace {

// Array positions appear in a coding path as "Index 3", counted from 0. The pattern admits no
// minus sign, so callers only check the upper bound.
std::optional<int> indexOf(const QString& element) {
  static const QRegularExpression index(QStringLiteral("^Index (\\d+)$"));
  const auto match = index.match(element);
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1).toInt();
}

QString leaderText(const QJsonValue& value) {
  try {
    // The leader key may be the very value that failed to decode, so an exception here must not
    // replace the error being described.
    return LeaderKey::fromJSON(common::JSONDecoder(value)).keyDisplayName();
  } catch (const std::exception&) {
    return StoreTranslation::tr("an unreadable leader key");
  }
}

// A text read from the file, as the alert repeats it: its start only (a
// description of 40,000 characters must not make the alert as long), with a
// break opportunity (a zero-width space) inside every long run without a
// space, since the alert's label wraps only between words.
QString excerpt(const QString& text) {
  constexpr int kLongestUnbrokenRun = 40;
  const QString start = common::inputExcerpt(text);
  QString out;
  out.reserve(start.size());
  int run = 0;
  for (const QChar c : start) {
    if (c.isSpace()) {
      run = 0;
    } else if (++run > kLongestUnbrokenRun && !c.isLowSurrogate() && !c.isMark()) {
      // The current character opens the new run, hence 1 and not 0: a run of 90 gets breaks before
      // its 41st and 81st characters. A low surrogate or combining mark is not cut from the
      // character before it; the break waits for the next one.
      out += QChar(0x200B);
      run = 1;
    }
    out += c;
  }
  return out;
}

QString actionText(const QJsonValue& action) {
  const QJsonObject object = action.toObject();
  const QString description = object.value(QStringLiteral("actionDescription")).toString();
  if (!description.isEmpty()) return excerpt(description);
  // Without a description, the name of the first other key stands for the action; its value is not
  // shown.
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it.key() != QLatin1String("actionDescription")) return excerpt(it.key());
  }
  return StoreTranslation::tr("no action");
}

// The binding that `path` leads into, with its leader and trigger keys.
struct Binding {
  QJsonObject entry;
  QString leader;
  QStringList keys;
  int ordinal = 0;  // 1-based, within the tree or the flat list
};

// Gives nothing as soon as a step does not fit the document. The path "commandTrees", "Index 0",
// "children", "Index 2", "actions", "Index 1" leads to the second action of the first tree's third
// child; elements after the action are ignored.
std::optional<Binding> bindingAt(const QJsonValue& document, const QStringList& path) {
  if (path.size() < 2 || !document.isObject()) return std::nullopt;
  const QJsonObject root = document.toObject();
  Binding binding;
  if (path[0] == QLatin1String("bindings")) {
    const auto i = indexOf(path[1]);
    const QJsonArray rows = root.value(path[0]).toArray();
    if (!i || *i >= rows.size()) return std::nullopt;
    binding.entry = rows.at(*i).toObject();
    binding.ordinal = *i + 1;
    // A flat entry without a leader key is described with hold space, the same leader that
    // migrated rows get.
    binding.leader = binding.entry.contains(QStringLiteral("leaderKey"))
                         ? leaderText(binding.entry.value(QStringLiteral("leaderKey")))
                         : LeaderKey::hold(KeyCodes::space, true).keyDisplayName();
    for (const QJsonValue& key : binding.entry.value(QStringLiteral("keys")).toArray()) {
      binding.keys.append(displayString(key.toInt()));
    }
    return binding;
  }
  if (path[0] != QLatin1String("commandTrees")) return std::nullopt;
  const auto t = indexOf(path[1]);
  const QJsonArray trees = root.value(path[0]).toArray();
  if (!t || *t >= trees.size()) return std::nullopt;
  QJsonObject node = trees.at(*t).toObject();
  binding.leader = leaderText(node.value(QStringLiteral("leaderKey")));
  // Each round consumes a list name and an index. Passing a child adds its key to the shortcut; a
  // path that ends before an action names no binding.
  for (qsizetype at = 2; at + 1 < path.size(); at += 2) {
    const auto i = indexOf(path[at + 1]);
    const QJsonArray list = node.value(path[at]).toArray();
    if (!i || *i >= list.size()) return std::nullopt;
    if (path[at] == QLatin1String("actions")) {
      binding.entry = list.at(*i).toObject();
      // The number comes from the stored "order", not from the position in this list: order 4 is
      // shown as 5, and a missing one as 1.
      binding.ordinal = binding.entry.value(QStringLiteral("order")).toInt() + 1;
      return binding;
    }
    if (path[at] != QLatin1String("children")) return std::nullopt;
    node = list.at(*i).toObject();
    binding.keys.append(displayString(node.value(QStringLiteral("key")).toInt()));
  }
  return std::nullopt;
}

}  // namespace

QString describeLoadFailure(const QByteArray& bytes, const std::exception& error) {
  const auto* decoding = dynamic_cast<const common::DecodingError*>(&error);
  if (!decoding) return QString::fromUtf8(error.what());
  const QString reason = decoding->debugDescription();
  const QJsonDocument document = QJsonDocument::fromJson(bytes);
  // Bytes that are not a JSON object leave root null, so bindingAt finds nothing for either path.
  const QJsonValue root = document.isObject() ? QJsonValue(document.object()) : QJsonValue();
  auto binding = bindingAt(root, decoding->codingPath());
  if (!binding) {
    // Checks of a whole action fail without a path: the shared rules, which
    // the loader's checks agree with, find the place.
    if (const auto problem = common::configurationRules::checkDocument(root)) {
      QStringList path;
      // Rewrites a dotted path into the form bindingAt reads: "bindings.3.action" becomes
      // "bindings", "Index 3", "action". Only the place is taken from the problem; the reason
      // shown remains that of the original error.
      for (const QString& part : problem->path.split(QLatin1Char('.'))) {
        bool isIndex = false;
        part.toInt(&isIndex);
        path.append(isIndex ? QStringLiteral("Index ") + part : part);
      }
      binding = bindingAt(root, path);
    }
  }
  if (!binding) {
    const QString where = excerpt(decoding->pathString());
    return where.isEmpty() ? reason : StoreTranslation::tr("At %1: %2").arg(where, reason);
  }
  const QString id = excerpt(binding->entry.value(QStringLiteral("id")).toString());
  QString shortcut = binding->leader;
  if (!binding->keys.isEmpty()) shortcut += QStringLiteral(", ") + binding->keys.join(QLatin1Char(' '));
  // Shortcut and action go in through one arg call, so a "%3" inside the shortcut is not mistaken
  // for a placeholder. The parenthesis stays open until the return, leaving room for the optional
  // id.
  QString what = StoreTranslation::tr("Key binding %1 (%2: %3")
                     .arg(binding->ordinal)
                     .arg(shortcut, actionText(binding->entry.value(QStringLiteral("action"))));
  if (!id.isEmpty()) what += StoreTranslation::tr(", id %1").arg(id);
  return what + QStringLiteral("): ") + reason;
}
