/*
 * Converts key bindings between two shapes: flat rows, which carry a whole key sequence and a
 * leader, and nested command trees, with one tree per leader and one node per key. Flattening
 * walks the trees into entries, sorts them by their "order" and keeps them in FlatRows, which puts
 * off building a row until it is asked for. buildForest goes the other way: it groups the rows by
 * leader and key path, numbers them by position and returns a CommandForest to be checked, turned
 * into JSON or written as text. It also changes the rows to stand for the new entries, so rows
 * read or written after it agree with the trees. The remaining functions read single rows, explain
 * why a binding or document cannot be loaded, and make or update rows from command options.
 */
#include "cli/KeyBindingModel.h"

#include <QHash>
#include <QMultiHash>
#include <QSet>
#include <QRandomGenerator>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>

#include "cli/CLIError.h"
#include "cli/PathUtilities.h"
#include "cli/Summaries.h"
#include "common/ConfigurationRules.h"
#include "common/InputExcerpt.h"
#include "common/JSONTree.h"
#include "common/JSONWriter.h"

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
const QString kCommandTreesKey = QStringLiteral("commandTrees");
using common::configurationRules::Problem;

// Anything that is not an object becomes an empty one, so later lookups find no member and the
// callers' defaults apply.
QJsonObject asObject(const QJsonValue& value) { return value.isObject() ? value.toObject() : QJsonObject(); }


// `which` receives the last name found, so it has a meaning only when the result is true. With
// both "combo" and "singleModifier" present, the count is 2 and the result is false although
// `which` was set.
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

// The range is tested before the cast, because converting a double outside the integer's range is
// undefined in C++. A fraction fails the last comparison: 3.5 is cast to 3, which differs from
// 3.5.
bool isUnsigned32(const QJsonValue& value) {
  if (!value.isDouble()) return false;
  const double d = value.toDouble();
  return d >= 0 && d <= 4294967295.0 && d == static_cast<double>(static_cast<qint64>(d));
}

// The chained toObject() calls give an empty object for an absent or wrongly typed level, so a gap
// anywhere on the way to "info" ends in the isObject test below it.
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

// An entry without a usable order gets the largest value and so sorts behind the numbered ones.
// Fractions are dropped: 2.7 counts as 2, and ties are settled in fromEntries.
qint64 orderOf(const QJsonObject& entry) {
  const QJsonValue order = entry.value(kOrder);
  if (auto n = wholeNumber(order)) return *n;
  return std::numeric_limits<qint64>::max();
}

}  // namespace


// One action entry found while flattening, kept light until its row is needed:
// an entry of a tree read by the flat reader stays there until then.
struct FlatRows::Entry {
  // Copied out of the entry while walking, so that sorting needs no look into the entry itself.
  qint64 order;
  // Left empty while `flat` is set; entryObject() then reads the entry from the tree.
  QJsonObject entry;
  QJsonValue leader;
  // The keys of the nodes from the tree down to this entry, empty for an entry of the tree itself.
  QJsonArray keys;
  // Shares ownership, so the flat tree stays alive as long as an entry still has to be read from
  // it.
  std::shared_ptr<const common::json::Tree> flat;
  // The entry's index in the nodes of `flat`; without `flat` it means nothing.
  std::uint32_t flatEntry = 0;
};

namespace {

using OrderedEntry = FlatRows::Entry;

// Converts a flat entry anew on each call and keeps no result, unlike the function of the same
// name in FlatRows::Item.
QJsonObject entryObject(const OrderedEntry& e) {
  return e.flat ? asObject(common::json::toQt(*e.flat, e.flatEntry)) : e.entry;
}

// An element that is not an object still yields an entry, with no members, which later becomes a
// row made of defaults. Something other than an array yields no entries.
void entriesFromActions(const QJsonValue& actions, const QJsonValue& leader, const QJsonArray& keys,
                        std::vector<OrderedEntry>& out) {
  if (!actions.isArray()) return;
  for (const QJsonValue& entryValue : actions.toArray()) {
    QJsonObject entry = asObject(entryValue);
    // Read before the entry is moved into the list, since a moved-from object no longer has its
    // members.
    const qint64 order = orderOf(entry);
    out.push_back(OrderedEntry{order, std::move(entry), leader, keys, nullptr, 0});
  }
}

// Adds the entries of one node and all nodes below it, each with its full key path. For a node
// with key 38 and a child with key 40, the actions get the paths [38] and [38, 40].
void entriesFromNode(const QJsonValue& nodeValue, const QJsonValue& leader, const QJsonArray& prefix,
                     std::vector<OrderedEntry>& out) {
  // Depth first, in the order of a recursive walk, with the nodes still to
  // visit on a list of their own: a long key sequence must not take the stack.
  struct Pending {
    QJsonValue node;
    QJsonArray prefix;
  };
  std::vector<Pending> pending{Pending{nodeValue, prefix}};
  while (!pending.empty()) {
    Pending next = std::move(pending.back());
    pending.pop_back();
    if (!next.node.isObject()) continue;
    const QJsonObject node = next.node.toObject();
    auto key = wholeNumber(node.value(kKey));
    // A node without a numeric key is dropped with everything below it, as no key path could be
    // given for those entries.
    if (!key) continue;
    QJsonArray path = std::move(next.prefix);
    // The whole number is stored, not the original value, so a key of 38.5 appears in the path as
    // 38.
    path.append(double(*key));
    entriesFromActions(node.value(kActions), leader, path, out);
    const QJsonValue children = node.value(kChildren);
    if (!children.isArray()) continue;
    const QJsonArray list = children.toArray();
    // Pushed from last to first because the list is taken from its back: of children A and B, B is
    // pushed first, A is popped first, and all below A is visited before B.
    for (qsizetype c = list.size() - 1; c >= 0; --c) pending.push_back(Pending{list.at(c), path});
  }
}

// The same two walks over a tree read by the flat reader.
using FlatTree = std::shared_ptr<const common::json::Tree>;

// Takes an optional node so that the result of findMember can be passed straight in. The number
// goes through wholeNumber, which keeps both readers to the same rounding and range.
std::optional<qint64> flatWholeNumber(const common::json::Tree& tree, std::optional<std::uint32_t> node) {
  if (!node || tree.nodes[*node].type != common::json::NodeType::Number) return std::nullopt;
  return wholeNumber(QJsonValue(tree.nodes[*node].data.number));
}

// The flat counterpart of entriesFromActions. It reads just the order now and leaves the rest of
// the entry in the tree, recording the tree and the node's index.
void flatEntriesFromActions(const FlatTree& tree, std::optional<std::uint32_t> actions, const QJsonValue& leader,
                            const QJsonArray& keys, std::vector<OrderedEntry>& out) {
  using common::json::NodeType;
  if (!actions || tree->nodes[*actions].type != NodeType::Array) return;
  const common::json::Node& list = tree->nodes[*actions];
  for (auto it = common::json::childrenBegin(*tree, list); it != common::json::childrenEnd(*tree, list); ++it) {
    if (tree->nodes[*it].type != NodeType::Object) {
      // The same outcome as in entriesFromActions: an empty entry that sorts last. It has no tree
      // to point to, because a node of another type could not be read as an entry.
      out.push_back(OrderedEntry{std::numeric_limits<qint64>::max(), QJsonObject(), leader, keys, nullptr, 0});
      continue;
    }
    const auto order = flatWholeNumber(*tree, common::json::findMember(*tree, *it, kOrder));
    out.push_back(OrderedEntry{order.value_or(std::numeric_limits<qint64>::max()), QJsonObject(), leader, keys, tree, *it});
  }
}

// The flat counterpart of entriesFromNode, with the same visiting order: children go onto the list
// last to first and come off it in document order. It is started at first-level nodes, hence the
// empty prefix.
void flatEntriesFromNode(const FlatTree& tree, std::uint32_t first, const QJsonValue& leader,
                         std::vector<OrderedEntry>& out) {
  struct Pending {
    std::uint32_t node;
    QJsonArray prefix;
  };
  std::vector<Pending> pending{Pending{first, QJsonArray()}};
  while (!pending.empty()) {
    Pending next = std::move(pending.back());
    pending.pop_back();
    const auto key = flatWholeNumber(*tree, common::json::findMember(*tree, next.node, kKey));
    if (!key) continue;  // also where the node is no object
    QJsonArray path = std::move(next.prefix);
    path.append(double(*key));
    flatEntriesFromActions(tree, common::json::findMember(*tree, next.node, kActions), leader, path, out);
    const auto children = common::json::findMember(*tree, next.node, kChildren);
    if (!children || tree->nodes[*children].type != common::json::NodeType::Array) continue;
    const common::json::Node& list = tree->nodes[*children];
    for (auto it = common::json::childrenEnd(*tree, list); it-- != common::json::childrenBegin(*tree, list);) {
      pending.push_back(Pending{*it, path});
    }
  }
}

// Absent members get defaults: a new identifier, enabled, the default scope, an empty action. A
// member that is present but null is kept as null. Without a stored identifier each call makes up
// another one, so a caller that needs a stable identifier has to keep the row, as FlatRows::at
// does.
QJsonObject rowFromEntry(const OrderedEntry& e) {
  const QJsonObject entry = entryObject(e);
  // Filled in from a copy of an object with the same keys: replacing values
  // costs about half of inserting the keys anew (a large file has thousands).
  static const QJsonObject shape{{kId, QJsonValue()},     {kEnabled, QJsonValue()}, {kScope, QJsonValue()},
                                 {kKeys, QJsonValue()},   {kAction, QJsonValue()},  {kLeaderKey, QJsonValue()}};
  // Qt shares the data of copied objects until one of them is changed, so the first insert below
  // detaches this row and leaves `shape` as it was.
  QJsonObject row = shape;
  auto id = entry.constFind(kId);
  row.insert(kId, id != entry.constEnd() ? id.value() : QJsonValue(newUUIDString()));
  auto enabled = entry.constFind(kEnabled);
  row.insert(kEnabled, enabled != entry.constEnd() ? enabled.value() : QJsonValue(true));
  auto scope = entry.constFind(kScope);
  row.insert(kScope, scope != entry.constEnd() ? scope.value() : QJsonValue(defaultApplicationScope()));
  row.insert(kKeys, e.keys);
  auto action = entry.constFind(kAction);
  row.insert(kAction, action != entry.constEnd() ? action.value() : QJsonValue(QJsonObject()));
  row.insert(kLeaderKey, e.leader);
  // Not part of `shape`, because a row without this member must stay without it:
  // applyHoldContinuation removes it to mean the root.
  auto hold = entry.constFind(kHoldIndex);
  if (hold != entry.constEnd()) row.insert(kHoldIndex, hold.value());
  return row;
}


}  // namespace

