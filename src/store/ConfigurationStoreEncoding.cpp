#include "store/ConfigurationStoreCoding.h"

#include <QJsonObject>
#include <QUuid>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "common/JsonWriter.h"
#include "common/ParallelFor.h"

namespace ConfigurationStoreCoding {
using common::parallelFor;

namespace {
const QString kCommandTrees = QStringLiteral("commandTrees");
const QString kBindings = QStringLiteral("bindings");
const QString kChildren = QStringLiteral("children");
}  // namespace

namespace {

// Appends an array whose elements were written at depth 0, as the value of a
// member whose line is indented by `depth` levels in a text that is itself
// shifted right by `offset` spaces.
void appendArray(QByteArray& out, const std::vector<QByteArray>& elements, int depth, int offset) {
  if (elements.empty()) {
    out.append("[]");
    return;
  }
  const QByteArray elementIndent(offset + (depth + 1) * 2, ' ');
  out.append('[');
  for (size_t i = 0; i < elements.size(); ++i) {
    if (i) out.append(',');
    out.append('\n').append(elementIndent);
    common::appendJsonIndented(out, elements[i].constData(), elements[i].size(), elementIndent);
  }
  out.append('\n').append(QByteArray(offset + depth * 2, ' ')).append(']');
}

// Where a quoted placeholder sits in a text, and the depth of its line.
struct Slot {
  qsizetype at = -1;
  qsizetype length = 0;
  int depth = 0;
};

Slot findSlot(const QByteArray& text, const QByteArray& placeholder) {
  const QByteArray quoted = '"' + placeholder + '"';
  Slot slot;
  slot.at = text.indexOf(quoted);
  if (slot.at < 0) throw std::logic_error("placeholder not found");
  slot.length = quoted.size();
  const qsizetype lineStart = text.lastIndexOf('\n', slot.at) + 1;
  qsizetype spaces = 0;
  while (text.at(lineStart + spaces) == ' ') ++spaces;
  slot.depth = static_cast<int>(spaces / 2);
  return slot;
}

// A member value that no configuration text can contain: unique per call.
QByteArray placeholder(const char* what) {
  return QByteArray("orvane-splice-") + what + '-' + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
}

qsizetype totalSize(const std::vector<QByteArray>& texts) {
  qsizetype total = 0;
  for (const auto& t : texts) total += t.size();
  return total;
}

}  // namespace

QByteArray encode(const AppConfiguration& configuration) {
  const std::vector<FlatKeysAndActionRow> rows = configuration.bindings();

  // Every row, and every first-level node of every tree, is written on its own.
  struct NodeRef {
    size_t tree;
    size_t index;
  };
  std::vector<NodeRef> nodeRefs;
  std::vector<std::vector<QByteArray>> nodeTexts(configuration.commandTrees.size());
  for (size_t t = 0; t < configuration.commandTrees.size(); ++t) {
    nodeTexts[t].resize(configuration.commandTrees[t].children.size());
    for (size_t c = 0; c < configuration.commandTrees[t].children.size(); ++c) nodeRefs.push_back({t, c});
  }
  std::vector<QByteArray> rowTexts(rows.size());
  constexpr size_t kRowsPerTask = 256;
  const size_t rowTasks = (rows.size() + kRowsPerTask - 1) / kRowsPerTask;
  parallelFor(nodeRefs.size() + rowTasks, [&](size_t i) {
    if (i < nodeRefs.size()) {
      const NodeRef ref = nodeRefs[i];
      nodeTexts[ref.tree][ref.index] = common::writeJson(configuration.commandTrees[ref.tree].children[ref.index].toJson());
      return;
    }
    const size_t first = (i - nodeRefs.size()) * kRowsPerTask;
    for (size_t r = first; r < std::min(rows.size(), first + kRowsPerTask); ++r) rowTexts[r] = common::writeJson(rows[r].toJson());
  });

  // Each tree without its children, with a placeholder where they go.
  const QByteArray childrenPlaceholder = placeholder("children");
  std::vector<QByteArray> treeTexts;
  std::vector<Slot> childSlots;
  qsizetype nodeBytes = 0;
  for (size_t t = 0; t < configuration.commandTrees.size(); ++t) {
    const CommandTree& full = configuration.commandTrees[t];
    CommandTree light;
    light.id = full.id;
    light.leaderKey = full.leaderKey;
    light.actions = full.actions;
    QJsonObject tree = light.toJson();
    tree.insert(kChildren, QString::fromLatin1(childrenPlaceholder));
    treeTexts.push_back(common::writeJson(tree));
    childSlots.push_back(findSlot(treeTexts.back(), childrenPlaceholder));
    nodeBytes += totalSize(nodeTexts[t]);
  }

  // The small members, with placeholders for the two big lists.
  AppConfiguration shell;
  shell.schemaVersion = configuration.schemaVersion;
  shell.groupMetadata = configuration.groupMetadata;
  shell.disabledApplications = configuration.disabledApplications;
  shell.suggestedDisabledApplicationPaths = configuration.suggestedDisabledApplicationPaths;
  QJsonObject document = shell.toJson();
  const QByteArray rowsPlaceholder = placeholder("rows");
  const QByteArray treesPlaceholder = placeholder("trees");
  document.insert(kBindings, QString::fromLatin1(rowsPlaceholder));
  document.insert(kCommandTrees, QString::fromLatin1(treesPlaceholder));
  const QByteArray text = common::writeJson(document);
  Slot rowsSlot = findSlot(text, rowsPlaceholder);
  Slot treesSlot = findSlot(text, treesPlaceholder);

  // One pass into one buffer; the indentation roughly doubles the element texts.
  QByteArray out;
  out.reserve(text.size() + (totalSize(rowTexts) + nodeBytes) * 2);
  auto appendTrees = [&](const Slot& slot) {
    if (treeTexts.empty()) {
      out.append("[]");
      return;
    }
    const int offset = (slot.depth + 1) * 2;
    const QByteArray indent(offset, ' ');
    out.append('[');
    for (size_t t = 0; t < treeTexts.size(); ++t) {
      if (t) out.append(',');
      out.append('\n').append(indent);
      const QByteArray& tree = treeTexts[t];
      const Slot& children = childSlots[t];
      common::appendJsonIndented(out, tree.constData(), children.at, indent);
      appendArray(out, nodeTexts[t], children.depth, offset);
      const qsizetype rest = children.at + children.length;
      common::appendJsonIndented(out, tree.constData() + rest, tree.size() - rest, indent);
    }
    out.append('\n').append(QByteArray(slot.depth * 2, ' ')).append(']');
  };
  const bool rowsFirst = rowsSlot.at < treesSlot.at;
  const Slot& first = rowsFirst ? rowsSlot : treesSlot;
  const Slot& second = rowsFirst ? treesSlot : rowsSlot;
  auto appendSlot = [&](const Slot& slot) {
    if (&slot == &rowsSlot) {
      appendArray(out, rowTexts, slot.depth, 0);
    } else {
      appendTrees(slot);
    }
  };
  out.append(text.constData(), first.at);
  appendSlot(first);
  out.append(text.constData() + first.at + first.length, second.at - first.at - first.length);
  appendSlot(second);
  out.append(text.constData() + second.at + second.length, text.size() - second.at - second.length);
  return out;
}

}  // namespace ConfigurationStoreCoding
