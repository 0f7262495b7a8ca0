/*
 * Turns key-binding rows held as JSON into short texts and small summary objects. A row's shortcut
 * text is a prefix made from its leader followed by the names of its keys, while its action text
 * comes from one template that reads either Qt's JSON values or a node of the flat tree. Both
 * texts then go into a four-member summary, built as a QJsonObject or appended straight to a byte
 * buffer. Input of the wrong shape gives nullopt or a fixed "unknown" text rather than an error.
 * The one state kept between calls that changes is a small per-thread store of leader prefixes.
 */
#include "cli/Summaries.h"

#include <QFileInfo>
#include <QStringList>
#include <vector>

#include "cli/ShortcutParsing.h"
#include "common/JSONTree.h"
#include "common/JSONWriter.h"

namespace cli {

namespace {

// Tells a real object from a missing or mistyped member, since toObject() gives an empty object
// for both. `ok` is overwritten on each call, so callers can reuse one flag but must read it
// before the next call.
QJsonObject objectMember(const QJsonObject& object, const QString& key, bool* ok) {
  const QJsonValue value = object.value(key);
  *ok = value.isObject();
  return value.toObject();
}

}  // namespace

std::optional<QString> singleModifierSummary(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject object = value.toObject();
  // constBegin() of an empty object points at no member, so key() below needs this check first.
  if (object.isEmpty()) return std::nullopt;
  // With more than one member the first key in sorted order names the modifier.
  const QString key = object.constBegin().key();
  if (auto modifier = modifierTokenFromRawValue(key)) return modifierDisplayName(*modifier);
  return std::nullopt;
}

// Tries "combo" first and falls on to "singleModifier" when the combo lacks a whole key code or a
// whole mask. Once "singleTapModifier" is present its result is final, even when it is nullopt.
std::optional<QString> hotKeySummary(const QJsonValue& hotKey) {
  if (!hotKey.isObject()) return std::nullopt;
  const QJsonObject object = hotKey.toObject();
  bool ok = false;
  const QJsonObject combo = objectMember(object, QStringLiteral("combo"), &ok);
  if (ok) {
    bool infoOk = false;
    const QJsonObject info = objectMember(combo, QStringLiteral("info"), &infoOk);
    if (infoOk) {
      const auto keyCode = wholeNumber(info.value(QStringLiteral("keyCode")));
      const auto modifiers = wholeNumber(info.value(QStringLiteral("modifiersCode")));
      // The mask goes first and the key code second; both are integers, so the compiler would not
      // notice a swap.
      if (keyCode && modifiers) return displayShortcut(*modifiers, *keyCode);
    }
  }
  const QJsonObject single = objectMember(object, QStringLiteral("singleModifier"), &ok);
  if (ok) {
    bool infoOk = false;
    const QJsonObject info = objectMember(single, QStringLiteral("info"), &infoOk);
    if (infoOk && info.contains(QStringLiteral("singleTapModifier"))) {
      return singleModifierSummary(info.value(QStringLiteral("singleTapModifier")));
    }
  }
  return std::nullopt;
}

QString shortcutSummary(const QJsonValue& row) {
  static const QString unknown = QStringLiteral("unknown shortcut");
  // An empty row has neither keys nor leader, so it ends here before any member is looked up.
  if (!row.isObject() || row.toObject().isEmpty()) return unknown;
  const QJsonObject object = row.toObject();
  return shortcutSummaryOf(object.value(QLatin1String("keys")), object.value(QLatin1String("leaderKey")));
}

namespace {

// "hold Space then " or "tap Ctrl+K then ": what a shortcut's summary says
// before its keys; nothing for a leader that cannot be summarised.
std::optional<QString> leaderSummaryPrefix(const QJsonValue& leader) {
  if (!leader.isObject()) return std::nullopt;
  const QJsonObject leaderObject = leader.toObject();
  bool ok = false;
  // A "hold" without a whole key code does not end the search: the tap forms below are still
  // tried.
  const QJsonObject hold = objectMember(leaderObject, QStringLiteral("hold"), &ok);
  if (ok) {
    bool infoOk = false;
    const QJsonObject info = objectMember(hold, QStringLiteral("info"), &infoOk);
    if (infoOk) {
      if (auto code = wholeNumber(info.value(QStringLiteral("keyCode")))) {
        return QStringLiteral("hold ") + displayKeyCode(*code) + QStringLiteral(" then ");
      }
    }
  }
  QJsonObject tap = objectMember(leaderObject, QStringLiteral("tap"), &ok);
  // "press" is read as another spelling of "tap", but only when "tap" is not an object. A "tap"
  // object without a usable hot key is not retried as "press". `ok` then tells whether either was
  // found.
  if (!ok) tap = objectMember(leaderObject, QStringLiteral("press"), &ok);
  if (ok) {
    bool infoOk = false;
    const QJsonObject info = objectMember(tap, QStringLiteral("info"), &infoOk);
    if (infoOk && info.contains(QStringLiteral("hotKey"))) {
      if (auto text = hotKeySummary(info.value(QStringLiteral("hotKey")))) {
        return QStringLiteral("tap ") + *text + QStringLiteral(" then ");
      }
    }
  }
  return std::nullopt;
}

}  // namespace

// Joins the leader's prefix and the key names: a held Space followed by the keys E and K reads
// "hold Space then E then K". Keys that are not an array, or a leader without a prefix, give
// "unknown shortcut".
QString shortcutSummaryOf(const QJsonValue& keysValue, const QJsonValue& leader) {
  static const QString unknown = QStringLiteral("unknown shortcut");
  if (!keysValue.isArray()) return unknown;
  // A file has a leader or two per tree, and its rows take turns: the part
  // of the summary that the leader makes is kept per thread for the last
  // few leaders met.
  struct KnownLeader {
    QJsonValue leader;
    // nullopt is stored as well, so a leader that cannot be summarised is also worked out only
    // once while it stays in the store.
    std::optional<QString> prefix;
  };
  constexpr size_t kKept = 8;
  // One store per thread, so no lock is needed. It outlives the call, and its entries depend on
  // nothing but the leader's value, so they never go stale.
  thread_local std::vector<KnownLeader> known;
  thread_local size_t next = 0;
  const KnownLeader* found = nullptr;
  for (const KnownLeader& entry : known) {
    // Compares the JSON by value, so equal leaders from different rows or files share an entry.
    if (entry.leader == leader) {
      found = &entry;
      break;
    }
  }
  if (!found) {
    KnownLeader made{leader, leaderSummaryPrefix(leader)};
    if (known.size() < kKept) {
      known.push_back(std::move(made));
      // The address is taken after push_back, which may move the entries. It stays good because
      // nothing below changes the vector.
      found = &known.back();
    } else {
      // The store is full, so slots are reused in turn: the ninth distinct leader replaces slot 0,
      // the tenth slot 1, and after slot 7 `next` wraps to 0 because (7 + 1) % 8 is 0. `found`
      // must be set before `next` moves on.
      known[next] = std::move(made);
      found = &known[next];
      next = (next + 1) % kKept;
    }
  }
  if (!found->prefix) return unknown;
  QString summary = *found->prefix;
  bool firstKey = true;
  const QJsonArray keyArray = keysValue.toArray();
  for (const QJsonValue& key : keyArray) {
    // Entries that are not whole numbers are skipped. `firstKey` is cleared only once a key has
    // been written, so a skipped first entry leaves no stray " then ".
    if (auto code = wholeNumber(key)) {
      if (!firstKey) summary += QLatin1String(" then ");
      summary += displayKeyCode(*code);
      firstKey = false;
    }
  }
  return summary;
}

// Only the presence of the "runAppleScript" member counts; its payload is not read. A row that is
// not an object reads as an empty one and gets no note.
std::optional<QString> unsupportedActionNote(const QJsonValue& row) {
  const QJsonValue action = row.toObject().value(QStringLiteral("action"));
  if (!action.isObject() || !action.toObject().contains(QStringLiteral("runAppleScript"))) return std::nullopt;
  return QStringLiteral(
      "Note: AppleScript cannot run on Linux. The key binding is saved so the configuration stays portable, "
      "but it will not run on this system.");
}

QString actionSummary(const QJsonValue& row) {
  static const QString unknown = QStringLiteral("Unknown action");
  if (!row.isObject() || row.toObject().isEmpty()) return unknown;
  return actionSummaryOf(row.toObject().value(QStringLiteral("action")));
}

namespace {

// The action summary reads an action through one of two views: Qt's values,
// or a tree of the flat reader, so that a listing need not build the action.
struct QtView {
  using Value = QJsonValue;
  static bool isObject(const Value& v) { return v.isObject(); }
  static bool has(const Value& object, const char* key) {
    // The named copy makes both iterators below come from the same object. A member whose value is
    // null still counts as present.
    const QJsonObject o = object.toObject();
    return o.constFind(QLatin1String(key)) != o.constEnd();
  }
  static Value member(const Value& object, const char* key) { return object.toObject().value(QLatin1String(key)); }
  static std::optional<QString> string(const Value& v) {
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
  }
  static bool isTrue(const Value& v) { return v.isBool() && v.toBool(); }
  static std::optional<qint64> whole(const Value& v) { return wholeNumber(v); }
  // The first member name in sorted order that `accept` takes.
  template <class Accept>
  static std::optional<QString> firstName(const Value& object, Accept accept) {
    const QJsonObject o = object.toObject();
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
      if (accept(it.key())) return it.key();
    }
    return std::nullopt;
  }
};

// Mirrors QtView function by function, so that the template gives the same text for the same
// action from either source. A Value is only a pointer and a node index: the tree must outlive it.
struct FlatView {
  struct Value {
    const common::json::Tree* tree = nullptr;
    std::optional<std::uint32_t> node;  // none: absent
  };
  // The index is checked before the tree is touched, so a default Value, whose tree is null,
  // simply reads as absent.
  static const common::json::Node* node(const Value& v) { return v.node ? &v.tree->nodes[*v.node] : nullptr; }
  static bool isObject(const Value& v) { return node(v) && node(v)->type == common::json::NodeType::Object; }
  static Value member(const Value& object, const char* key) {
    if (!isObject(object)) return Value{object.tree, std::nullopt};
    return Value{object.tree, common::json::findMember(*object.tree, *object.node, std::string_view(key))};
  }
  static bool has(const Value& object, const char* key) { return member(object, key).node.has_value(); }
  static std::optional<QString> string(const Value& v) {
    if (!node(v) || node(v)->type != common::json::NodeType::String) return std::nullopt;
    return v.tree->text(*node(v));
  }
  static bool isTrue(const Value& v) { return node(v) && node(v)->type == common::json::NodeType::Bool && node(v)->boolean; }
  static std::optional<qint64> whole(const Value& v) {
    if (!node(v) || node(v)->type != common::json::NodeType::Number) return std::nullopt;
    // Goes through a QJsonValue so that the same wholeNumber rule decides here as in QtView.
    return wholeNumber(QJsonValue(node(v)->data.number));
  }
  // Keeps the smallest accepted name, so the result does not depend on the order of the children:
  // "zoom" before "beep" still gives "beep". `object` must be an object node, because it is
  // dereferenced unchecked; actionSummaryThrough returns early for anything else.
  template <class Accept>
  static std::optional<QString> firstName(const Value& object, Accept accept) {
    std::optional<QString> first;
    const common::json::Node& o = *node(object);
    for (auto it = common::json::childrenBegin(*object.tree, o); it != common::json::childrenEnd(*object.tree, o); ++it) {
      const QString name = object.tree->key(object.tree->nodes[*it]);
      if (accept(name) && (!first || name < *first)) first = name;
    }
    return first;
  }
};

// Tries the known kinds in a fixed order, and the first one that is present with the text it needs
// wins. A kind that is present without that text falls through to the later ones and in the end to
// its bare member name: {"openURL": {}} gives "openURL". When an action holds several kinds, the
// order of the blocks decides which is shown, so moving one can change the output.
template <class View>
QString actionSummaryThrough(const typename View::Value& action) {
  using Value = typename View::Value;
  static const QString unknown = QStringLiteral("Unknown action");
  if (!View::isObject(action)) return unknown;
  // Presence is reported apart from the value, because some kinds below are recognised by their
  // member alone, whatever it holds.
  auto payload = [&action](const char* kind, bool* present) {
    *present = View::has(action, kind);
    return View::member(action, kind);
  };
  auto stringAt = [](const Value& value, const char* key) -> std::optional<QString> {
    if (!View::isObject(value)) return std::nullopt;
    return View::string(View::member(value, key));
  };
  // For kinds that keep their fields one level down, in an "info" object.
  auto infoStringAt = [&stringAt](const Value& value, const char* key) -> std::optional<QString> {
    const Value info = View::member(value, "info");
    if (!View::isObject(value) || !View::isObject(info)) return std::nullopt;
    return stringAt(info, key);
  };
  bool present = false;
  Value p;

  p = payload("notification", &present);
  if (present) if (auto t = stringAt(p, "title")) return QStringLiteral("Notification: ") + *t;
  p = payload("notificationWithClick", &present);
  if (present) if (auto t = infoStringAt(p, "title")) return QStringLiteral("Notification: ") + *t;
  p = payload("openURL", &present);
  if (present) if (auto t = stringAt(p, "url")) return QStringLiteral("Open URL: ") + *t;
  p = payload("openApp", &present);
  if (present) {
    // Drops the folders and the last extension only: "/opt/my.tool.desktop" shows as "my.tool".
    if (auto t = stringAt(p, "path")) return QStringLiteral("Open App: ") + QFileInfo(*t).completeBaseName();
  }
  payload("openFinder", &present);
  if (present) return QStringLiteral("Open File Manager");
  p = payload("openFile", &present);
  if (present) if (auto t = stringAt(p, "filePath")) return QStringLiteral("Open File: ") + *t;
  p = payload("openFolder", &present);
  if (present) if (auto t = stringAt(p, "folderPath")) return QStringLiteral("Open Folder: ") + *t;
  p = payload("runAppleScript", &present);
  if (present) if (auto t = stringAt(p, "path")) return QStringLiteral("Run AppleScript (cannot run on Linux): ") + *t;
  payload("toggleConfigurationWindow", &present);
  if (present) return QStringLiteral("Toggle Key Bindings Window");
  p = payload("simulateKeystroke", &present);
  if (present && View::isObject(p) && View::isObject(View::member(p, "keystroke"))) {
    const Value keystroke = View::member(p, "keystroke");
    if (auto code = View::whole(View::member(keystroke, "mainKeyCode"))) {
      auto flag = [&keystroke](const char* key) { return View::isTrue(View::member(keystroke, key)); };
      // Builds the mask in the bit layout that displayShortcut takes; control with shift gives
      // 0x1000 | 0x200 = 0x1200. A flag that is missing or not a boolean counts as off.
      qint64 mask = 0;
      if (flag("control")) mask |= 0x1000;
      if (flag("option")) mask |= 0x800;
      if (flag("shift")) mask |= 0x200;
      if (flag("cmd")) mask |= 0x100;
      return QStringLiteral("Simulate Keystroke: ") + displayShortcut(mask, *code);
    }
  }
  p = payload("insertText", &present);
  if (present) if (auto t = stringAt(p, "mode")) return QStringLiteral("Insert Text: ") + *t;
  p = payload("menuCommand", &present);
  if (present) {
    if (auto t = infoStringAt(p, "menuTitle")) {
      // replace() edits in place, hence the copy. "File->Save" becomes "File > Save".
      QString title = *t;
      return QStringLiteral("Run Menu Command: ") + title.replace(QStringLiteral("->"), QStringLiteral(" > "));
    }
  }
  p = payload("executeFile", &present);
  if (present) if (auto t = stringAt(p, "path")) return QStringLiteral("Execute File: ") + *t;
  p = payload("runShellCommand", &present);
  // The command has to be a string for this to match, but its text is left out of the summary.
  if (present && stringAt(p, "command")) return QStringLiteral("Run Shell Command");
  p = payload("focusBrowserTab", &present);
  if (present) {
    if (auto match = infoStringAt(p, "matchValue")) {
      // Only the match value is required; without a browser name the plain word "browser" stands
      // in, as in "Focus Browser Tab: docs in browser".
      const QString browser = infoStringAt(p, "browser").value_or(QStringLiteral("browser"));
      return QStringLiteral("Focus Browser Tab: ") + *match + QStringLiteral(" in ") + browser;
    }
  }
  p = payload("moveResizeWindow", &present);
  if (present) if (auto t = stringAt(p, "layout")) return QStringLiteral("Move/Resize Window: ") + *t;
  payload("sleep", &present);
  if (present) return QStringLiteral("Sleep");
  p = payload("switchInputMethod", &present);
  if (present) if (auto t = stringAt(p, "inputSourceID")) return QStringLiteral("Switch Input Method: ") + *t;

  // Another kind: name it by its member. The description member names no kind.
  return View::firstName(action, [](const QString& key) {
           return key != QLatin1String("actionDescription") && key != QLatin1String("description");
         }).value_or(unknown);
}

}  // namespace