// A tree under construction; turned into JSON once at the end, so that
// inserting 10,000 rows does not rewrite nested JSON arrays 10,000 times.
struct CommandForest::Node {
  // For the root of a tree neither the key nor the identifier is written; the tree has an
  // identifier of its own.
  qint64 key = 0;
  QString id;
  // The entries in row order, as buildForest appends them while going through a group's rows in
  // ascending index.
  std::vector<QJsonObject> actions;
  // Beside each action, when the forest is built for writing: its shared
  // member text (see sharedMemberText), or null.
  std::vector<QByteArray> actionTexts;
  // In the order in which the rows first used them, not sorted by key.
  std::vector<Node> children;
  // From a key to its position in `children`, so there is one node per key. Positions stay valid
  // when the vector grows and moves its nodes; pointers would not.
  QHash<qint64, size_t> childIndex;

  // Finds or adds the child for a key. The reference holds only until another child is added to
  // the same node, because the vector may then move its elements.
  Node& child(qint64 k) {
    auto it = childIndex.constFind(k);
    if (it != childIndex.constEnd()) return children[it.value()];
    // Recorded before the push, while the size is still the position that the new node will get.
    childIndex.insert(k, children.size());
    children.push_back(Node{k, newUUIDString(), {}, {}, {}, {}});
    return children.back();
  }
  QJsonArray actionsJSON() const {
    QJsonArray array;
    for (const QJsonObject& a : actions) array.append(a);
    return array;
  }
  // The children as JSON, built from the deepest nodes up without recursion.
  QJsonArray childrenJSON() const {
    // A node whose children are being built, the position of the next child to enter, and the
    // finished children so far.
    struct Frame {
      const Node* node;
      size_t next = 0;
      QJsonArray built;
    };
    std::vector<Frame> stack{Frame{this, 0, {}}};
    for (;;) {
      Frame& top = stack.back();
      if (top.next < top.node->children.size()) {
        // The pointer is taken and `next` advanced before the push below, which may move the
        // frames and leave `top` dangling.
        const Node* child = &top.node->children[top.next++];
        stack.push_back(Frame{child, 0, {}});
        continue;
      }
      // Taken out before the frame is popped, since popping destroys it.
      QJsonArray built = std::move(top.built);
      const Node* node = top.node;
      stack.pop_back();
      // The bottom frame is this node itself. Its children are the result, and the node is not
      // wrapped in an object, so that the tree can supply its own members around them.
      if (stack.empty()) return built;
      stack.back().built.append(QJsonObject{
          {kId, node->id}, {kKey, double(node->key)}, {kActions, node->actionsJSON()}, {kChildren, built}});
    }
  }
};

// One tree per distinct leader. Bindings with no keys are the actions of `root`; the others hang
// below it, one node per key.
struct CommandForest::Tree {
  QString id;
  // The leader of the first row that opened the tree; later rows with an equal leader take over
  // this value.
  QJsonValue leader;
  Node root;
  QByteArray leaderText;  // the leader written at depth 0, when built for writing
};

namespace {

// The writer's layout, produced piece by piece: what common::writeJSON would
// write for the same trees (the tests compare both).
void newline(QByteArray& out, int depth) {
  out.append('\n');
  common::appendJSONIndent(out, depth);
}

void appendIndentedJSON(QByteArray& out, const QJsonValue& value, int depth) {
  common::appendJSONAt(out, value, depth);
}

// The members that a binding's tree entry and its row have in common: all of
// the entry's but "order", which is the last in key order. Written as the
// writer writes them in an object at depth 0 (each after its line feed and
// indentation, with commas between, no braces). Null where the entry has
// other members or misses one of them. Moved deeper line by line, the text
// is what the writer writes there, also where the indentation stops.
QByteArray sharedMemberText(const QJsonObject& entry) {
  static const QStringList shared{kAction, kScope, kEnabled, kHoldIndex, kId};
  const qsizetype count = entry.size();
  // Five members are action, scope, enabled, id and order; six add the hold index. Six leaves no
  // room for a gap: the loop finds "order" last and five distinct names from a list of five before
  // it.
  if (count < 5 || count > 6) return {};
  QByteArray out;
  out.reserve(512);
  qsizetype index = 0;
  for (auto it = entry.constBegin(); it != entry.constEnd(); ++it, ++index) {
    // QJsonObject iterates in key order, so "order" comes after the other permitted names. If
    // something else stands last, the entry is not of the expected shape and is left to the
    // general writer.
    if (index == count - 1) {
      if (it.key() != kOrder) return {};
      break;
    }
    if (!shared.contains(it.key())) return {};
    if (index > 0) out.append(',');
    newline(out, 1);
    common::appendJSONString(out, it.key());
    out.append(": ");
    appendIndentedJSON(out, it.value(), 1);
  }
  // Five members are the four besides "order" that every entry has.
  if (count == 5 && entry.contains(kHoldIndex)) return {};
  return out;
}

// A tree entry at `depth` from its shared member text: the same bytes as the
// writer writing the entry.
void appendEntryFromText(QByteArray& out, const QByteArray& text, const QJsonObject& entry, int depth) {
  // The shared text starts with its own line feed and indentation and ends without a comma, so it
  // can follow the brace directly and needs the comma added before "order".
  out.append('{');
  common::appendJSONIndented(out, text, depth);
  out.append(',');
  newline(out, depth + 1);
  out.append("\"order\": ");
  appendIndentedJSON(out, entry.value(kOrder), depth + 1);
  newline(out, depth);
  out.append('}');
}

// Writes a node's actions as an array whose opening bracket continues the current line; elements
// stand one level deeper than `depth`. An empty array stays on one line.
void encodeActions(QByteArray& out, const CommandForest::Node& node, int depth) {
  const std::vector<QJsonObject>& actions = node.actions;
  if (actions.empty()) {
    out.append("[]");
    return;
  }
  out.append('[');
  for (size_t i = 0; i < actions.size(); ++i) {
    if (i > 0) out.append(',');
    newline(out, depth + 1);
    // The size test covers a forest not built for writing, where `actionTexts` is empty. A null
    // text marks an entry that sharedMemberText refused, and the general writer takes it.
    if (i < node.actionTexts.size() && !node.actionTexts[i].isNull()) {
      appendEntryFromText(out, node.actionTexts[i], actions[i], depth + 1);
    } else {
      appendIndentedJSON(out, actions[i], depth + 1);
    }
  }
  newline(out, depth);
  out.append(']');
}

// A node and everything below it, without recursion: each node on the way
// down is one frame, its children written in turn.
void encodeNode(QByteArray& out, const CommandForest::Node& root, int rootDepth) {
  // A node whose opening part is written and whose children are still being written. The pointer
  // leads into the forest, which stays unchanged during the writing.
  struct Frame {
    const CommandForest::Node* node;
    int depth;
    size_t next = 0;
  };
  std::vector<Frame> stack;
  // Writes what precedes the children in key order, "actions" and the start of "children", then
  // leaves a frame behind. The members that sort after them, "id" and "key", are written when the
  // frame is finished.
  auto open = [&](const CommandForest::Node& node, int depth) {
    out.append('{');
    newline(out, depth + 1);
    out.append("\"actions\": ");
    encodeActions(out, node, depth + 1);
    out.append(',');
    newline(out, depth + 1);
    out.append("\"children\": ");
    // A childless node gets its closing bracket here, which is why the closing part below adds one
    // only when there are children.
    out.append(node.children.empty() ? "[]" : "[");
    stack.push_back(Frame{&node, depth, 0});
  };
  open(root, rootDepth);
  while (!stack.empty()) {
    Frame& top = stack.back();
    // Refers to the node in the forest and not to the frame, so it can still be used after the
    // frame is popped.
    const CommandForest::Node& node = *top.node;
    if (top.next < node.children.size()) {
      if (top.next > 0) out.append(',');
      // Members of the node stand at depth + 1, so the elements of its "children" array stand at
      // depth + 2.
      newline(out, top.depth + 2);
      // `next` is advanced while `top` is still valid; open() pushes a frame and may move the
      // stack.
      const CommandForest::Node& child = node.children[top.next++];
      open(child, top.depth + 2);  // `top` is not used past this point
      continue;
    }
    // Copied because pop_back destroys the frame that `top` refers to.
    const int depth = top.depth;
    stack.pop_back();
    if (!node.children.empty()) {
      newline(out, depth + 1);
      out.append(']');
    }
    out.append(',');
    newline(out, depth + 1);
    out.append("\"id\": ");
    common::appendJSONString(out, node.id);
    out.append(',');
    newline(out, depth + 1);
    out.append("\"key\": ");
    common::appendJSONNumber(out, double(node.key));
    newline(out, depth);
    out.append('}');
  }
}

// A hash consistent with jsonEquals: texts are hashed in one normal form and
// numbers by value.
size_t jsonHash(const QJsonValue& value, size_t seed = 0) {
  // Equal values must give equal hashes, while different values may share one: buildForest
  // confirms each match with jsonEquals. A change to the equality rules therefore has to be
  // followed here, or equal leaders could end up in separate trees.
  switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: return qHash(0, seed);
    case QJsonValue::Bool: return qHash(value.toBool() ? 1 : 2, seed);
    case QJsonValue::Double: {
      const double d = value.toDouble();
      // 0.0 and -0.0 compare equal, so both are hashed as 0.0.
      return qHash(d == 0 ? 0.0 : d, seed);
    }
    case QJsonValue::String: {
      const QString text = value.toString();
      // Pure ASCII text is already in normal form, so the common case avoids the cost of
      // normalizing.
      bool ascii = true;
      for (QChar c : text) {
        if (c.unicode() >= 0x80) {
          ascii = false;
          break;
        }
      }
      // Form D brings a letter stored with its accent in one character and the same letter
      // followed by a combining accent to one text, hence to one hash.
      return qHash(ascii ? text : text.normalized(QString::NormalizationForm_D), seed);
    }
    case QJsonValue::Array: {
      // Each element's hash becomes part of the seed for the next, so [1, 2] and [2, 1] are hashed
      // along different paths: the order of elements counts.
      size_t h = seed ^ 0xa11a;
      for (const QJsonValue& element : value.toArray()) h = jsonHash(element, h * 31 + 7);
      return h;
    }
    case QJsonValue::Object: {
      size_t h = seed ^ 0x0b1;
      const QJsonObject object = value.toObject();
      // Keys are compared exactly by jsonEquals, so they are hashed as written;
      // members combine without regard to order.
      for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        h += qHash(it.key(), 17) ^ jsonHash(it.value(), 23);
      }
      return h;
    }
  }
  return seed;
}

}  // namespace

