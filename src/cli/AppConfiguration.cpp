/*
 * Converts the configuration document between JSON and AppConfiguration. Reading takes the command
 * trees as they stand or, when there are only flat rows, builds the trees from the rows and keeps
 * both; unknown top-level members are put aside. Writing starts with the members put aside, adds
 * the known ones and flattens the trees into rows, unless the caller already holds trees or rows
 * in derived form. A member of the wrong type ends the reading with a CLIError.
 */
#include "cli/AppConfiguration.h"

#include <QJsonObject>

#include "cli/CLIError.h"
#include "cli/KeyBindingModel.h"

namespace cli {

namespace {

// Because this does not return, the code after a call may rely on the type just checked without an
// else branch.
[[noreturn]] void badMember(const QString& member, const QString& expected) {
  throw CLIError::platform(QStringLiteral("The configuration could not be read: \"%1\" is not %2.").arg(member, expected));
}

// A missing or null member reads as an empty list, but a single element that is not a text refuses
// the whole document.
QStringList stringArray(const QJsonObject& object, const QString& key) {
  const QJsonValue value = object.value(key);
  QStringList result;
  if (value.isUndefined() || value.isNull()) return result;
  if (!value.isArray()) badMember(key, QStringLiteral("an array of texts"));
  for (const QJsonValue& element : value.toArray()) {
    if (!element.isString()) badMember(key, QStringLiteral("an array of texts"));
    result.append(element.toString());
  }
  return result;
}

QJsonArray jsonArray(const QJsonObject& object, const QString& key) {
  const QJsonValue value = object.value(key);
  if (value.isUndefined() || value.isNull()) return {};
  if (!value.isArray()) badMember(key, QStringLiteral("an array"));
  return value.toArray();
}

}  // namespace

AppConfiguration AppConfiguration::fromJSON(const QJsonValue& value) {
  if (!value.isObject()) {
    throw CLIError::platform(QStringLiteral("The configuration could not be read: the document is not a JSON object."));
  }
  const QJsonObject object = value.toObject();
  AppConfiguration configuration;
  const QJsonValue schema = object.value(QStringLiteral("schemaVersion"));
  if (schema.isUndefined() || schema.isNull()) {
    // A document without a version counts as version 1, not as the struct's default of 3.
    configuration.schemaVersion = 1;
  } else {
    auto whole = wholeNumber(schema);
    // Comparing with the original double refuses a number that is not whole: no integer equals
    // 2.5, whatever the conversion made of it.
    if (!whole || double(*whole) != schema.toDouble()) badMember(QStringLiteral("schemaVersion"), QStringLiteral("an integer"));
    configuration.schemaVersion = *whole;
  }
  const QJsonValue trees = object.value(QStringLiteral("commandTrees"));
  // Trees take precedence: if they are present, "bindings" is not read and legacyRows stays unset.
  // A null "commandTrees" counts as missing and lets the rows be used.
  if (!trees.isUndefined() && !trees.isNull()) {
    if (!trees.isArray()) badMember(QStringLiteral("commandTrees"), QStringLiteral("an array"));
    configuration.commandTrees = trees.toArray();
  } else if (object.contains(QStringLiteral("bindings"))) {
    configuration.legacyRows = jsonArray(object, QStringLiteral("bindings"));
    configuration.commandTrees = makeCommandTrees(*configuration.legacyRows);
  } else {
    throw CLIError::platform(
        QStringLiteral("The configuration could not be read: Expected commandTrees or legacy bindings."));
  }
  configuration.groupMetadata = jsonArray(object, QStringLiteral("groupMetadata"));
  configuration.disabledApplications = stringArray(object, QStringLiteral("disabledApplications"));
  configuration.suggestedDisabledApplicationPaths = stringArray(object, QStringLiteral("suggestedDisabledApplicationPaths"));
  for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
    // Unknown members are kept so that toJSON can write them back. "bindings" is a known key, so
    // rows found beside trees are not kept but made anew on writing.
    if (!kKnownTopLevelKeys.contains(it.key())) configuration.unknownTopLevelValues.insert(it.key(), it.value());
  }
  return configuration;
}

QJsonObject AppConfiguration::toJSON(bool withDerived) const {
  QJsonObject object;
  // These go in first, so that a known member inserted later replaces one of the same name.
  for (auto it = unknownTopLevelValues.constBegin(); it != unknownTopLevelValues.constEnd(); ++it) {
    object.insert(it.key(), it.value());
  }
  const QJsonArray trees = derivedTrees ? (withDerived ? derivedTrees->toJSON() : QJsonArray()) : commandTrees;
  // The constant is written, not the schemaVersion that was read: a version 1 document with flat
  // rows comes out as version 3, with trees.
  object.insert(QStringLiteral("schemaVersion"), 3);
  if (withDerived || !derivedTrees) object.insert(QStringLiteral("commandTrees"), trees);
  object.insert(QStringLiteral("groupMetadata"), groupMetadata);
  // Rows the caller already has are used instead of flattening the trees again; without
  // `withDerived` they are left out.
  if (derivedRows) {
    if (withDerived) object.insert(QStringLiteral("bindings"), derivedRows->toRows());
  } else {
    object.insert(QStringLiteral("bindings"), flattenCommandTrees(trees));
  }
  object.insert(QStringLiteral("disabledApplications"), QJsonArray::fromStringList(disabledApplications));
  object.insert(QStringLiteral("suggestedDisabledApplicationPaths"),
                QJsonArray::fromStringList(suggestedDisabledApplicationPaths));
  return object;
}

}  // namespace cli