QString actionSummaryOf(const QJsonValue& actionValue) { return actionSummaryThrough<QtView>(actionValue); }

QString actionSummaryOf(const common::json::Tree& tree, std::uint32_t action) {
  // Passes the tree's address, not a copy; the tree only has to live through this call.
  return actionSummaryThrough<FlatView>(FlatView::Value{&tree, action});
}

QJsonObject keyBindingSummaryObject(const QJsonValue& row, const std::optional<QSet<QString>>& fields) {
  return keyBindingSummaryObject(row, shortcutSummary(row), actionSummary(row), fields);
}

QJsonObject keyBindingSummaryObject(const QJsonValue& row, const QString& shortcut, const QString& action,
                                    const std::optional<QSet<QString>>& fields) {
  const QJsonObject object = row.toObject();
  const QJsonObject summary = keyBindingSummaryObject(object.value(QStringLiteral("id")),
                                                      object.value(QStringLiteral("enabled")), shortcut, action);
  // No set and an empty set both mean the whole summary. Otherwise names that are no member are
  // dropped silently, so {"id", "raw", "colour"} gives just "id" and "raw", where "raw" is the
  // entire row rather than part of the summary.
  if (fields && !fields->isEmpty()) {
    QJsonObject selected;
    for (const QString& name : *fields) {
      if (name == QLatin1String("raw")) selected.insert(name, row);
      else if (summary.contains(name)) selected.insert(name, summary.value(name));
    }
    return selected;
  }
  return summary;
}