// Gives a leader in every case, because each row has to land in some tree. A stored leader is
// returned as it is, even one that isReadableLeaderKey would refuse; unloadableBindingProblem is
// where that gets reported.
QJsonValue treeLeaderKey(const QJsonValue& row) {
  const QJsonValue leader = row.toObject().value(kLeaderKey);
  if (!leader.isUndefined() && !leader.isNull()) return leader;
  // Rows without a leader are grouped the way the app reads them: older rows
  // carry "spaceOrCommand", and its absence means Space held.
  return effectiveLeaderKey(row).value_or(QJsonValue(holdLeaderKey(49)));
}

QString newUUIDString() {
  // Random (version 4) UUIDs. Rebuilding the trees of a large file makes one
  // per node: the random bytes are drawn from the system in batches rather
  // than with one system call per identifier.
  thread_local std::array<quint32, 1024> pool;
  // Starts at the end of the pool so that the first call on a thread fills it. Each identifier
  // uses 4 words, so one filling lasts for 1024 / 4 = 256 identifiers. The pool belongs to its
  // thread, so the parallel part of buildForest needs no lock here.
  thread_local size_t used = pool.size();
  if (used + 4 > pool.size()) {
    QRandomGenerator::system()->fillRange(pool.data(), qsizetype(pool.size()));
    used = 0;
  }
  std::array<quint8, 16> bytes;
  // Four 32-bit words are the 16 bytes of one identifier. They are copied out so that the version
  // and variant bits are set in the copy and not in the pool.
  std::memcpy(bytes.data(), pool.data() + used, bytes.size());
  used += 4;
  bytes[6] = quint8((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = quint8((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  // 16 bytes make 32 hexadecimal digits, and 4 hyphens bring the length to 36. The text starts
  // uninitialized, so the loop has to fill each position.
  QString text(36, Qt::Uninitialized);
  QChar* out = text.data();
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) *out++ = u'-';
    *out++ = kHex[bytes[i] >> 4];
    *out++ = kHex[bytes[i] & 0x0F];
  }
  return text;
}

// The scope given to a binding that names none. Rows, tree entries and newly made bindings take it
// from here, so their scopes agree when identities are compared.
QJsonObject defaultApplicationScope() {
  return QJsonObject{{QStringLiteral("allBut"), QJsonObject{{QStringLiteral("paths"), QJsonArray()}}}};
}

// A stored identifier that is not a text counts as none.
std::optional<QString> idOf(const QJsonValue& row) {
  const QJsonValue id = row.toObject().value(kId);
  if (row.isObject() && id.isString()) return id.toString();
  return std::nullopt;
}

// A row that is not an object is replaced by an object holding just the identifier.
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

// Reads the stored "leaderKey" and nothing else, so a tapped leader gives nullopt, and so does an
// older row that carries only "spaceOrCommand".
std::optional<qint64> holdLeaderKeyCode(const QJsonValue& row) {
  const QJsonValue hold = row.toObject().value(kLeaderKey).toObject().value(QStringLiteral("hold"));
  if (!hold.isObject()) return std::nullopt;
  const QJsonValue info = hold.toObject().value(QStringLiteral("info"));
  if (!info.isObject()) return std::nullopt;
  return wholeNumber(info.toObject().value(QStringLiteral("keyCode")));
}

// The members by which two bindings count as the same: leader, keys and scope. Identifier, action
// and enabled state are left out, so bindings that differ only in those share an identity.
QJsonValue identityValue(const QJsonValue& row) {
  if (!row.isObject()) return QJsonValue(QJsonValue::Null);
  const QJsonObject object = row.toObject();
  auto member = [&object](const QString& key) {
    const QJsonValue v = object.value(key);
    // An absent member and a null one are made the same here, so that they do not split otherwise
    // equal identities.
    return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v;
  };
  return QJsonObject{{kLeaderKey, member(kLeaderKey)}, {kKeys, member(kKeys)}, {kScope, member(kScope)}};
}

// The encoder sorts the keys, so the text does not depend on the order in which members were
// stored and can be compared or used as a lookup key.
QString identity(const QJsonValue& row) { return QString::fromUtf8(encodeJSON(identityValue(row))); }

// Checks the shape alone. When "hold" is present it decides the result, and a "tap" or "press"
// beside it is not looked at.
bool isReadableLeaderKey(const QJsonValue& leaderKey) {
  if (!leaderKey.isObject()) return false;
  const QJsonObject leader = leaderKey.toObject();
  if (leader.contains(QStringLiteral("hold"))) {
    const QJsonValue info = leader.value(QStringLiteral("hold")).toObject().value(QStringLiteral("info"));
    if (!info.isObject()) return false;
    const QJsonObject i = info.toObject();
    // Either member name is accepted. When both are there, "keepsTapFunction" is the one read.
    const QJsonValue keeps = i.contains(QStringLiteral("keepsTapFunction")) ? i.value(QStringLiteral("keepsTapFunction"))
                                                                            : i.value(QStringLiteral("keepPressFunction"));
    return keeps.isBool() && isUnsigned32(i.value(QStringLiteral("keyCode")));
  }
  // "press" is accepted in place of "tap" and is looked at only when "tap" is absent.
  const QString tapKey = leader.contains(QStringLiteral("tap")) ? QStringLiteral("tap") : QStringLiteral("press");
  if (!leader.contains(tapKey)) return false;
  const QJsonValue info = leader.value(tapKey).toObject().value(QStringLiteral("info"));
  return info.isObject() && isReadableHotKey(info.toObject().value(QStringLiteral("hotKey")));
}

// nullopt means that a leader is stored but cannot be read. A row with no leader at all still gets
// one, so callers can tell a broken leader from an absent one.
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
  // An older value naming both keys, or neither, is ambiguous and counts as unreadable.
  if (!hasExactlyOneOf(legacy.toObject(), {"space", "command"}, &which)) return std::nullopt;
  if (which == QLatin1String("space")) return QJsonValue(holdLeaderKey(49));
  return QJsonValue(singleModifierLeaderKey(ModifierToken::command));
}

// An action has exactly one member that names its kind and holds an object; the labels skipped
// below do not count. {"notification": {...}, "id": "x"} has one kind and passes, while a second
// object member makes two and fails. The name of the kind is not checked here.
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

// Makes the tree entry for a row: the leader and keys are left out, because in a tree they are
// given by the entry's place, and `order` is added to preserve the row's position.
QJsonObject commandTreeAction(const QJsonValue& row, qint64 order) {
  const QJsonObject object = asObject(row);
  // The app reads a null member of a flat row as an absent one: its tree
  // entry gets what an absent member gives.
  const auto present = [&object](const QString& key) {
    const QJsonValue value = object.value(key);
    return value.isUndefined() || value.isNull() ? std::nullopt : std::optional<QJsonValue>(value);
  };
  QJsonObject entry;
  entry.insert(kId, present(kId).value_or(QJsonValue(newUUIDString())));
  entry.insert(kEnabled, present(kEnabled).value_or(QJsonValue(true)));
  entry.insert(kScope, present(kScope).value_or(QJsonValue(defaultApplicationScope())));
  // Copied as stored, even when null; only an absent action becomes an empty object.
  entry.insert(kAction, object.contains(kAction) ? object.value(kAction) : QJsonValue(QJsonObject()));
  entry.insert(kOrder, double(order));
  // Left out when absent or null, so the entry does not gain a hold index that the row did not
  // have.
  if (auto hold = present(kHoldIndex)) entry.insert(kHoldIndex, *hold);
  return entry;
}

namespace {

// The callers end the text with their own full stop.
QString withoutFullStop(QString text) {
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  return text;
}

}  // namespace

// Gives the first problem found, without a full stop, or nullopt for a loadable row. The basic
// shape is tested first, because the rule checks at the end work on a leader and an entry derived
// from the row.
std::optional<QString> unloadableBindingProblem(const QJsonValue& row) {
  namespace rules = common::configurationRules;
  if (!row.isObject()) return QStringLiteral("it is not a key binding object");
  const QJsonValue keys = row.toObject().value(kKeys);
  if (!keys.isArray()) return QStringLiteral("it has no trigger keys");
  // Tested before the loop over the keys, so an overlong sequence is reported for its length and
  // not for some key inside it.
  if (keys.toArray().size() > rules::kMaxSequenceLength) return withoutFullStop(rules::kSequenceTooLong);
  for (const QJsonValue& key : keys.toArray()) {
    if (!rules::isKeyCode(key)) return QStringLiteral("its trigger keys are not key codes");
  }
  if (!effectiveLeaderKey(row)) return QStringLiteral("it has no readable leader key");
  if (!isReadableAction(row.toObject().value(kAction))) return QStringLiteral("it has no readable action");
  // The path that comes back is relative to the leader, so it gets "leaderKey" in front: a path of
  // "hold.info" becomes "leaderKey.hold.info", which reads correctly from the row.
  if (auto problem = rules::checkLeaderKey(treeLeaderKey(row))) {
    problem->path = problem->path.isEmpty() ? QStringLiteral("leaderKey") : QStringLiteral("leaderKey.") + problem->path;
    return withoutFullStop(problem->text());
  }
  // A single row has no position, so 0 just completes the entry. commandTreeAction fills in an
  // absent identifier, scope or enabled state, so their absence is not reported as a problem.
  if (auto problem = rules::checkTreeAction(commandTreeAction(row, 0))) return withoutFullStop(problem->text());
  return std::nullopt;
}

namespace {

// "the app cannot load the key binding hold Space then J -> Sleep (id …): <what>".
// A sequence too long to read whole is shown by its first keys and its length.
QString bindingAtFault(const QJsonObject& entry, const QJsonValue& keys, const QJsonValue& leader, const QString& what) {
  constexpr qsizetype kShownKeys = 8;
  const QJsonArray keyList = keys.toArray();
  // With 12 keys, the first 8 are summarized and " then ... (12 keys)" is added; exactly 8 keys
  // are shown whole.
  const bool cut = keys.isArray() && keyList.size() > kShownKeys;
  const QJsonObject row{{kKeys, cut ? QJsonArray::fromVariantList(keyList.toVariantList().mid(0, kShownKeys)) : keys},
                        {kLeaderKey, leader},
                        {kAction, entry.value(kAction)}};
  QString shortcut = shortcutSummary(row);
  if (cut) shortcut += QStringLiteral(" then ... (%1 keys)").arg(keyList.size());
  // The entry may be malformed, so an identifier that is not a text is shown as its compact JSON.
  const QJsonValue id = entry.value(kId);
  return QStringLiteral("the app cannot load the key binding %1 -> %2 (id %3): %4")
      .arg(shortcut, actionSummary(row), common::inputExcerpt(id.isString() ? id.toString() : compactJSONString(id)),
           withoutFullStop(what));
}

// The first binding stored at `node` or below it (depth first), with its keys
// after `keys`, the keys that lead to `node`.
std::optional<std::pair<QJsonObject, QJsonArray>> firstBindingAt(const QJsonObject& node, const QJsonArray& keys) {
  // A node still to be searched and the keys that lead to it.
  struct Pending {
    QJsonObject node;
    QJsonArray keys;
  };
  std::vector<Pending> pending{Pending{node, keys}};
  while (!pending.empty()) {
    const Pending next = std::move(pending.back());
    pending.pop_back();
    // A node's own entries are tried before its children, which gives the depth-first order.
    // Entries that are not objects are passed over, as they could not be described as bindings.
    for (const QJsonValue& entry : next.node.value(kActions).toArray()) {
      if (entry.isObject()) return std::make_pair(entry.toObject(), next.keys);
    }
    const QJsonArray children = next.node.value(kChildren).toArray();
    for (qsizetype c = children.size() - 1; c >= 0; --c) {
      const QJsonObject child = asObject(children.at(c));
      QJsonArray path = next.keys;
      // The key is added as stored, even if it is no number, so the message can show a faulty key;
      // entriesFromNode would drop such a node.
      path.append(child.value(kKey));
      pending.push_back(Pending{child, path});
    }
  }
  return std::nullopt;
}

}  // namespace

// nullopt means that the document passed the checks. The problem's own path serves both to find
// the binding and to be shown.
std::optional<QString> unloadableDocumentProblem(const QJsonObject& document) {
  const auto problem = common::configurationRules::checkDocument(document);
  if (!problem) return std::nullopt;
  return describeDocumentProblem(document, *problem, problem->path);
}

// Finds the binding with `problem.path`; `shownPath` is what the reader sees when the whole path
// is shown. The two are separate so that a caller can show the place under another path than the
// one used for the search.
QString describeDocumentProblem(const QJsonObject& document, const Problem& problem, const QString& shownPath) {
  const Problem shown{shownPath, problem.message};
  // A problem inside a binding names the binding: the path is
  // commandTrees.T(.children.N)*.actions.K or bindings.K, then the member. A
  // problem of a tree or a tree node names the first binding it holds.
  const QStringList parts = problem.path.split(QLatin1Char('.'));
  // The path part at `at` as a number; nullopt when the path ends earlier or the part is a name.
  // This is how the code below tells list positions from member names.
  auto index = [&](qsizetype at) -> std::optional<qsizetype> {
    bool ok = false;
    const qsizetype i = at < parts.size() ? parts.at(at).toLongLong(&ok) : -1;
    return ok ? std::optional<qsizetype>(i) : std::nullopt;
  };
  // The problem with the leading parts of its path removed, so it is relative to the binding:
  // "bindings.3.action.title" from part 2 on is "action.title".
  const auto inside = [&](qsizetype at) { return Problem{parts.mid(at).join(QLatin1Char('.')), problem.message}; };
  if (parts.size() >= 3 && parts.at(0) == QLatin1String("bindings") && index(1)) {
    // QJsonArray::at gives an undefined value for a position outside the array, which asObject
    // turns into an empty object.
    const QJsonObject row = asObject(document.value(QStringLiteral("bindings")).toArray().at(*index(1)));
    // A stored leader is shown as it is, even when it is the faulty part; only an absent one is
    // derived by the rule for older rows.
    const QJsonValue leader = row.contains(kLeaderKey) ? row.value(kLeaderKey) : treeLeaderKey(row);
    return bindingAtFault(row, row.value(kKeys), leader, inside(2).text());
  }
  if (parts.size() >= 2 && parts.at(0) == kCommandTreesKey && index(1)) {
    const QJsonObject tree = asObject(document.value(kCommandTreesKey).toArray().at(*index(1)));
    const QJsonValue leader = tree.value(kLeaderKey);
    QJsonObject node = tree;
    bool isNode = false;
    QJsonArray keys;
    // Parts 0 and 1 are "commandTrees" and the tree's position, so the walk starts at part 2.
    qsizetype at = 2;
    // Follows the path in pairs of list name and position. For
    // commandTrees.0.children.2.actions.1.enabled, `at` is 2 and enters child 2, then 4 and
    // reaches action 1, which is reported with the rest of the path, "enabled". The loop also ends
    // at a member that has no position after it.
    for (; at + 1 < parts.size() && index(at + 1); at += 2) {
      const QJsonArray list = node.value(parts.at(at)).toArray();
      if (parts.at(at) == kChildren) {
        // Set again at each step, so in the end it tells whether the last node reached is really
        // an object.
        isNode = list.at(*index(at + 1)).isObject();
        node = asObject(list.at(*index(at + 1)));
        keys.append(node.value(kKey));
        continue;
      }
      if (parts.at(at) != kActions) break;
      return bindingAtFault(asObject(list.at(*index(at + 1))), keys, leader, inside(at + 2).text());
    }
    // The whole path: it tells the tree or node from the binding's own
    // members. A node too deep has nothing wrong to point at.
    const QString what = isNode && at >= parts.size() ? problem.message : shown.text();
    // `node` is where the walk stopped, so the binding named is the first one affected at or below
    // that place. A tree or node without bindings gets the plain message.
    if (auto first = firstBindingAt(node, keys)) return bindingAtFault(first->first, first->second, leader, what);
    return QStringLiteral("the app cannot load it: ") + withoutFullStop(what);
  }
  return QStringLiteral("the app cannot load it: ") + withoutFullStop(shown.text());
}

// Gives the same answer as checking the whole document, but spreads the work over several threads
// by cutting it into small documents and trees. It yields only yes or no;
// unloadableDocumentProblem supplies the reason.
bool isLoadableDocument(const QJsonObject& document) {
  namespace rules = common::configurationRules;
  const QJsonValue treesValue = document.value(kCommandTreesKey);
  if (!treesValue.isArray()) return !rules::checkDocument(document);
  // The document without its trees, each tree without its children, and each
  // first-level node as the one child of its tree: together, every check of
  // the whole document.
  QJsonObject rest = document;
  rest.insert(kCommandTreesKey, QJsonArray());
  std::vector<QJsonObject> parts;
  for (const QJsonValue& treeValue : treesValue.toArray()) {
    // A tree of an unexpected shape cannot be cut up, so the check of the whole document decides.
    if (!treeValue.isObject() || !treeValue.toObject().value(kChildren).isArray()) {
      return !rules::checkDocument(document);
    }
    QJsonObject tree = treeValue.toObject();
    const QJsonArray children = tree.value(kChildren).toArray();
    // The first part for a tree has its own actions and no children. A tree with three first-level
    // nodes therefore gives four parts.
    tree.insert(kChildren, QJsonArray());
    parts.push_back(tree);
    for (const QJsonValue& child : children) {
      tree.insert(kChildren, QJsonArray{child});
      // The tree's own actions were covered by the first part, so they are emptied here and not
      // checked again for each child.
      tree.insert(kActions, QJsonArray());
      parts.push_back(tree);
    }
  }
  // Run before the threads start, so a fault outside the trees ends the work at once.
  if (rules::checkDocument(rest)) return false;
  // Shared by the threads: once one of them finds a problem, the others stop at their next part.
  std::atomic<bool> loadable{true};
  parallelFor(
      qsizetype(parts.size()),
      [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end && loadable; ++i) {
          if (rules::checkCommandTree(parts[size_t(i)])) loadable = false;
        }
      },
      4);
  return loadable;
}

