#include "store/ConfigurationStoreCoding.h"

#include <QJsonObject>
#include <QUuid>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "common/JSONWriter.h"
#include "common/ParallelFor.h"
#include "model/ModelJSONText.h"

namespace ConfigurationStoreCoding {
using common::parallelFor;

namespace {

const QString kCommandTrees = QStringLiteral("commandTrees");
const QString kBindings = QStringLiteral("bindings");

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

void appendNewline(QByteArray& out, int depth) {
  out.append('\n');
  common::appendJSONIndent(out, depth);
}

// Starts an array element at `depth`: the separator, a line feed and the indent.
void appendElementStart(QByteArray& out, bool first, int depth) {
  if (!first) out.append(',');
  appendNewline(out, depth);
}

// The document in order: pieces of text written on this thread, and the
// outputs of the parallel tasks, which are filled in later.
class Layout {
 public:
  QByteArray& text() {
    if (m_parts.empty() || m_parts.back().task != kText) m_parts.push_back(Part{kText, {}});
    return m_parts.back().text;
  }
  void appendTask(size_t task) { m_parts.push_back(Part{task, {}}); }

  QByteArray join(std::vector<QByteArray>& taskTexts) {
    qsizetype total = 0;
    for (const Part& part : m_parts) total += bytesOf(part, taskTexts).size();
    QByteArray out;
    out.resize(total);
    std::vector<qsizetype> offsets;
    offsets.reserve(m_parts.size());
    qsizetype offset = 0;
    for (const Part& part : m_parts) {
      offsets.push_back(offset);
      offset += bytesOf(part, taskTexts).size();
    }
    char* const data = out.data();
    auto copy = [&](size_t i) {
      const Part& part = m_parts[i];
      const QByteArray& bytes = bytesOf(part, taskTexts);
      std::memcpy(data + offsets[i], bytes.constData(), static_cast<size_t>(bytes.size()));
      if (part.task != kText) taskTexts[part.task] = QByteArray();  // each task's text is in one part only
    };
    // Copying megabytes into fresh memory is mostly page faults, which threads
    // take in parallel; small documents are not worth the threads.
    if (total >= kParallelCopyBytes) {
      parallelFor(m_parts.size(), copy);
    } else {
      for (size_t i = 0; i < m_parts.size(); ++i) copy(i);
    }
    return out;
  }