QJsonObject keyBindingSummaryObject(const QJsonValue& id, const QJsonValue& enabled, const QString& shortcut,
                                    const QString& action) {
  // Filled in from a copy of an object with the same keys: replacing values
  // costs about half of inserting the keys anew (a list holds thousands).
  static const QJsonObject shape{{QStringLiteral("action"), QString()},
                                 {QStringLiteral("enabled"), true},
                                 {QStringLiteral("id"), QString()},
                                 {QStringLiteral("shortcut"), QString()}};
  // QJsonObject shares its data until written to, so the first insert detaches this copy and
  // `shape` keeps its placeholder values for the next call.
  QJsonObject summary = shape;
  summary.insert(QLatin1String("action"), action);
  // A missing or non-boolean "enabled" counts as true, and an id that is not a string becomes
  // empty. appendKeyBindingSummaryJSON repeats both rules and has to change along with them.
  summary.insert(QLatin1String("enabled"), enabled.isBool() ? enabled.toBool() : true);
  summary.insert(QLatin1String("id"), id.isString() ? id.toString() : QString());
  summary.insert(QLatin1String("shortcut"), shortcut);
  return summary;
}

// The opening brace goes where the buffer ends, with no indent before it, so the caller places it;
// members are indented at depth + 1 and the closing brace at `depth`. No newline follows the
// brace, which leaves separators between list items to the caller.
void appendKeyBindingSummaryJSON(QByteArray& out, const QJsonValue& id, const QJsonValue& enabled,
                                 const QString& shortcut, const QString& action, int depth) {
  // Members in the writer's (sorted) order.
  out.append('{');
  // `key` is written as it is, so it must already hold the quotes, the colon and the space; only
  // the values go through appendJSONString. The comma comes before each member but the first, so
  // none trails the last.
  auto member = [&](const char* key, bool first) {
    if (!first) out.append(',');
    out.append('\n');
    common::appendJSONIndent(out, depth + 1);
    out.append(key);
  };
  member("\"action\": ", true);
  common::appendJSONString(out, action);
  member("\"enabled\": ", false);
  // The condition is true for anything but a boolean false: null gives "true", false gives
  // "false".
  out.append(!enabled.isBool() || enabled.toBool() ? "true" : "false");
  member("\"id\": ", false);
  common::appendJSONString(out, id.isString() ? id.toString() : QString());
  member("\"shortcut\": ", false);
  common::appendJSONString(out, shortcut);
  out.append('\n');
  common::appendJSONIndent(out, depth);
  out.append('}');
}

}  // namespace cli