// Counts nodes, whether or not they hold bindings. A first-level node counts as 1, and without any
// nodes the result is 0. The visiting order does not affect a maximum, so children are pushed as
// they come.
qsizetype longestKeySequence(const QJsonArray& trees) {
  struct Pending {
    QJsonValue node;
    qsizetype depth;
  };
  std::vector<Pending> pending;
  for (const QJsonValue& tree : trees) {
    for (const QJsonValue& child : asObject(tree).value(kChildren).toArray()) pending.push_back(Pending{child, 1});
  }
  qsizetype longest = 0;
  while (!pending.empty()) {
    const Pending next = std::move(pending.back());
    pending.pop_back();
    longest = std::max(longest, next.depth);
    for (const QJsonValue& child : asObject(next.node).value(kChildren).toArray()) {
      pending.push_back(Pending{child, next.depth + 1});
    }
  }
  return longest;
}

// One row in up to two forms: its tree entry with leader and keys, and the built row. At least one
// of `hasSource` and `built` must hold, because at() builds the row from the source. Const
// functions fill in the mutable members, so two threads must not ask for the same item at once;
// buildForest gives each item to a single thread.
struct FlatRows::Item {
  // The action entry in the trees that this row is flattened from, with the
  // tree's leader, the node path and the entry's order; or, for a row added
  // or changed since, only `row`. An entry still in a flat tree is made into
  // a Qt value when first asked for.
  bool hasSource = false;
  // Empty as long as `flat` is set, so it is to be read through entryObject().
  mutable QJsonObject entry;
  mutable std::shared_ptr<const common::json::Tree> flat;
  std::uint32_t flatEntry = 0;
  QJsonValue leader;
  QJsonArray keys;
  // The order stored in the entry; buildForest compares it with the row's position to decide
  // whether the entry can be reused.
  qint64 order = 0;
  // Whether `row` matches the other members. It is cleared when the item is given a new entry that
  // changes the row.
  mutable bool built = false;
  mutable QJsonObject row;
  // Made by buildForest for writing: the members the entry shares with the
  // row (see sharedMemberText) and the leader, as text at depth 0, or null.
  QByteArray sharedText;
  QByteArray leaderText;