 private:
  static constexpr size_t kText = SIZE_MAX;
  static constexpr qsizetype kParallelCopyBytes = qsizetype(1) << 20;
  struct Part {
    size_t task;
    QByteArray text;
  };
  const QByteArray& bytesOf(const Part& part, const std::vector<QByteArray>& taskTexts) const {
    return part.task == kText ? part.text : taskTexts[part.task];
  }
  std::vector<Part> m_parts;
};

}  // namespace

QByteArray encode(const AppConfiguration& configuration) {
  // The flat rows as references into the trees: nothing is copied.
  const FlatRowRefs rows(configuration.commandTrees);

  // The small members, written the plain way, with placeholders for the two
  // big lists.
  AppConfiguration shell;
  shell.schemaVersion = configuration.schemaVersion;
  shell.groupMetadata = configuration.groupMetadata;
  shell.disabledApplications = configuration.disabledApplications;
  shell.suggestedDisabledApplicationPaths = configuration.suggestedDisabledApplicationPaths;
  QJsonObject document = shell.toJSON();
  const QByteArray rowsPlaceholder = placeholder("rows");
  const QByteArray treesPlaceholder = placeholder("trees");
  document.insert(kBindings, QString::fromLatin1(rowsPlaceholder));
  document.insert(kCommandTrees, QString::fromLatin1(treesPlaceholder));
  const QByteArray text = common::writeJSON(document);
  const Slot rowsSlot = findSlot(text, rowsPlaceholder);
  const Slot treesSlot = findSlot(text, treesPlaceholder);

  // The big parts are written by tasks that run in parallel, each into its own
  // buffer with the separators and indents of its elements: every first-level
  // node of every tree, and the rows in runs.
  struct Task {
    const CommandTreeNode* node = nullptr;  // or rows [first, end)
    bool firstElement = false;
    size_t first = 0;
    size_t end = 0;
    int depth = 0;  // of the element values
  };
  std::vector<Task> tasks;
  Layout layout;

  auto writeRows = [&] {
    QByteArray& out = layout.text();
    if (rows.size() == 0) {
      out.append("[]");
      return;
    }
    out.append('[');
    constexpr size_t kRowsPerTask = 128;
    for (size_t first = 0; first < rows.size(); first += kRowsPerTask) {
      layout.appendTask(tasks.size());
      tasks.push_back(Task{nullptr, first == 0, first, std::min(rows.size(), first + kRowsPerTask), rowsSlot.depth + 1});
    }
    appendNewline(layout.text(), rowsSlot.depth);
    layout.text().append(']');
  };

  auto writeTrees = [&] {
    const int depth = treesSlot.depth;  // of the array; trees are one level deeper
    const int memberDepth = depth + 2;
    if (configuration.commandTrees.empty()) {
      layout.text().append("[]");
      return;
    }
    layout.text().append('[');
    bool firstTree = true;
    for (const CommandTree& tree : configuration.commandTrees) {
      // Members in key order: actions, children, id, leaderKey.
      QByteArray& out = layout.text();
      appendElementStart(out, firstTree, depth + 1);
      firstTree = false;
      out.append('{');
      appendNewline(out, memberDepth);
      out.append("\"actions\": ");
      appendJSONText(out, tree.actions, memberDepth);
      out.append(',');
      appendNewline(out, memberDepth);
      out.append("\"children\": ");
      if (tree.children.empty()) {
        out.append("[]");
      } else {
        out.append('[');
        for (size_t c = 0; c < tree.children.size(); ++c) {
          layout.appendTask(tasks.size());
          tasks.push_back(Task{&tree.children[c], c == 0, 0, 0, memberDepth + 1});
        }
        appendNewline(layout.text(), memberDepth);
        layout.text().append(']');
      }
      QByteArray& rest = layout.text();
      rest.append(',');
      appendNewline(rest, memberDepth);
      rest.append("\"id\": ");
      appendUuidJSONText(rest, tree.id);
      rest.append(',');
      appendNewline(rest, memberDepth);
      rest.append("\"leaderKey\": ");
      appendJSONText(rest, tree.leaderKey, memberDepth);
      appendNewline(rest, depth + 1);
      rest.append('}');
    }
    appendNewline(layout.text(), depth);
    layout.text().append(']');
  };

  const bool rowsFirst = rowsSlot.at < treesSlot.at;
  const Slot& firstSlot = rowsFirst ? rowsSlot : treesSlot;
  const Slot& secondSlot = rowsFirst ? treesSlot : rowsSlot;
  layout.text().append(text.constData(), firstSlot.at);
  rowsFirst ? writeRows() : writeTrees();
  const qsizetype between = firstSlot.at + firstSlot.length;
  layout.text().append(text.constData() + between, secondSlot.at - between);
  rowsFirst ? writeTrees() : writeRows();
  const qsizetype after = secondSlot.at + secondSlot.length;
  layout.text().append(text.constData() + after, text.size() - after);

  std::vector<QByteArray> taskTexts(tasks.size());
  // Nodes first: one node can hold far more than a run of rows, and the
  // biggest pieces should not start last.
  std::vector<size_t> startOrder;
  startOrder.reserve(tasks.size());
  for (size_t i = 0; i < tasks.size(); ++i) {
    if (tasks[i].node) startOrder.push_back(i);
  }
  for (size_t i = 0; i < tasks.size(); ++i) {
    if (!tasks[i].node) startOrder.push_back(i);
  }
  parallelFor(tasks.size(), [&](size_t next) {
    const size_t i = startOrder[next];
    const Task& task = tasks[i];
    QByteArray& out = taskTexts[i];
    if (task.node) {
      appendElementStart(out, task.firstElement, task.depth);
      appendJSONText(out, *task.node, task.depth);
      return;
    }
    for (size_t r = task.first; r < task.end; ++r) {
      appendElementStart(out, task.firstElement && r == task.first, task.depth);
      rows.appendJSONText(out, r, task.depth);
      // Rows are much alike: room for the rest at the size of the first.
      if (r == task.first) out.reserve(out.size() * qsizetype(task.end - task.first) * 9 / 8);
    }
  });
  return layout.join(taskTexts);
}

}  // namespace ConfigurationStoreCoding
