/*
 * Decodes a configuration document by cutting its raw bytes into spans before parsing any of them.
 * splitObject and splitArrayAt find the top-level members, the members of each tree and its
 * first-level nodes in one pass. parseMembers then reads the small members, while the nodes are
 * decoded by parallel tasks and put back by tree and index. The spans point into the caller's
 * bytes, which must stay unchanged until tryFastDecode returns. The splitters check only the
 * structure they walk through, so no result may be returned before the separate syntax check has
 * given its verdict.
 */
#include "store/ConfigurationStoreCoding.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstring>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <exception>
#include <future>
#include <thread>
#include <vector>


#include "common/JSONDecoder.h"
#include "common/JSONScan.h"
#include "common/JSONTree.h"
#include "common/JSONWriter.h"
#include "common/ParallelFor.h"

namespace ConfigurationStoreCoding {
using common::parallelFor;
namespace {

// A half-open range [begin, end) inside a text owned by someone else. It copies nothing, so it is
// valid only as long as that text is neither changed nor freed.
struct Span {
  const char* begin = nullptr;
  const char* end = nullptr;
  qsizetype size() const { return static_cast<qsizetype>(end - begin); }
};

// The key is a decoded copy, but the value is still unparsed text, white space around it excluded.
struct Member {
  QString key;
  Span value;
};

using common::skipJSONSpace;
using common::skipJSONString;
using common::skipJSONValue;

// ---- structural splitting without syntax checks (the whole text is checked
// separately, in parallel) ----

// Splits the array that starts at `p` into its elements; returns its end or null.
const char* splitArrayAt(const char* p, const char* end, std::vector<Span>& elements) {
  if (p >= end || *p != '[') return nullptr;
  p = skipJSONSpace(p + 1, end);
  if (p < end && *p == ']') return p + 1;
  for (;;) {
    Span element{p, skipJSONValue(p, end)};
    // A null end is how skipJSONValue reports failure; it must be tested before the span is
    // stored, since size() would be meaningless.
    if (!element.end) return nullptr;
    elements.push_back(element);
    // The span was closed before this skip, so white space before a separator stays outside it:
    // `[{}, [1] ]` yields the spans `{}` and `[1]`, and the result points just past the last
    // bracket.
    p = skipJSONSpace(element.end, end);
    if (p < end && *p == ',') {
      p = skipJSONSpace(p + 1, end);
      continue;
    }
    if (p < end && *p == ']') return p + 1;
    return nullptr;
  }
}

// Reads the array value of a member in place of skipping it; returns its end or null.
using ValueSplitter = std::function<const char*(const char* begin)>;

// The members of the object that starts at `p` (after white space). The value
// of `splitKey`, if any, is handed to `splitValue` instead of being skipped, so
// that no byte is looked at twice. `objectEnd` receives the end of the object.
std::optional<std::vector<Member>> splitObject(const char* p, const char* end, const QString& splitKey = {},
                                               const ValueSplitter& splitValue = {}, const char** objectEnd = nullptr) {
  p = skipJSONSpace(p, end);
  if (p >= end || *p != '{') return std::nullopt;
  p = skipJSONSpace(p + 1, end);
  std::vector<Member> members;
  QSet<QString> seen;
  if (p < end && *p == '}') {
    // objectEnd is written only on success, here and at the closing brace below, so a caller must
    // test the result before using it.
    if (objectEnd) *objectEnd = p + 1;
    return members;
  }
  for (;;) {
    if (p >= end || *p != '"') return std::nullopt;
    const char* keyEnd = skipJSONString(p, end);
    if (!keyEnd) return std::nullopt;
    const char* keyBegin = p + 1;
    // keyEnd is just past the closing quote: for "id" it lies 4 bytes after p, and the 2 bytes
    // between the quotes are searched. An escaped key could not be compared as raw text, and
    // parseMembers writes keys back without escaping them, which is correct only because keys with
    // a backslash are refused here.
    if (std::memchr(keyBegin, '\\', static_cast<size_t>(keyEnd - 1 - keyBegin))) return std::nullopt;
    Member member;
    member.key = common::json::textFromUTF8(keyBegin, static_cast<qsizetype>(keyEnd - 1 - keyBegin));
    // Unique keys let findMember stop at the first match and let splitValue run at most once per
    // object.
    if (seen.contains(member.key)) return std::nullopt;
    seen.insert(member.key);
    p = skipJSONSpace(keyEnd, end);
    if (p >= end || *p != ':') return std::nullopt;
    p = skipJSONSpace(p + 1, end);
    member.value.begin = p;
    // Only an array goes to splitValue, so it may step over the bracket unchecked. A value of
    // another type, such as null, is skipped as usual, and the caller has to test the first byte
    // of the value itself.
    if (splitValue && member.key == splitKey && p < end && *p == '[') {
      p = splitValue(p);
    } else {
      p = skipJSONValue(p, end);
    }
    if (!p) return std::nullopt;
    member.value.end = p;
    members.push_back(std::move(member));
    p = skipJSONSpace(p, end);
    if (p < end && *p == ',') {
      p = skipJSONSpace(p + 1, end);
      continue;
    }
    if (p < end && *p == '}') {
      if (objectEnd) *objectEnd = p + 1;
      return members;
    }
    return std::nullopt;
  }
}

// The returned pointer refers into the vector and is lost when the vector changes or is destroyed.
const Member* findMember(const std::vector<Member>& members, const QString& key) {
  for (const auto& m : members) {
    if (m.key == key) return &m;
  }
  return nullptr;
}

// The given members as one small document, read at once.
common::JSONDecoder parseMembers(const std::vector<Member>& members, const QSet<QString>& skipped,
                                 QStringList codingPath) {
  QByteArray text("{");
  // The comma depends on what was written, not on the position in the list: with a, b and c given
  // and a skipped, the text starts at b without a stray comma.
  bool first = true;
  for (const auto& m : members) {
    if (skipped.contains(m.key)) continue;
    if (!first) text.append(',');
    first = false;
    text.append('"').append(m.key.toUtf8()).append("\":").append(m.value.begin, m.value.size());
  }
  text.append('}');
  auto decoder = common::tryParseJSONStrictly(text, std::move(codingPath));
  // The exception ends in the catch-all of tryFastDecode and so becomes nullopt there.
  if (!decoder) throw std::runtime_error("unparsable member");
  return std::move(*decoder);
}

const QString kCommandTrees = QStringLiteral("commandTrees");
const QString kBindings = QStringLiteral("bindings");
const QString kChildren = QStringLiteral("children");

// An absent member gives an empty list, not an error.
QStringList stringList(const std::optional<common::JSONDecoder>& decoder) {
  QStringList out;
  if (!decoder) return out;
  for (const auto& element : decoder->elements()) out.append(element.decodeString());
  return out;
}

// T needs a static fromJSON that takes a decoder. The order of the elements is kept.
template <class T>
std::vector<T> decodeElements(const common::JSONDecoder& decoder) {
  std::vector<T> out;
  const auto elements = decoder.elements();
  out.reserve(elements.size());
  for (const auto& element : elements) out.push_back(T::fromJSON(element));
  return out;
}

}  // namespace

std::optional<AppConfiguration> tryFastDecode(const QByteArray& bytes) {
  // The syntax of the whole text (the flat copy included, which is not parsed
  // here) is checked on another thread while the trees are parsed.
  auto syntaxValid = std::async(std::launch::async, [&bytes] { return common::isStrictJSON(bytes); });
  // The future made by std::async waits in its destructor. Each early return below therefore lasts
  // until the check has stopped reading bytes, which keeps its captured reference valid.
  try {
    const char* const end = bytes.constData() + bytes.size();
    // One pass: the top-level members, each tree's members and the spans of
    // the trees' first-level nodes.
    struct TreeSplit {
      std::vector<Member> members;
      std::vector<Span> children;
    };
    std::vector<TreeSplit> treeSplits;
    const auto splitTrees = [&](const char* p) -> const char* {
      p = skipJSONSpace(p + 1, end);  // past '['
      if (p < end && *p == ']') return p + 1;
      for (;;) {
        // The inner splitter fills split.children while splitObject collects the other members, so
        // both halves are complete before split is moved into treeSplits.
        TreeSplit split;
        const char* treeEnd = nullptr;
        auto members = splitObject(
            p, end, kChildren, [&](const char* q) { return splitArrayAt(q, end, split.children); }, &treeEnd);
        if (!members) return nullptr;
        split.members = std::move(*members);
        treeSplits.push_back(std::move(split));
        p = skipJSONSpace(treeEnd, end);
        if (p < end && *p == ',') {
          p = skipJSONSpace(p + 1, end);
          continue;
        }
        return p < end && *p == ']' ? p + 1 : nullptr;
      }
    };
    const auto members = splitObject(bytes.constData(), end, kCommandTrees, splitTrees);
    if (!members) return std::nullopt;
    const Member* treesMember = findMember(*members, kCommandTrees);
    // For a value that is not an array, splitTrees never ran and treeSplits is empty. Without this
    // test such a document would pass as one with no trees.
    if (!treesMember || *treesMember->value.begin != '[') return std::nullopt;

    // Everything but the two big lists: small, parsed at once.
    const common::JSONDecoder decoder = parseMembers(*members, {kCommandTrees, kBindings}, {});

    struct TreeParts {
      common::JSONDecoder withoutChildren;
      std::vector<Span> children;
    };
    std::vector<TreeParts> trees;
    struct ChildTask {
      size_t tree;
      size_t index;
      Span span;
    };
    std::vector<ChildTask> tasks;
    for (size_t t = 0; t < treeSplits.size(); ++t) {
      TreeSplit& split = treeSplits[t];
      const Member* children = findMember(split.members, kChildren);
      // The same rule for each tree: without a children array the spans would be empty and the
      // tree would seem to have no nodes.
      if (!children || *children->value.begin != '[') return std::nullopt;
      // Tree and index travel with the span, so a result finds its place whatever order the tasks
      // run in. This must come before split.children is moved away below.
      for (size_t c = 0; c < split.children.size(); ++c) tasks.push_back({t, c, split.children[c]});
      trees.push_back({parseMembers(split.members, {kChildren}, {kCommandTrees, QStringLiteral("Index %1").arg(t)}),
                       std::move(split.children)});
    }

    // The first-level nodes hold nearly all bindings: parse and decode them in parallel.
    std::vector<std::vector<std::optional<CommandTreeNode>>> nodes(trees.size());
    // Every slot exists before the tasks start. Each task then writes one element of its own, and
    // no vector grows while threads are using it, so no lock is needed.
    for (size_t t = 0; t < trees.size(); ++t) nodes[t].resize(trees[t].children.size());
    // Largest first, so that the threads finish together.
    std::vector<size_t> order(tasks.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Only the indices are sorted: spans of 10, 500 and 40 bytes give the order 1, 2, 0, and tasks
    // itself stays as it was.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return tasks[a].span.size() > tasks[b].span.size(); });
    parallelFor(order.size(), [&](size_t k) {
      const ChildTask& task = tasks[order[k]];
      // The node is parsed in place, by its offsets within bytes. The path names its position in
      // the whole document, as in commandTrees, Index 0, children, Index 3.
      const auto nodeDecoder = common::tryParseJSONStrictly(
          bytes,
          {kCommandTrees, QStringLiteral("Index %1").arg(task.tree), kChildren, QStringLiteral("Index %1").arg(task.index)},
          task.span.begin - bytes.constData(), task.span.end - bytes.constData());
      // A failed parse must not just leave the slot empty, because the assembly below dereferences
      // each slot without a test.
      if (!nodeDecoder) throw std::runtime_error("unparsable node");
      nodes[task.tree][task.index] = CommandTreeNode::fromJSON(*nodeDecoder);
    });

    // The same steps as AppConfiguration::fromJSON and CommandTree::fromJSON.
    AppConfiguration configuration;
    // A document without a schemaVersion counts as version 1, not as the current one.
    configuration.schemaVersion = 1;
    if (auto member = decoder.optionalMember(QStringLiteral("schemaVersion"))) {
      configuration.schemaVersion = member->decodeInt();
    }
    configuration.commandTrees.reserve(trees.size());
    for (size_t t = 0; t < trees.size(); ++t) {
      const common::JSONDecoder& treeDecoder = trees[t].withoutChildren;
      CommandTree tree;
      tree.id = decodeUuid(treeDecoder.member(QStringLiteral("id")));
      tree.leaderKey = LeaderKey::fromJSON(treeDecoder.member(QStringLiteral("leaderKey")));
      tree.actions = decodeElements<CommandTreeAction>(treeDecoder.member(QStringLiteral("actions")));
      tree.children.reserve(nodes[t].size());
      for (auto& node : nodes[t]) tree.children.push_back(std::move(*node));
      configuration.commandTrees.push_back(std::move(tree));
    }
    std::vector<KeyBindingGroupMetadata> groups;
    if (auto member = decoder.optionalMember(QStringLiteral("groupMetadata"))) {
      groups = decodeElements<KeyBindingGroupMetadata>(*member);
    }
    // The trees must be in place by now, because the groups are normalized against the bindings of
    // this configuration. With no groups stored, groupMetadata keeps its default.
    if (!groups.empty()) configuration.groupMetadata = KeyBindingGroupMetadata::normalized(groups, configuration.bindings());
    configuration.disabledApplications = stringList(decoder.optionalMember(QStringLiteral("disabledApplications")));
    configuration.suggestedDisabledApplicationPaths =
        stringList(decoder.optionalMember(QStringLiteral("suggestedDisabledApplicationPaths")));
    // Asked last so that the check overlaps with the decoding; get() waits for it if needed. An
    // error inside the flat bindings list, which is skipped above and not decoded, shows up only
    // here.
    if (!syntaxValid.get()) return std::nullopt;
    return configuration;
  } catch (...) {
    // Any failure: the plain path decides, with its exact error.
    return std::nullopt;
  }
}

// A nullopt does not mean that the document is bad: the plain decoder then reads the same bytes
// from the start, and only its error reaches the caller.
AppConfiguration decode(const QByteArray& bytes) {
  if (auto fast = tryFastDecode(bytes)) return std::move(*fast);
  auto decoded = AppConfiguration::decode(bytes);
  if (!decoded) throw *decoded.error;
  return std::move(*decoded.value);
}

}  // namespace ConfigurationStoreCoding