  const QJsonObject& entryObject() const {
    // Converted once and kept. Letting go of the tree allows its memory to be freed when the last
    // holder does the same.
    if (flat) {
      entry = asObject(common::json::toQt(*flat, flatEntry));
      flat.reset();
    }
    return entry;
  }
  // The texts were written from the old entry and would put old values into the output, so they
  // are dropped with it. buildForest sets the new texts after this call.
  void setEntry(QJsonObject object) {
    entry = std::move(object);
    flat.reset();
    sharedText = QByteArray();
    leaderText = QByteArray();
  }
};

// Defined here and not where the class is declared, because copying or destroying the items needs
// the complete Item.
FlatRows::FlatRows() = default;
FlatRows::~FlatRows() = default;
FlatRows::FlatRows(const FlatRows&) = default;
FlatRows& FlatRows::operator=(const FlatRows&) = default;
FlatRows::FlatRows(FlatRows&&) noexcept = default;
FlatRows& FlatRows::operator=(FlatRows&&) noexcept = default;

// Rows given from outside have no source entry, only the row. A value that is not an object
// becomes an empty row, so the positions still match those in `rows`.
FlatRows::FlatRows(const Rows& rows) {
  m_items.reserve(size_t(rows.size()));
  for (const QJsonValue& row : rows) {
    Item item;
    item.built = true;
    item.row = asObject(row);
    m_items.push_back(std::move(item));
  }
}

FlatRows FlatRows::fromTrees(const QJsonArray& trees) {
  // The walk is split by first-level node over several threads; the parts are
  // joined in traversal order, so the result is that of one walk.
  struct Task {
    QJsonValue leader;
    QJsonValue actions;  // the tree's own actions, or
    QJsonValue node;     // one first-level node
  };
  std::vector<Task> tasks;
  for (const QJsonValue& treeValue : trees) {
    if (!treeValue.isObject()) continue;
    const QJsonObject tree = treeValue.toObject();
    // An absent leader is stored as null, which treeLeaderKey later treats like an absent one.
    const QJsonValue leader = tree.contains(kLeaderKey) ? tree.value(kLeaderKey) : QJsonValue(QJsonValue::Null);
    // The tree's own actions come before its nodes, so joining the parts in task order repeats the
    // order of a single walk.
    tasks.push_back(Task{leader, tree.value(kActions), QJsonValue()});
    const QJsonValue children = tree.value(kChildren);
    if (children.isArray()) {
      for (const QJsonValue& child : children.toArray()) tasks.push_back(Task{leader, QJsonValue(), child});
    }
  }
  // One list per task, sized before the threads start, so each thread fills lists of its own and
  // needs no lock.
  std::vector<std::vector<OrderedEntry>> parts(tasks.size());
  parallelFor(
      qsizetype(tasks.size()),
      [&](qsizetype begin, qsizetype end) {
        for (qsizetype k = begin; k < end; ++k) {
          const Task& task = tasks[size_t(k)];
          // A first-level child that is null lands here too; its `actions` is undefined, so it
          // adds no entries.
          if (task.node.isUndefined() || task.node.isNull()) {
            entriesFromActions(task.actions, task.leader, QJsonArray(), parts[size_t(k)]);
          } else {
            entriesFromNode(task.node, task.leader, QJsonArray(), parts[size_t(k)]);
          }
        }
      },
      4);
  return fromEntries(parts);
}

// The same division of work as in fromTrees, but the entries stay in the flat trees, and each one
// shares ownership of its tree.
FlatRows FlatRows::fromFlatTrees(const std::vector<std::shared_ptr<const common::json::Tree>>& trees) {
  struct Task {
    size_t tree;
    std::optional<std::uint32_t> node;  // one first-level node, or the tree's own actions
  };
  std::vector<QJsonValue> leaders;
  std::vector<Task> tasks;
  for (size_t t = 0; t < trees.size(); ++t) {
    const common::json::Tree& tree = *trees[t];
    // Pushed before the `continue` below, so that leaders[t] belongs to trees[t] even where a tree
    // is skipped.
    leaders.push_back(QJsonValue(QJsonValue::Null));
    if (tree.nodes.empty() || tree.nodes[0].type != common::json::NodeType::Object) continue;
    if (const auto leader = common::json::findMember(tree, 0, kLeaderKey)) leaders[t] = common::json::toQt(tree, *leader);
    tasks.push_back(Task{t, std::nullopt});
    const auto children = common::json::findMember(tree, 0, kChildren);
    if (children && tree.nodes[*children].type == common::json::NodeType::Array) {
      const common::json::Node& list = tree.nodes[*children];
      for (auto it = common::json::childrenBegin(tree, list); it != common::json::childrenEnd(tree, list); ++it) {
        tasks.push_back(Task{t, *it});
      }
    }
  }
  std::vector<std::vector<OrderedEntry>> parts(tasks.size());
  parallelFor(
      qsizetype(tasks.size()),
      [&](qsizetype begin, qsizetype end) {
        for (qsizetype k = begin; k < end; ++k) {
          const Task& task = tasks[size_t(k)];
          const FlatTree& tree = trees[task.tree];
          if (task.node) {
            flatEntriesFromNode(tree, *task.node, leaders[task.tree], parts[size_t(k)]);
          } else {
            flatEntriesFromActions(tree, common::json::findMember(*tree, 0, kActions), leaders[task.tree], QJsonArray(),
                                   parts[size_t(k)]);
          }
        }
      },
      4);
  return fromEntries(parts);
}

