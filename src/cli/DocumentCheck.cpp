#include "cli/DocumentCheck.h"

#include <QHash>
#include <QList>

#include "cli/AppConfiguration.h"
#include "cli/CLIError.h"
#include "cli/KeyBindingModel.h"
#include "common/ConfigurationRules.h"

namespace cli {

namespace {

const QString kCommandTrees = QStringLiteral("commandTrees");
const QString kBindings = QStringLiteral("bindings");
const QString kActions = QStringLiteral("actions");
const QString kChildren = QStringLiteral("children");
const QString kId = QStringLiteral("id");

bool hasId(const QJsonValue& entry, const QString& id) {
  return entry.isObject() && entry.toObject().value(kId) == QJsonValue(id);
}

bool holdsNothing(const QJsonObject& node) {
  const QJsonValue actions = node.value(kActions);
  const QJsonValue children = node.value(kChildren);
  return actions.isArray() && actions.toArray().isEmpty() && children.isArray() && children.toArray().isEmpty();
}

// A document with bindings taken out, and for each list that lost elements
// (by its path in the document as read) the indexes its remaining elements
// had there: what is wrong with the rest is told by where it is in the file.
struct Remaining {
  QJsonObject document;
  QHash<QString, QList<qsizetype>> indexes;

  QString pathInFile(const QString& path) const {
    QStringList out;
    for (const QString& part : path.split(QLatin1Char('.'))) {
      bool isIndex = false;
      const qsizetype index = part.toLongLong(&isIndex);
      const auto list = isIndex ? indexes.constFind(out.join(QLatin1Char('.'))) : indexes.constEnd();
      out.append(list != indexes.constEnd() && index < list->size() ? QString::number(list->at(index)) : part);
    }
    return out.join(QLatin1Char('.'));
  }
};

// Takes the entries with `id` out of `node` (a tree or a tree node, at
// `path`) and below, and the nodes below that then hold nothing; returns
// whether any entry was taken. A read document nests no deeper than its
// reader allows.
bool removeEntries(QJsonObject& node, const QString& path, const QString& id, Remaining& remaining) {
  bool removed = false;
  const QJsonValue actions = node.value(kActions);
  if (actions.isArray()) {
    QJsonArray kept;
    QList<qsizetype> indexes;
    const QJsonArray list = actions.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
      if (hasId(list.at(i), id)) {
        removed = true;
      } else {
        kept.append(list.at(i));
        indexes.append(i);
      }
    }
    if (removed) {
      node.insert(kActions, kept);
      remaining.indexes.insert(path + QLatin1Char('.') + kActions, indexes);
    }
  }
  const QJsonValue children = node.value(kChildren);
  if (children.isArray()) {
    QJsonArray kept;
    QList<qsizetype> indexes;
    bool below = false;
    const QJsonArray list = children.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
      QJsonObject child = list.at(i).toObject();
      if (list.at(i).isObject() &&
          removeEntries(child, QStringLiteral("%1.%2.%3").arg(path, kChildren).arg(i), id, remaining)) {
        below = true;
        if (holdsNothing(child)) continue;
        kept.append(child);
      } else {
        kept.append(list.at(i));
      }
      indexes.append(i);
    }
    if (below) {
      node.insert(kChildren, kept);
      remaining.indexes.insert(path + QLatin1Char('.') + kChildren, indexes);
    }
    removed = removed || below;
  }
  return removed;
}

// `document` without the removed bindings: their tree entries (or flat rows),
// and the tree nodes and trees that held nothing else.
Remaining withoutBindings(const QJsonObject& document, const RemovedBindings& removed) {
  Remaining remaining{document, {}};
  if (!removed.all && !removed.id) return remaining;
  // The loader reads the trees when there are any, else the flat rows.
  const QJsonValue trees = document.value(kCommandTrees);
  const bool hasTrees = !trees.isUndefined() && !trees.isNull();
  const QString member = hasTrees ? kCommandTrees : kBindings;
  const QJsonValue list = document.value(member);
  if (!list.isArray()) return remaining;
  if (removed.all) {
    remaining.document.insert(member, QJsonArray());
    return remaining;
  }
  QJsonArray kept;
  QList<qsizetype> indexes;
  const QJsonArray elements = list.toArray();
  for (qsizetype i = 0; i < elements.size(); ++i) {
    const QJsonValue element = elements.at(i);
    if (!hasTrees) {
      if (hasId(element, *removed.id)) continue;
    } else if (element.isObject()) {
      QJsonObject tree = element.toObject();
      if (removeEntries(tree, QStringLiteral("%1.%2").arg(member).arg(i), *removed.id, remaining)) {
        if (holdsNothing(tree)) continue;
        kept.append(tree);
        indexes.append(i);
        continue;
      }
    }
    kept.append(element);
    indexes.append(i);
  }
  remaining.document.insert(member, kept);
  remaining.indexes.insert(member, indexes);
  return remaining;
}

}  // namespace

QJsonObject loaderDocument(const AppConfiguration& configuration) {
  QJsonObject document = loaderDocument(configuration, configuration.commandTrees);
  if (configuration.legacyRows) {
    // The app reads the rows themselves, not the trees the tool built of them.
    document.remove(kCommandTrees);
    document.insert(kBindings, *configuration.legacyRows);
  }
  return document;
}

QJsonObject loaderDocument(const AppConfiguration& configuration, const QJsonArray& trees) {
  return QJsonObject{
      {QStringLiteral("schemaVersion"), double(configuration.schemaVersion)},
      {kCommandTrees, trees},
      {QStringLiteral("groupMetadata"), configuration.groupMetadata},
      {QStringLiteral("disabledApplications"), QJsonArray::fromStringList(configuration.disabledApplications)},
      {QStringLiteral("suggestedDisabledApplicationPaths"),
       QJsonArray::fromStringList(configuration.suggestedDisabledApplicationPaths)}};
}

std::optional<QString> unloadableReadProblem(const AppConfiguration& configuration, const RemovedBindings& removed) {
  const QJsonObject document = loaderDocument(configuration);
  if (isLoadableDocument(document)) return std::nullopt;
  const Remaining remaining = withoutBindings(document, removed);
  auto problem = common::configurationRules::checkDocument(remaining.document);
  if (!problem) return std::nullopt;
  return describeDocumentProblem(remaining.document, *problem, remaining.pathInFile(problem->path));
}

void requireLoadableRead(const AppConfiguration& configuration, const RemovedBindings& removed) {
  if (auto problem = unloadableReadProblem(configuration, removed)) {
    throw CLIError::invalidConfig(*problem + QStringLiteral(". Nothing was written."));
  }
}

}  // namespace cli