// Moves the entries out of `parts`, which the callers do not use afterwards, and puts them in row
// order.
FlatRows FlatRows::fromEntries(std::vector<std::vector<Entry>>& parts) {
  std::vector<OrderedEntry> ordered;
  size_t total = 0;
  for (const auto& part : parts) total += part.size();
  ordered.reserve(total);
  for (auto& part : parts) {
    for (OrderedEntry& entry : part) ordered.push_back(std::move(entry));
  }
  // Sorting positions instead of entries keeps each swap to one number. The sort is stable, so
  // entries with equal orders stay in traversal order until the step below.
  std::vector<size_t> indices(ordered.size());
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = i;
  std::stable_sort(indices.begin(), indices.end(),
                   [&ordered](size_t a, size_t b) { return ordered[a].order < ordered[b].order; });
  // Entries with equal orders (a hand-edited file) are ordered by their
  // shortcut texts, compared by Unicode scalar values of one normal form.
  for (size_t start = 0; start < indices.size();) {
    // Finds each run of equal orders. With orders 0, 1, 1, 2 only the middle two are compared by
    // text; entries without an order share the largest value and form one run at the end.
    size_t end = start + 1;
    while (end < indices.size() && ordered[indices[end]].order == ordered[indices[start]].order) ++end;
    if (end - start > 1) {
      // Worked out once per entry, because the sort asks for the same entry many times.
      QHash<size_t, QList<uint>> summaries;
      for (size_t k = start; k < end; ++k) {
        // The row serves just this summary and is then dropped; the item builds and keeps its own
        // row later.
        summaries.insert(indices[k],
                         shortcutSummary(rowFromEntry(ordered[indices[k]])).normalized(QString::NormalizationForm_C).toUcs4());
      }
      std::stable_sort(indices.begin() + qsizetype(start), indices.begin() + qsizetype(end), [&](size_t a, size_t b) {
        const QList<uint>& x = summaries[a];
        const QList<uint>& y = summaries[b];
        return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
      });
    }
    start = end;
  }
  FlatRows result;
  result.m_items.reserve(indices.size());
  for (size_t i : indices) {
    OrderedEntry& e = ordered[i];
    Item item;
    item.hasSource = true;
    item.entry = std::move(e.entry);
    item.flat = std::move(e.flat);
    item.flatEntry = e.flatEntry;
    item.leader = std::move(e.leader);
    item.keys = std::move(e.keys);
    item.order = e.order;
    result.m_items.push_back(std::move(item));
  }
  return result;
}

qsizetype FlatRows::size() const { return qsizetype(m_items.size()); }

// Builds the row on the first request and keeps it. An identifier made up for an entry without one
// therefore stays the same from then on.
QJsonObject FlatRows::at(qsizetype i) const {
  const Item& item = m_items[size_t(i)];
  if (!item.built) {
    item.row = rowFromEntry(OrderedEntry{item.order, item.entryObject(), item.leader, item.keys, nullptr, 0});
    item.built = true;
  }
  return item.row;
}

// Writes the same text as writing at(i) would, by the cheapest way the item allows: the text left
// by buildForest, the entry's members one by one, or the built row.
void FlatRows::appendRowJSON(QByteArray& out, qsizetype i, int depth) const {
  const Item& item = m_items[size_t(i)];
  if (!item.built && item.hasSource && !item.sharedText.isNull()) {
    // The members written for the tree entry, moved to this depth.
    out.append('{');
    // The shared members end with "id", and "keys" and "leaderKey" sort after it, so adding those
    // two keeps the key order.
    common::appendJSONIndented(out, item.sharedText, depth);
    out.append(',');
    newline(out, depth + 1);
    out.append("\"keys\": ");
    appendIndentedJSON(out, item.keys, depth + 1);
    out.append(',');
    newline(out, depth + 1);
    out.append("\"leaderKey\": ");
    if (item.leaderText.isNull()) {
      appendIndentedJSON(out, item.leader, depth + 1);
    } else {
      // The leader was written at depth 0 and is moved to the depth of a member's value.
      common::appendJSONIndented(out, item.leaderText, depth + 1);
    }
    newline(out, depth);
    out.append('}');
    return;
  }
  const QJsonObject& entry = item.entryObject();
  const auto id = entry.constFind(kId);
  const auto enabled = entry.constFind(kEnabled);
  const auto scope = entry.constFind(kScope);
  const auto action = entry.constFind(kAction);
  const auto end = entry.constEnd();
  // An entry that lacks one of these members needs a default. at() supplies it and keeps the row,
  // so an identifier made up now is also the one seen later.
  if (item.built || !item.hasSource || id == end || enabled == end || scope == end || action == end) {
    common::appendJSONAt(out, at(i), depth);
    return;
  }
  // The row's members, in the writer's key order, without building the row.
  const QByteArray pad = '\n' + QByteArray((depth + 1) * 2, ' ');
  // Writes one member after its line feed and indentation; `key` already has its quotes, colon and
  // space.
  auto member = [&](const char* key, const QJsonValue& value, bool last = false) {
    out.append(pad);
    out.append(key);
    common::appendJSONAt(out, value, depth + 1);
    if (!last) out.append(',');
  };
  out.append('{');
  member("\"action\": ", action.value());
  member("\"applicationScope\": ", scope.value());
  member("\"enabled\": ", enabled.value());
  const auto hold = entry.constFind(kHoldIndex);
  if (hold != end) member("\"holdContinuationIndexAfterAction\": ", hold.value());
  member("\"id\": ", id.value());
  member("\"keys\": ", item.keys);
  member("\"leaderKey\": ", item.leader, true);
  out.append('\n');
  out.append(QByteArray(depth * 2, ' '));
  out.append('}');
}

// Gives what a summary needs without building the row. For an entry still in a flat tree, the
// action is handed over as a place in that tree and not converted.
FlatRows::SummaryParts FlatRows::summaryPartsAt(qsizetype i) const {
  const Item& item = m_items[size_t(i)];
  const auto id = item.built || !item.hasSource || !item.flat
                      ? std::nullopt
                      : common::json::findMember(*item.flat, item.flatEntry, kId);
  if (!id) {  // also an entry without an id: the one made up for it stays with the row
    const QJsonObject row = at(i);
    return SummaryParts{row.value(kId), row.value(kEnabled), row.value(kKeys), row.value(kAction), nullptr, 0,
                        row.value(kLeaderKey)};
  }
  const common::json::Tree& tree = *item.flat;
  const auto enabled = common::json::findMember(tree, item.flatEntry, kEnabled);
  // Starts with the defaults that rowFromEntry uses, enabled and an empty action, so that a
  // summary agrees with the row.
  SummaryParts parts{common::json::toQt(tree, *id), enabled ? common::json::toQt(tree, *enabled) : QJsonValue(true),
                     item.keys, QJsonValue(QJsonObject()), nullptr, 0, item.leader};
  if (const auto action = common::json::findMember(tree, item.flatEntry, kAction)) {
    // Undefined marks that the action is to be read from `flat` at `flatAction`; the shared
    // pointer keeps the tree alive for the receiver.
    parts.action = QJsonValue(QJsonValue::Undefined);
    parts.flat = item.flat;
    parts.flatAction = *action;
  }
  return parts;
}

// The keys are the same whether or not the row has been built, so an unbuilt row is not built just
// for them.
QJsonValue FlatRows::keysAt(qsizetype i) const {
  const Item& item = m_items[size_t(i)];
  if (item.hasSource && !item.built) return item.keys;
  return item.row.value(kKeys);
}

// Tries the flat node, then the Qt entry, then the row, so that a search by identifier does not
// build each row. A stored identifier that is not a text gives nullopt in all three, as in idOf.
std::optional<QString> FlatRows::idAt(qsizetype i) const {
  const Item& item = m_items[size_t(i)];
  if (item.hasSource && !item.built && item.flat) {
    if (const auto id = common::json::findMember(*item.flat, item.flatEntry, kId)) {
      const common::json::Node& node = item.flat->nodes[*id];
      if (node.type == common::json::NodeType::String) return item.flat->text(node);
      return std::nullopt;
    }
  }
  if (item.hasSource && !item.built && item.entryObject().contains(kId)) {
    const QJsonValue id = item.entryObject().value(kId);
    if (id.isString()) return id.toString();
    return std::nullopt;
  }
  // Reached by added or changed rows and by entries without an identifier. For the latter, at()
  // makes one up and keeps it.
  return idOf(at(i));
}

void FlatRows::append(const QJsonObject& row) {
  Item item;
  item.built = true;
  item.row = row;
  m_items.push_back(std::move(item));
}

// A fresh item drops the old source entry, so buildForest makes a new entry from the changed row.
void FlatRows::replace(qsizetype i, const QJsonObject& row) {
  Item item;
  item.built = true;
  item.row = row;
  m_items[size_t(i)] = std::move(item);
}

// The rows behind move up by one, so their stored orders no longer match their positions and
// buildForest writes new entries for them.
void FlatRows::removeAt(qsizetype i) { m_items.erase(m_items.begin() + i); }

// A negative limit means all rows. Rows past the limit are not built.
Rows FlatRows::toRows(qsizetype maxRows) const {
  Rows rows;
  const qsizetype count = maxRows < 0 ? size() : std::min(size(), maxRows);
  for (qsizetype i = 0; i < count; ++i) rows.append(at(i));
  return rows;
}

namespace {
// The members a rebuilt entry can have. An entry with any other member is made anew in
// buildForest, which leaves the extra one out.
const QSet<QString>& knownEntryKeys() {
  static const QSet<QString> keys{kId, kEnabled, kScope, kAction, kOrder, kHoldIndex};
  return keys;
}
}  // namespace

// Works in two passes. The first, on one thread, creates the trees and first-level nodes and sorts
// the rows into groups; the second fills the groups in parallel and changes each item to stand for
// its new entry.
std::shared_ptr<const CommandForest> FlatRows::buildForest(bool forWriting) {
  auto forest = std::make_shared<CommandForest>();
  std::vector<CommandForest::Tree>& trees = forest->trees;
  QMultiHash<size_t, size_t> byHash;
  // First, in row order: each row's tree and key path, and the first-level
  // node it belongs under (first-level nodes are made in order of first use).
  // Rows under different first-level nodes then touch disjoint parts of the
  // forest, and each such group is built on its own thread, in row order.
  struct Placement {
    size_t tree = 0;
    // Keys that are not whole numbers are left out, so a row whose keys are all unusable goes to
    // the tree itself.
    std::vector<qint64> keys;
  };
  std::vector<Placement> placements(m_items.size());
  std::vector<std::vector<size_t>> groups;  // row indices, in row order
  struct GroupTarget {
    size_t tree;
    // A position and not a pointer, because the first pass may still move the nodes while it adds
    // more.
    qsizetype child;  // -1: the tree's own actions
  };
  std::vector<GroupTarget> targets;
  std::vector<QHash<qsizetype, size_t>> groupOfChild;  // per tree: first-level child -> group
  for (size_t i = 0; i < m_items.size(); ++i) {
    Item& item = m_items[i];
    // An item without a usable leader falls back to its row, which applies the rule for older
    // rows; this builds the row if necessary.
    const QJsonValue leader =
        item.hasSource && !item.leader.isNull() && !item.leader.isUndefined() ? item.leader : treeLeaderKey(at(qsizetype(i)));
    size_t index = trees.size();
    // Rows flattened from one tree share its leader value, which Qt compares
    // in constant time; exact equality implies the tool's equality.
    for (size_t t = 0; t < trees.size() && t < 8; ++t) {
      if (trees[t].leader == leader) {
        index = t;
        break;
      }
    }
    if (index == trees.size()) {
      const size_t hash = jsonHash(leader);
      // Several trees can share a hash, so each candidate is confirmed with jsonEquals before the
      // row joins it.
      for (auto it = byHash.constFind(hash); it != byHash.constEnd() && it.key() == hash; ++it) {
        if (jsonEquals(trees[it.value()].leader, leader)) {
          index = it.value();
          break;
        }
      }
      if (index == trees.size()) {
        QByteArray leaderText;
        if (forWriting) leaderText = common::writeJSON(leader);
        trees.push_back(CommandForest::Tree{newUUIDString(), leader, {}, leaderText});
        // Keeps groupOfChild in step with `trees`: both are indexed by the tree's position.
        groupOfChild.emplace_back();
        byHash.insert(hash, index);
      }
    }
    Placement& placement = placements[i];
    placement.tree = index;
    const QJsonValue keysValue = item.hasSource ? QJsonValue(item.keys) : item.row.value(kKeys);
    if (keysValue.isArray()) {
      const QJsonArray keys = keysValue.toArray();
      placement.keys.reserve(size_t(keys.size()));
      for (const QJsonValue& key : keys) {
        if (auto code = wholeNumber(key)) placement.keys.push_back(*code);
      }
    }
    qsizetype child = -1;
    if (!placement.keys.empty()) {
      CommandForest::Node& root = trees[index].root;
      // First-level nodes are all made in this pass. The threads then find the root's children
      // complete and do not move each other's nodes by adding to them.
      root.child(placement.keys.front());
      child = qsizetype(root.childIndex.value(placement.keys.front()));
    }
    auto group = groupOfChild[index].constFind(child);
    if (group == groupOfChild[index].constEnd()) {
      group = groupOfChild[index].insert(child, groups.size());
      groups.emplace_back();
      targets.push_back(GroupTarget{index, child});
    }
    groups[group.value()].push_back(i);
  }

  parallelFor(
      qsizetype(groups.size()),
      [&](qsizetype begin, qsizetype end) {
        for (qsizetype g = begin; g < end; ++g) {
          const GroupTarget target = targets[size_t(g)];
          CommandForest::Tree& tree = trees[target.tree];
          for (const size_t i : groups[size_t(g)]) {
            Item& item = m_items[i];
            const Placement& placement = placements[i];
            // The position becomes the order. After the first of three rows is removed, the rows
            // that had orders 1 and 2 get 0 and 1.
            const qint64 order = qint64(i);
            CommandForest::Node* node = target.child < 0 ? &tree.root : &tree.root.children[size_t(target.child)];
            QJsonArray path;
            for (size_t k = 0; k < placement.keys.size(); ++k) {
              path.append(double(placement.keys[k]));
              // The first key is already given by the group's node, so descending starts with the
              // second key. The new nodes belong to this group alone.
              if (k > 0) node = &node->child(placement.keys[k]);
            }
            // An entry read from the file is kept as it is when it already has
            // this order and only the members that a rebuild writes.
            const QJsonObject& read = item.entryObject();
            bool reuse = item.hasSource && item.order == order && orderOf(read) == order && read.contains(kId) &&
                         read.contains(kEnabled) && read.contains(kScope) && read.contains(kAction);
            if (reuse) {
              for (auto it = read.constBegin(); it != read.constEnd() && reuse; ++it) {
                reuse = knownEntryKeys().contains(it.key());
              }
            }
            QJsonObject entry = reuse ? read : commandTreeAction(at(qsizetype(i)), order);
            // Null when the entry has an unusual shape; encodeActions and appendRowJSON then use
            // the general writer.
            const QByteArray text = forWriting ? sharedMemberText(entry) : QByteArray();
            node->actions.push_back(entry);
            if (forWriting) node->actionTexts.push_back(text);
            // The item now stands for its entry in the new trees.
            const bool sameRow = reuse && item.leader == tree.leader && item.keys == path;
            item.hasSource = true;
            item.setEntry(std::move(entry));
            // Equal leaders can be written differently, so the row takes the tree's form and
            // matches what the trees will show.
            item.leader = tree.leader;
            item.keys = path;
            item.order = order;
            // Must follow setEntry, which clears both texts.
            item.sharedText = text;
            item.leaderText = tree.leaderText;
            // A row built earlier stays valid when entry, leader and keys are unchanged. Otherwise
            // it is rebuilt on demand and then shows the new entry's identifier and defaults.
            if (!sameRow) item.built = false;
          }
        }
      },
      1);
  return forest;
}

QJsonArray FlatRows::makeTrees() { return buildForest()->toJSON(); }

CommandForest::CommandForest() = default;
CommandForest::~CommandForest() {
  // A deep chain of nodes is taken apart from a list: nested destructors
  // would take one stack frame per key.
  std::vector<Node> pending;
  for (Tree& tree : trees) {
    for (Node& child : tree.root.children) pending.push_back(std::move(child));
    tree.root.children.clear();
  }
  while (!pending.empty()) {
    Node node = std::move(pending.back());
    pending.pop_back();
    for (Node& child : node.children) pending.push_back(std::move(child));
    // Each node is destroyed here with its children already moved away, so the destructors do not
    // nest.
    node.children.clear();
  }
}

QJsonArray CommandForest::toJSON() const {
  QJsonArray result;
  for (const Tree& tree : trees) {
    result.append(QJsonObject{{kId, tree.id}, {kLeaderKey, tree.leader}, {kActions, tree.root.actionsJSON()},
                              {kChildren, tree.root.childrenJSON()}});
  }
  return result;
}

// Checks the forest directly, without first turning it into a document. It covers the trees; the
// rest of the document is not looked at.
bool CommandForest::isLoadable() const {
  namespace rules = common::configurationRules;
  // Each tree's own bindings, and each first-level node with all below it.
  struct Task {
    const Node* node;
    int depth;  // keys below the tree; 0 for the tree itself
  };
  std::vector<Task> tasks;
  for (const Tree& tree : trees) {
    // The checks return a problem when something is wrong, so a result that is set means the tree
    // cannot be loaded. Identifier and leader are tested once per tree, before any thread starts.
    if (!rules::isUuidText(tree.id) || rules::checkLeaderKey(tree.leader)) return false;
    tasks.push_back(Task{&tree.root, 0});
    for (const Node& child : tree.root.children) tasks.push_back(Task{&child, 1});
  }
  std::atomic<bool> loadable{true};
  parallelFor(
      qsizetype(tasks.size()),
      [&](qsizetype begin, qsizetype end) {
        for (qsizetype t = begin; t < end && loadable; ++t) {
          std::vector<Task> pending{tasks[size_t(t)]};
          while (!pending.empty() && loadable) {
            const Task next = pending.back();
            pending.pop_back();
            const Node& node = *next.node;
            // At depth 0 the node is the tree's root, which has no key or identifier of its own to
            // check.
            if (next.depth > 0 && (next.depth > rules::kMaxSequenceLength || !rules::isUuidText(node.id) ||
                                   !rules::isKeyCode(QJsonValue(double(node.key))))) {
              loadable = false;
            }
            for (const QJsonObject& entry : node.actions) {
              if (loadable && rules::checkTreeAction(entry)) loadable = false;
            }
            // The first-level nodes are tasks of their own.
            if (next.depth > 0) {
              for (const Node& child : node.children) pending.push_back(Task{&child, next.depth + 1});
            }
          }
        }
      },
      4);
  return loadable;
}

QByteArray CommandForest::encode(int depth) const { return joinPieces(encodePieces(depth)); }

// The text comes as a row of pieces so that the large node texts are not copied here. Three nodes
// give seven pieces: the text before each node, the node itself, and the closing text.
JSONPieces CommandForest::encodePieces(int depth) const {
  if (trees.empty()) return {QByteArrayLiteral("[]")};
  // The first-level nodes of all trees are written on several threads.
  std::vector<std::pair<size_t, size_t>> tasks;
  for (size_t t = 0; t < trees.size(); ++t) {
    for (size_t c = 0; c < trees[t].root.children.size(); ++c) tasks.emplace_back(t, c);
  }
  std::vector<QByteArray> nodeTexts(tasks.size());
  parallelFor(
      qsizetype(tasks.size()),
      [&](qsizetype begin, qsizetype end) {
        for (qsizetype k = begin; k < end; ++k) {
          const auto [tree, child] = tasks[size_t(k)];
          // With `depth` 0 a tree stands at level 1, its members at 2 and its first-level nodes at
          // 3.
          encodeNode(nodeTexts[size_t(k)], trees[tree].root.children[child], depth + 3);
        }
      },
      4);
  // The texts between the nodes are small pieces of their own; the nodes'
  // texts are handed on as they are.
  JSONPieces pieces;
  pieces.reserve(nodeTexts.size() * 2 + trees.size() * 2 + 2);
  QByteArray out("[");
  // Counts the nodes in the order in which `tasks` was filled, by tree and then by child. If
  // either loop changed its order, texts would land under the wrong tree.
  size_t task = 0;
  for (size_t t = 0; t < trees.size(); ++t) {
    const Tree& tree = trees[t];
    if (t > 0) out.append(',');
    newline(out, depth + 1);
    out.append('{');
    newline(out, depth + 2);
    out.append("\"actions\": ");
    encodeActions(out, tree.root, depth + 2);
    out.append(',');
    newline(out, depth + 2);
    out.append("\"children\": ");
    if (tree.root.children.empty()) {
      out.append("[]");
    } else {
      out.append('[');
      for (size_t c = 0; c < tree.root.children.size(); ++c, ++task) {
        if (c > 0) out.append(',');
        newline(out, depth + 3);
        pieces.push_back(std::move(out));
        // Gives the moved-from buffer a defined, empty state before more is appended.
        out = QByteArray();
        pieces.push_back(std::move(nodeTexts[task]));
      }
      newline(out, depth + 2);
      out.append(']');
    }
    out.append(',');
    newline(out, depth + 2);
    out.append("\"id\": ");
    out.append(common::writeJSON(QJsonValue(tree.id)));
    out.append(',');
    newline(out, depth + 2);
    out.append("\"leaderKey\": ");
    appendIndentedJSON(out, tree.leader, depth + 2);
    newline(out, depth + 1);
    out.append('}');
  }
  newline(out, depth);
  out.append(']');
  pieces.push_back(std::move(out));
  return pieces;
}

CommandTreesBuild buildCommandTrees(const Rows& rows) {
  FlatRows flat(rows);
  CommandTreesBuild result;
  // The trees have to be made before the rows are read: makeTrees settles identifiers and
  // defaults, and toRows then returns rows that match the trees.
  result.trees = flat.makeTrees();
  result.rows = flat.toRows();
  return result;
}

QJsonArray makeCommandTrees(const Rows& rows) { return FlatRows(rows).makeTrees(); }

Rows flattenCommandTrees(const QJsonArray& trees, qsizetype maxRows, qsizetype* totalCount) {
  const FlatRows flat = FlatRows::fromTrees(trees);
  // The full number of rows, also when `maxRows` shortens the result.
  if (totalCount) *totalCount = flat.size();
  return flat.toRows(maxRows);
}

// Sets or clears the hold index of `row`. The keys and the leader must already be in the row,
// because the index depends on both. With an unsuitable option text it throws before changing
// anything.
void applyHoldContinuation(const std::optional<QString>& optionText, QJsonObject& row) {
  const QJsonValue leader = row.value(kLeaderKey);
  const bool isHold = leader.isObject() && leader.toObject().contains(QStringLiteral("hold"));
  if (!optionText) {
    // Without the option a held leader keeps its stored index, while any other leader loses it,
    // for instance after an update that changed the leader.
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
    // With no keys there is no parent level, so this stays at 0, the root.
    case HoldContinuationOption::Kind::parent: n = k > 0 ? k - 1 : 0; break;
    case HoldContinuationOption::Kind::level: n = parsed->level; break;
  }
  // `n` is the number of keys that remain in effect, so it cannot exceed the `k` keys of the
  // sequence.
  if (n > k) throw CLIError::invalidValue(option, *optionText);
  // The root is expressed by leaving the member out. Other levels are stored as negative numbers
  // counted from the end of the sequence: with 3 keys, "stay" is 3 - 3 - 1 = -1, "parent" is 2 - 3
  // - 1 = -2 and "level:1" is -3.
  if (n == 0) row.remove(kHoldIndex);
  else row.insert(kHoldIndex, double(n - k - 1));
}

QJsonObject makeKeyBinding(const Shortcut& shortcut, const QJsonValue& action,
                           const std::optional<QString>& description,
                           const std::optional<QString>& holdContinuation) {
  QJsonObject actionObject = asObject(action);
  // An empty description is treated as none, so the action gets no description member.
  if (description && !description->isEmpty()) actionObject.insert(kActionDescriptionKey, *description);
  QJsonArray keys;
  for (int k : shortcut.keys) keys.append(k);
  QJsonObject row{{kId, newUUIDString()}, {kEnabled, true},          {kScope, defaultApplicationScope()},
                  {kKeys, keys},          {kAction, actionObject}, {kLeaderKey, shortcut.leaderKey}};
  // Comes last because it reads the keys and the leader from the finished row.
  applyHoldContinuation(holdContinuation, row);
  return row;
}

// Changes only what the options name; the identifier, scope, enabled state and other members of
// the row are carried over.
QJsonObject keyBindingUpdating(const QJsonValue& row, const Options& options) {
  QJsonObject updated = asObject(row);
  if (auto shortcut = Shortcut::parse(options, false)) {
    QJsonArray keys;
    for (int k : shortcut->keys) keys.append(k);
    updated.insert(kKeys, keys);
    updated.insert(kLeaderKey, shortcut->leaderKey);
  }
  // Runs after the shortcut is replaced, so a given level is measured against the new keys. A kept
  // index counts from the end: -1 still means "stay" when the number of keys changes.
  applyHoldContinuation(options.value(QStringLiteral("--hold-continuation")), updated);
  const auto description = options.value(QStringLiteral("--description"));
  // A new action replaces the old one whole, so the earlier description goes with it unless a new
  // one is given.
  if (auto action = actionFromOptions(options)) {
    if (description && !description->isEmpty()) action->insert(kActionDescriptionKey, *description);
    updated.insert(kAction, *action);
  } else if (description && updated.value(kAction).isObject()) {
    // Without a new action, the description is changed within the existing one. Here an empty text
    // is stored as well, which lets the option blank an earlier description.
    QJsonObject existing = updated.value(kAction).toObject();
    existing.insert(kActionDescriptionKey, *description);
    updated.insert(kAction, existing);
  }
  return updated;
}

// Makes a complete row from a shortcut alone, so that it can be compared with existing rows. The
// action just fills its member: identityValue does not read it.
QJsonObject makeConflictCandidate(const Shortcut& shortcut) {
  const QJsonObject action{
      {QStringLiteral("notification"), QJsonObject{{QStringLiteral("title"), QStringLiteral("Candidate")}}}};
  QJsonObject row = makeKeyBinding(shortcut, action, std::nullopt, std::nullopt);
  // Replaces the random identifier with a fixed text, which newUUIDString cannot produce, so the
  // candidate does not share an identifier made there.
  row.insert(kId, QStringLiteral("candidate"));
  return row;
}

}  // namespace cli
